/*
 * Keeps a tree of controls, sends messages to them and paints them. A parent lists its children in
 * FControls while each child points back through FParent; SetParent and LeaveParent change both
 * sides together. Messages arrive through Perform or through a window made on first use, and both
 * ways end in WndProc. PaintTo walks the tree and lets each control draw itself through
 * PaintControl. A window control frees its children when it is destroyed; the teardown is written
 * to run twice, from BeforeDestruction and from the destructor.
 */
#include <doZeraDazivod23/platform/vcl/Controls.h>

#include <algorithm>
#include <string>
#include <utility>

#include <doZeraDazivod23/platform/rtl/WndMethods.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include "platform/vcl/RectMath.h"

namespace vcl {

using winapi::MulDiv;
using winapi::TPoint;
using winapi::TRect;

// --- TControl ----------------------------------------------------------------------

TControl::TControl(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), FFont(std::make_unique<TFont>()) {}

TControl::~TControl() {
  LeaveParent();
}

void TControl::BeforeDestruction() {
  LeaveParent();
  rtl::TComponent::BeforeDestruction();
}

// Edits the parent's list directly and does not go through the virtual SetParent, so the
// destructor can use it. With no parent left it does nothing, which makes the repeated call
// harmless.
void TControl::LeaveParent() {
  if (FParent == nullptr) return;
  auto& list = FParent->FControls;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  FParent = nullptr;
}

rtl::HRESULT TControl::QueryInterface(const rtl::TGUID& iid, void** object) {
  return rtl::QueryInterfaceOf<rtl::IInterface>(this, iid, object);
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // Walks up from the new parent: if B lies somewhere inside A, giving A the parent B would close
  // a loop that upward walks never leave. The check comes before any change, so a throw leaves the
  // tree as it was.
  for (TControl* p = AParent; p != nullptr; p = p->FParent)
    if (p == this) throw rtl::EInvalidOperation(u"A control cannot have itself as its parent");
  LeaveParent();
  if (AParent != nullptr) {
    // The list grows before FParent is set; if that throws, the control simply has no parent.
    AParent->FControls.push_back(this);
    FParent = AParent;
  }
}

void TControl::SetText(const rtl::String& value) {
  FText = value;
}

void TControl::SetTextBuf(const char16_t* buffer) {
  SetText(buffer != nullptr ? buffer : u"");
}

// Scales by M / D: with 144 and 96 a left edge of 10 becomes 15. The font height is scaled as a
// signed number and so keeps its sign.
void TControl::ChangeScale(int32_t M, int32_t D) {
  if (M == D) return;
  SetBounds(MulDiv(FLeft, M, D), MulDiv(FTop, M, D), MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
  FFont->SetHeight(MulDiv(FFont->Height(), M, D));
}

void TControl::WndProc(winapi::TMessage&) {}

bool TControl::UseRightToLeftAlignment() const {
  return FParent != nullptr && FParent->UseRightToLeftAlignment();
}

bool TControl::UseRightToLeftReading() const {
  return FParent != nullptr && FParent->UseRightToLeftReading();
}

void TControl::PaintControl(TCanvas&) {}

winapi::LRESULT TControl::Perform(winapi::UINT Msg, winapi::WPARAM WParam, winapi::LPARAM LParam) {
  // Result starts at 0 and the base WndProc leaves it there, so a caller can read 0 as "nobody
  // handled this".
  winapi::TMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

// --- TWinControl -------------------------------------------------------------------

TWinControl::TWinControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  DestroyHandle();
  FreeControls();
}

void TWinControl::BeforeDestruction() {
  // The window goes first because its callback holds a bare pointer to this control.
  DestroyHandle();
  FreeControls();
  TControl::BeforeDestruction();
}

winapi::HWND TWinControl::Handle() {
  if (FHandle == 0) FHandle = rtl::AllocateHWnd([this](winapi::TMessage& m) { WndProc(m); });
  return FHandle;
}

void TWinControl::DestroyHandle() {
  // FHandle is zeroed before the window is released, so a later Handle() makes a new window and
  // does not return the old one.
  rtl::DeallocateHWnd(std::exchange(FHandle, 0));
}

void TWinControl::FreeControls() {
  // Each child takes itself out of the list as it goes. Freeing recurses once per level of
  // the child tree; control trees are built by programs, never read from input, so their
  // depth is the program's and no iterative walk is needed here.
  while (!FControls.empty()) rtl::Free(FControls.back());
}

TControl* TWinControl::Controls(int32_t index) const {
  if (index < 0 || index >= ControlCount())
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FControls[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* AControl) {
  if (AControl != nullptr) AControl->SetParent(this);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl != nullptr && AControl->Parent() == this) AControl->SetParent(nullptr);
}

void TWinControl::ChangeScale(int32_t M, int32_t D) {
  if (M == D) return;
  // Alignment stays off until all children and the control itself are scaled; the catch block
  // keeps the two calls paired when a child throws.
  DisableAlign();
  try {
    // A child may leave or join while it scales; walk a copy.
    const std::vector<TControl*> children = FControls;
    for (TControl* child : children) child->ChangeScale(M, D);
    TControl::ChangeScale(M, D);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

namespace {

using rects::Intersect;
using rects::Offset;
using rects::Shift;

}  // namespace

void TWinControl::PaintTo(TCanvas& Canvas, int32_t X, int32_t Y) {
  const TPoint origin = Canvas.Origin();
  const TRect clip = Canvas.ClipRect();
  const bool clipped = Canvas.HasClipRect();
  const auto restore = [&] {
    // The origin must come back first, since SetClipRect adds the current origin to the rectangle
    // it is given. It also marks the canvas as clipped, so a canvas that had no clip needs the
    // reset afterwards.
    Canvas.SetOrigin(origin);
    Canvas.SetClipRect(clip);
    if (!clipped) Canvas.ResetClip();
  };
  try {
    // Walked without recursion: a tree of any depth paints without growing the stack.
    struct TStep {
      TControl* Control;
      TPoint Origin;  // the bitmap point of the control's top-left corner
      TRect Clip;     // in bitmap points
    };
    const TPoint top{Shift(origin.X, X), Shift(origin.Y, Y)};
    // ClipRect is relative to the canvas origin, while the walk keeps its clips in bitmap points.
    const TRect topClip = Offset(clip, origin);
    std::vector<TStep> pending{
        {this, top,
         Intersect(topClip, {top.X, top.Y, Shift(top.X, Width()), Shift(top.Y, Height())})}};
    while (!pending.empty()) {
      const TStep step = pending.back();
      pending.pop_back();
      Canvas.SetOrigin(step.Origin);
      Canvas.SetClipRect({step.Clip.Left - step.Origin.X, step.Clip.Top - step.Origin.Y,
                          step.Clip.Right - step.Origin.X, step.Clip.Bottom - step.Origin.Y});
      if (step.Clip.Right > step.Clip.Left && step.Clip.Bottom > step.Clip.Top)
        step.Control->PaintControl(Canvas);
      auto* parent = dynamic_cast<TWinControl*>(step.Control);
      if (parent == nullptr) continue;
      // Painted in order: windowless children first, then window controls; the stack takes
      // them in reverse.
      std::vector<TStep> children;
      // Pass 0 takes the children that are not window controls, pass 1 those that are, each in
      // list order. A hidden child is left out together with its whole subtree.
      for (int pass = 0; pass < 2; ++pass)
        for (TControl* child : parent->FControls) {
          if (!child->Visible() || (dynamic_cast<TWinControl*>(child) != nullptr) != (pass == 1))
            continue;
          const TPoint at{Shift(step.Origin.X, child->Left()), Shift(step.Origin.Y, child->Top())};
          children.push_back({child, at,
                              Intersect(step.Clip, {at.X, at.Y, Shift(at.X, child->Width()),
                                                    Shift(at.Y, child->Height())})});
        }
      // Going on top of the stack, a child's entire subtree is painted before its next sibling.
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// --- TCustomControl, TGraphicControl --------------------------------------------

TCustomControl::TCustomControl(rtl::TComponent* AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Repaint() {
  // Sizes below 0 are raised to 0, because SetSize throws on them. An unchanged size keeps the old
  // pixels, so Paint then draws over the previous picture.
  FSurface.SetSize(std::max(Width(), 0), std::max(Height(), 0));
  Paint();
}

void TCustomControl::PaintControl(TCanvas& Canvas) {
  Repaint();
  const TRect all{0, 0, FSurface.Width(), FSurface.Height()};
  Canvas.CopyRect(all, FSurface.Canvas(), all);
}

TGraphicControl::TGraphicControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

TGraphicControl::~TGraphicControl() = default;

}  // namespace vcl
