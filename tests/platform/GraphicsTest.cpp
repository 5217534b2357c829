/*
 * Checks fonts, bitmaps and canvases by drawing into small bitmaps and reading single points back.
 * Gradient writes a point's coordinates into its colour, so a colour read later tells which source
 * point arrived there. The bitmap tests settle resizing, copying and the transparent colour, which
 * the canvas tests then rely on for filling, copying, stretching and drawing. The display settings
 * are the one state shared between tests, and the test that changes them resets them at once.
 */
#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/winapi/Display.h>

namespace {

using vcl::TBitmap;
using vcl::TColor;
using winapi::Rect;

// A bitmap whose point (x, y) has the colour RGB(x, y, tag).
void Gradient(TBitmap& b, int w, int h, uint8_t tag = 0) {
  // The size comes first, because SetPixel drops points outside the bitmap. Coordinates are cut to
  // a byte, so points stay distinct up to 256 per side.
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.Canvas().SetPixel(x, y, vcl::RGB(static_cast<uint8_t>(x), static_cast<uint8_t>(y), tag));
}

TEST(Font, SizeAndHeightStayConsistentAtTheFontsDensity) {
  vcl::TFont font;
  EXPECT_EQ(font.Name(), u"Tahoma");
  EXPECT_EQ(font.PixelsPerInch(), 96);
  // Height is minus size * density / 72, rounded: 8 * 96 / 72 = 10.67 gives -11.
  EXPECT_EQ(font.Height(), -11);
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -13);
  font.SetPixelsPerInch(144);  // the height stays, the size follows
  EXPECT_EQ(font.Height(), -13);
  // 13 * 72 / 144 = 6.5, and the half goes up to 7.
  EXPECT_EQ(font.Size(), 7);
  font.SetSize(12);
  EXPECT_EQ(font.Height(), -24);
  font.SetHeight(16);  // a positive (cell) height converts too
  EXPECT_EQ(font.Size(), -8);
}

TEST(Font, NewFontTakesTheScreenDensityAndAssignCopiesAll) {
  winapi::DisplaySettings().PixelsPerInch = 120;
  vcl::TFont hi;
  // The density is read when a font is constructed, so hi keeps 120 after the reset and the font
  // made below starts at the default again.
  winapi::ResetDisplaySettings();
  EXPECT_EQ(hi.PixelsPerInch(), 120);
  EXPECT_EQ(hi.Height(), -13);  // 8 points at 120

  int changes = 0;
  vcl::TFont font;
  font.OnChange = [&] { ++changes; };
  font.SetName(u"Verdana");
  font.SetStyle(vcl::fsBold | vcl::fsUnderline);
  font.SetColor(vcl::clNavy);
  font.SetColor(vcl::clNavy);  // unchanged: no notice
  EXPECT_EQ(changes, 3);
  font.Assign(&hi);
  // Assign changes name, height, density, style and colour, yet gives a single notice.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(font.Name(), u"Tahoma");
  EXPECT_EQ(font.Height(), -13);
  EXPECT_EQ(font.PixelsPerInch(), 120);
  EXPECT_EQ(font.Style(), 0);
  EXPECT_EQ(font.Color(), vcl::clBlack);
  TBitmap bitmap;
  EXPECT_THROW(font.Assign(&bitmap), rtl::EConvertError);
}

