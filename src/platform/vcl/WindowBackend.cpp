#include <doZeraDazivod23/platform/vcl/WindowBackend.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

#include "platform/vcl/X11Backend.h"

namespace vcl {

TWindowBackend::~TWindowBackend() = default;

// --- Choosing the backend ------------------------------------------------------------

namespace {

struct TBackendSlot {
  std::mutex Lock;
  std::shared_ptr<TWindowBackend> Backend;
  // What the backend (or the failed attempt) was made for.
  bool Tried = false;
  winapi::TWindowSystem System = winapi::TWindowSystem::Auto;
  std::string Display;
};

TBackendSlot& Slot() {
  static TBackendSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<TWindowBackend> CurrentWindowBackend() {
  const winapi::TPlatformSettings& settings = winapi::Settings();
  const winapi::TWindowSystem system = settings.WindowSystem;
  std::string display = settings.DisplayName;
  if (display.empty())
    if (const char* env = std::getenv("DISPLAY")) display = env;
  const bool wanted = system == winapi::TWindowSystem::X11 ||
                      (system == winapi::TWindowSystem::Auto && !display.empty());
  TBackendSlot& slot = Slot();
  std::lock_guard lock(slot.Lock);
  const bool same = slot.Tried && slot.System == system && slot.Display == display;
  if (same && (!slot.Backend || slot.Backend->Connected())) return slot.Backend;
  // A lost connection, or other settings: look again (a failed attempt is not repeated for
  // the same settings).
  if (same && !slot.Backend) return nullptr;
  slot.Backend.reset();
  slot.Tried = true;
  slot.System = system;
  slot.Display = display;
  if (wanted) slot.Backend = detail::ConnectX11(display);
  return slot.Backend;
}

// --- The paint hook ------------------------------------------------------------------

namespace {

void Outline(TCanvas& canvas, const TRect& r, TColor topLeft, TColor bottomRight) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  canvas.Brush().SetColor(topLeft);
  canvas.FillRect({r.Left, r.Top, r.Right, r.Top + 1});
  canvas.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
  canvas.Brush().SetColor(bottomRight);
  canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
  canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
}

// A text as the headless metrics lay it out, each character a block of its cell in the
// font's colour (the canvas has no glyphs).
void TextBlocks(TCanvas& canvas, const TControl& control, const TRect& r) {
  const int32_t h = std::abs(control.Font().Height());
  const int32_t advance = std::max(winapi::MulDiv(h, 5, 11), 1);
  const int32_t line = std::max(winapi::MulDiv(h, 13, 11), 1);
  canvas.Brush().SetColor(control.Font().Color());
  int64_t x = r.Left, y = r.Top;
  for (char16_t c : control.Caption()) {
    if (y >= r.Bottom) break;
    if (c == u'\n') {
      x = r.Left;
      y += line;
      continue;
    }
    if (c == u'\r') continue;
    if (c != u' ' && x < r.Right) {
      const auto left = static_cast<int32_t>(x), top = static_cast<int32_t>(y);
      canvas.FillRect({left + 1, top + line / 4, std::min(left + advance - 1, r.Right),
                       std::min(top + line - line / 8, r.Bottom)});
    }
    x += advance;
  }
}

void PaintControl(TCanvas& canvas, TControl& c, const TRect& r) {
  if (auto* shape = dynamic_cast<TShape*>(&c)) {
    canvas.Brush().SetColor(shape->Brush().Color());
    canvas.FillRect(r);
    Outline(canvas, r, shape->Pen().Color, shape->Pen().Color);
  } else if (auto* bevel = dynamic_cast<TBevel*>(&c)) {
    const bool lowered = bevel->Style() == bsLowered;
    Outline(canvas, r, lowered ? clBtnShadow : clBtnHighlight,
            lowered ? clBtnHighlight : clBtnShadow);
  } else if (auto* image = dynamic_cast<TImage*>(&c)) {
    const TBitmap& picture = image->Picture();
    if (picture.Empty()) return;
    if (image->Stretch()) {
      canvas.StretchDraw(r, picture);
    } else if (image->Center()) {
      canvas.Draw(r.Left + (r.Width() - picture.Width()) / 2,
                  r.Top + (r.Height() - picture.Height()) / 2, picture);
    } else {
      canvas.Draw(r.Left, r.Top, picture);
    }
  } else if (auto* custom = dynamic_cast<TCustomControl*>(&c)) {
    if (c.Width() > kMaxFormImageSide || c.Height() > kMaxFormImageSide) return;
    custom->Repaint();
    const TBitmap& surface = custom->Surface();
    canvas.CopyRect(r, surface.Canvas(), {0, 0, surface.Width(), surface.Height()});
  } else if (dynamic_cast<TButton*>(&c) != nullptr) {
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(r);
    Outline(canvas, r, clBtnHighlight, clBtnShadow);
    const winapi::TSize extent = TextExtent(c.Font(), c.Caption());
    TextBlocks(canvas, c,
               {r.Left + (r.Width() - extent.cx) / 2, r.Top + (r.Height() - extent.cy) / 2, r.Right,
                r.Bottom});
  } else {
    TextBlocks(canvas, c, r);
  }
}

}  // namespace

void RenderFormImage(TCustomForm& form, TBitmap& image) {
  const int32_t width = std::clamp(form.ClientWidth(), 0, kMaxFormImageSide);
  const int32_t height = std::clamp(form.ClientHeight(), 0, kMaxFormImageSide);
  image.SetSize(width, height);
  TCanvas& canvas = image.Canvas();
  canvas.Brush().SetColor(form.Color());
  canvas.FillRect({0, 0, width, height});
  // Parents before children, each child at its parent's offset; hidden controls and what
  // they hold are left out. Children of window controls are clipped to nothing else: the
  // canvas clips to the bitmap.
  struct TPending {
    TWinControl* Node;
    int32_t X, Y;
  };
  std::vector<TPending> pending{{&form, 0, 0}};
  while (!pending.empty()) {
    const TPending at = pending.back();
    pending.pop_back();
    std::vector<TPending> inner;
    for (int32_t i = 0; i < at.Node->ControlCount(); ++i) {
      TControl* child = at.Node->Controls(i);
      if (child == nullptr || !child->Visible()) continue;
      if (dynamic_cast<TCustomForm*>(child) != nullptr) continue;  // a docked form: its own
      const int64_t left = int64_t{at.X} + child->Left(), top = int64_t{at.Y} + child->Top();
      if (left > kMaxFormImageSide || top > kMaxFormImageSide || left < -kMaxFormImageSide ||
          top < -kMaxFormImageSide)
        continue;
      const auto l = static_cast<int32_t>(left), t = static_cast<int32_t>(top);
      const TRect r{l, t, l + std::clamp(child->Width(), 0, kMaxFormImageSide),
                    t + std::clamp(child->Height(), 0, kMaxFormImageSide)};
      PaintControl(canvas, *child, r);
      if (auto* wc = dynamic_cast<TWinControl*>(child)) inner.push_back({wc, l, t});
    }
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
}

}  // namespace vcl
