#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include <algorithm>

#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include "platform/vcl/BmpCodec.h"

namespace vcl {

using winapi::MulDiv;

// --- TFont -------------------------------------------------------------------------

TFont::TFont() : FPixelsPerInch(winapi::DisplaySettings().PixelsPerInch) {
  FHeight = -MulDiv(8, FPixelsPerInch, 72);
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::SetName(const rtl::String& value) {
  if (value == FName) return;
  FName = value;
  Changed();
}

void TFont::SetHeight(int32_t value) {
  if (value == FHeight) return;
  FHeight = value;
  Changed();
}

int32_t TFont::Size() const {
  return -MulDiv(FHeight, 72, FPixelsPerInch);
}

void TFont::SetSize(int32_t value) {
  SetHeight(-MulDiv(value, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

void TFont::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TFont::Assign(rtl::TPersistent* source) {
  auto* font = dynamic_cast<TFont*>(source);
  if (font == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (font == this) return;
  FName = font->FName;
  FHeight = font->FHeight;
  FPixelsPerInch = font->FPixelsPerInch;
  FStyle = font->FStyle;
  FColor = font->FColor;
  Changed();
}

// --- TGraphic ------------------------------------------------------------------------

void TGraphic::LoadFromFile(const rtl::String& fileName) {
  rtl::TFileStream stream(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const rtl::String& fileName) const {
  rtl::WriteFileReplacing(fileName, [this](rtl::TStream& stream) { SaveToStream(stream); });
}

// --- TCanvas -------------------------------------------------------------------------

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
  const TBitmap& b = FBitmap;
  if (x < 0 || y < 0 || x >= b.FWidth || y >= b.FHeight) return clInvalid;
  return static_cast<TColor>(b.FPixels[static_cast<size_t>(y) * b.FWidth + x] & 0xFFFFFF);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  TBitmap& b = FBitmap;
  if (x < 0 || y < 0 || x >= b.FWidth || y >= b.FHeight) return;
  b.FPixels[static_cast<size_t>(y) * b.FWidth + x] = static_cast<uint32_t>(color) & 0xFFFFFF;
}

void TCanvas::FillRect(const TRect& rect) {
  TBitmap& b = FBitmap;
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, b.FWidth);
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, b.FHeight);
  const auto color = static_cast<uint32_t>(FBrush.Color()) & 0xFFFFFF;
  for (int32_t y = top; y < bottom; ++y)
    std::fill_n(&b.FPixels[static_cast<size_t>(y) * b.FWidth + left], std::max(right - left, 0),
                color);
}

namespace {

// Copies the source rectangle of `from` (a snapshot of its pixels) into dest of `to` by the
// nearest-pixel rule; outside points of the source read as black. With skip set, source
// points of that colour are not copied.
void StretchPixels(TBitmap& to, const TRect& dest, const std::vector<uint32_t>& from,
                   int32_t fromWidth, int32_t fromHeight, const TRect& src, bool useSkip,
                   uint32_t skip) {
  const int64_t dw = dest.Width(), dh = dest.Height();
  const int64_t sw = src.Width(), sh = src.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const int32_t x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, to.Width());
  const int32_t y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, to.Height());
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t sy = src.Top + (2 * (int64_t{y} - dest.Top) + 1) * sh / (2 * dh);
    uint32_t* out = to.ScanLine(y);
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t sx = src.Left + (2 * (int64_t{x} - dest.Left) + 1) * sw / (2 * dw);
      uint32_t c = 0;
      if (sx >= 0 && sy >= 0 && sx < fromWidth && sy < fromHeight)
        c = from[static_cast<size_t>(sy) * fromWidth + static_cast<size_t>(sx)] & 0xFFFFFF;
      if (useSkip && c == skip) continue;
      out[x] = c;
    }
  }
}

}  // namespace

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
  const TBitmap& s = source.FBitmap;
  if (&s == &FBitmap) {
    const std::vector<uint32_t> snapshot = s.FPixels;
    StretchPixels(FBitmap, dest, snapshot, s.FWidth, s.FHeight, sourceRect, false, 0);
  } else {
    StretchPixels(FBitmap, dest, s.FPixels, s.FWidth, s.FHeight, sourceRect, false, 0);
  }
}

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  StretchDraw(winapi::Bounds(x, y, graphic.Width(), graphic.Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
  graphic.Draw(*this, rect);
}

// --- TBitmap -------------------------------------------------------------------------

TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width == FWidth && height == FHeight) return;
  if (width < 0 || height < 0 || int64_t{width} * height > kMaxPixels)
    throw rtl::EInvalidGraphic(u"Invalid bitmap size");
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height),
                               static_cast<uint32_t>(clWhite));
  const int32_t keepW = std::min(width, FWidth), keepH = std::min(height, FHeight);
  for (int32_t y = 0; y < keepH; ++y)
    std::copy_n(&FPixels[static_cast<size_t>(y) * FWidth], keepW,
                &pixels[static_cast<size_t>(y) * width]);
  FPixels = std::move(pixels);
  FWidth = width;
  FHeight = height;
}

TColor TBitmap::TransparentColor() const {
  if (FTransparentMode == TTransparentMode::tmFixed) return FTransparentColor;
  if (Empty()) return clNone;
  return FCanvas->Pixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor value) {
  FTransparentColor = value;
  FTransparentMode = TTransparentMode::tmFixed;
}

uint32_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= FHeight) throw rtl::EInvalidGraphic(u"Scan line index out of range");
  return &FPixels[static_cast<size_t>(y) * FWidth];
}

const uint32_t* TBitmap::ScanLine(int32_t y) const {
  return const_cast<TBitmap*>(this)->ScanLine(y);
}

void TBitmap::Assign(rtl::TPersistent* source) {
  if (source == nullptr) {
    FPixels.clear();
    FWidth = FHeight = 0;
    return;
  }
  auto* bitmap = dynamic_cast<TBitmap*>(source);
  if (bitmap == nullptr) {
    TGraphic::Assign(source);
    return;
  }
  if (bitmap == this) return;
  FPixels = bitmap->FPixels;
  FWidth = bitmap->FWidth;
  FHeight = bitmap->FHeight;
  FPixelFormat = bitmap->FPixelFormat;
  FTransparentColor = bitmap->FTransparentColor;
  FTransparentMode = bitmap->FTransparentMode;
  SetTransparent(bitmap->Transparent());
}

void TBitmap::LoadFromStream(rtl::TStream& stream) {
  bmp::TImage image = bmp::Decode(stream);
  FPixels = std::move(image.Pixels);
  FWidth = image.Width;
  FHeight = image.Height;
  FPixelFormat = image.Format;
}

void TBitmap::SaveToStream(rtl::TStream& stream) const {
  if (Empty()) throw rtl::EInvalidGraphic(u"Cannot save an empty bitmap");
  bmp::Encode(stream, FWidth, FHeight, FPixels.data(), FPixelFormat);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
  const TRect all{0, 0, FWidth, FHeight};
  const TColor transparent = TransparentColor();
  const bool skip = Transparent() && transparent != clNone;
  const auto skipColor = static_cast<uint32_t>(transparent) & 0xFFFFFF;
  if (&canvas.Bitmap() == this) {
    const std::vector<uint32_t> snapshot = FPixels;
    StretchPixels(canvas.Bitmap(), rect, snapshot, FWidth, FHeight, all, skip, skipColor);
  } else {
    StretchPixels(canvas.Bitmap(), rect, FPixels, FWidth, FHeight, all, skip, skipColor);
  }
}

}  // namespace vcl
