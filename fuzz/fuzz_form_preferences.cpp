// A base form's placement read from an ini store of any bytes, at a screen density taken
// from the first byte, then saved, read back and saved again. From 96 PPI up the sizes
// stored at 96 PPI survive the trip, so both saves must write the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>

namespace {

// Keeps its position, size, visibility and dock site; its section is "Form5.TFuzzForm".
class TFuzzForm : public TktBaseForm {
  RTL_CLASS(TFuzzForm, TktBaseForm)
 public:
  using TktBaseForm::TktBaseForm;
  TktxPreferencesTypes GetAvailablePreferences() override {
    return {ktPtFormPos, ktPtFormSize, ktPtFormVisibility, ktPtFormDockInfo};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemIniFile ini;
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  // Densities from 24 to 534 PPI.
  winapi::ResetDisplaySettings();
  winapi::DisplaySettings().PixelsPerInch = size > 0 ? 24 + 2 * data[0] : 96;
  {
    auto form = rtl::New<TFuzzForm>(nullptr);
    const TktxPreferencesTypes all = form->GetAvailablePreferences();
    form->LoadFormPrefType(&ini, nullptr, all);
    rtl::TMemIniFile saved, again;
    form->SaveFormPrefType(&saved, nullptr, all);
    form->LoadFormPrefType(&saved, nullptr, all);
    form->SaveFormPrefType(&again, nullptr, all);
    if (winapi::DisplaySettings().PixelsPerInch >= 96 && again.Text() != saved.Text()) std::abort();
  }
  vcl::Application().ProcessMessages();
  winapi::ResetDisplaySettings();
  return 0;
}
