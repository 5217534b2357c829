/*
 * Drives the vcl forms and controls through a window message queue, much as a running program
 * would. Post and its click helpers only queue messages; nothing happens until ProcessMessages,
 * HandleMessage or the loop inside ShowModal takes them out, so tests that show a modal form post
 * their input first. Handlers on the form or its controls record what arrived, and the checks
 * compare those records. Display settings are shared by the whole process, so the fixture resets
 * them around each of its tests. The last test does without the fixture and checks that a worker
 * thread's call is run by the main thread.
 */
#include <doZeraDazivod23/platform/vcl/Forms.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Threads.h>
#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using namespace vcl;

// Every test starts on the default display and leaves it so.
class Forms : public ::testing::Test {
 protected:
  void SetUp() override { winapi::ResetDisplaySettings(); }
  void TearDown() override {
    // Messages still queued are run before the next test, which shares the queue.
    Application().ProcessMessages();
    winapi::ResetDisplaySettings();
  }

  static void Post(TWinControl& to, winapi::UINT msg, winapi::WPARAM w, winapi::LPARAM l = 0) {
    // Asking for Handle makes the window if there is none yet. A failed ASSERT leaves only this
    // helper, and the test goes on.
    ASSERT_TRUE(winapi::PostMessageW(to.Handle(), msg, w, l));
  }
  // A press and a release at a point of the form.
  static void PostClick(TCustomForm& form, int32_t x, int32_t y) {
    // The 1 is MK_LBUTTON, the button held during the press; the point is packed with x in the low
    // word and y in the high one.
    Post(form, winapi::WM_LBUTTONDOWN, 1, winapi::MAKELPARAM(x, y));
    Post(form, winapi::WM_LBUTTONUP, 0, winapi::MAKELPARAM(x, y));
  }
  static void PostClickOn(TCustomForm& form, const TControl& c) {
    // Left and Top are relative to the control's parent, so the centre is right only for a direct
    // child of the form. A button at (100, 0) sized 75 x 25 is clicked at (137, 12).
    PostClick(form, c.Left() + c.Width() / 2, c.Top() + c.Height() / 2);
  }
};

// Records the form's events in order.
struct EventLog {
  std::vector<std::string> Events;
  // Takes over all three handlers, so a test that sets its own OnClose afterwards replaces the one
  // recorded here.
  void Watch(TCustomForm& form) {
    form.OnShow = [this](rtl::TObject*) { Events.push_back("show"); };
    form.OnHide = [this](rtl::TObject*) { Events.push_back("hide"); };
    form.OnClose = [this](rtl::TObject*, TCloseAction& a) {
      Events.push_back("close" + std::to_string(a));
    };
  }
};

TEST_F(Forms, ShowAndHideRunTheirEventsOnceAndGuardVisible) {
  auto form = rtl::New<TForm>(nullptr);
  EXPECT_FALSE(form->Visible());
  form->SetBounds(10, 20, 300, 200);
  EXPECT_EQ(form->BoundsRect(), winapi::Rect(10, 20, 310, 220));
  EXPECT_EQ(form->ClientWidth(), 300);
  EventLog log;
  log.Watch(*form);
  form->Show();
  form->Show();
  EXPECT_TRUE(form->Visible());
  form->SetVisible(false);
  form->Hide();
  EXPECT_EQ(log.Events, (std::vector<std::string>{"show", "hide"}));

  // Inside OnShow the form is visible; hiding it there is refused, showing again is nothing.
  form->OnShow = [&](rtl::TObject*) {
    EXPECT_TRUE(form->Visible());
    form->Show();
    form->Hide();
  };
  EXPECT_THROW(form->Show(), rtl::EInvalidOperation);
  form->OnShow = nullptr;
  form->Hide();
  form->Show();  // not left blocked
  EXPECT_TRUE(form->Visible());
}

