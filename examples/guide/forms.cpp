// A base form: its caption from the string store, its placement kept in an ini file and
// brought back at another screen density.
#include <cstdio>
#include <filesystem>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>

const rtl::String kIniFile =
    rtl::U((std::filesystem::temp_directory_path() / "guide-forms.ini").string());

class TMainForm : public TktBaseForm {
  RTL_CLASS(TMainForm, TktBaseForm)
 public:
  TMainForm() : TktBaseForm(nullptr) {}
  // Position and size, loaded at the first show and saved at the first close.
  TktxPreferencesTypes GetAvailablePreferences() override { return {ktPtFormPos, ktPtFormSize}; }
  // The store is the form's to release; a TIniFile writes each change to its file.
  rtl::Owned<rtl::TObject> GetPreferencesStorage(bool aDefault) override {
    if (aDefault) return nullptr;
    return rtl::New<rtl::TIniFile>(kIniFile);
  }
  // After construction and after each density change.
  void UpdateResouces() override { SetCaption(ktStringResources().Get(u"Main.Caption")); }
};

int main() {
  Initialize();
  std::filesystem::remove(rtl::StringToUtf8(kIniFile));
  ktStringResources().AddOrSet(u"Main.Caption", u"Orders");

  winapi::DisplaySettings().PixelsPerInch = 144;  // the screen at 150 %
  {
    auto form = rtl::New<TMainForm>();
    form->Show();
    form->SetBounds(90, 60, 600, 450);  // the user moves and sizes it
    form->Close();                      // saves: sizes at 96 PPI, 400 x 300
  }
  rtl::TMemIniFile ini(kIniFile);
  const int32_t stored = ini.ReadInteger(u"Form5.TMainForm", u"Width", 0);

  winapi::DisplaySettings().PixelsPerInch = 96;  // the next session, at 100 %
  auto form = rtl::New<TMainForm>();
  form->Show();  // loads the placement, scaled to 96 PPI
  std::printf("\"%s\" stored width %d, now %d x %d at (%d,%d)\n",
              rtl::StringToUtf8(form->Caption()).c_str(), stored, form->Width(), form->Height(),
              form->Left(), form->Top());

  const bool ok = form->Caption() == u"Orders" && stored == 400 && form->Width() == 400 &&
                  form->Height() == 300 && form->Left() == 90;
  form->Close();
  form.reset();
  winapi::ResetDisplaySettings();
  std::filesystem::remove(rtl::StringToUtf8(kIniFile));
  Finalize();
  return ok ? 0 : 1;
}
