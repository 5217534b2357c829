// Controls of the visual framework. TControl heads the framework's class group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Components.h>
#include <doZeraDazivod23/platform/rtl/Interfaces.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>

namespace vcl {

class TWinControl;

// The base of every visual control: bounds in its parent's client coordinates, a parent,
// text, a font, and interface lookup. Controls answer IInterface without counting
// references (owners and parents free them); a control class that implements further
// interfaces lists them with VCL_CONTROL_INTERFACES.
class KT_PLATFORM_API TControl : public rtl::TComponent, public rtl::IInterface {
  RTL_CLASS(TControl, rtl::TComponent)
 public:
  explicit TControl(rtl::TComponent* AOwner);
  ~TControl() override;
  // Leaves the parent, then the owner.
  void BeforeDestruction() override;

  rtl::HRESULT QueryInterface(const rtl::TGUID& iid, void** object) override;
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int32_t value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int32_t value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int32_t value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Every change of position or size goes through here.
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  winapi::TRect BoundsRect() const { return winapi::Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const winapi::TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  winapi::TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }

  // The window control this control sits in; null for none. Setting it leaves the old
  // parent's child list and joins the end of the new one's. A control cannot become its
  // own ancestor (EInvalidOperation).
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }

  // The control's text; Caption is the same text under the name labels and buttons use.
  const rtl::String& Text() const { return FText; }
  virtual void SetText(const rtl::String& value);
  const rtl::String& Caption() const { return FText; }
  void SetCaption(const rtl::String& value) { SetText(value); }
  // Sets the text from a zero-terminated buffer (null clears it).
  void SetTextBuf(const char16_t* buffer);

  TFont& Font() { return *FFont; }
  const TFont& Font() const { return *FFont; }
  // Copies the font (the control keeps its own).
  void SetFont(TFont& value) { FFont->Assign(&value); }

  // Scales by M/D: Left, Top, Width and Height each become MulDiv(value, M, D) and the
  // font's Height MulDiv(Height, M, D). Nothing happens when M equals D.
  virtual void ChangeScale(int32_t M, int32_t D);
  // The same, for callers: scales the control (and a window control's children) by M/D.
  void ScaleBy(int32_t M, int32_t D) { ChangeScale(M, D); }

  // Handles a message sent to the control, through its window or Perform. The default
  // handles nothing and leaves Result at 0.
  virtual void WndProc(winapi::TMessage& Message);
  // Runs WndProc at once with the message and returns its Result.
  winapi::LRESULT Perform(winapi::UINT Msg, winapi::WPARAM WParam, winapi::LPARAM LParam);

  // True on a form that reads right to left: the control then paints its text with the
  // alignment mirrored. A control takes its parent's answer.
  virtual bool UseRightToLeftAlignment() const;
  // True on a form whose text reads right to left: the control's text is then laid out with
  // a right-to-left paragraph (tfRtlReading). A control takes its parent's answer.
  virtual bool UseRightToLeftReading() const;

 protected:
  // Paints the control on the canvas, whose origin is the control's top-left corner and
  // whose clip rectangle lies within the control's bounds. The default paints nothing.
  virtual void PaintControl(TCanvas& Canvas);

 private:
  friend class TWinControl;
  void LeaveParent();

  int32_t FLeft = 0;
  int32_t FTop = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  bool FEnabled = true;
  rtl::String FText;
  std::unique_ptr<TFont> FFont;
};

// A control that holds other controls. When freed it frees its child controls (last first);
// a freed child leaves its parent by itself.
class KT_PLATFORM_API TWinControl : public TControl {
  RTL_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(rtl::TComponent* AOwner);
  ~TWinControl() override;
  void BeforeDestruction() override;

  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
  // EListError "List index out of bounds (N)" outside 0..ControlCount-1.
  TControl* Controls(int32_t index) const;
  // Makes AControl a child (SetParent(this)); RemoveControl takes it out (SetParent(null)).
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);

  // Alignment of children is held off while the count is above 0.
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign() {
    if (FAlignLevel > 0) --FAlignLevel;
  }
  bool AlignDisabled() const { return FAlignLevel > 0; }

  // Scales the children (in index order) and then the control itself.
  void ChangeScale(int32_t M, int32_t D) override;

  // Paints the control and its visible children on the canvas, the control's top-left
  // corner at (X, Y) of the canvas: the control itself, then the children without a window,
  // then those with one, each group in child order and each child clipped to its bounds
  // within its parent's. The canvas's origin and clip rectangle are restored afterwards.
  void PaintTo(TCanvas& Canvas, int32_t X, int32_t Y);

  // The control's window: made on the first request, owned by the calling thread, its
  // messages going to WndProc. It goes with the control (from BeforeDestruction on).
  winapi::HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }

 private:
  friend class TControl;
  void FreeControls();
  void DestroyHandle();

  winapi::HWND FHandle = 0;

  std::vector<TControl*> FControls;
  int32_t FAlignLevel = 0;
};

// A window control that paints itself on its Canvas: Repaint sizes the canvas's bitmap to
// the control and calls Paint.
class KT_PLATFORM_API TCustomControl : public TWinControl {
  RTL_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(rtl::TComponent* AOwner);
  ~TCustomControl() override;

  TCanvas& Canvas() { return FSurface.Canvas(); }
  const TBitmap& Surface() const { return FSurface; }
  void Repaint();

 protected:
  virtual void Paint() {}
  // Repaints the control's own surface and copies it to the canvas.
  void PaintControl(TCanvas& Canvas) override;

 private:
  TBitmap FSurface;
};

// A control without a window of its own, drawn by its parent.
class KT_PLATFORM_API TGraphicControl : public TControl {
  RTL_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(rtl::TComponent* AOwner);
  ~TGraphicControl() override;
};

// For a control class that also derives from interfaces I...: answers those interfaces,
// then whatever Parent answers, without counting references. Use inside the class body:
//   class TMyControl : public vcl::TCustomControl, public IFoo {
//     VCL_CONTROL_INTERFACES(vcl::TCustomControl, IFoo) ... };
#define VCL_CONTROL_INTERFACES(Parent, ...)                                        \
 public:                                                                           \
  ::rtl::HRESULT QueryInterface(const ::rtl::TGUID& iid, void** object) override { \
    if (::rtl::QueryInterfaceOf<__VA_ARGS__>(this, iid, object) == ::rtl::S_OK)    \
      return ::rtl::S_OK;                                                          \
    return Parent::QueryInterface(iid, object);                                    \
  }                                                                                \
  int32_t _AddRef() override {                                                     \
    return -1;                                                                     \
  }                                                                                \
  int32_t _Release() override {                                                    \
    return -1;                                                                     \
  }                                                                                \
                                                                                   \
 private:

// The interface I of a control, or null when the control does not offer it.
template <class I>
I* Supports(TControl* control) {
  if (control == nullptr) return nullptr;
  void* out = nullptr;
  if (control->QueryInterface(I::IID, &out) != rtl::S_OK) return nullptr;
  return static_cast<I*>(out);
}

}  // namespace vcl
