/*
 * Runs the life of a form: creation, scaling, showing, modal loop, closing and release, along with
 * its key and mouse input. A top-level form is shown through the window backend, which is told of
 * later moves, captions and repaints; a docked form has none and is drawn by its site. Input
 * enters at WndProc and is passed on to child controls with Perform. TApplication pumps the
 * message queue, and ShowModal relies on that pump, which also runs the calls queued by worker
 * threads.
 */
#include <doZeraDazivod23/platform/vcl/Forms.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Threads.h>
#include <doZeraDazivod23/platform/vcl/Screen.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "platform/vcl/WindowBackendInterface.h"

namespace vcl {

namespace {

// Calls visit for every control below root, parents before their children, without
// recursion. visit returns false to skip a window control's children.
template <class Visit>
void WalkDescendants(TWinControl& root, Visit visit) {
  // All children of a control are visited before any grandchild. A false from visit does not end
  // the walk: siblings and other branches are still visited, so a visitor that is finished must
  // keep answering false. The stack holds bare pointers, so visit must not free window controls.
  std::vector<TWinControl*> pending{&root};
  while (!pending.empty()) {
    TWinControl* node = pending.back();
    pending.pop_back();
    // Children are pushed last first so that they are visited in index order.
    std::vector<TWinControl*> inner;
    for (int32_t i = 0; i < node->ControlCount(); ++i) {
      TControl* child = node->Controls(i);
      if (!visit(child)) continue;
      if (auto* wc = dynamic_cast<TWinControl*>(child)) inner.push_back(wc);
    }
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
}

}  // namespace

// --- TCustomForm -------------------------------------------------------------------

namespace {

// The display's density is the window system's once it is connected; so the first form
// connects before it reads the density.
int32_t ConnectedScreenPPI() {
  CurrentWindowBackend();
  return Screen().PixelsPerInch();
}

winapi::TPoint Centre(const winapi::TRect& r) {
  // Added in 64 bits, because two large edges such as 2000000000 and 2100000000 overflow an
  // int32_t sum.
  return {static_cast<int32_t>((int64_t{r.Left} + r.Right) / 2),
          static_cast<int32_t>((int64_t{r.Top} + r.Bottom) / 2)};
}

}  // namespace

TCustomForm::TCustomForm(rtl::TComponent* AOwner)
    : TWinControl(AOwner), FCurrentPPI(ConnectedScreenPPI()) {
  // The qualified call sets the flag alone; the form's own SetVisible would also run the window
  // and event steps.
  TControl::SetVisible(false);
}

// WndProc calls still on the stack hold a copy of FAlive and learn from it that the form is gone.
TCustomForm::~TCustomForm() {
  *FAlive = false;
  DropWindow();
}

void TCustomForm::DropWindow() {
  // FBackend is emptied before the call, so a second DropWindow finds nothing to do and any
  // callback into SetBounds or Invalidate sees no backend. The local pointer keeps the backend
  // alive until Destroyed returns.
  if (std::shared_ptr<TWindowBackend> backend = std::move(FBackend)) backend->Destroyed(*this);
}

TForm::~TForm() = default;

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // Scaling comes before DoCreate so that OnCreate sees the final sizes. A form laid out at 96 on
  // a screen of 120 grows by 120 / 96, from 400 wide to 500. FPixelsPerInch then takes the new
  // density, which the sizes now match.
  const int32_t screenPPI = Screen().PixelsPerInch();
  if (FScaled && screenPPI > 0 && FPixelsPerInch > 0 && screenPPI != FPixelsPerInch) {
    ChangeScale(screenPPI, FPixelsPerInch);
    FPixelsPerInch = screenPPI;
  }
  DoCreate();
}

// OnDestroy runs first, while the children still exist; the inherited step frees them at the end.
void TCustomForm::BeforeDestruction() {
  FormDestroying();
  DropWindow();
  TWinControl::BeforeDestruction();
}

void TCustomForm::FormDestroying() {
  DoDestroy();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

// Action goes in as the default and comes back as the handler's choice; without a handler the
// default stands.
void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::SetVisible(bool value) {
  if (value == Visible()) return;
  // FShowing is set only while OnShow or OnHide runs, so a handler cannot start a second change
  // inside the first.
  if (FShowing) throw rtl::EInvalidOperation(u"Cannot change Visible in OnShow or OnHide");
  // Applies at every showing of a top-level form, not just the first: 800 wide on a screen of 1920
  // goes to left 560.
  if (value && FPosition == poScreenCenter && Parent() == nullptr)
    SetBounds((Screen().Width() - Width()) / 2, (Screen().Height() - Height()) / 2, Width(),
              Height());
  TControl::SetVisible(value);
  if (Parent() == nullptr) {
    // A backend that lost its connection is given up and the current one taken, so a form can be
    // shown again after the display went away.
    if (value && (!FBackend || !FBackend->Connected())) {
      DropWindow();
      FBackend = CurrentWindowBackend();
    }
    if (FBackend) {
      if (value)
        FBackend->Show(*this);
      else
        FBackend->Hide(*this);
    }
  }
  FShowing = true;
  try {
    if (value)
      DoShow();
    else
      DoHide();
  } catch (...) {
    // Without this reset a handler that throws would leave Visible locked for good. The change of
    // Visible itself stays in force.
    FShowing = false;
    throw;
  }
  FShowing = false;
  ShowStepDone();
  if (value && Visible()) Invalidate();
}

void TCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The new bounds are stored first so that the backend finds them when it is told of the move.
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FBackend) FBackend->Moved(*this);
}

