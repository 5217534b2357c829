/*
 * Draws shapes and pictures into 32-bit pixel buffers in memory and loads and saves them as BMP or
 * PNG. A bitmap owns its pixels and a canvas that writes straight into them. Drawing calls take
 * coordinates relative to the canvas origin, turn them into bitmap points and cut them to the clip
 * before writing. Pictures pass through one stretching routine, whether copied between canvases or
 * drawn as a graphic. Fonts keep their size as a height in pixels and report changes through
 * OnChange.
 */
#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include <algorithm>

#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include "platform/vcl/RectMath.h"
#include "platform/vcl/codecs/BmpCodec.h"
#include "platform/vcl/codecs/PngCodec.h"
#include "platform/vcl/text/FontEngine.h"

namespace vcl {

using winapi::MulDiv;

// --- TFont -------------------------------------------------------------------------

TFont::TFont() : FPixelsPerInch(winapi::DisplaySettings().PixelsPerInch) {
  // The default is 8 points: at 96 pixels per inch that is 10.67, rounded to 11 and stored as -11.
  // A negative height measures the characters without the line's extra spacing, as on the
  // platform.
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
  // An equal value raises no event, so an OnChange handler that sets the same height again does
  // not loop.
  if (value == FHeight) return;
  FHeight = value;
  Changed();
}

int32_t TFont::Size() const {
  // Undoes SetSize up to rounding: -11 at 96 pixels per inch is 8.25 points and reads as 8.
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
  // The fields are copied directly and not through the setters, so OnChange fires once for the
  // whole font. The handler itself is not copied.
  FName = font->FName;
  FHeight = font->FHeight;
  FPixelsPerInch = font->FPixelsPerInch;
  FStyle = font->FStyle;
  FColor = font->FColor;
  Changed();
}

TFontSource FontSource(const TFont& font) {
  return fonts::Source(font);
}

std::vector<TFontSource> FontSources(const TFont& font, const rtl::String& text) {
  return fonts::Sources(font, text);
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

namespace {

using rects::Intersect;
using rects::Offset;
using rects::Shift;

// Copies the source rectangle of `from` (a snapshot of its pixels) into dest of `to` by the
// nearest-pixel rule, writing only inside clip (bitmap points); outside points of the
// source read as black. With skip set, source points of that colour are not copied.
void StretchPixels(TBitmap& to, const TRect& dest, const TRect& clip,
                   const std::vector<uint32_t>& from, int32_t fromWidth, int32_t fromHeight,
                   const TRect& src, bool useSkip, uint32_t skip) {
  const int64_t dw = int64_t{dest.Right} - dest.Left, dh = int64_t{dest.Bottom} - dest.Top;
  const int64_t sw = int64_t{src.Right} - src.Left, sh = int64_t{src.Bottom} - src.Top;
  // An empty or reversed rectangle on either side draws nothing, which also rules out a division
  // by zero below.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const TRect area = Intersect(dest, clip);
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    // Maps the centre of each target pixel into the source; the doubling keeps the half pixel
    // whole. Shrinking 4 rows to 2 reads rows 1 and 3; growing 2 to 4 reads 0, 0, 1, 1. Positions
    // count from dest and not from the clipped area, so a clip hides pixels without shifting the
    // picture.
    const int64_t sy = src.Top + (2 * (int64_t{y} - dest.Top) + 1) * sh / (2 * dh);
    uint32_t* out = to.ScanLine(y);
    for (int32_t x = area.Left; x < area.Right; ++x) {
      const int64_t sx = src.Left + (2 * (int64_t{x} - dest.Left) + 1) * sw / (2 * dw);
      uint32_t c = 0;
      if (sx >= 0 && sy >= 0 && sx < fromWidth && sy < fromHeight)
        c = from[static_cast<size_t>(sy) * fromWidth + static_cast<size_t>(sx)] & 0xFFFFFF;
      // Tested after points outside the source became black, so with black as the skipped colour
      // they are left out too.
      if (useSkip && c == skip) continue;
      out[x] = c;
    }
  }
}

}  // namespace

TCanvas::TCanvas(TBitmap& bitmap) : FBitmap(bitmap), FFont(std::make_unique<TFont>()) {}

TCanvas::~TCanvas() = default;

TRect TCanvas::DeviceClip() const {
  const TRect all{0, 0, FBitmap.FWidth, FBitmap.FHeight};
  // Cut to the bitmap even when a larger clip was set, because the fill loops index the pixels
  // with no check of their own.
  return FClipped ? Intersect(FClip, all) : all;
}

TRect TCanvas::ClipRect() const {
  // Returns the clip as it was set, not cut to the bitmap, so that PaintTo can save it and put the
  // same one back.
  const TRect device = FClipped ? FClip : TRect{0, 0, FBitmap.FWidth, FBitmap.FHeight};
  return Offset(device, {-FOrigin.X, -FOrigin.Y});
}

void TCanvas::SetClipRect(const TRect& rect) {
  FClip = Offset(rect, FOrigin);
  FClipped = true;
}

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
  const TBitmap& b = FBitmap;
  // Added in 64 bits so that a far coordinate cannot wrap round into the bitmap. The clip does not
  // limit reading.
  const int64_t dx = int64_t{x} + FOrigin.X, dy = int64_t{y} + FOrigin.Y;
  if (dx < 0 || dy < 0 || dx >= b.FWidth || dy >= b.FHeight) return clInvalid;
  return static_cast<TColor>(b.FPixels[static_cast<size_t>(dy) * b.FWidth + dx] & 0xFFFFFF);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  FillDevice(Offset(TRect{x, y, Shift(x, 1), Shift(y, 1)}, FOrigin), color);
}

