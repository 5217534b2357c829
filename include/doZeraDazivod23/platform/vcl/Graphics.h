// Colours, fonts, bitmaps and their drawing surface. Bitmaps keep 32-bit pixels in memory
// and read and write the BMP file format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Persistent.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>

namespace vcl {

using winapi::TPoint;
using winapi::TRect;
using winapi::TSize;

// A colour: red in the low byte, then green, then blue; the high byte is 0 for plain colours.
using TColor = int32_t;

constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}
constexpr uint8_t GetRValue(TColor c) {
  return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(TColor c) {
  return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor c) {
  return static_cast<uint8_t>((c >> 16) & 0xFF);
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// The raised and sunken edges of three-dimensional elements, as the display reports them.
constexpr TColor clBtnHighlight = 0xFFFFFF;
constexpr TColor clBtnShadow = 0xA0A0A0;
// No colour, and the value a surface reports for a point outside it.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clInvalid = static_cast<TColor>(0xFFFFFFFF);

// --- Fonts -------------------------------------------------------------------

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits

// A font. Height is in pixels (negative for the character height without internal leading)
// and Size in points; the two are kept consistent at the font's PixelsPerInch:
// Height = -MulDiv(Size, PixelsPerInch, 72) and Size = -MulDiv(Height, 72, PixelsPerInch).
// A new font is 8 points of Tahoma, black, at the screen's PixelsPerInch.
class KT_PLATFORM_API TFont : public rtl::TPersistent {
  RTL_CLASS(TFont, rtl::TPersistent)
 public:
  TFont();

  const rtl::String& Name() const { return FName; }
  void SetName(const rtl::String& value);
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t value);
  int32_t Size() const;
  void SetSize(int32_t value);
  // The density at which Size and Height convert. Changing it keeps Height.
  int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int32_t value) { FPixelsPerInch = value; }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

  // Copies name, height, density, style and colour from another font; other sources raise
  // EConvertError.
  void Assign(rtl::TPersistent* source) override;

  // Called after each change of a property.
  std::function<void()> OnChange;

 private:
  void Changed();
  rtl::String FName = u"Tahoma";
  int32_t FHeight;
  int32_t FPixelsPerInch;
  TFontStyles FStyle = 0;
  TColor FColor = clBlack;
};

// --- Pictures and their drawing surface -------------------------------------------

class TCanvas;
class TBitmap;

// A picture of some kind that a surface can draw.
class KT_PLATFORM_API TGraphic : public rtl::TPersistent {
  RTL_CLASS(TGraphic, rtl::TPersistent)
 public:
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  // When true, surfaces leave the points of the picture's transparent colour untouched.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }

  virtual void LoadFromStream(rtl::TStream& stream) = 0;
  virtual void SaveToStream(rtl::TStream& stream) const = 0;
  void LoadFromFile(const rtl::String& fileName);
  // The file is replaced whole or not at all (rtl::WriteFileReplacing, rtl/FileReplace.h).
  void SaveToFile(const rtl::String& fileName) const;

 protected:
  friend class TCanvas;
  // Draws the picture stretched into rect of the surface (see TCanvas::StretchDraw).
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

 private:
  bool FTransparent = false;
};

// The brush of a surface: the colour that FillRect paints with. White by default.
class KT_PLATFORM_API TBrush {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }

 private:
  TColor FColor = clWhite;
};

// The drawing surface of a bitmap. Points outside the bitmap are clipped away: writes there
// do nothing, and reads give clInvalid.
class KT_PLATFORM_API TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TColor Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);
  TBrush& Brush() { return FBrush; }

  // Paints the rectangle (right and bottom edges excluded) with the brush colour.
  void FillRect(const TRect& rect);
  // Copies source's rectangle sourceRect into dest of this surface, stretched when the sizes
  // differ (the nearest-pixel rule of StretchDraw). Points of sourceRect that lie outside the
  // source bitmap copy as black. A rectangle without area copies nothing. Source and
  // destination may be the same surface.
  void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
  // Draws the picture at its own size with its top-left corner at (x, y).
  void Draw(int32_t x, int32_t y, const TGraphic& graphic);
  // Draws the picture stretched into rect. Resampling is nearest-pixel on pixel centres:
  // destination column dx of a width-W rect takes source column floor((2*dx + 1) * w / (2*W))
  // of a width-w picture, and rows alike, so whole-number enlargements repeat each pixel
  // exactly and reductions pick evenly spread pixels. A transparent picture leaves the
  // points of its transparent colour untouched.
  void StretchDraw(const TRect& rect, const TGraphic& graphic);

  TBitmap& Bitmap() const { return FBitmap; }

 private:
  TBitmap& FBitmap;
  TBrush FBrush;
};

// How a bitmap is stored in a BMP file. Pixels in memory are always 32-bit colours.
enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

enum class TTransparentMode { tmAuto, tmFixed };

// A bitmap: Width x Height colours, rows from the top. A resize keeps the overlapping part
// and makes new points white. Sizes are limited to kMaxPixels points; larger or negative
// sizes raise EInvalidGraphic.
class KT_PLATFORM_API TBitmap : public TGraphic {
  RTL_CLASS(TBitmap, TGraphic)
 public:
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;

  TBitmap();
  ~TBitmap() override;

  int32_t Width() const override { return FWidth; }
  int32_t Height() const override { return FHeight; }
  void SetWidth(int32_t value) { SetSize(value, FHeight); }
  void SetHeight(int32_t value) { SetSize(FWidth, value); }
  void SetSize(int32_t width, int32_t height);

  TCanvas& Canvas() { return *FCanvas; }
  const TCanvas& Canvas() const { return *FCanvas; }

  // The colour treated as transparent: with tmAuto the bottom-left point's colour (clNone for
  // an empty bitmap), with tmFixed the colour set last. Setting it switches to tmFixed.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode value) { FTransparentMode = value; }

  // The format SaveToStream writes; LoadFromStream sets it to the file's. pf24bit when new.
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat value) { FPixelFormat = value; }

  // Row y's colours (Width of them). A row outside the bitmap raises EInvalidGraphic.
  uint32_t* ScanLine(int32_t y);
  const uint32_t* ScanLine(int32_t y) const;

  // Takes over another bitmap's picture, size, format and transparency settings; null makes
  // this bitmap empty. Other sources raise EConvertError.
  void Assign(rtl::TPersistent* source) override;

  // Reads a BMP file from the stream's position: uncompressed 1, 4, 8, 24 or 32 bits per
  // point, bottom-up or top-down. Anything else, a truncated or inconsistent header, or
  // truncated pixel data raises EInvalidGraphic before any allocation sized from the file;
  // the bitmap is then unchanged.
  void LoadFromStream(rtl::TStream& stream) override;
  // Writes a BMP file (bottom-up) at PixelFormat. The palette formats hold the bitmap's
  // distinct colours in the order first met; more than the format allows raises
  // EInvalidGraphic and writes nothing.
  void SaveToStream(rtl::TStream& stream) const override;

 protected:
  void Draw(TCanvas& canvas, const TRect& rect) const override;

 private:
  friend class TCanvas;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint32_t> FPixels;
  std::unique_ptr<TCanvas> FCanvas;
  TColor FTransparentColor = clNone;
  TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
  TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
};

}  // namespace vcl