TEST_F(Forms, ShowModalRunsMessagesUntilAResultCloses) {
  auto form = rtl::New<TForm>(nullptr);
  form->SetKeyPreview(true);
  EventLog log;
  log.Watch(*form);
  int closes = 0;
  form->OnClose = [&](rtl::TObject*, TCloseAction& a) {
    log.Events.push_back("close");
    if (++closes == 1) a = caNone;  // the first attempt is refused
  };
  form->OnKeyDown = [&](rtl::TObject* sender, winapi::WORD& key, TShiftState) {
    EXPECT_EQ(sender, form.get());
    if (key == winapi::VK_ESCAPE) form->SetModalResult(mrCancel);
  };
  // The keys wait in the queue until ShowModal's loop reads them. 'A' sets no result; the first
  // Escape asks to close and is refused, so the second is needed to end the loop.
  Post(*form, winapi::WM_KEYDOWN, 'A');
  Post(*form, winapi::WM_KEYDOWN, winapi::VK_ESCAPE);
  Post(*form, winapi::WM_KEYDOWN, winapi::VK_ESCAPE);
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Modal());
  EXPECT_EQ(log.Events, (std::vector<std::string>{"show", "close", "close", "hide"}));

  // A modal form's Close gives Cancel.
  form->OnClose = nullptr;
  form->OnShow = [&](rtl::TObject*) { form->Close(); };
  EXPECT_EQ(form->ShowModal(), mrCancel);

  form->OnShow = nullptr;
  form->Show();
  EXPECT_THROW(form->ShowModal(), rtl::EInvalidOperation);
  form->Hide();
  form->SetFormStyle(fsMDIChild);
  EXPECT_THROW(form->ShowModal(), rtl::EInvalidOperation);
}