// rect is in bitmap points already; the callers add the origin. This is where clipping happens for
// fills, frames, lines and single pixels.
void TCanvas::FillDevice(const TRect& rect, TColor color) {
  TBitmap& b = FBitmap;
  const TRect r = Intersect(rect, DeviceClip());
  const auto c = static_cast<uint32_t>(color) & 0xFFFFFF;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    std::fill_n(&b.FPixels[static_cast<size_t>(y) * b.FWidth + r.Left], r.Right - r.Left, c);
}

// x and y are bitmap points and are not checked, so the caller must keep them inside the bitmap.
void TCanvas::Blend(int32_t x, int32_t y, TColor color, uint32_t coverage) {
  uint32_t& p = FBitmap.FPixels[static_cast<size_t>(y) * FBitmap.FWidth + x];
  if (coverage >= 255) {
    p = static_cast<uint32_t>(color) & 0xFFFFFF;
    return;
  }
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t d = (p >> shift) & 0xFF, s = (static_cast<uint32_t>(color) >> shift) & 0xFF;
    // A weighted mean for each colour byte; 127 makes the division round to nearest. Drawing 100
    // over 200 with coverage 64 gives (38200 + 6400 + 127) / 255 = 175.
    const uint32_t v = (d * (255 - coverage) + s * coverage + 127) / 255;
    out |= v << shift;
  }
  p = out;
}

void TCanvas::FillRect(const TRect& rect) {
  if (FBrush.Style() == bsClear) return;
  FillDevice(Offset(rect, FOrigin), FBrush.Color());
}

