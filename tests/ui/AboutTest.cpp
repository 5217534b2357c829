#include <doZeraDazivod23/ui/ktAbout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "AboutSupport.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;

using kttest::In2025;

rtl::TDateTime In2031() {
  return rtl::EncodeDate(2031, 1, 1);
}

// The dialog's fixture, with posted input as a user gives it.
class About : public kttest::AboutFixture<::testing::Test> {
 protected:
  static void Post(vcl::TWinControl& to, winapi::UINT msg, winapi::WPARAM w, winapi::LPARAM l = 0) {
    ASSERT_TRUE(winapi::PostMessageW(to.Handle(), msg, w, l));
  }
  static void PostClickOn(vcl::TCustomForm& form, const vcl::TControl& c) {
    const auto at = winapi::MAKELPARAM(c.Left() + c.Width() / 2, c.Top() + c.Height() / 2);
    Post(form, winapi::WM_LBUTTONDOWN, 1, at);
    Post(form, winapi::WM_LBUTTONUP, 0, at);
  }
};

struct Place {
  const char16_t* Name;
  int32_t Left, Top, Width, Height;
  bool SizedByText;  // the width and height follow the text and font
};

// The dialog's controls at 96 PPI, in their order on the form. Labels sized by their text
// take the size of their text in their font; the right-aligned version label keeps the
// right edge of its design place (246) and grows leftwards.
const Place kLayout[] = {
    {u"Bevel2", 0, 0, 261, 265, false},   {u"Image1", 16, 16, 48, 48, false},
    {u"Label1", 93, 16, 148, 29, false},  {u"Label10", 240, 14, 0, 0, true},
    {u"Label2", 184, 52, 62, 13, true},   {u"Label3", 26, 88, 204, 29, false},
    {u"Shape1", 16, 128, 229, 1, false},  {u"Label4", 16, 140, 229, 13, false},
    {u"Label5", 62, 156, 136, 13, false}, {u"Label6", 20, 180, 0, 0, true},
    {u"Label7", 92, 180, 110, 13, false}, {u"Label8", 20, 196, 0, 0, true},
    {u"Label9", 92, 196, 123, 13, false}, {u"Button1", 93, 232, 75, 25, false},
};

// The bounds a control should have when its design place is p, scaled by ppi/96.
winapi::TRect Expected(const Place& p, vcl::TControl& c, int32_t ppi) {
  const auto scale = [ppi](int32_t v) { return winapi::MulDiv(v, ppi, 96); };
  if (!p.SizedByText)
    return winapi::Bounds(scale(p.Left), scale(p.Top), scale(p.Width), scale(p.Height));
  const winapi::TSize text = vcl::TextExtent(c.Font(), c.Text());
  if (p.Name == std::u16string_view(u"Label2"))  // anchored at its right edge
    return winapi::Bounds(scale(p.Left + p.Width) - text.cx, scale(p.Top), text.cx, text.cy);
  return winapi::Bounds(scale(p.Left), scale(p.Top), text.cx, text.cy);
}

TEST_F(About, LayoutAndTextsAt96PPI) {
  auto form = rtl::New<TktxAboutForm>(nullptr);
  ASSERT_EQ(form->ControlCount(), static_cast<int32_t>(std::size(kLayout)));
  for (int32_t i = 0; i < form->ControlCount(); ++i) {
    const Place& p = kLayout[i];
    vcl::TControl* c = form->Controls(i);
    SCOPED_TRACE(rtl::StringToUtf8(p.Name));
    EXPECT_EQ(c->Name(), p.Name);
    EXPECT_EQ(c->BoundsRect(), Expected(p, *c, 96));
    if (p.SizedByText) {
      EXPECT_GT(c->Width(), 0);
    }
    EXPECT_EQ(c->Font().Height(), c == form->Label1 ? -24 : -11);
  }
  EXPECT_EQ(form->Caption(), u"About Kestaval");
  EXPECT_EQ(form->Label1->Caption(), u"Kestaval");
  EXPECT_EQ(form->Label1->Font().Name(), u"Verdana");
  EXPECT_EQ(form->Label1->Font().Style(), vcl::fsBold);
  EXPECT_EQ(form->Label1->Alignment(), vcl::taRightJustify);
  EXPECT_EQ(form->Label10->Caption(), u"\u00AE");
  EXPECT_EQ(form->Label2->Caption(), u"Version 2023.2");
  EXPECT_EQ(form->Label2->Font().Style(), vcl::fsBold);
  EXPECT_EQ(form->Label3->Caption(), u"\u00A9 2001-2025 Example Rights Holder");
  EXPECT_EQ(form->Label4->Caption(), u"Visit our webpage for more info:");
  EXPECT_EQ(form->Label6->Caption(), u"Sales:");
  EXPECT_EQ(form->Label8->Caption(), u"Support:");
  for (vcl::TLinkLabel* link : {form->Label5, form->Label7, form->Label9}) {
    EXPECT_EQ(link->Font().Color(), vcl::clNavy);
    EXPECT_EQ(link->Cursor(), vcl::crHandPoint);
  }
  EXPECT_EQ(form->Label5->Tag(), 1);
  EXPECT_EQ(form->Label7->Tag(), 2);
  EXPECT_EQ(form->Label9->Tag(), 2);
  EXPECT_EQ(form->Label5->Caption(), u"https://www.example.com");
  EXPECT_EQ(form->Button1->Caption(), u"OK");
  EXPECT_TRUE(form->Button1->Default());
  EXPECT_EQ(form->Image1->Picture().Width(), 48);  // the logo from the module
  EXPECT_TRUE(form->Preferences().Empty());
  EXPECT_EQ(form->GetFormSectionName(), u"Form5.TktxAboutForm");
  EXPECT_EQ(form->BorderStyle(), vcl::bsNone);
  EXPECT_TRUE(form->KeyPreview());

  Post(*form, winapi::WM_KEYDOWN, winapi::VK_ESCAPE);
  EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(829, 407, 261, 265));  // centred
}