TEST_F(Forms, KeysReachTheFormOnlyWithPreviewOrWithoutAnActiveControl) {
  auto form = rtl::New<TForm>(nullptr);
  auto* edit = new TWinControl(form.get());
  edit->SetParent(form.get());
  std::vector<winapi::WORD> seen;
  std::u16string typed;
  form->OnKeyDown = [&](rtl::TObject*, winapi::WORD& key, TShiftState) { seen.push_back(key); };
  form->OnKeyPress = [&](rtl::TObject*, char16_t& key) { typed += key; };

  Post(*form, winapi::WM_KEYDOWN, 'X');  // no active control: the form gets it
  Application().ProcessMessages();
  form->SetActiveControl(edit);
  EXPECT_EQ(form->ActiveControl(), edit);
  Post(*form, winapi::WM_KEYDOWN, 'Y');  // the control's, unseen by the form
  Application().ProcessMessages();
  form->SetKeyPreview(true);
  Post(*form, winapi::WM_KEYDOWN, 'Z');
  Application().ProcessMessages();
  // 'Y' went to the control alone, so it is missing from both records; the characters are lower
  // case because no Shift is held.
  EXPECT_EQ(seen, (std::vector<winapi::WORD>{'X', 'Z'}));
  EXPECT_EQ(typed, u"xz");  // TranslateMessage made the characters

  rtl::Free(edit);  // an active control that has gone is none
  EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_F(Forms, EnterAndEscapeClickTheDefaultAndCancelButtons) {
  auto form = rtl::New<TForm>(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* ok = new TButton(form.get());
  ok->SetParent(form.get());
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = new TButton(form.get());
  cancel->SetParent(form.get());
  cancel->SetBounds(100, 0, 75, 25);
  cancel->SetCancel(true);
  // A result other than mrCancel shows that the value comes from the button and not from a plain
  // Close, which gives mrCancel.
  cancel->SetModalResult(mrAbort);
  int clicks = 0;
  ok->OnClick = [&](rtl::TObject* sender) {
    EXPECT_EQ(sender, ok);
    ++clicks;
  };

  Post(*form, winapi::WM_KEYDOWN, winapi::VK_RETURN);
  EXPECT_EQ(form->ShowModal(), mrOk);
  Post(*form, winapi::WM_KEYDOWN, winapi::VK_ESCAPE);
  EXPECT_EQ(form->ShowModal(), mrAbort);
  // A focused button takes Enter in place of the default one.
  form->SetActiveControl(cancel);
  Post(*form, winapi::WM_KEYDOWN, winapi::VK_RETURN);
  EXPECT_EQ(form->ShowModal(), mrAbort);
  // A disabled default button takes nothing; a click on the other one closes.
  form->SetActiveControl(nullptr);
  ok->SetEnabled(false);
  // Enter finds no button to press, so the loop runs on until the queued click ends it.
  Post(*form, winapi::WM_KEYDOWN, winapi::VK_RETURN);
  PostClickOn(*form, *cancel);
  EXPECT_EQ(form->ShowModal(), mrAbort);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Forms, AClickIsAPressAndAReleaseOverTheSameControl) {
  auto form = rtl::New<TForm>(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* panel = new TWinControl(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(100, 100, 100, 50);
  auto* inner = new TLabel(form.get());
  inner->SetParent(panel);
  inner->SetLeft(10);  // at (110, 100) on the form, 0 x 13 until it has a text
  inner->SetCaption(u"abc");
  auto* outer = new TLabel(form.get());
  outer->SetParent(form.get());
  outer->SetCaption(u"xyz");
  std::vector<std::string> clicked;
  inner->OnClick = [&](rtl::TObject*) { clicked.push_back("inner"); };
  outer->OnClick = [&](rtl::TObject*) { clicked.push_back("outer"); };

  // The label starts at (110, 100), so this point is 2 across and 5 down inside it.
  PostClick(*form, 112, 105);  // through the panel into its label
  PostClick(*form, 2, 2);
  Post(*form, winapi::WM_LBUTTONDOWN, 1, winapi::MAKELPARAM(2, 2));    // pressed on one,
  Post(*form, winapi::WM_LBUTTONUP, 0, winapi::MAKELPARAM(112, 105));  // released on another
  PostClick(*form, 250, 190);                                          // on nothing
  Application().ProcessMessages();
  outer->SetVisible(false);
  PostClick(*form, 2, 2);
  Application().ProcessMessages();
  EXPECT_EQ(clicked, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(Forms, ConstructionScalesFromTheDesignDensityToTheScreen) {
  auto host = rtl::New<TForm>(nullptr);  // outlives the form embedded in it below
  // 144 against the design density of 96 is a factor of 1.5, so 200 x 100 becomes 300 x 150. The
  // density is set before the form is made because the scaling is part of creating it.
  winapi::DisplaySettings().PixelsPerInch = 144;
  struct Designed : TForm {
    explicit Designed(rtl::TComponent* owner) : TForm(owner) {
      SetBounds(40, 50, 200, 100);
      Child = new TWinControl(this);
      Child->SetParent(this);
      Child->SetBounds(10, 20, 100, 50);
      // The handler is set at the end of the constructor and runs after it, when the width is
      // already scaled.
      OnCreate = [this](rtl::TObject*) { SizeAtCreate = Width(); };
    }
    TWinControl* Child;
    int32_t SizeAtCreate = 0;
  };
  auto form = rtl::New<Designed>(nullptr);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(40, 50, 300, 150));  // the position stays
  EXPECT_EQ(form->Child->BoundsRect(), winapi::Bounds(15, 30, 150, 75));
  EXPECT_EQ(form->SizeAtCreate, 300);  // OnCreate after the scaling
  EXPECT_EQ(form->PixelsPerInch(), 144);
  EXPECT_EQ(form->CurrentPPI(), 144);

  // An embedded form moves with its parent's scaling.
  form->SetParent(host.get());
  form->ChangeScale(2, 1);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(80, 100, 600, 300));
}

TEST_F(Forms, ScreenCentringAndMirroring) {
  auto form = rtl::New<TForm>(nullptr);
  form->SetBounds(0, 0, 261, 265);
  form->SetPosition(poScreenCenter);
  form->Show();
  // The numbers fit a 1920 x 1080 screen with halves dropped: (1920 - 261) / 2 = 829.5 and (1080 -
  // 265) / 2 = 407.5.
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(829, 407, 261, 265));

  auto* panel = new TWinControl(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 0, 100, 50);
  auto* inner = new TLabel(form.get());
  inner->SetParent(panel);
  inner->SetAutoSize(false);
  inner->SetBounds(5, 0, 20, 13);
  // With false only the form's direct children are mirrored: the panel goes to 261 - 10 - 100 =
  // 151 and the label inside it stays at 5.
  FlipChildren(*form, false);
  EXPECT_EQ(panel->Left(), 261 - 10 - 100);
  EXPECT_EQ(inner->Left(), 5);
  // With true the call goes down the levels, each child mirrored within its own parent's width, so
  // the label moves to 100 - 5 - 20 = 75.
  FlipChildren(*form, true);  // back, and the inner level too
  EXPECT_EQ(panel->Left(), 10);
  EXPECT_EQ(inner->Left(), 100 - 5 - 20);
  EXPECT_FALSE(form->UseRightToLeftAlignment());
  form->SetBiDiMode(bdRightToLeft);
  EXPECT_TRUE(form->UseRightToLeftAlignment());
}

TEST_F(Forms, DockingMakesTheSiteTheParentUntilTheParentChanges) {
  auto owner = rtl::New<TForm>(nullptr);
  auto* site = new TWinControl(owner.get());
  auto* other = new TWinControl(owner.get());
  auto* form = new TForm(owner.get());
  EXPECT_EQ(form->HostDockSite(), nullptr);
  form->ManualDock(site);
  EXPECT_EQ(form->HostDockSite(), site);
  EXPECT_EQ(form->Parent(), site);
  form->SetParent(other);  // embedded elsewhere: no longer docked
  EXPECT_EQ(form->HostDockSite(), nullptr);
  form->ManualDock(site);
  // Docking to nullptr undocks: the form ends with no parent, not with the one it had before.
  form->ManualDock(nullptr);
  EXPECT_EQ(form->Parent(), nullptr);
  EXPECT_EQ(form->HostDockSite(), nullptr);
}

TEST_F(Forms, OwnDensityMessageHandlingLeavesTheFormsGeometry) {
  auto form = rtl::New<TForm>(nullptr);
  form->SetBounds(0, 0, 400, 300);
  auto* child = new TWinControl(form.get());
  child->SetParent(form.get());
  child->SetBounds(1, 2, 3, 4);
  std::vector<int32_t> seen;
  form->OnAfterMonitorDpiChanged = [&](rtl::TObject*, int32_t oldDPI, int32_t newDPI) {
    seen = {oldDPI, newDPI};
  };
  winapi::TRect suggested{0, 0, 600, 450};
  // SendMessageW returns only when the message has been handled, so the pointer to the local
  // rectangle stays valid. The form takes on the new density but does not apply the suggested 600
  // x 450.
  winapi::SendMessageW(form->Handle(), winapi::WM_DPICHANGED, winapi::MAKELONG(144, 144),
                       reinterpret_cast<winapi::LPARAM>(&suggested));
  EXPECT_EQ(seen, (std::vector<int32_t>{96, 144}));
  EXPECT_EQ(form->CurrentPPI(), 144);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(0, 0, 400, 300));
  EXPECT_EQ(child->BoundsRect(), winapi::Bounds(1, 2, 3, 4));
}

TEST_F(Forms, CloseCarriesOutTheCloseAction) {
  auto owner = rtl::New<TForm>(nullptr);
  auto* form = new TForm(owner.get());
  EventLog log;
  log.Watch(*form);
  form->Show();
  form->Close();
  EXPECT_FALSE(form->Visible());
  // An MDI child is minimised by Close instead of hidden, so no second "hide" is recorded.
  form->SetFormStyle(fsMDIChild);
  form->Close();
  EXPECT_EQ(form->WindowState(), wsMinimized);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"show", "close1", "hide", "close3"}));

  bool destroyed = false;
  form->OnDestroy = [&](rtl::TObject*) { destroyed = true; };
  form->OnClose = [](rtl::TObject*, TCloseAction& a) { a = caFree; };
  // The window handle is kept because the form itself is gone by the time the window is checked.
  const winapi::HWND window = form->Handle();
  form->Close();
  EXPECT_FALSE(destroyed);  // freed once its messages are run
  Application().ProcessMessages();
  EXPECT_TRUE(destroyed);
  // The freed form has left its owner's list, so the owner will not free it again.
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_FALSE(winapi::IsWindow(window));
}