void TCustomForm::SetText(const rtl::String& value) {
  TWinControl::SetText(value);
  if (FBackend) FBackend->Recaptioned(*this);
}

void TCustomForm::Invalidate() {
  if (FBackend && Visible()) FBackend->Repaint(*this);
}

// Blocks until the form gets a result other than mrNone, pumping messages meanwhile. Whoever wants
// to end it sets FModalResult, as Close does with mrCancel.
TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || FModal || FFormStyle == fsMDIChild)
    throw rtl::EInvalidOperation(u"Cannot make a visible window modal");
  FModal = true;
  FModalResult = mrNone;
  try {
    Handle();
    Show();
    do {
      while (FModalResult == mrNone) {
        // Nobody can close the form on a display that has gone.
        if (FBackend) FBackend->CheckConnection();
        Application().HandleMessage();
      }
      // OnClose can refuse with caNone, which clears the result and sends the loop back to
      // waiting. No other action is told apart here: each of them ends in Hide.
      TCloseAction action = caHide;
      DoClose(action);
      if (action == caNone) FModalResult = mrNone;
    } while (FModalResult == mrNone);
    // Cleared before Hide so that OnHide already sees a form that is no longer modal.
    FModal = false;
    Hide();
  } catch (...) {
    FModal = false;
    throw;
  }
  return FModalResult;
}

void TCustomForm::Close() {
  // Only the result is set here; the loop in ShowModal then calls DoClose, so calling it here too
  // would raise OnClose twice.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  TCloseAction action = FFormStyle == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      FWindowState = wsMinimized;
      break;
    case caFree:
      Release();
      break;
    case caNone:
      break;
  }
}

