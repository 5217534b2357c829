/*
 * Paints three kinds of decoration: bevels, geometric shapes and pictures. Bevels are made of
 * filled rectangles one point thick in a light and a dark colour, while shapes and pictures work
 * out one rectangle and hand it to a canvas call. The controls draw from their own top-left corner
 * at 0, 0 and leave the brush or pen they set on the canvas.
 */
#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>

#include <algorithm>

namespace vcl {

namespace {

// The right and bottom edges are exclusive, so {0, 0, w, 1} is exactly one row.
void Line(TCanvas& canvas, TColor color, const TRect& rect) {
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(color);
  canvas.FillRect(rect);
}

// A box: the top and left edges in first, the bottom and right edges in second.
void Box(TCanvas& canvas, const TRect& r, TColor first, TColor second) {
  // The first two edges stop a point short, which leaves the top-right and bottom-left corners to
  // the second colour. In a box 10 wide the top edge covers 0 to 8 and the right edge is column 9.
  Line(canvas, first, {r.Left, r.Top, r.Right - 1, r.Top + 1});
  Line(canvas, first, {r.Left, r.Top, r.Left + 1, r.Bottom - 1});
  Line(canvas, second, {r.Left, r.Bottom - 1, r.Right, r.Bottom});
  Line(canvas, second, {r.Right - 1, r.Top, r.Right, r.Bottom});
}

}  // namespace

TBevel::TBevel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 50, 50);
}

TBevel::~TBevel() = default;

void TBevel::PaintControl(TCanvas& Canvas) {
  // Lowered puts the dark colour on the top and left; any other style swaps the two.
  const TColor shadow = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor light = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  const int32_t w = Width(), h = Height();
  switch (FShape) {
    case bsBox:
      Box(Canvas, {0, 0, w, h}, shadow, light);
      break;
    case bsFrame:
      // Etched: a shadow box and a light box one point further in and down.
      Box(Canvas, {1, 1, w, h}, light, light);
      // Drawn second, so the shadow wins where the boxes cross, as at (48, 1) in a bevel of 50 by
      // 50.
      Box(Canvas, {0, 0, w - 1, h - 1}, shadow, shadow);
      break;
    case bsTopLine:
      Line(Canvas, shadow, {0, 0, w, 1});
      Line(Canvas, light, {0, 1, w, 2});
      break;
    case bsBottomLine:
      Line(Canvas, shadow, {0, h - 2, w, h - 1});
      Line(Canvas, light, {0, h - 1, w, h});
      break;
    case bsLeftLine:
      Line(Canvas, shadow, {0, 0, 1, h});
      Line(Canvas, light, {1, 0, 2, h});
      break;
    case bsRightLine:
      Line(Canvas, shadow, {w - 2, 0, w - 1, h});
      Line(Canvas, light, {w - 1, 0, w, h});
      break;
    case bsSpacer:
      break;
  }
}

TShape::TShape(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::PaintControl(TCanvas& Canvas) {
  Canvas.Pen() = FPen;
  Canvas.Brush() = FBrush;
  int64_t w = Width(), h = Height();
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    // The largest square, centred.
    const int64_t side = std::min(w, h);
    // Right and bottom are counted from the rounded left and top, so both sides stay equal. A
    // control of 65 by 41 gives a side of 41, from 12 to 53 across and 0 to 41 down.
    const TRect r{static_cast<int32_t>((w - side) / 2), static_cast<int32_t>((h - side) / 2),
                  static_cast<int32_t>((w - side) / 2 + side),
                  static_cast<int32_t>((h - side) / 2 + side)};
    if (FShape == stSquare)
      Canvas.Rectangle(r);
    else if (FShape == stCircle)
      Canvas.Ellipse(r);
    else
      Canvas.RoundRect(r, static_cast<int32_t>(side / 4), static_cast<int32_t>(side / 4));
    return;
  }
  const TRect r{0, 0, Width(), Height()};
  if (FShape == stRectangle)
    Canvas.Rectangle(r);
  else if (FShape == stEllipse)
    Canvas.Ellipse(r);
  else
    Canvas.RoundRect(r, static_cast<int32_t>(std::min(w, h) / 4),
                     static_cast<int32_t>(std::min(w, h) / 4));
}

TImage::TImage(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::PaintControl(TCanvas& Canvas) {
  if (FPicture.Empty()) return;
  TRect r{0, 0, FPicture.Width(), FPicture.Height()};
  // Stretching wins over centring; with neither, the picture keeps its size in the top-left
  // corner.
  if (FStretch) {
    r = ClientRect();
  } else if (FCenter) {
    // A picture wider than the control gets a negative start: 140 in 100 starts at -20, so its
    // middle shows.
    const int32_t x = static_cast<int32_t>((int64_t{Width()} - FPicture.Width()) / 2);
    const int32_t y = static_cast<int32_t>((int64_t{Height()} - FPicture.Height()) / 2);
    r = winapi::Bounds(x, y, FPicture.Width(), FPicture.Height());
  }
  Canvas.StretchDraw(r, FPicture, FTransparent);
}

}  // namespace vcl
