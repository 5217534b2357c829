// Colours, fonts, bitmaps and their drawing surface. Bitmaps keep 32-bit pixels in memory
// and read and write the BMP and PNG file formats; the surface draws lines, shapes, pictures
// and text in real fonts (fontconfig and FreeType).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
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
// The light inner and the dark outer edge of raised elements, the frame of a default button
// and the text of disabled elements.
constexpr TColor cl3DLight = 0xE3E3E3;
constexpr TColor cl3DDkShadow = 0x696969;
constexpr TColor clWindowFrame = 0x646464;
constexpr TColor clGrayText = 0x6D6D6D;
// The background of windows and of forms, buttons and other raised faces.
constexpr TColor clWindow = clWhite;
constexpr TColor clBtnFace = 0xF0F0F0;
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

// The font file a font is drawn with: fontconfig's choice for the font's name and style,
// with its substitutes for names the machine lacks (for narrow interface faces such as
// Tahoma, "DejaVu Sans Condensed" first when it is installed). Style is the face's style
// name ("Condensed Bold"). SyntheticBold and SyntheticItalic say
// that the file lacks the style and the glyphs are emboldened or slanted. Family and
// FileName are empty when the machine has no font at all; text then measures with fixed
// metrics (5/11 of the pixel height a character, 13/11 a line) and draws nothing.
struct KT_PLATFORM_API TFontSource {
  rtl::String Family;
  rtl::String Style;
  rtl::String FileName;
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
};
KT_PLATFORM_API TFontSource FontSource(const TFont& font);
// The fonts a text is drawn with in the font: FontSource(font) first, then each font that
// fontconfig sorts first, with the same size, weight and slant, for characters the font
// lacks, in the order the text first needs them. Empty when the machine has no font.
KT_PLATFORM_API std::vector<TFontSource> FontSources(const TFont& font, const rtl::String& text);

// --- Pictures and their drawing surface -------------------------------------------

class TCanvas;
class TBitmap;
namespace fonts {
struct TLineMetrics;
}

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
  virtual void SaveToFile(const rtl::String& fileName) const;

 protected:
  friend class TCanvas;
  // Draws the picture stretched into rect of the surface (see TCanvas::StretchDraw), leaving
  // the points of its transparent colour untouched when transparent is set.
  virtual void Draw(TCanvas& canvas, const TRect& rect, bool transparent) const = 0;

 private:
  bool FTransparent = false;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear };

// The brush of a surface: the colour that FillRect, shapes and text backgrounds paint with.
// White and solid by default; a clear brush fills nothing.
class KT_PLATFORM_API TBrush {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle value) { FStyle = value; }

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

enum TPenStyle : uint8_t { psSolid, psClear };

// The outline that lines and shapes are drawn with: Width pixels wide (0 draws as 1).
struct KT_PLATFORM_API TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  TPenStyle Style = psSolid;
};

// How TextRect lays a text out in its rectangle (a set of these bits). Lines break at line
// feeds, and with tfWordBreak also where the Unicode line breaking rules allow (after blanks,
// between ideographs, between Thai words) before text that would pass the right edge (a word
// longer than the width stays whole); tfSingleLine keeps one line. The lines are aligned
// left, centred or right, and the block at the top, in the middle or at the bottom. The
// text is clipped to the rectangle unless tfNoClip; tfCalcRect draws nothing and sets the
// rectangle's right and bottom to the size the text takes. tfRtlReading reads the text right
// to left: runs in both directions are ordered by the bidirectional algorithm with a
// right-to-left paragraph (the alignment stays as the other bits say).
using TTextFormat = uint32_t;
constexpr TTextFormat tfLeft = 0;
constexpr TTextFormat tfCenter = 1;
constexpr TTextFormat tfRight = 2;
constexpr TTextFormat tfVerticalCenter = 4;
constexpr TTextFormat tfBottom = 8;
constexpr TTextFormat tfWordBreak = 16;
constexpr TTextFormat tfSingleLine = 32;
constexpr TTextFormat tfNoClip = 256;
constexpr TTextFormat tfCalcRect = 1024;
constexpr TTextFormat tfRtlReading = 0x20000;

// The size a text takes in a font when laid out by TextRect's rules within the width: the
// widest shaped line and the lines' heights, each line as tall as the tallest of its fonts
// (a fallback font may be taller); an empty text is one empty line.
KT_PLATFORM_API TSize MeasureText(const TFont& font, const rtl::String& text,
                                  TTextFormat format = tfLeft, int32_t width = 0);