void TCustomForm::Release() {
  // Posted and not freed on the spot, so that the handler calling Release can finish first.
  // WndProc frees the form when CM_RELEASE arrives.
  winapi::PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::FlipChildren(bool AllLevels) {
  vcl::FlipChildren(*this, AllLevels);
}

TWinControl* TCustomForm::HostDockSite() const {
  // The stored site counts only while it is still the parent.
  return FHostDockSite != nullptr && FHostDockSite == Parent() ? FHostDockSite : nullptr;
}

void TCustomForm::ManualDock(TWinControl* NewDockSite, TControl*, TAlign) {
  FHostDockSite = nullptr;
  SetParent(NewDockSite);
  // Recorded after SetParent has succeeded; if that throws, for instance because the site lies
  // inside this form, no site is remembered.
  FHostDockSite = NewDockSite;
}

void TCustomForm::SetParent(TWinControl* AParent) {
  if (AParent != nullptr) DropWindow();  // a docked form is drawn by its site
  TWinControl::SetParent(AParent);
  if (AParent != FHostDockSite) FHostDockSite = nullptr;
}

// FActiveControl is compared but not followed until the walk meets it below the form, so a control
// that has left the tree gives null.
TWinControl* TCustomForm::ActiveControl() const {
  if (FActiveControl == nullptr) return nullptr;
  TWinControl* found = nullptr;
  WalkDescendants(const_cast<TCustomForm&>(*this), [&](TControl* c) {
    if (c == FActiveControl) found = FActiveControl;
    return found == nullptr;
  });
  return found;
}

void TCustomForm::PaintControl(TCanvas& Canvas) {
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(FColor);
  Canvas.FillRect(ClientRect());
}

std::unique_ptr<TBitmap> TCustomForm::GetFormImage() {
  auto image = std::make_unique<TBitmap>();
  image->SetSize(std::max(ClientWidth(), 0), std::max(ClientHeight(), 0));
  PaintTo(image->Canvas(), 0, 0);
  image->Canvas().ResetClip();
  image->Canvas().SetOrigin({0, 0});
  return image;
}

void TCustomForm::ChangeScale(int32_t M, int32_t D) {
  if (M == D) return;
  const int32_t left = Left(), top = Top();
  TWinControl::ChangeScale(M, D);
  // The inherited scaling moves the corner as well; a top-level form is put back and changes only
  // in size. At 144 / 96 a form at left 100 and 800 wide stays at 100 and becomes 1200 wide.
  if (Parent() == nullptr) SetBounds(left, top, Width(), Height());
}

void TCustomForm::WndProc(winapi::TMessage& Message) {
  // A handler run below may destroy the form. This copy of the flag outlives it, so the last line
  // can test it without touching a member.
  const std::shared_ptr<bool> alive = FAlive;
  switch (Message.Msg) {
    case winapi::WM_DPICHANGED:
      WMDpiChanged(Message);
      break;
    case winapi::WM_KEYDOWN:
    case winapi::WM_SYSKEYDOWN:
    case winapi::WM_KEYUP:
    case winapi::WM_SYSKEYUP:
    case winapi::WM_CHAR:
      HandleKey(Message.Msg, Message.WParam);
      break;
    case winapi::WM_LBUTTONDOWN:
    case winapi::WM_LBUTTONUP:
      HandleMouse(Message.Msg, Message.WParam, Message.LParam);
      break;
    case winapi::WM_CLOSE:
      Close();
      break;
    case CM_WINDOWMOVED:
      WMWindowMoved(Message);
      break;
    case CM_RELEASE:
      rtl::Free(this);  // nothing of the form may be touched after this
      return;
    default:
      TWinControl::WndProc(Message);
  }
  if (*alive) Invalidate();
}

void TCustomForm::WMWindowMoved(winapi::TMessage& Message) {
  const auto l = static_cast<uintptr_t>(Message.LParam);
  // Read as signed 16-bit numbers, since a screen to the left or above gives negative places:
  // 0xFFF6 is -10.
  const int32_t x = static_cast<int16_t>(winapi::LOWORD(l));
  const int32_t y = static_cast<int16_t>(winapi::HIWORD(l));
  // Bit 32 of WParam says whether a size came along, in the two low words: 0x102580320 means
  // resized to 800 x 600. Without the bit the present size is kept.
  const bool resized = ((Message.WParam >> 32) & 1) != 0;
  const int32_t w = resized ? winapi::LOWORD(Message.WParam) : Width();
  const int32_t h = resized ? winapi::HIWORD(Message.WParam) : Height();
  const winapi::TDisplaySettings& display = winapi::DisplaySettings();
  // The monitor is judged by the form's centre, so it has to be looked up once before SetBounds
  // and once after.
  const int32_t before = display.MonitorAt(Centre(BoundsRect()));
  SetBounds(x, y, w, h);
  const int32_t after = display.MonitorAt(Centre(BoundsRect()));
  if (before < 0 || after < 0) return;
  const int32_t oldPPI = display.MonitorPPI(static_cast<size_t>(before));
  const int32_t newPPI = display.MonitorPPI(static_cast<size_t>(after));
  // A density above 0xFFFF would not fit the two 16-bit halves that carry it in the message.
  if (oldPPI == newPPI || oldPPI <= 0 || newPPI <= 0 || newPPI > 0xFFFF) return;
  // The corner stays and the size follows the density: from 96 to 144, 800 wide is suggested as
  // 1200. The message carries a pointer to this local, which works because SendMessageW returns
  // only after the message was handled.
  winapi::TRect suggested{Left(), Top(), Left() + winapi::MulDiv(Width(), newPPI, oldPPI),
                          Top() + winapi::MulDiv(Height(), newPPI, oldPPI)};
  const auto ppi = static_cast<winapi::WORD>(newPPI);
  winapi::SendMessageW(Handle(), winapi::WM_DPICHANGED, winapi::MAKELONG(ppi, ppi),
                       reinterpret_cast<winapi::LPARAM>(&suggested));
}

void TCustomForm::WMDpiChanged(winapi::TMessage& Message) {
  const int32_t oldPPI = FCurrentPPI;
  // Stored before the event, so a handler that reads the form's density gets the new one.
  FCurrentPPI = winapi::HIWORD(Message.WParam);
  if (OnAfterMonitorDpiChanged) OnAfterMonitorDpiChanged(this, oldPPI, FCurrentPPI);
}

void TCustomForm::KeyDown(winapi::WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TCustomForm::KeyUp(winapi::WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TCustomForm::KeyPress(char16_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

// The form sees a key first when it previews keys or has no active control; a key it
// leaves (not 0) goes to the active control, and an Enter or Escape that nobody took to
// the form's buttons.
void TCustomForm::HandleKey(winapi::UINT Msg, winapi::WPARAM Key) {
  TWinControl* target = ActiveControl();
  if (Msg == winapi::WM_CHAR) {
    auto ch = static_cast<char16_t>(Key);
    // KeyPress takes ch by reference: the handler may swap the character or set it to 0, and the
    // target receives what is left.
    if (FKeyPreview || target == nullptr) KeyPress(ch);
    if (ch != 0 && target != nullptr) target->Perform(Msg, ch, 0);
    return;
  }
  auto key = static_cast<winapi::WORD>(Key);
  const bool down = Msg == winapi::WM_KEYDOWN || Msg == winapi::WM_SYSKEYDOWN;
  if (FKeyPreview || target == nullptr) {
    if (down)
      KeyDown(key, 0);
    else
      KeyUp(key, 0);
  }
  if (key == 0) return;
  // A result other than 0 means the control took the key, which then does not reach the buttons.
  if (target != nullptr && target->Perform(Msg, key, 0) != 0) return;
  // Only a press goes on, so one stroke does not set off a button a second time on release.
  if (down && (key == winapi::VK_RETURN || key == winapi::VK_ESCAPE)) DialogKey(key);
}

void TCustomForm::DialogKey(winapi::WORD Key) {
  TControl* taker = nullptr;
  WalkDescendants(*this, [&](TControl* c) {
    // The walk cannot be stopped, so this line keeps the remaining controls from being asked once
    // one has taken the key. A hidden or disabled control is not asked, and neither is anything
    // inside it.
    if (taker != nullptr) return false;
    if (!c->Visible() || !c->Enabled()) return false;
    if (c->Perform(CM_DIALOGKEY, Key, 0) != 0) taker = c;
    return taker == nullptr;
  });
}

// A click is a button press and release over the same control; the release reaches it.
void TCustomForm::HandleMouse(winapi::UINT Msg, winapi::WPARAM WParam, winapi::LPARAM LParam) {
  const winapi::TPoint pos{static_cast<int16_t>(winapi::LOWORD(static_cast<uintptr_t>(LParam))),
                           static_cast<int16_t>(winapi::HIWORD(static_cast<uintptr_t>(LParam)))};
  TControl* target = ControlAtPos(*this, pos);
  if (Msg == winapi::WM_LBUTTONDOWN) {
    FMouseDown = pos;
    FMouseIsDown = true;
    if (target != nullptr) target->Perform(Msg, WParam, LParam);
    return;
  }
  // The control under the press is looked up again now, in the present layout, and no pointer is
  // kept between the two messages. Releasing elsewhere sends nothing. LParam is passed on
  // unchanged, so its coordinates are the form's and not the control's.
  const bool sameControl = FMouseIsDown && ControlAtPos(*this, FMouseDown) == target;
  FMouseIsDown = false;
  if (target != nullptr && sameControl) target->Perform(Msg, WParam, LParam);
}

// --- Free routines -----------------------------------------------------------------

TCustomForm* GetParentForm(TControl* AControl) {
  // Climbs to the root, so for a form docked in another the outer one is returned. A control that
  // is itself a form without parent gives itself; a root that is no form gives null.
  if (AControl == nullptr) return nullptr;
  TControl* top = AControl;
  while (top->Parent() != nullptr) top = top->Parent();
  return dynamic_cast<TCustomForm*>(top);
}

void FlipChildren(TWinControl& AControl, bool AllLevels) {
  std::vector<TWinControl*> pending{&AControl};
  while (!pending.empty()) {
    TWinControl* node = pending.back();
    pending.pop_back();
    const int32_t width = node->Width();
    for (int32_t i = 0; i < node->ControlCount(); ++i) {
      TControl* child = node->Controls(i);
      // Mirrors the child within its parent: in a width of 300, left 20 with width 50 moves to
      // 230. A second flip puts it back.
      child->SetLeft(width - child->Left() - child->Width());
      if (auto* wc = dynamic_cast<TWinControl*>(child); wc != nullptr && AllLevels)
        pending.push_back(wc);
    }
  }
}

// Goes down level by level and returns the deepest visible and enabled control at the point, or
// null if no child is there.
TControl* ControlAtPos(TWinControl& AParent, const winapi::TPoint& APos) {
  TControl* found = nullptr;
  TWinControl* node = &AParent;
  winapi::TPoint pos = APos;
  for (;;) {
    TControl* hit = nullptr;
    // Taken from the last index down, so of overlapping siblings the one added later wins.
    for (int32_t i = node->ControlCount() - 1; i >= 0; --i) {
      TControl* child = node->Controls(i);
      if (child->Visible() && child->Enabled() && winapi::PtInRect(child->BoundsRect(), pos)) {
        hit = child;
        break;
      }
    }
    if (hit == nullptr) return found;
    found = hit;
    auto* wc = dynamic_cast<TWinControl*>(hit);
    if (wc == nullptr) return found;
    // Child bounds are relative to their parent: (50, 40) in a control at (30, 30) becomes (20,
    // 10).
    pos = {pos.X - hit->Left(), pos.Y - hit->Top()};
    node = wc;
  }
}

// --- TApplication ------------------------------------------------------------------

bool TApplication::ProcessMessage() {
  winapi::MSG msg;
  if (!winapi::PeekMessageW(&msg, 0, 0, 0, winapi::PM_REMOVE)) return false;
  // WM_QUIT is taken off the queue but not dispatched; true says only that a message was removed.
  if (msg.message != winapi::WM_QUIT) {
    winapi::TranslateMessage(&msg);
    winapi::DispatchMessageW(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

namespace {

// A message window of the main thread that a queued Synchronize call posts WM_NULL to, so
// that a main thread asleep in HandleMessage wakes up and runs the call.
std::atomic<winapi::HWND> gWakeWindow{0};

void WakeMainThread() {
  // Called from worker threads, hence the atomic handle; 0 means that the window has not been made
  // yet.
  if (winapi::HWND wnd = gWakeWindow.load()) winapi::PostMessageW(wnd, winapi::WM_NULL, 0, 0);
}

bool OnMainThread() {
  return winapi::GetCurrentThreadId() == winapi::MainThreadId();
}

void EnsureWakeWindow() {
  // Must run on the main thread, since a window's messages go to the thread that created it. The
  // window exists before the wake function is registered, so a wake-up has somewhere to go.
  if (gWakeWindow.load() != 0) return;
  gWakeWindow.store(winapi::CreateMessageWindow(
      [](winapi::HWND wnd, winapi::UINT msg, winapi::WPARAM w, winapi::LPARAM l) {
        return winapi::DefWindowProcW(wnd, msg, w, l);
      }));
  rtl::SetWakeMainThread(&WakeMainThread);
}

}  // namespace

void TApplication::HandleMessage() {
  // On the main thread the application's message processing also serves the Synchronize
  // calls of worker threads (before sleeping, and after each wake-up).
  const bool main = OnMainThread();
  if (main) {
    EnsureWakeWindow();
    // Returns after running a call and does not sleep, so the caller can look at its own condition
    // first; a worker's call may just have set the modal result ShowModal waits for.
    if (rtl::CheckSynchronize()) return;
  }
  if (ProcessMessage()) return;
  winapi::WaitMessage();
  if (main) rtl::CheckSynchronize();
}

TApplication& Application() {
  static TApplication application;
  return application;
}

}  // namespace vcl
