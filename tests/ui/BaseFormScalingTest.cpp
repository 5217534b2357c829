/*
 * Checks what a base form does when its density changes: at construction, by message before and
 * after the first show, nested inside another change, after a raise, and while embedded in another
 * form. The tests compare bounds and densities with two ordered logs, one written by the form's
 * hooks and one by the density-aware controls, so a step that runs twice or out of turn is
 * noticed. Where setup also logs, the logs are emptied before the action under test. The last
 * tests cover lending controls to another parent and setting texts by Tag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>
#include "FormSupport.h"

namespace {

using kttest::Log;
using kttest::TAwareControl;
using kttest::TTestForm;

class Scaling : public kttest::DisplayTest {
 protected:
  Log FTold;  // what the DPI-aware controls were told

  // The form starts at 400 x 300 for 96 PPI, so a change to 144 makes it 600 x 450. Hooks is
  // emptied last so that nothing logged while the form was built reaches a test's expected list.
  rtl::Owned<TTestForm> MakeForm() {
    auto form = rtl::New<TTestForm>(nullptr);
    form->SetBounds(100, 50, 400, 300);
    form->Hooks.clear();
    return form;
  }
  static int Count(const Log& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }
};

TEST_F(Scaling, ConstructionTellsTheControlsTheScreenDensityOnce) {
  SetScreenPPI(144);
  Log told;
  class TDesigned : public TTestForm {
    RTL_CLASS(TDesigned, TTestForm)
   public:
    // The log comes in as a parameter because a local class cannot use the automatic variables of
    // the function around it. Bounds and child are in place before the scaling, which turns 200 x
    // 100 into 300 x 150 (200 * 144 / 96 = 300).
    explicit TDesigned(Log& told) : TTestForm(nullptr) {
      SetBounds(0, 0, 200, 100);
      new TAwareControl(this, told, "edit");
    }
  };
  auto form = rtl::New<TDesigned>(told);
  // Scaled from 96 at construction: the control tree is told 144 there, and not again.
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(0, 0, 300, 150));
  EXPECT_EQ(told, (Log{"edit 144"}));
  EXPECT_EQ(form->CurrentFormPPI(), 144);
  EXPECT_FALSE(form->NeedUpdatePPI());
  // Scaling at construction logs "resources" after "after" and no "message done", unlike a change
  // that arrives as a message.
  EXPECT_EQ(form->Hooks, (Log{"before", "after", "resources"}));

  SetScreenPPI(96);
  auto plain = rtl::New<TTestForm>(nullptr);
  EXPECT_EQ(plain->CurrentFormPPI(), 96);
  EXPECT_FALSE(plain->IsPPIChanging());
}

TEST_F(Scaling, AChangeBeforeTheFirstShowWaitsForIt) {
  auto form = MakeForm();
  new TAwareControl(form.get(), FTold, "edit");
  SendDpi(*form, 144, winapi::Bounds(100, 50, 600, 450));
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 400, 300));
  // The density waits here until the show; 0, checked further down, means that none is waiting.
  EXPECT_EQ(form->SavedPPI(), 144);
  EXPECT_EQ(form->CurrentFormPPI(), 96);
  EXPECT_EQ(form->CurrentPPI(), 96);  // not even the platform's own handling ran
  EXPECT_TRUE(FTold.empty());

  std::vector<std::pair<winapi::WPARAM, winapi::TRect>> received;
  form->OnDpiMessage = [&](winapi::TMessage& m) {
    received.emplace_back(m.WParam, *reinterpret_cast<const winapi::TRect*>(m.LParam));
  };
  // Starts as true so that the check below also fails if OnShow never runs.
  bool showedAtShowEvent = true;
  form->OnShow = [&](rtl::TObject*) { showedAtShowEvent = form->Showed(); };
  form->Show();
  EXPECT_FALSE(showedAtShowEvent);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, winapi::MAKELONG(144, 144));
  EXPECT_EQ(received[0].second, winapi::Rect(100, 50, 100 + 600, 50 + 450));
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 600, 450));
  EXPECT_EQ(form->CurrentFormPPI(), 144);
  EXPECT_EQ(form->SavedPPI(), 0);
  // The first "dpi 144" is the message that was put off; the second is its replay, sent once both
  // show hooks have run.
  EXPECT_EQ(form->Hooks, (Log{"dpi 144", "show before load", "show after load", "dpi 144", "before",
                              "resources", "after", "message done"}));
}

TEST_F(Scaling, TheSameDensityRunsOnlyThePlatformsHandling) {
  auto form = MakeForm();
  new TAwareControl(form.get(), FTold, "edit");
  form->Show();
  FTold.clear();
  form->Hooks.clear();
  int platformRuns = 0;
  form->OnAfterMonitorDpiChanged = [&](rtl::TObject*, int32_t, int32_t) { ++platformRuns; };
  SendDpi(*form, 96, winapi::Bounds(0, 0, 10, 10));
  EXPECT_EQ(platformRuns, 1);
  EXPECT_EQ(form->Hooks, (Log{"dpi 96"}));
  EXPECT_TRUE(FTold.empty());
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 400, 300));
}

TEST_F(Scaling, AHandledChangeScalesTellsAndTakesTheSuggestedSize) {
  auto form = MakeForm();
  auto* panel = new TAwareControl(form.get(), FTold, "panel");
  panel->SetBounds(10, 20, 100, 50);
  new TAwareControl(panel, FTold, "inner");
  form->Show();
  FTold.clear();
  bool changingInside = false;
  // Sampled from the resource hook because that runs between BeforePPIChange and AfterPPIChange,
  // while the change is still open.
  form->OnUpdateResouces = [&] { changingInside = form->IsPPIChanging(); };
  // Plain scaling would give 800 x 600 (400 * 192 / 96 = 800), so 790 x 610 proves that the final
  // size comes from the message.
  SendDpi(*form, 192, winapi::Rect(7, 8, 7 + 790, 8 + 610));  // the position is not taken
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 790, 610));
  EXPECT_EQ(panel->BoundsRect(), winapi::Bounds(20, 40, 200, 100));
  EXPECT_EQ(form->CurrentFormPPI(), 192);
  EXPECT_TRUE(changingInside);
  EXPECT_FALSE(form->IsPPIChanging());
  // Told by UpdateFormPPI, again by the scale change, and in the walk: inner ones first.
  EXPECT_EQ(FTold,
            (Log{"inner 192", "panel 192", "inner 192", "panel 192", "inner 192", "panel 192"}));
}

TEST_F(Scaling, NestedChangesAreReducedToTheLastAndReplayedAfterwards) {
  auto form = MakeForm();
  form->Show();
  form->Hooks.clear();
  int nested = 0;
  form->OnUpdateResouces = [&] {
    // Only the first call sends messages; the replay runs this hook again and would otherwise
    // start another round.
    if (nested++ > 0) return;
    SendDpi(*form, 120, winapi::Bounds(0, 0, 1, 1));
    SendDpi(*form, 192, winapi::Bounds(0, 0, 800, 600));
  };
  SendDpi(*form, 144, winapi::Bounds(0, 0, 600, 450));
  // Both nested messages are logged on arrival, but neither is applied before the outer change
  // reaches "message done". Then 192 alone is replayed, and 120 is dropped because the later
  // message replaced it.
  EXPECT_EQ(form->Hooks,
            (Log{"dpi 144", "before", "resources", "dpi 120", "dpi 192", "after", "message done",
                 "dpi 192", "before", "resources", "after", "message done"}));
  EXPECT_EQ(form->CurrentFormPPI(), 192);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 800, 600));
}

// A form that counts as shown while a deferred density waits runs the platform's handling
// and BeforePPIChange only; the deferred density is applied at the real show.
TEST_F(Scaling, AChangeWhileADeferredOneWaitsIsNotApplied) {
  auto form = MakeForm();
  SendDpi(*form, 144, winapi::Bounds(100, 50, 600, 450));
  // The form is caller and target at once: the call marks the caller as shown, so this message is
  // not put off like the one for 144.
  form->SendPPIMessage(*form, 120);  // the form now counts as shown
  EXPECT_EQ(form->Hooks, (Log{"dpi 144", "dpi 120", "before"}));
  EXPECT_EQ(form->CurrentPPI(), 120);  // the platform's own handling ran
  EXPECT_EQ(form->CurrentFormPPI(), 96);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 400, 300));
  EXPECT_TRUE(form->IsPPIChanging());  // no AfterPPIChange for a skipped change
  form->Hooks.clear();
  form->Show();
  EXPECT_EQ(form->CurrentFormPPI(), 144);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 600, 450));
  EXPECT_FALSE(form->IsPPIChanging());
  EXPECT_EQ(form->Hooks, (Log{"show before load", "show after load", "dpi 144", "before",
                              "resources", "after", "message done"}));
}

TEST_F(Scaling, ARaiseDuringAChangeLeavesTheFormFreeForTheNextOne) {
  auto form = MakeForm();
  form->Show();
  form->OnUpdateResouces = [] { throw rtl::EInvalidOperation(u"hook failed"); };
  EXPECT_THROW(SendDpi(*form, 144, winapi::Bounds(0, 0, 600, 450)), rtl::EInvalidOperation);
  form->OnUpdateResouces = nullptr;
  form->Hooks.clear();
  // If the failed change had left the form marked as busy, this message would only be noted as a
  // nested one and 192 would not be applied.
  SendDpi(*form, 192, winapi::Bounds(0, 0, 800, 600));
  EXPECT_EQ(form->CurrentFormPPI(), 192);
  EXPECT_EQ(Count(form->Hooks, "message done"), 1);
}

TEST_F(Scaling, AnEmbeddedFormIsResizedAndToldButNotRescaled) {
  auto host = rtl::New<vcl::TForm>(nullptr);
  auto form = MakeForm();
  auto* panel = new TAwareControl(form.get(), FTold, "panel");
  panel->SetBounds(10, 20, 100, 50);
  form->SetParent(host.get());
  form->Show();
  FTold.clear();
  // An embedded form takes 600 x 450 from the message while its controls keep their bounds.
  // Without a scale change the panel is told twice, not three times as in a top-level form.
  SendDpi(*form, 144, winapi::Bounds(100, 50, 600, 450));
  EXPECT_EQ(panel->BoundsRect(), winapi::Bounds(10, 20, 100, 50));
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 600, 450));
  EXPECT_EQ(FTold, (Log{"panel 144", "panel 144"}));  // UpdateFormPPI and the walk
  form->SetParent(nullptr);
}

TEST_F(Scaling, ChildFormsGetTheMessageAndTheWalkStaysOutOfThem) {
  // A plain form that records the density messages it gets.
  class TRecordingForm : public vcl::TForm {
    RTL_CLASS(TRecordingForm, vcl::TForm)
   public:
    using vcl::TForm::TForm;
    // LParam is kept only as a number for comparing messages; the rectangle it points at is gone
    // once the send returns.
    std::vector<std::pair<winapi::WPARAM, winapi::LPARAM>> Got;

   protected:
    void WMDpiChanged(winapi::TMessage& m) override {
      Got.emplace_back(m.WParam, m.LParam);
      vcl::TForm::WMDpiChanged(m);
    }
  };
  auto form = MakeForm();
  auto* child = rtl::New<TRecordingForm>(form.get()).release();
  child->SetParent(form.get());
  new TAwareControl(child, FTold, "in child");
  new TAwareControl(form.get(), FTold, "direct");
  form->Show();
  FTold.clear();
  std::pair<winapi::WPARAM, winapi::LPARAM> handled;
  form->OnDpiMessage = [&](winapi::TMessage& m) { handled = {m.WParam, m.LParam}; };
  SendDpi(*form, 144, winapi::Bounds(0, 0, 600, 450));
  // The very message the form handles, once.
  EXPECT_EQ(child->Got, (std::vector<std::pair<winapi::WPARAM, winapi::LPARAM>>{handled}));
  // The control inside the child form is reached by UpdateFormPPI and the scale change,
  // not by the walk; the direct one by all three.
  EXPECT_EQ(Count(FTold, "in child 144"), 2);
  EXPECT_EQ(Count(FTold, "direct 144"), 3);
}

TEST_F(Scaling, SendPPIMessageSuggestsTheSizeAtTheNewDensity) {
  auto form = MakeForm();
  auto target = rtl::New<TTestForm>(nullptr);
  target->SetBounds(5, 6, 200, 100);
  // The target has to be shown, or it would put the change off until its first show.
  target->Show();
  std::vector<winapi::TRect> got;
  target->OnDpiMessage = [&](winapi::TMessage& m) {
    got.push_back(*reinterpret_cast<const winapi::TRect*>(m.LParam));
    EXPECT_EQ(m.WParam, winapi::MAKELONG(144, 144));
  };
  EXPECT_FALSE(form->Showed());
  form->SendPPIMessage(*target, 144);
  // The rectangle keeps the target's position and scales its size: 200 * 144 / 96 = 300 and 100 *
  // 144 / 96 = 150.
  EXPECT_EQ(got, (std::vector<winapi::TRect>{winapi::Rect(5, 6, 5 + 300, 6 + 150)}));
  EXPECT_TRUE(form->Showed());  // the calling form, as the operation is defined
  EXPECT_EQ(target->BoundsRect(), winapi::Bounds(5, 6, 300, 150));

  // Any window control can be sent one; a plain one has nothing to do with it.
  vcl::TWinControl plain(nullptr);
  plain.SetBounds(0, 0, 200, 100);
  form->SendPPIMessage(plain, 144);
  EXPECT_EQ(plain.BoundsRect(), winapi::Bounds(0, 0, 200, 100));
}

TEST_F(Scaling, HostingLendsTheControlsAndTakesThemBack) {
  // The form keeps a pointer to the stores and uses it later, so they are declared first and
  // outlive it.
  kttest::TStores stores;
  auto form = rtl::New<TTestForm>(nullptr, &stores, TktxPreferencesTypes{ktPtFormPos});
  auto* edit = new vcl::TWinControl(form.get());
  edit->SetParent(form.get());
  auto* label = new vcl::TLabel(form.get());
  label->SetParent(form.get());
  form->HostedControlsList() = {edit, label};
  vcl::TWinControl host(nullptr);
  Log events;
  form->OnShow = [&](rtl::TObject* sender) {
    EXPECT_EQ(sender, form.get());
    events.push_back("show");
  };
  form->OnHide = [&](rtl::TObject*) { events.push_back("hide"); };
  form->Hooks.clear();

  form->HostControls(host);
  EXPECT_EQ(edit->Parent(), &host);
  EXPECT_EQ(label->Parent(), &host);
  EXPECT_EQ(form->Hooks, (Log{"load", "show before load"}));
  form->UnhostControls(vcl::mrOk);
  EXPECT_EQ(edit->Parent(), form.get());
  EXPECT_EQ(host.ControlCount(), 0);
  EXPECT_EQ(form->ModalResult(), vcl::mrOk);
  EXPECT_EQ(events, (Log{"show", "hide"}));
  EXPECT_EQ(Count(form->Hooks, "save"), 0);
  form.reset();
  EXPECT_TRUE(host.ControlCount() == 0);
}

TEST_F(Scaling, TranslateControlsByTagSetsTaggedTextsAtEveryDepth) {
  ktResources::initialization();
  ktStringResources().AddOrSet(u"2601", u"Translated");
  // The key is the Tag written in decimal. A leading exclamation mark does not reach the caption:
  // Tag 7 gives Seven.
  ktStringResources().AddOrSet(u"7", u"!Seven");
  auto form = MakeForm();
  form->SetCaption(u"form");
  auto* panel = new vcl::TWinControl(form.get());
  panel->SetParent(form.get());
  panel->SetText(u"panel");
  // Owned by the form but placed in the panel: the walk follows parents, so translating the panel
  // reaches this label and not the ones placed directly on the form.
  auto* first = new vcl::TLabel(form.get());
  first->SetParent(panel);
  first->SetTag(2601);
  auto* second = new vcl::TLabel(form.get());
  second->SetParent(panel);
  second->SetTag(7);
  auto* missing = new vcl::TLabel(form.get());
  missing->SetParent(form.get());
  missing->SetTag(99);
  auto* negative = new vcl::TLabel(form.get());
  negative->SetParent(form.get());
  negative->SetTag(-1);
  negative->SetCaption(u"kept");

  form->TranslateControlsByTag(panel);  // Tag 0: only its children change
  EXPECT_EQ(panel->Text(), u"panel");
  EXPECT_EQ(first->Caption(), u"Translated");
  EXPECT_EQ(second->Caption(), u"Seven");
  EXPECT_EQ(missing->Caption(), u"");
  // Starting at the form also reaches the labels placed directly on it; a negative Tag leaves the
  // caption alone, as Tag 0 does.
  form->TranslateControlsByTag(form.get());
  EXPECT_EQ(missing->Caption(), u"99");  // a name without an entry comes back as itself
  EXPECT_EQ(negative->Caption(), u"kept");
  EXPECT_EQ(form->Caption(), u"form");
  form->TranslateControlsByTag(nullptr);
  ktResources::Finalization();
}

}  // namespace