// The drawing surface of a bitmap. Drawing goes through the surface's origin and clip
// rectangle: the logical point (x, y) is the bitmap's point (x + Origin.X, y + Origin.Y),
// and writes outside the clip rectangle or the bitmap do nothing. Reads outside the bitmap
// give clInvalid. Text is drawn antialiased in the font's colour.
class KT_PLATFORM_API TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TColor Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);
  TBrush& Brush() { return FBrush; }
  TPen& Pen() { return FPen; }
  TFont& Font() { return *FFont; }
  const TFont& Font() const { return *FFont; }

  // The bitmap point that logical (0, 0) lands on; (0, 0) when new.
  TPoint Origin() const { return FOrigin; }
  void SetOrigin(const TPoint& value) { FOrigin = value; }
  // The clip rectangle in logical coordinates: the whole bitmap when none is set.
  TRect ClipRect() const;
  // Sets the clip rectangle (logical coordinates at the current origin); later origin
  // changes leave it where it lies on the bitmap. ResetClip clips to the bitmap alone.
  void SetClipRect(const TRect& rect);
  void ResetClip() { FClipped = false; }
  bool HasClipRect() const { return FClipped; }

  // Paints the rectangle (right and bottom edges excluded) with the brush colour.
  void FillRect(const TRect& rect);
  // A one-pixel frame on the rectangle's edges in the brush colour.
  void FrameRect(const TRect& rect);
  // A line from the pen position to (x, y), the end point left out; the pen moves there.
  void MoveTo(int32_t x, int32_t y) { FPenPos = {x, y}; }
  void LineTo(int32_t x, int32_t y);
  TPoint PenPos() const { return FPenPos; }
  // Shapes inside the rectangle (right and bottom edges excluded): the inside painted with
  // the brush, the outline Pen.Width pixels wide inside the edges in the pen colour. A round
  // rectangle's corners are quarter ellipses of width rx and height ry.
  void Rectangle(const TRect& rect);
  void RoundRect(const TRect& rect, int32_t rx, int32_t ry);
  void Ellipse(const TRect& rect);

  // Text in Font: TextOut draws one line with its top-left corner at (x, y), on a
  // background of the brush colour unless the brush is clear, and moves the pen to its end.
  // TextRect(rect, x, y, text) does the same clipped to rect, filling all of rect with a
  // solid brush. TextRect(rect, text, format) lays the text out in rect (see TTextFormat),
  // on the brush colour behind each line unless the brush is clear.
  void TextOut(int32_t x, int32_t y, const rtl::String& text);
  void TextRect(const TRect& rect, int32_t x, int32_t y, const rtl::String& text);
  void TextRect(TRect& rect, const rtl::String& text, TTextFormat format);
  // The size of one line of text: its shaped advance (read left to right) and its height,
  // the tallest of its fonts'.
  TSize TextExtent(const rtl::String& text) const;
  int32_t TextWidth(const rtl::String& text) const { return TextExtent(text).cx; }
  int32_t TextHeight(const rtl::String& text) const { return TextExtent(text).cy; }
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
  // The same, transparent when either the picture or transparent says so.
  void StretchDraw(const TRect& rect, const TGraphic& graphic, bool transparent);

  TBitmap& Bitmap() const { return FBitmap; }

 private:
  friend class TBitmap;
  // The clip rectangle on the bitmap, within the bitmap.
  TRect DeviceClip() const;
  // Blends the colour into a bitmap point by coverage (0 to 255); the point is already
  // clipped.
  void Blend(int32_t x, int32_t y, TColor color, uint32_t coverage);
  // Fills a rectangle of bitmap points, clipped.
  void FillDevice(const TRect& rect, TColor color);
  // Paints every point of the rectangle whose centre inside() accepts (logical offsets
  // from the rectangle's top-left corner).
  template <class Inside>
  void FillShape(const TRect& rect, TColor color, Inside inside);
  // Draws one shaped line with its top-left corner at (x, y), its baseline line.Ascent below.
  void DrawLine(const TFont& font, int32_t x, int32_t y, std::u16string_view text, bool rightToLeft,
                const fonts::TLineMetrics& line, const TRect& deviceClip);

  TBitmap& FBitmap;
  TBrush FBrush;
  TPen FPen;
  std::unique_ptr<TFont> FFont;
  TPoint FOrigin;
  TPoint FPenPos;
  TRect FClip;
  bool FClipped = false;
};

// Draws a frame `width` pixels wide on rect's edges, the top and left in topLeft, the
// bottom and right in bottomRight, and shrinks rect by it.
KT_PLATFORM_API void Frame3D(TCanvas& canvas, TRect& rect, TColor topLeft, TColor bottomRight,
                             int32_t width);

// How a bitmap is stored in a BMP file. Pixels in memory are always 32-bit colours.
enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

// The file formats a bitmap reads and writes.
enum class TImageFileFormat { ifBMP, ifPNG };
// The format a file name asks for: PNG for a name ending in ".png" (any case), else BMP.
KT_PLATFORM_API TImageFileFormat ImageFileFormatOf(const rtl::String& fileName);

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

  // Reads a BMP or a PNG file from the stream's position, told apart by their signatures.
  // BMP: uncompressed 1, 4, 8, 24 or 32 bits per point, bottom-up or top-down. PNG: every
  // colour type and depth, interlaced or not; points with alpha are laid over white and
  // 16-bit samples keep their high bytes. Anything else, a truncated or inconsistent
  // header, or damaged or truncated pixel data raises EInvalidGraphic before any allocation
  // sized from the file; the bitmap is then unchanged. A BMP sets PixelFormat to the
  // file's, a PNG to pf24bit; FileFormat becomes the file's format.
  void LoadFromStream(rtl::TStream& stream) override;
  // Writes the bitmap in FileFormat: a BMP file (bottom-up) at PixelFormat, or an 8-bit RGB
  // PNG. The BMP palette formats hold the bitmap's distinct colours in the order first met;
  // more than the format allows raises EInvalidGraphic and writes nothing.
  void SaveToStream(rtl::TStream& stream) const override;
  void SaveToStream(rtl::TStream& stream, TImageFileFormat format) const;
  // Writes the format the file's name asks for (ImageFileFormatOf).
  void SaveToFile(const rtl::String& fileName) const override;

  // The format SaveToStream writes: ifBMP when new, the format read by LoadFromStream.
  TImageFileFormat FileFormat() const { return FFileFormat; }
  void SetFileFormat(TImageFileFormat value) { FFileFormat = value; }

 protected:
  void Draw(TCanvas& canvas, const TRect& rect, bool transparent) const override;

 private:
  friend class TCanvas;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint32_t> FPixels;
  std::unique_ptr<TCanvas> FCanvas;
  TColor FTransparentColor = clNone;
  TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
  TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
  TImageFileFormat FFileFormat = TImageFileFormat::ifBMP;
};

}  // namespace vcl
