// A base form that keeps its visibility in an ini file: the stored Visible shows or hides
// the form, also when the load runs inside the show step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>
#include "support/SafeSaves.h"

namespace {

namespace saves = kttest::safe_saves;

// Backs the form with one ini file and records OnShow and OnHide in order, so a test sees how the
// final visibility came about as well as the result.
class TKeptForm : public TktBaseForm {
  RTL_CLASS(TKeptForm, TktBaseForm)
 public:
  TKeptForm(const std::string& file, TktxPreferencesLoadEvent event)
      : TktBaseForm(nullptr), FFile(file) {
    SetPreferences({ktPtFormVisibility});
    SetPrefEvent(event);
    OnShow = [this](rtl::TObject*) { Steps.push_back("show"); };
    OnHide = [this](rtl::TObject*) { Steps.push_back("hide"); };
  }
  // Opens a new store over the same file for each request, so state passes from one form to the
  // next through the file alone. There is no default store.
  rtl::Owned<rtl::TObject> GetPreferencesStorage(bool aDefault) override {
    if (aDefault) return nullptr;
    return rtl::New<rtl::TIniFile>(rtl::Utf8ToString(FFile));
  }
  std::vector<std::string> Steps;

 private:
  std::string FFile;
};

class BaseFormVisibility : public ::testing::Test {
 protected:
  void SetUp() override { winapi::ResetDisplaySettings(); }
  void TearDown() override {
    vcl::Application().ProcessMessages();
    winapi::ResetDisplaySettings();
  }
  kttest::TempDir Dir;
  // Built from Dir, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string File = (Dir / "prefs.ini").string();
};

TEST_F(BaseFormVisibility, AFormSavedHiddenIsShownThenHiddenByItsStoredVisible) {
  for (const TktxPreferencesLoadEvent event : {peAtShowOnce, peAtShow}) {
    SCOPED_TRACE(event == peAtShow ? "loaded at every show" : "loaded at the first show");
    {
      auto form = rtl::New<TKeptForm>(File, event);
      form->Show();
      form->Hide();
      // With peAtShow the form does not save on its own as it goes, so the test asks for it.
      if (event == peAtShow) form->ProcessPreferences(ktPaSave);
    }  // peAtShowOnce saves as the form goes
    EXPECT_NE(kttest::ReadFile(File).find("Visible=0"), std::string::npos)
        << kttest::ReadFile(File);
    // The second round proves that the first one left the stored value as it was.
    for (int again = 0; again < 2; ++again) {
      auto form = rtl::New<TKeptForm>(File, event);
      form->Show();
      EXPECT_FALSE(form->Visible());
      EXPECT_EQ(form->Steps, (std::vector<std::string>{"show", "hide"}));
      form->SetPrefEvent(peAtShow);  // no save on the way out: the store stays as it is
    }
  }
}

TEST_F(BaseFormVisibility, AStoredVisibleFormStaysShownAndALoadOutsideTheShowHidesAtOnce) {
  {
    rtl::TIniFile ini(rtl::Utf8ToString(File));
    // The block ends this ini object's life before the form opens the file.
    ini.WriteBool(u"Form5.TKeptForm", u"Visible", true);
  }
  auto form = rtl::New<TKeptForm>(File, peAtShow);
  form->Show();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->Steps, std::vector<std::string>{"show"});
  {
    rtl::TIniFile ini(rtl::Utf8ToString(File));
    ini.WriteBool(u"Form5.TKeptForm", u"Visible", false);
  }
  // Outside a show the stored false takes effect during the load, adding one "hide" and no new
  // "show".
  form->ProcessPreferences(ktPaLoad);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->Steps, (std::vector<std::string>{"show", "hide"}));
}

}  // namespace
