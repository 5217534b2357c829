// Ini text: any bytes load as far as they are valid, the text written back reads back to
// the same store, every typed read stays in range; and a form's placement read from the
// store (at a density taken from the first byte) is saved and read back without fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>

namespace {

// Keeps every placement preference; its section is "Form5.TFuzzForm".
class TFuzzForm : public TktBaseForm {
  RTL_CLASS(TFuzzForm, TktBaseForm)
 public:
  using TktBaseForm::TktBaseForm;
  TktxPreferencesTypes GetAvailablePreferences() override {
    return {ktPtFormPos, ktPtFormSize, ktPtFormVisibility, ktPtFormDockInfo};
  }
};

void ReadEverything(rtl::TMemIniFile& ini) {
  rtl::TStringList sections, keys;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    ini.ReadSection(sections.Get(s), keys);
    for (int k = 0; k < keys.Count(); ++k) {
      ini.ReadString(sections.Get(s), keys.Get(k), rtl::String());
      ini.ReadInteger(sections.Get(s), keys.Get(k), 0);
      ini.ReadBool(sections.Get(s), keys.Get(k), false);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  rtl::TMemIniFile ini;
  ini.LoadFromBytes(bytes);
  ReadEverything(ini);
  const rtl::String text = ini.Text();
  rtl::TMemIniFile again;
  again.SetText(text);
  if (again.Text() != text) std::abort();

  // Densities from 24 to 24 + 255 * 2 PPI.
  winapi::ResetDisplaySettings();
  winapi::DisplaySettings().PixelsPerInch = size > 0 ? 24 + 2 * data[0] : 96;
  {
    auto form = rtl::New<TFuzzForm>(nullptr);
    form->LoadFormPrefType(&ini, nullptr, form->GetAvailablePreferences());
    rtl::TMemIniFile saved;
    form->SaveFormPrefType(&saved, nullptr, form->GetAvailablePreferences());
    form->LoadFormPrefType(&saved, nullptr, form->GetAvailablePreferences());
  }
  vcl::Application().ProcessMessages();
  winapi::ResetDisplaySettings();
  return 0;
}