TEST_F(About, TheLayoutScalesWithTheScreenDensity) {
  winapi::DisplaySettings().PixelsPerInch = 144;
  auto form = rtl::New<TktxAboutForm>(nullptr);
  EXPECT_EQ(form->CurrentFormPPI(), 144);
  EXPECT_EQ(form->Width(), 392);
  EXPECT_EQ(form->Height(), 398);
  ASSERT_EQ(form->ControlCount(), static_cast<int32_t>(std::size(kLayout)));
  for (int32_t i = 0; i < form->ControlCount(); ++i) {
    const Place& p = kLayout[i];
    vcl::TControl* c = form->Controls(i);
    SCOPED_TRACE(rtl::StringToUtf8(p.Name));
    // Text-sized labels measure their text in the scaled font.
    EXPECT_EQ(c->BoundsRect(), Expected(p, *c, 144));
    EXPECT_EQ(c->Font().Height(), c == form->Label1 ? -36 : -17);
  }
  Post(*form, winapi::WM_KEYDOWN, winapi::VK_RETURN);
  EXPECT_EQ(form->ShowModal(), vcl::mrOk);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(764, 341, 392, 398));
}

TEST_F(About, ALoadedTranslationShowsWhenTheDialogIsOpenedAgain) {
  auto before = rtl::New<TktxAboutForm>(nullptr);
  ktStringResources().LoadFromFile(rtl::Utf8ToString(KT_TEST_DATA "/forms/about-de.xml"));
  EXPECT_EQ(before->Label6->Caption(), u"Sales:");  // an open dialog keeps its texts
  auto after = rtl::New<TktxAboutForm>(nullptr);
  EXPECT_EQ(after->Caption(), u"\u00DCber Kestaval");
  EXPECT_EQ(after->Label4->Caption(), u"Mehr auf unserer Webseite:");
  EXPECT_EQ(after->Label6->Caption(), u"Vertrieb:");
  EXPECT_EQ(after->Label8->Caption(), u"Hilfe:");
  EXPECT_EQ(after->Label6->Width(), vcl::TextExtent(after->Label6->Font(), u"Vertrieb:").cx);
  EXPECT_GT(after->Label6->Width(), before->Label6->Width());  // sized to the new text
}

TEST_F(About, TheRightsHolderLineFollowsTheClocksYear) {
  auto form = rtl::New<TktxAboutForm>(nullptr);
  EXPECT_EQ(form->Label3->Caption(), u"\u00A9 2001-2025 Example Rights Holder");
  ktxAboutSettings().Clock = &In2031;
  ktxAboutSettings().RightsHolder = u"Holder Ltd.";
  form->UpdateResouces();
  EXPECT_EQ(form->Label3->Caption(), u"\u00A9 2001-2031 Holder Ltd.");
}

TEST_F(About, ButtonAndEscapeCloseTheDialog) {
  struct Script {
    const char* Name;
    std::function<void(TktxAboutForm&)> Input;
    vcl::TModalResult Expected;
  };
  const Script scripts[] = {
      {"click on OK", [](TktxAboutForm& f) { PostClickOn(f, *f.Button1); }, vcl::mrOk},
      {"Enter", [](TktxAboutForm& f) { Post(f, winapi::WM_KEYDOWN, winapi::VK_RETURN); },
       vcl::mrOk},
      {"a letter, then Escape",
       [](TktxAboutForm& f) {
         Post(f, winapi::WM_KEYDOWN, 'A');  // other keys pass on
         Post(f, winapi::WM_KEYDOWN, winapi::VK_ESCAPE);
       },
       vcl::mrCancel},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.Name);
    auto dialog = rtl::New<TktxAboutForm>(nullptr);
    script.Input(*dialog);
    EXPECT_EQ(dialog->ShowModal(), script.Expected);
  }
}

