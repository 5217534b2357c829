/*
 * Sets up a small push button without a window of its own and paints it: the face first, then a
 * glyph and a caption side by side. Assigning a glyph may also set the frame count, and painting
 * divides the bitmap's width by that count, so a caller who wants another count sets it after the
 * glyph. A disabled button shows the strip's second frame, or an engraving made from the first
 * when the count is 1.
 */
#include <doZeraDazivod23/platform/vcl/Buttons.h>

#include <algorithm>

#include "platform/vcl/Painting.h"

namespace vcl {

TSpeedButton::TSpeedButton(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGlyph(const TBitmap* value) {
  FGlyph.Assign(const_cast<TBitmap*>(value));
  // A strip of square frames gives its own count: 32 by 16 points is 2 frames. When the width is
  // no multiple of the height, or holds more than 4 frames, the earlier count stays. The height
  // test also keeps the remainder from dividing by zero.
  if (value != nullptr && value->Height() > 0 && value->Width() % value->Height() == 0) {
    const int32_t frames = value->Width() / value->Height();
    if (frames >= 1 && frames <= 4) FNumGlyphs = frames;
  }
}

void TSpeedButton::SetNumGlyphs(int32_t value) {
  FNumGlyphs = std::clamp(value, 1, 4);
}

namespace {

// The disabled look of a glyph frame: its dark points (all but the transparent colour and
// light colours) as an engraving, light one point down and right, shadow on top.
void DrawDisabled(TCanvas& canvas, const TBitmap& glyph, int32_t frameLeft, int32_t frameWidth,
                  int32_t x, int32_t y) {
  const TColor transparent = glyph.TransparentColor();
  for (int pass = 0; pass < 2; ++pass) {
    const TColor ink = pass == 0 ? clBtnHighlight : clBtnShadow;
    const int32_t shift = pass == 0 ? 1 : 0;
    for (int32_t gy = 0; gy < glyph.Height(); ++gy) {
      const uint32_t* row = glyph.ScanLine(gy);
      for (int32_t gx = 0; gx < frameWidth; ++gx) {
        const auto c = static_cast<TColor>(row[frameLeft + gx] & 0xFFFFFF);
        if (c == transparent) continue;
        // The weights add up to 100, so luma stays within 0 to 255. The grey 0xC0C0C0 gives
        // exactly 192 and is left out as light.
        const int32_t luma = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
        if (luma >= 192) continue;
        canvas.SetPixel(x + gx + shift, y + gy + shift, ink);
      }
    }
  }
}

}  // namespace

void TSpeedButton::PaintControl(TCanvas& Canvas) {
  TRect face = ClientRect();
  if (FFlat) {
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(paint::BackgroundOf(*this));
    Canvas.FillRect(face);
  } else {
    paint::RaisedFace(Canvas, face);
  }
  const int32_t frameWidth = FGlyph.Empty() ? 0 : FGlyph.Width() / std::clamp(FNumGlyphs, 1, 4);
  const bool hasText = !Caption().empty();
  const int32_t spacing = frameWidth > 0 && hasText ? 4 : 0;
  Canvas.Font().Assign(const_cast<TFont*>(&Font()));
  const int32_t textWidth = hasText ? Canvas.TextWidth(Caption()) : 0;
  // Glyph and caption side by side, the pair centred; on a right-to-left form the caption
  // comes first.
  const int64_t total = int64_t{frameWidth} + spacing + textWidth;
  // With a width of 100, a frame of 16 and a caption of 40, total is 60 and left is 20: the glyph
  // starts at 20 and the caption at 40, or right to left the caption at 20 and the glyph at 64.
  const int32_t left = static_cast<int32_t>((int64_t{Width()} - total) / 2);
  const bool rtl = UseRightToLeftAlignment();
  const int32_t glyphX = rtl ? left + textWidth + spacing : left;
  const int32_t textX = rtl ? left : left + frameWidth + spacing;
  if (frameWidth > 0) {
    const int32_t y = (Height() - FGlyph.Height()) / 2;
    const int32_t frame = !Enabled() && FNumGlyphs >= 2 ? 1 : 0;
    if (!Enabled() && FNumGlyphs < 2) {
      DrawDisabled(Canvas, FGlyph, 0, frameWidth, glyphX, y);
    } else {
      // One frame of the strip, through a clip to the frame's place.
      const TRect saved = Canvas.ClipRect();
      const bool clipped = Canvas.HasClipRect();
      const TRect place = winapi::Bounds(glyphX, y, frameWidth, FGlyph.Height());
      Canvas.SetClipRect({std::max(place.Left, saved.Left), std::max(place.Top, saved.Top),
                          std::min(place.Right, saved.Right),
                          std::min(place.Bottom, saved.Bottom)});
      // The whole strip is drawn, moved left by the frames before the wanted one, so only that
      // frame falls inside the clip.
      Canvas.StretchDraw(
          winapi::Bounds(glyphX - frame * frameWidth, y, FGlyph.Width(), FGlyph.Height()), FGlyph,
          true);
      Canvas.SetClipRect(saved);
      // Setting the saved rectangle leaves a clip in force, so a canvas that had none needs the
      // reset as well.
      if (!clipped) Canvas.ResetClip();
    }
  }
  if (hasText) {
    const TRect text{textX, 0, textX + textWidth, Height()};
    paint::Caption(Canvas, *this, text, Caption(), tfLeft | tfVerticalCenter | tfSingleLine);
  }
}

}  // namespace vcl
