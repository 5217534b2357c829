/*
 * Checks how an image list cuts pictures into cells, masks them and draws them, and how a speed
 * button keeps its glyph. Icon supplies a one-point picture on a fuchsia ground, and fuchsia is
 * then passed as the mask colour, so that single red point marks where an image ends up. Results
 * are read back through GetBitmap and GetMask or from the surface drawn on.
 */
#include <doZeraDazivod23/platform/vcl/ImgList.h>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/vcl/Buttons.h>

namespace {

using vcl::TBitmap;
using vcl::TImageList;
using winapi::Rect;

// A w x h picture on a fuchsia ground with one red point at (x, y).
void Icon(TBitmap& b, int w, int h, int x, int y) {
  b.SetSize(w, h);
  b.Canvas().Brush().SetColor(vcl::clFuchsia);
  b.Canvas().FillRect(Rect(0, 0, w, h));
  b.Canvas().SetPixel(x, y, vcl::clRed);
}

TEST(ImageList, SizeDefaultsTo16AndAChangeDropsTheImages) {
  TImageList list;
  EXPECT_EQ(list.Width(), 16);
  EXPECT_EQ(list.Height(), 16);
  TBitmap b;
  Icon(b, 16, 16, 0, 0);
  list.AddMasked(b, vcl::clFuchsia);
  // Setting the size it already has is no change, so the image stays.
  list.SetSize(16, 16);
  EXPECT_EQ(list.Count(), 1);
  list.SetHeight(24);
  EXPECT_EQ(list.Count(), 0);
  // A refused width leaves the old one in place.
  EXPECT_THROW(list.SetWidth(0), rtl::EInvalidOperation);
  EXPECT_EQ(list.Width(), 16);
}

TEST(ImageList, AddMaskedKeepsTheMaskAndStoresTransparentPointsBlack) {
  TImageList list;
  list.SetSize(3, 2);
  TBitmap b;
  Icon(b, 3, 2, 1, 0);
  EXPECT_EQ(list.AddMasked(b, vcl::clFuchsia), 0);
  TBitmap image, mask;
  list.GetBitmap(0, image);
  list.GetMask(0, mask);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const bool red = x == 1 && y == 0;
      EXPECT_EQ(image.Canvas().Pixel(x, y), red ? vcl::clRed : vcl::clBlack);
      // In the mask white stands for transparent and black for opaque. The image itself is black
      // under the white points.
      EXPECT_EQ(mask.Canvas().Pixel(x, y), red ? vcl::clBlack : vcl::clWhite);
    }
  // Index 1 equals the count, one past the last image.
  EXPECT_THROW(list.GetBitmap(1, image), rtl::EListError);
  // clNone masks nothing.
  list.AddMasked(b, vcl::clNone);
  list.GetMask(1, mask);
  EXPECT_EQ(mask.Canvas().Pixel(0, 0), vcl::clBlack);
}

TEST(ImageList, AWidePictureGivesOneImagePerCellAndANarrowOneIsPadded) {
  TImageList list;
  list.SetSize(2, 2);
  TBitmap strip;
  // 7 / 2 gives three cells, and column 4 is the left column of the cell with index 2.
  Icon(strip, 7, 2, 4, 1);  // three whole cells; the seventh column is not used
  EXPECT_EQ(list.AddMasked(strip, vcl::clFuchsia), 0);
  ASSERT_EQ(list.Count(), 3);
  TBitmap image;
  list.GetBitmap(2, image);
  EXPECT_EQ(image.Canvas().Pixel(0, 1), vcl::clRed);
  TBitmap narrow, mask;
  Icon(narrow, 1, 1, 0, 0);
  // AddMasked returns the index of the first image it added, which is the count before the call.
  // The 1 x 1 picture fills one corner of its cell and the rest is masked out.
  EXPECT_EQ(list.AddMasked(narrow, vcl::clFuchsia), 3);
  list.GetMask(3, mask);
  EXPECT_EQ(mask.Canvas().Pixel(0, 0), vcl::clBlack);
  EXPECT_EQ(mask.Canvas().Pixel(1, 1), vcl::clWhite);
  // An empty picture adds nothing, and -1 reports that.
  EXPECT_EQ(list.AddMasked(TBitmap(), vcl::clFuchsia), -1);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, DrawEnabledLeavesTransparentPointsAndDisabledEmbosses) {
  TImageList list;
  list.SetSize(3, 3);
  TBitmap b;
  Icon(b, 3, 3, 1, 1);
  b.Canvas().SetPixel(2, 2, vcl::clWhite);  // white is no part of the disabled shape
  list.AddMasked(b, vcl::clFuchsia);

  TBitmap back;
  back.SetSize(5, 5);
  back.Canvas().Brush().SetColor(vcl::clOlive);
  back.Canvas().FillRect(Rect(0, 0, 5, 5));
  list.Draw(back.Canvas(), 1, 1, 0);
  EXPECT_EQ(back.Canvas().Pixel(2, 2), vcl::clRed);
  EXPECT_EQ(back.Canvas().Pixel(3, 3), vcl::clWhite);
  EXPECT_EQ(back.Canvas().Pixel(1, 1), vcl::clOlive);
  // Unlike GetBitmap, Draw ignores a bad index without raising.
  list.Draw(back.Canvas(), 0, 0, 5);  // no such image
  EXPECT_EQ(back.Canvas().Pixel(0, 0), vcl::clOlive);

  back.Canvas().FillRect(Rect(0, 0, 5, 5));
  // The disabled look paints the shape in the shadow colour with a highlight one point right and
  // down. The red point at (1, 1), drawn at offset 1, gives shadow at (2, 2) and highlight at (3,
  // 3). If white counted as shape, (3, 3) would be shadow and (4, 4) highlight.
  list.Draw(back.Canvas(), 1, 1, 0, false);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      vcl::TColor want = vcl::clOlive;
      if (x == 3 && y == 3) want = vcl::clBtnHighlight;
      if (x == 2 && y == 2) want = vcl::clBtnShadow;
      EXPECT_EQ(back.Canvas().Pixel(x, y), want) << x << "," << y;
    }
}

TEST(SpeedButton, KeepsItsOwnCopyOfTheGlyphAndCountsFrames) {
  vcl::TSpeedButton button(nullptr);
  EXPECT_EQ(button.Width(), 23);
  EXPECT_EQ(button.NumGlyphs(), 1);
  TBitmap glyph;
  Icon(glyph, 32, 16, 0, 0);
  button.SetGlyph(&glyph);
  // The button must not see a change made to the caller's bitmap after SetGlyph.
  glyph.Canvas().SetPixel(0, 0, vcl::clBlue);
  EXPECT_EQ(button.Glyph().Canvas().Pixel(0, 0), vcl::clRed);
  // The frame count comes from the proportions: 32 / 16 = 2. For the later glyph 80 / 16 = 5 is
  // too many, so the count stays while the picture is still taken.
  EXPECT_EQ(button.NumGlyphs(), 2);
  Icon(glyph, 80, 16, 0, 0);  // five frames are more than a button shows: unchanged
  button.SetGlyph(&glyph);
  EXPECT_EQ(button.NumGlyphs(), 2);
  EXPECT_EQ(button.Glyph().Width(), 80);
  button.SetGlyph(nullptr);
  EXPECT_TRUE(button.Glyph().Empty());
  button.SetNumGlyphs(9);
  // A count above the limit is cut to 4, not refused.
  EXPECT_EQ(button.NumGlyphs(), 4);
}

}  // namespace