// Clocks that drive the dialog ktShowAboutForm makes, which the test cannot reach
// otherwise: the dialog is the owner's newest component when its texts are set.
rtl::TComponent* gDialogOwner = nullptr;
int gClockCalls = 0;
winapi::TRect gSuggested{0, 0, 392, 398};

TktxAboutForm* NewestDialog() {
  const int32_t n = gDialogOwner->ComponentCount();
  return n > 0 ? dynamic_cast<TktxAboutForm*>(gDialogOwner->Components(n - 1)) : nullptr;
}

rtl::TDateTime ClockThatPressesEscape() {
  if (TktxAboutForm* dialog = NewestDialog())
    winapi::PostMessageW(dialog->Handle(), winapi::WM_KEYDOWN, winapi::VK_ESCAPE, 0);
  return In2025();
}

// At construction it posts a density change; handling that change asks again, and fails.
rtl::TDateTime ClockThatFailsTheSecondTime() {
  if (++gClockCalls > 1) throw rtl::EConvertError(u"no clock");
  if (TktxAboutForm* dialog = NewestDialog())
    winapi::PostMessageW(dialog->Handle(), winapi::WM_DPICHANGED, winapi::MAKELONG(144, 144),
                         reinterpret_cast<winapi::LPARAM>(&gSuggested));
  return In2025();
}

TEST_F(About, ShowAboutFormFreesTheDialogWhenItClosesOrFails) {
  auto owner = rtl::New<vcl::TForm>(nullptr);
  gDialogOwner = owner.get();
  ktxAboutSettings().Clock = &ClockThatPressesEscape;
  ktShowAboutForm(owner.get());
  EXPECT_EQ(owner->ComponentCount(), 0);

  gClockCalls = 0;
  ktxAboutSettings().Clock = &ClockThatFailsTheSecondTime;
  EXPECT_THROW(ktShowAboutForm(owner.get()), rtl::EConvertError);
  EXPECT_EQ(gClockCalls, 2);
  EXPECT_EQ(owner->ComponentCount(), 0);
  gDialogOwner = nullptr;
}

TEST_F(About, RightToLeftMirrorsEveryControl) {
  class TMirroredAbout : public TktxAboutForm {
   public:
    explicit TMirroredAbout(rtl::TComponent* owner) : TktxAboutForm(owner) {
      SetBiDiMode(vcl::bdRightToLeft);
    }
  };
  auto form = rtl::New<TMirroredAbout>(nullptr);
  EXPECT_EQ(form->Label1->Left(), 261 - 93 - 148);
  EXPECT_EQ(form->Button1->Left(), 261 - 93 - 75);
  EXPECT_EQ(form->Bevel2->Left(), 0);
}

// The shell "open" of the link labels, watched through an opener program that appends
// its argument to a log.
class AboutLinks : public About {
 protected:
  void SetUp() override {
    About::SetUp();
    FSavedPlatform = winapi::Settings();
    const fs::path script = FDir.Path() / "opener";
    kttest::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Log().string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    winapi::Settings().OpenCommand = rtl::Utf8ToString(script.string());
  }
  void TearDown() override {
    winapi::Settings() = FSavedPlatform;
    About::TearDown();
  }
  fs::path Log() const { return FDir.Path() / "opened"; }
  // The log once it holds `lines` lines (or after ten seconds).
  std::string Opened(size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    for (;;) {
      text = kttest::ReadFile(Log());
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines ||
          std::chrono::steady_clock::now() > deadline)
        return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  kttest::TempDir FDir;

 private:
  winapi::TPlatformSettings FSavedPlatform;
};

TEST_F(AboutLinks, ClicksOpenThePageAndNewMails) {
  auto form = rtl::New<TktxAboutForm>(nullptr);
  form->Show();
  PostClickOn(*form, *form->Label5);
  vcl::Application().ProcessMessages();
  EXPECT_EQ(Opened(1), "https://www.example.com\n");
  PostClickOn(*form, *form->Label7);
  vcl::Application().ProcessMessages();
  EXPECT_EQ(Opened(2), "https://www.example.com\nmailto:sales@example.com\n");
  // Other senders open nothing: the next line in the log is the support address.
  form->LabelClick(form->Label4);
  form->LabelClick(form->Button1);
  form->LabelClick(nullptr);
  form->LabelClick(form->Label9);
  EXPECT_EQ(Opened(3),
            "https://www.example.com\nmailto:sales@example.com\n"
            "mailto:support@example.com\n");
}

}  // namespace
