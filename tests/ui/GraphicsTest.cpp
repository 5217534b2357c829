/*
 * Checks bitmap creation, greying, and enlarging for a higher pixel density. Greying and scaling
 * change the bitmap they are given: each test paints points on its canvas, passes it in, then
 * reads size and points back from the same object. Sizes and colours must match exactly, so a
 * change of rounding shows up here.
 */
#include <doZeraDazivod23/ui/ktGraphics.h>

#include <gtest/gtest.h>

namespace {

using vcl::RGB;
using vcl::TColor;

TEST(TktBitmap, CreateSizeSetsWidthThenHeight) {
  TktBitmap a(7, 3);
  EXPECT_EQ(a.Width(), 7);
  EXPECT_EQ(a.Height(), 3);
  auto b = TktBitmap::CreateSize(winapi::TSize{4, 9});
  EXPECT_EQ(b->Width(), 4);
  EXPECT_EQ(b->Height(), 9);
  EXPECT_EQ(b->ClassName(), u"TktBitmap");
  EXPECT_THROW(TktBitmap(-1, 2), rtl::EInvalidGraphic);
}

// The expected greys equal 150 plus a ninth of the channel sum, rounded to nearest: clGray sums to
// 3 * 128 = 384, 384 / 9 = 42.67 gives 43, and 150 + 43 = 193.
TEST(MakeDisabledImage, GreysEachPointToALightGrey) {
  struct Case {
    TColor In;
    uint8_t Grey;
  };
  const Case cases[] = {
      {vcl::clBlack, 150}, {vcl::clWhite, 235}, {vcl::clRed, 178},   {vcl::clLime, 178},
      {vcl::clBlue, 178},  {RGB(1, 1, 2), 150}, {RGB(6, 0, 0), 151}, {RGB(7, 7, 7), 152},
      {vcl::clOlive, 178}, {vcl::clGray, 193},
  };
  // One column per colour, in two rows, so that points below the first row are checked too.
  TktBitmap b(static_cast<int32_t>(std::size(cases)), 2);
  for (int x = 0; x < b.Width(); ++x) {
    b.Canvas().SetPixel(x, 0, cases[x].In);
    b.Canvas().SetPixel(x, 1, cases[x].In);
  }
  ktMakeDisabledImage(b);
  for (int x = 0; x < b.Width(); ++x)
    for (int y = 0; y < 2; ++y) {
      const uint8_t g = cases[x].Grey;
      EXPECT_EQ(b.Canvas().Pixel(x, y), RGB(g, g, g)) << std::hex << cases[x].In;
    }
}

TEST(ScaleBitmap, EnlargesOnlyAbove96) {
  struct Case {
    int PPI, Size, Expected;
  };
  const Case cases[] = {{96, 16, 16},  {72, 16, 16},  {0, 16, 16}, {120, 16, 20},
                        {144, 16, 24}, {192, 16, 32}, {144, 5, 8}, {120, 2, 2}};
  // 5 * 1.5 = 7.5 rounds to 8, 2 * 1.25 = 2.5 to 2: halves go to the even neighbour.
  for (const Case& c : cases) {
    TktBitmap b(c.Size, c.Size);
    b.Canvas().SetPixel(0, 0, vcl::clRed);
    ScaleBitmap(b, c.PPI);
    EXPECT_EQ(b.Width(), c.Expected) << c.PPI << " " << c.Size;
    EXPECT_EQ(b.Height(), c.Expected) << c.PPI << " " << c.Size;
    EXPECT_EQ(b.Canvas().Pixel(0, 0), vcl::clRed);
  }
}

TEST(ScaleBitmap, DrawsThePictureWithTheNearestPixel) {
  TktBitmap b(2, 1);
  b.Canvas().SetPixel(0, 0, vcl::clRed);
  b.Canvas().SetPixel(1, 0, vcl::clBlue);
  // At 192 each source point fills a 2 x 2 block, with no blended colour between red and blue.
  ScaleBitmap(b, 192);
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 2);
  const TColor row[] = {vcl::clRed, vcl::clRed, vcl::clBlue, vcl::clBlue};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Canvas().Pixel(x, y), row[x]);
  // 16 -> 24: source column floor((2d + 1) * 16 / 48) for each column d.
  TktBitmap g(16, 1);
  for (int x = 0; x < 16; ++x) g.Canvas().SetPixel(x, 0, RGB(static_cast<uint8_t>(x), 0, 0));
  ScaleBitmap(g, 144);
  for (int d = 0; d < 24; ++d)
    EXPECT_EQ(g.Canvas().Pixel(d, 0), RGB(static_cast<uint8_t>((2 * d + 1) * 16 / 48), 0, 0));
}

TEST(ScaleBitmap, RefusesSizesBeyondTheBitmapLimitAndKeepsThePicture) {
  // 16384 * INT32_MAX / 96 is about 3.7e11, far beyond a 32-bit width.
  TktBitmap b(1 << 14, 1);
  EXPECT_THROW(ScaleBitmap(b, INT32_MAX), rtl::EInvalidGraphic);
  EXPECT_EQ(b.Width(), 1 << 14);
}

}  // namespace