void TCanvas::FrameRect(const TRect& rect) {
  // Without this an empty rectangle would still get edges, since each one is made a pixel thick
  // from a single side.
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  const TColor c = FBrush.Color();
  const TRect r = Offset(rect, FOrigin);
  FillDevice({r.Left, r.Top, r.Right, Shift(r.Top, 1)}, c);
  FillDevice({r.Left, Shift(r.Bottom, -1), r.Right, r.Bottom}, c);
  FillDevice({r.Left, r.Top, Shift(r.Left, 1), r.Bottom}, c);
  FillDevice({Shift(r.Right, -1), r.Top, r.Right, r.Bottom}, c);
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = FPenPos;
  // The pen moves even when nothing is drawn, so a following LineTo starts from the right place.
  FPenPos = {x, y};
  if (FPen.Style == psClear) return;
  // An even width leans to the right and down: width 3 covers one point on each side, width 4 one
  // before and two after.
  const int32_t width = std::max(FPen.Width, 1), before = (width - 1) / 2;
  // Bresenham's walk, each point a square of the pen's width.
  int64_t x0 = from.X, y0 = from.Y;
  const int64_t dx = std::abs(int64_t{x} - x0), dy = -std::abs(int64_t{y} - y0);
  const int64_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int64_t error = dx + dy;
  const TRect clip = DeviceClip();
  // A line is walked point by point; one of more than 2^24 points (far beyond any surface)
  // is not drawn, so that no call takes unbounded time.
  if (std::max(dx, -dy) > (int64_t{1} << 24)) return;
  // The end point is not drawn. From (0, 0) to (4, 2) the walk paints (0, 0), (1, 1), (2, 1) and
  // (3, 2), so joined lines do not paint their shared point twice.
  while (x0 != x || y0 != y) {
    const int64_t px = x0 + FOrigin.X - before, py = y0 + FOrigin.Y - before;
    // Tested in 64 bits before the casts, since only a square that touches the clip is sure to fit
    // 32 bits.
    if (px + width > clip.Left && px < clip.Right && py + width > clip.Top && py < clip.Bottom)
      FillDevice({static_cast<int32_t>(px), static_cast<int32_t>(py),
                  static_cast<int32_t>(px + width), static_cast<int32_t>(py + width)},
                 FPen.Color);
    const int64_t e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

// inside receives positions counted from the corner of the whole rectangle, not of the clipped
// area, so a partly hidden shape keeps its form.
template <class Inside>
void TCanvas::FillShape(const TRect& rect, TColor color, Inside inside) {
  const TRect device = Offset(rect, FOrigin);
  const TRect area = Intersect(device, DeviceClip());
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x)
      if (inside(int64_t{x} - device.Left, int64_t{y} - device.Top))
        FBitmap.FPixels[static_cast<size_t>(y) * FBitmap.FWidth + x] =
            static_cast<uint32_t>(color) & 0xFFFFFF;
}

namespace {

// Whether the centre of point (x, y) of a w x h box lies in the round rectangle with
// corner ellipses of rx x ry (0 for square corners), shrunk by inset on every side.
bool InRoundRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t rx, int64_t ry,
                 int64_t inset) {
  w -= 2 * inset;
  h -= 2 * inset;
  x -= inset;
  y -= inset;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
  // rx and ry are full widths of the corner ellipse, so the inset comes off twice. Capping them at
  // the box lets opposite corners meet but not overlap.
  rx = std::min(std::max<int64_t>(rx - 2 * inset, 0), w);
  ry = std::min(std::max<int64_t>(ry - 2 * inset, 0), h);
  if (rx <= 0 || ry <= 0) return true;
  // Doubled coordinates keep the centres whole: point centre 2x+1, box 0..2w.
  const int64_t cx = 2 * x + 1, cy = 2 * y + 1;
  int64_t ex = 0, ey = 0;
  if (cx < rx)
    ex = rx - cx;
  else if (cx > 2 * w - rx)
    ex = cx - (2 * w - rx);
  if (cy < ry)
    ey = ry - cy;
  else if (cy > 2 * h - ry)
    ey = cy - (2 * h - ry);
  // Only a point beyond the ellipse centre in both directions lies in a corner. In a 10 x 10 box
  // with rx = ry = 10, point (0, 0) has ex = ey = 9 and 0.81 + 0.81 puts it outside; (0, 4) has 9
  // and 1, and 0.82 is inside.
  if (ex == 0 || ey == 0) return true;
  // (ex / rx)^2 + (ey / ry)^2 <= 1, in long double to stay clear of overflow.
  const long double fx = static_cast<long double>(ex) / rx, fy = static_cast<long double>(ey) / ry;
  return fx * fx + fy * fy <= 1.0L;
}

}  // namespace