TEST_F(Forms, LabelsSizeToTheirTextUnlessToldOtherwise) {
  TLabel label(nullptr);
  // Only the position of these bounds lasts: the caption sets the size to that of the text.
  label.SetBounds(20, 180, 65, 17);
  label.SetCaption(u"Sales:");
  const winapi::TSize small = TextExtent(label.Font(), u"Sales:");
  EXPECT_GT(small.cx, 0);
  EXPECT_EQ(label.BoundsRect(), winapi::Bounds(20, 180, small.cx, small.cy));
  label.Font().SetHeight(-16);
  const winapi::TSize large = TextExtent(label.Font(), u"Sales:");
  EXPECT_GT(large.cx, small.cx);
  EXPECT_GT(large.cy, small.cy);
  EXPECT_EQ(label.BoundsRect(), winapi::Bounds(20, 180, large.cx, large.cy));
  label.SetCaption(u"two\r\nlines!");
  EXPECT_EQ(label.Height(), 2 * large.cy);
  label.SetAutoSize(false);
  label.SetBounds(0, 0, 148, 29);
  EXPECT_EQ(label.BoundsRect(), winapi::Bounds(0, 0, 148, 29));

  TLinkLabel link(nullptr);
  EXPECT_EQ(link.Font().Color(), clNavy);
  EXPECT_TRUE(link.Font().Style() & fsUnderline);
  EXPECT_EQ(link.Cursor(), crHandPoint);

  TBevel bevel(nullptr);
  TShape shape(nullptr);
  TImage image(nullptr);
  TButton button(nullptr);
  EXPECT_EQ(bevel.BoundsRect(), winapi::Bounds(0, 0, 50, 50));
  EXPECT_EQ(shape.BoundsRect(), winapi::Bounds(0, 0, 65, 65));
  EXPECT_EQ(image.BoundsRect(), winapi::Bounds(0, 0, 105, 105));
  EXPECT_EQ(button.BoundsRect(), winapi::Bounds(0, 0, 75, 25));
}

