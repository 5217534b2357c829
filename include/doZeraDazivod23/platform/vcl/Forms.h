// Forms and the application object. A form is a window control that is shown and hidden,
// shown modally with a message loop on the calling thread, closed, docked, centred on the
// screen and scaled from its design density; keys, clicks and density changes reach it as
// window messages. Headless: a form has no frame, so its client area is its whole bounds,
// and window states change no bounds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Components.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>

namespace winapi {

constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
// WParam of the mouse messages: the left button is down.
constexpr WPARAM MK_LBUTTON = 0x0001;
// A window's density changed: WParam holds the new PPI in both 16-bit halves, LParam the
// address of a suggested window rectangle (a TRect).
constexpr UINT WM_DPICHANGED = 0x02E0;

constexpr WORD LOWORD(uintptr_t value) {
  return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t value) {
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr DWORD MAKELONG(WORD low, WORD high) {
  return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
}
// The LParam of a mouse message: x in the low and y in the high 16 bits, each signed.
constexpr LPARAM MAKELPARAM(int32_t x, int32_t y) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

}  // namespace winapi

namespace vcl {

// Messages of the component library between its own objects.
constexpr winapi::UINT CM_BASE = 0xB000;
// Asks the controls of a form whether a key (Enter or Escape) is theirs; Result 1 = taken.
constexpr winapi::UINT CM_DIALOGKEY = CM_BASE + 5;
// Posted by Release: the form frees itself when it arrives.
constexpr winapi::UINT CM_RELEASE = CM_BASE + 33;
// Posted by the window system when it moved or resized a form's window: LParam holds the
// new position as a mouse message holds a point; WParam the new width in bits 0-15 and
// height in bits 16-31, which count only when bit 32 is set (the size changed).
constexpr winapi::UINT CM_WINDOWMOVED = CM_BASE + 80;

class TWindowBackend;

using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;

// Shift keys held with a key (the headless input has none, so events get 0).
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

using TNotifyEvent = std::function<void(rtl::TObject* Sender)>;
// Key may be changed; 0 means the key has been handled and goes no further.
using TKeyEvent = std::function<void(rtl::TObject* Sender, winapi::WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(rtl::TObject* Sender, char16_t& Key)>;

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(rtl::TObject* Sender, TCloseAction& Action)>;
using TMonitorDpiChangedEvent =
    std::function<void(rtl::TObject* Sender, int32_t OldDPI, int32_t NewDPI)>;

enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormBorderStyle : uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
enum TPosition : uint8_t { poDesigned, poDefault, poScreenCenter };
enum TBiDiMode : uint8_t {
  bdLeftToRight,
  bdRightToLeft,
  bdRightToLeftNoAlign,
  bdRightToLeftReadingOnly
};
enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class KT_PLATFORM_API TCustomForm : public TWinControl {
  RTL_CLASS(TCustomForm, TWinControl)
 public:
  // An invisible form at (0, 0) of size 0 x 0, designed at 96 PPI and scaled, no border
  // style of its own (bsSizeable), placed where designed.
  explicit TCustomForm(rtl::TComponent* AOwner);
  ~TCustomForm() override;

  // The construction step: a Scaled form whose design PixelsPerInch differs from the
  // screen's is scaled to the screen (ChangeScale(screen, design)) and takes the screen's
  // PixelsPerInch; then OnCreate runs (DoCreate).
  void AfterConstruction() override;
  // FormDestroying (OnDestroy), then the control tree is torn down: the window, the
  // children, the parent, the owner.
  void BeforeDestruction() override;

  // Writing Visible shows or hides the form: showing centres a poScreenCenter form without a
  // parent on the screen, sets Visible and runs DoShow; hiding clears it and runs DoHide.
  // Inside DoShow and DoHide, writing the other value raises EInvalidOperation ("Cannot
  // change Visible in OnShow or OnHide"); writing the same value does nothing.
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shows the form and runs the calling thread's messages until ModalResult is set and
  // DoClose lets it close (an action of caNone carries on); then hides it and returns the
  // result. EInvalidOperation ("Cannot make a visible window modal") for a visible, disabled,
  // already modal or MDI child form. Errors of handlers end the loop and pass on; so does
  // rtl::EInOutError, naming the display, when the form's window system connection is lost.
  TModalResult ShowModal();
  // A modal form gets ModalResult mrCancel. Otherwise DoClose runs with caHide (caMinimize
  // for an MDI child) and the action is carried out: hide, minimize, or Release.
  void Close();
  // Frees the form once the calling thread's messages reach the posted CM_RELEASE.
  void Release();
  bool Modal() const { return FModal; }

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState value) { FWindowState = value; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value) { FFormStyle = value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value) { FBorderStyle = value; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  // The form sees key messages before its active control.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode value) { FBiDiMode = value; }
  // True for bdRightToLeft.
  bool UseRightToLeftAlignment() const override { return FBiDiMode == bdRightToLeft; }
  // True for every mode but bdLeftToRight.
  bool UseRightToLeftReading() const override { return FBiDiMode != bdLeftToRight; }
  // Mirrors the children (Left becomes ClientWidth - Left - Width), with AllLevels those of
  // window controls inside too.
  void FlipChildren(bool AllLevels);

  // The density the form was designed at (96), the screen's after construction scaling.
  int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int32_t value) { FPixelsPerInch = value; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool value) { FScaled = value; }
  // The density of the form's monitor as the form's own WM_DPICHANGED handling last saw it.
  int32_t CurrentPPI() const { return FCurrentPPI; }

  int32_t ClientWidth() const { return Width(); }
  int32_t ClientHeight() const { return Height(); }
  void SetClientWidth(int32_t value) { SetWidth(value); }
  void SetClientHeight(int32_t value) { SetHeight(value); }

  // The window control the form is docked into, null when it is not docked. Docking makes
  // the site the form's parent; a later change of parent undocks it.
  TWinControl* HostDockSite() const;
  // Docks the form into NewDockSite (null undocks it). The drop control and side do not
  // matter headless.
  void ManualDock(TWinControl* NewDockSite, TControl* DropControl = nullptr,
                  TAlign ControlSide = alNone);
  void SetParent(TWinControl* AParent) override;

  // The control that gets keys after the form; null when none is set or it has left the
  // form.
  TWinControl* ActiveControl() const;
  void SetActiveControl(TWinControl* value) { FActiveControl = value; }

  // A form without a parent keeps its position: only its size, font and children scale.
  void ChangeScale(int32_t M, int32_t D) override;

  // A new bitmap of the client area (ClientWidth x ClientHeight) with the form and its
  // controls painted on it (PaintTo at 0, 0), shown or not.
  std::unique_ptr<TBitmap> GetFormImage();
  // Key messages go to the form (with KeyPreview or without an active control), then to the
  // active control, and an Enter or Escape nobody took to the buttons (CM_DIALOGKEY). A
  // WM_LBUTTONDOWN and WM_LBUTTONUP at the same control of the client area (LParam: x, y)
  // make a click: the release is passed on to that control with the form's LParam.
  // WM_DPICHANGED runs WMDpiChanged, WM_CLOSE Close, CM_RELEASE frees the form,
  // CM_WINDOWMOVED WMWindowMoved. A form with a window repaints it after each message.
  void WndProc(winapi::TMessage& Message) override;
  // A top-level form's window follows its bounds and caption.
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetText(const rtl::String& value) override;
  // Paints the form's window afresh (RenderFormImage); nothing without a window.
  void Invalidate();
  // The window backend that shows the form, null while it has no window (headless, hidden
  // before its first show, or docked).
  const std::shared_ptr<TWindowBackend>& WindowBackend() const { return FBackend; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMonitorDpiChangedEvent OnAfterMonitorDpiChanged;

 protected:
  // The client area in the form's Color.
  void PaintControl(TCanvas& Canvas) override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  // Fires OnClose, which may change the action.
  virtual void DoClose(TCloseAction& Action);
  // Whether the form is inside DoShow or DoHide, where Visible cannot change.
  bool InShowStep() const { return FShowing; }
  // Runs once a show or hide step has ended (after DoShow or DoHide returned), where
  // Visible may change again. Nothing by default.
  virtual void ShowStepDone() {}
  // The form's part of BeforeDestruction, while the form is still whole (owner, parent,
  // children): DoDestroy. Descendants that act after it override this and call it first.
  virtual void FormDestroying();
  // The form's own WM_DPICHANGED handling: CurrentPPI takes the new density and
  // OnAfterMonitorDpiChanged hears of it. The form's bounds and controls are left alone.
  virtual void WMDpiChanged(winapi::TMessage& Message);
  // The window system moved or resized the window: the form takes the bounds, and when its
  // centre went onto a monitor of another density it sends itself WM_DPICHANGED with the
  // new density and its size scaled by new / old density as the suggested rectangle.
  virtual void WMWindowMoved(winapi::TMessage& Message);
  virtual void KeyDown(winapi::WORD& Key, TShiftState Shift);
  virtual void KeyUp(winapi::WORD& Key, TShiftState Shift);
  virtual void KeyPress(char16_t& Key);

 private:
  void HandleKey(winapi::UINT Msg, winapi::WPARAM Key);
  void HandleMouse(winapi::UINT Msg, winapi::WPARAM WParam, winapi::LPARAM LParam);
  void DialogKey(winapi::WORD Key);
  void DropWindow();

  std::shared_ptr<TWindowBackend> FBackend;
  // False once the form is destroyed: a handler may free the form inside WndProc.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

  TModalResult FModalResult = mrNone;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TColor FColor = clBtnFace;
  TBiDiMode FBiDiMode = bdLeftToRight;
  int32_t FPixelsPerInch = 96;
  int32_t FCurrentPPI;
  bool FScaled = true;
  bool FKeyPreview = false;
  bool FModal = false;
  bool FShowing = false;  // inside DoShow or DoHide
  TWinControl* FHostDockSite = nullptr;
  TWinControl* FActiveControl = nullptr;  // compared, never followed, until found in the form
  winapi::TPoint FMouseDown{-1, -1};
  bool FMouseIsDown = false;
};

class KT_PLATFORM_API TForm : public TCustomForm {
  RTL_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(rtl::TComponent* AOwner) : TCustomForm(AOwner) {}
  ~TForm() override;
};

// The form at the top of the control's parent chain; null when the top is no form.
KT_PLATFORM_API TCustomForm* GetParentForm(TControl* AControl);

// Mirrors the control's children: each child's Left becomes the control's width minus the
// child's Left and Width. With AllLevels the children of window controls inside too.
KT_PLATFORM_API void FlipChildren(TWinControl& AControl, bool AllLevels);

// The deepest visible and enabled control under a point of AParent's client area (its
// children first, the last one on top), or null.
KT_PLATFORM_API TControl* ControlAtPos(TWinControl& AParent, const winapi::TPoint& APos);

// The application object: runs the calling thread's messages.
class KT_PLATFORM_API TApplication {
 public:
  // Takes one message posted to the calling thread, if any, and translates and dispatches
  // it (a WM_QUIT is taken and dropped: headless, there is no main loop to end). True when
  // there was one.
  bool ProcessMessage();
  // Runs messages until none is waiting.
  void ProcessMessages();
  // Runs one message, or sleeps until one arrives or a message sent to the thread has run.
  // On the main thread it first runs queued TThread::Synchronize calls; a call queued while
  // it sleeps wakes it.
  void HandleMessage();
};

KT_PLATFORM_API TApplication& Application();

}  // namespace vcl