TEST(Bitmap, ResizeKeepsTheOverlapAndMakesNewPointsWhite) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  Gradient(b, 3, 2);
  b.SetSize(4, 3);
  EXPECT_EQ(b.Canvas().Pixel(2, 1), vcl::RGB(2, 1, 0));
  EXPECT_EQ(b.Canvas().Pixel(3, 0), vcl::clWhite);
  EXPECT_EQ(b.Canvas().Pixel(0, 2), vcl::clWhite);
  b.SetWidth(1);
  EXPECT_EQ(b.Canvas().Pixel(0, 1), vcl::RGB(0, 1, 0));
  // Reading outside the bitmap gives clInvalid, which no painted point here has; writing outside
  // does nothing.
  EXPECT_EQ(b.Canvas().Pixel(1, 1), vcl::clInvalid);
  EXPECT_EQ(b.Canvas().Pixel(-1, 0), vcl::clInvalid);
  b.Canvas().SetPixel(5, 5, vcl::clRed);  // clipped away
  EXPECT_THROW(b.SetSize(-1, 4), rtl::EInvalidGraphic);
  // 2^30 points still fit a 32-bit int, so this refusal comes from a size limit and not from an
  // overflowed product.
  EXPECT_THROW(b.SetSize(1 << 15, 1 << 15), rtl::EInvalidGraphic);
  EXPECT_EQ(b.Width(), 1);
  // The height is still 3 after SetWidth and the two refused resizes, so row 3 is one past the
  // last.
  EXPECT_THROW(b.ScanLine(3), rtl::EInvalidGraphic);
}

TEST(Bitmap, TransparentColorIsTheBottomLeftPointUntilFixed) {
  TBitmap b;
  EXPECT_EQ(b.TransparentColor(), vcl::clNone);
  Gradient(b, 4, 3, 7);
  EXPECT_EQ(b.TransparentColor(), vcl::RGB(0, 2, 7));
  b.Canvas().SetPixel(0, 2, vcl::clFuchsia);
  // The colour is looked up at the time of the call, so repainting the corner changes it. Setting
  // a colour below ends that by switching the mode to tmFixed.
  EXPECT_EQ(b.TransparentColor(), vcl::clFuchsia);
  b.SetTransparentColor(vcl::clOlive);
  EXPECT_EQ(b.TransparentMode(), vcl::TTransparentMode::tmFixed);
  EXPECT_EQ(b.TransparentColor(), vcl::clOlive);
}

TEST(Bitmap, AssignCopiesThePictureAndSettingsIndependently) {
  TBitmap a, b;
  Gradient(a, 3, 2);
  a.SetTransparentColor(vcl::clLime);
  a.SetTransparent(true);
  a.SetPixelFormat(vcl::TPixelFormat::pf8bit);
  b.Assign(&a);
  // Painting the source after the copy shows whether the two bitmaps share their points.
  a.Canvas().SetPixel(0, 0, vcl::clRed);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Canvas().Pixel(0, 0), vcl::RGB(0, 0, 0));
  EXPECT_EQ(b.Canvas().Pixel(2, 1), vcl::RGB(2, 1, 0));
  EXPECT_EQ(b.TransparentColor(), vcl::clLime);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.PixelFormat(), vcl::TPixelFormat::pf8bit);
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
  vcl::TFont font;
  EXPECT_THROW(b.Assign(&font), rtl::EConvertError);
}

TEST(Canvas, FillRectPaintsTheClippedRectangleWithTheBrush) {
  TBitmap b;
  b.SetSize(4, 4);
  b.Canvas().Brush().SetColor(vcl::clOlive);
  // Right and bottom are exclusive, so clipping to 4 x 4 leaves columns 2 to 3 and rows 0 to 1.
  b.Canvas().FillRect(Rect(2, -5, 10, 2));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(b.Canvas().Pixel(x, y), (x >= 2 && y < 2) ? vcl::clOlive : vcl::clWhite)
          << x << "," << y;
}