TEST_F(Forms, TheWindowIsMadeOnceAndGoesWithTheControl) {
  auto form = rtl::New<TForm>(nullptr);
  EXPECT_FALSE(form->HandleAllocated());
  // The window does not exist until Handle is first asked for; later calls give the same one.
  const winapi::HWND window = form->Handle();
  EXPECT_EQ(form->Handle(), window);
  EXPECT_TRUE(winapi::IsWindow(window));
  form.reset();
  EXPECT_FALSE(winapi::IsWindow(window));
}

TEST(Application, MessageProcessingServesAWorkersSynchronizeCall) {
  ASSERT_EQ(winapi::GetCurrentThreadId(), winapi::MainThreadId());
  std::atomic<bool> ran{false};
  winapi::DWORD ranOn = 0;
  // The worker queues its call while the main thread sleeps in HandleMessage: the queued call
  // must wake it, and the call must run on the main thread.
  std::thread worker([&] {
    rtl::TThread::Synchronize(nullptr, [&] {
      ranOn = winapi::GetCurrentThreadId();
      // ran is set last, so ranOn is already written when the loop ends.
      ran = true;
    });
  });
  while (!ran) vcl::Application().HandleMessage();
  // Joining comes after the loop because Synchronize blocks the worker until the main thread has
  // run its call; joining first would leave both waiting.
  worker.join();
  EXPECT_EQ(ranOn, winapi::MainThreadId());
}

}  // namespace