void TCanvas::RoundRect(const TRect& rect, int32_t rx, int32_t ry) {
  const int64_t w = int64_t{rect.Right} - rect.Left, h = int64_t{rect.Bottom} - rect.Top;
  if (w <= 0 || h <= 0) return;
  // The brush fills the shape shrunk by the pen's width, and the pen paints what lies between that
  // and the full shape, so no pixel is painted twice. A pen of more than half the box leaves no
  // inner part and covers the whole shape. With a clear pen the brush reaches the edge.
  const int64_t pen = FPen.Style == psClear ? 0 : std::max(FPen.Width, 1);
  const int64_t crx = std::max(rx, 0), cry = std::max(ry, 0);
  if (FBrush.Style() != bsClear)
    FillShape(rect, FBrush.Color(),
              [&](int64_t x, int64_t y) { return InRoundRect(x, y, w, h, crx, cry, pen); });
  if (pen > 0)
    FillShape(rect, FPen.Color, [&](int64_t x, int64_t y) {
      return InRoundRect(x, y, w, h, crx, cry, 0) && !InRoundRect(x, y, w, h, crx, cry, pen);
    });
}

void TCanvas::Rectangle(const TRect& rect) {
  RoundRect(rect, 0, 0);
}

void TCanvas::Ellipse(const TRect& rect) {
  // Corners of twice the size are more than the box can hold; InRoundRect caps them, and four
  // corners that meet make an ellipse.
  RoundRect(rect, std::max(rect.Width(), 0) * 2, std::max(rect.Height(), 0) * 2);
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
  const TBitmap& s = source.FBitmap;
  const TRect to = Offset(dest, FOrigin);
  const TRect from = Offset(sourceRect, source.FOrigin);
  if (&s == &FBitmap) {
    // Copying within one bitmap reads from a snapshot, otherwise overlapping areas would read
    // pixels already overwritten.
    const std::vector<uint32_t> snapshot = s.FPixels;
    StretchPixels(FBitmap, to, DeviceClip(), snapshot, s.FWidth, s.FHeight, from, false, 0);
  } else {
    StretchPixels(FBitmap, to, DeviceClip(), s.FPixels, s.FWidth, s.FHeight, from, false, 0);
  }
}

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  StretchDraw(winapi::Bounds(x, y, graphic.Width(), graphic.Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
  graphic.Draw(*this, rect, graphic.Transparent());
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic, bool transparent) {
  // The argument can switch transparency on but not off for a graphic that is transparent by
  // itself.
  graphic.Draw(*this, rect, transparent || graphic.Transparent());
}

// Draws up to width nested rings and shrinks rect along with them, so the caller gets back the
// area left inside: (0, 0, 100, 50) with width 2 returns (2, 2, 98, 48). It stops early when
// nothing is left. The caller's brush is put back at the end.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topLeft, TColor bottomRight, int32_t width) {
  TBrush saved = canvas.Brush();
  for (int32_t i = 0; i < width && rect.Right > rect.Left && rect.Bottom > rect.Top; ++i) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(topLeft);
    // Stops one pixel short, as the top-right and bottom-left corner pixels belong to the
    // bottomRight colour.
    canvas.FillRect({rect.Left, rect.Top, rect.Right - 1, rect.Top + 1});
    canvas.FillRect({rect.Left, rect.Top, rect.Left + 1, rect.Bottom - 1});
    canvas.Brush().SetColor(bottomRight);
    canvas.FillRect({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom});
    canvas.FillRect({rect.Right - 1, rect.Top, rect.Right, rect.Bottom});
    rect = {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  }
  canvas.Brush() = saved;
}

// --- TBitmap -------------------------------------------------------------------------

TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width == FWidth && height == FHeight) return;
  if (width < 0 || height < 0 || int64_t{width} * height > kMaxPixels)
    throw rtl::EInvalidGraphic(u"Invalid bitmap size");
  // The new pixels are complete before any member changes, so a failed allocation leaves the
  // bitmap as it was. The old picture is kept at the top left and new area is white.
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
  // An empty bitmap has no pixel to take the colour from; Draw treats clNone as nothing to skip.
  if (Empty()) return clNone;
  return FCanvas->Pixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor value) {
  FTransparentColor = value;
  // Choosing a colour ends the automatic choice from the picture.
  FTransparentMode = TTransparentMode::tmFixed;
}

uint32_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= FHeight) throw rtl::EInvalidGraphic(u"Scan line index out of range");
  // Rows follow each other without padding. The pointer holds only until the pixels are replaced,
  // as SetSize, Assign and LoadFromStream do.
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
  FFileFormat = bitmap->FFileFormat;
  SetTransparent(bitmap->Transparent());
}

void TBitmap::LoadFromStream(rtl::TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t signature[8] = {};
  const int64_t got = stream.Read(signature, sizeof signature);
  // The decoder must see the stream from its start, so the signature bytes are given back. A
  // stream of fewer than 8 bytes is handed to the BMP decoder.
  stream.SetPosition(start);
  const bool png = got == int64_t{sizeof signature} && png::IsSignature(signature);
  codecs::TImage image = png ? png::Decode(stream) : bmp::Decode(stream);
  // Reached only after decoding succeeded; if the decoder throws, the old picture stays.
  FPixels = std::move(image.Pixels);
  FWidth = image.Width;
  FHeight = image.Height;
  FPixelFormat = image.Format;
  FFileFormat = png ? TImageFileFormat::ifPNG : TImageFileFormat::ifBMP;
}

void TBitmap::SaveToStream(rtl::TStream& stream) const {
  // Without a named format the one of the last load or Assign is used, whereas SaveToFile goes by
  // the file name.
  SaveToStream(stream, FFileFormat);
}

void TBitmap::SaveToStream(rtl::TStream& stream, TImageFileFormat format) const {
  if (Empty()) throw rtl::EInvalidGraphic(u"Cannot save an empty bitmap");
  const codecs::TImageView image{FWidth, FHeight, FPixelFormat, FPixels.data()};
  if (format == TImageFileFormat::ifPNG)
    png::Encode(stream, image);
  else
    bmp::Encode(stream, image);
}

void TBitmap::SaveToFile(const rtl::String& fileName) const {
  // Encoded whole before the file is made, so that an error leaves no file behind.
  rtl::TMemoryStream bytes;
  SaveToStream(bytes, ImageFileFormatOf(fileName));
  bytes.SaveToFile(fileName);
}

TImageFileFormat ImageFileFormatOf(const rtl::String& fileName) {
  // The last four characters decide, in upper or lower case: "a.PNG" is PNG. Every other name, and
  // one too short for an extension, means BMP.
  if (fileName.size() < 4) return TImageFileFormat::ifBMP;
  rtl::String tail = fileName.substr(fileName.size() - 4);
  for (char16_t& c : tail)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return tail == u".png" ? TImageFileFormat::ifPNG : TImageFileFormat::ifBMP;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect, bool transparent) const {
  const TRect all{0, 0, FWidth, FHeight};
  const TColor transparentColor = TransparentColor();
  const bool skip = transparent && transparentColor != clNone;
  // Cut to 24 bits because StretchPixels compares it with pixels cut the same way.
  const auto skipColor = static_cast<uint32_t>(transparentColor) & 0xFFFFFF;
  const TRect dest = Offset(rect, canvas.Origin());
  const TRect clip = canvas.DeviceClip();
  // A bitmap drawn onto its own canvas needs a snapshot for the same reason as in CopyRect.
  if (&canvas.Bitmap() == this) {
    const std::vector<uint32_t> snapshot = FPixels;
    StretchPixels(canvas.Bitmap(), dest, clip, snapshot, FWidth, FHeight, all, skip, skipColor);
  } else {
    StretchPixels(canvas.Bitmap(), dest, clip, FPixels, FWidth, FHeight, all, skip, skipColor);
  }
}

}  // namespace vcl