TEST(Canvas, CopyRectCopiesAndReadsOutsideTheSourceAsBlack) {
  TBitmap strip, tile;
  Gradient(strip, 5, 2, 9);
  tile.SetSize(4, 2);
  // Source columns 3 to 6 are asked for but the strip ends at column 4, so tile columns 2 and 3
  // have no source.
  tile.Canvas().CopyRect(Rect(0, 0, 4, 2), strip.Canvas(), Rect(3, 0, 7, 2));
  EXPECT_EQ(tile.Canvas().Pixel(0, 0), vcl::RGB(3, 0, 9));
  EXPECT_EQ(tile.Canvas().Pixel(1, 1), vcl::RGB(4, 1, 9));
  EXPECT_EQ(tile.Canvas().Pixel(2, 0), vcl::clBlack);
  EXPECT_EQ(tile.Canvas().Pixel(3, 1), vcl::clBlack);
  // Overlapping copy within one surface reads the picture as it was before the copy.
  strip.Canvas().CopyRect(Rect(1, 0, 5, 2), strip.Canvas(), Rect(0, 0, 4, 2));
  // A plain left-to-right copy in place would smear column 0 across the row and give RGB(0, 0, 9)
  // here.
  EXPECT_EQ(strip.Canvas().Pixel(4, 0), vcl::RGB(3, 0, 9));
  EXPECT_EQ(strip.Canvas().Pixel(1, 0), vcl::RGB(0, 0, 9));
  // Empty rectangles copy nothing.
  tile.Canvas().CopyRect(Rect(0, 0, 0, 2), strip.Canvas(), Rect(0, 0, 4, 2));
  // Here the target is not empty, yet an empty source must leave it as it was, not turn it black.
  tile.Canvas().CopyRect(Rect(0, 0, 2, 2), strip.Canvas(), Rect(3, 0, 3, 2));
  EXPECT_EQ(tile.Canvas().Pixel(0, 0), vcl::RGB(3, 0, 9));
}

// The documented nearest-pixel rule: source = floor((2*d + 1) * s / (2*D)).
TEST(Canvas, StretchDrawTakesTheNearestPixelCentre) {
  struct Case {
    int from, to;
    std::vector<int> columns;  // the source column of each destination column
  };
  // In the rule s is the source size, D the destination size. For 4 to 6, d = 2 gives floor(5 * 4
  // / 12) = 1 and d = 3 gives floor(7 * 4 / 12) = 2.
  const Case cases[] = {
      {2, 4, {0, 0, 1, 1}}, {2, 3, {0, 1, 1}}, {4, 6, {0, 1, 1, 2, 3, 3}},
      {4, 2, {1, 3}},       {3, 1, {1}},
  };
  for (const Case& c : cases) {
    TBitmap src, dst;
    Gradient(src, c.from, c.from);
    dst.SetSize(c.to, c.to);
    dst.Canvas().StretchDraw(Rect(0, 0, c.to, c.to), src);
    for (int d = 0; d < c.to; ++d) {
      const auto s = static_cast<uint8_t>(c.columns[static_cast<size_t>(d)]);
      // The gradient holds x in red and y in green, so one point on the diagonal checks both axes.
      EXPECT_EQ(dst.Canvas().Pixel(d, d), vcl::RGB(s, s, 0)) << c.from << "->" << c.to;
    }
  }
}

TEST(Canvas, DrawPlacesThePictureAndSkipsTheTransparentColour) {
  TBitmap icon, back;
  icon.SetSize(2, 2);
  icon.Canvas().Brush().SetColor(vcl::clFuchsia);
  icon.Canvas().FillRect(Rect(0, 0, 2, 2));
  icon.Canvas().SetPixel(1, 0, vcl::clRed);
  back.SetSize(4, 4);
  back.Canvas().Draw(3, 3, icon);  // clipped to one point
  EXPECT_EQ(back.Canvas().Pixel(3, 3), vcl::clFuchsia);
  // No colour was fixed, so the icon's bottom-left point, fuchsia, becomes the one to skip.
  icon.SetTransparent(true);
  back.Canvas().Draw(1, 0, icon);
  EXPECT_EQ(back.Canvas().Pixel(2, 0), vcl::clRed);
  EXPECT_EQ(back.Canvas().Pixel(1, 0), vcl::clWhite);
  EXPECT_EQ(back.Canvas().Pixel(1, 1), vcl::clWhite);
  // A picture drawn onto itself reads its pixels as they were before.
  TBitmap self;
  Gradient(self, 3, 1);
  self.Canvas().Draw(1, 0, self);
  // Moving points in place from the left would have carried column 0 here instead of column 1.
  EXPECT_EQ(self.Canvas().Pixel(2, 0), vcl::RGB(1, 0, 0));
}

}  // namespace
