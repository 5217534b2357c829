/*
 * Draws a strip bitmap, hands it to ktAssignImages and reads the resulting image lists back point
 * by point. Strip puts a different marker at each tile's top-left corner, so PointOf can tell in
 * which order the tiles were cut, while IsTransparent looks at the mask. Grey computes the colour
 * expected in the optional disabled list. The parameterised test covers strips of several shapes;
 * the edge tests cover partly covered tiles, repeated calls and tile sizes of zero or less.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <doZeraDazivod23/ui/ktGraphics.h>

namespace {

using vcl::RGB;
using vcl::TColor;

TColor Marker(int k) {
  return RGB(static_cast<uint8_t>(10 * k), 7, 0);
}

// A strip on a fuchsia ground; tile k (row by row) carries the marker colour RGB(10 * k, 7, 0)
// at its top-left point.
void Strip(TktBitmap& b, int w, int h, int tile = 16) {
  b.SetSize(w, h);
  b.Canvas().Brush().SetColor(vcl::clFuchsia);
  b.Canvas().FillRect(winapi::Rect(0, 0, w, h));
  int k = 0;
  for (int y = 0; y < h; y += tile)
    for (int x = 0; x < w; x += tile) b.Canvas().SetPixel(x, y, Marker(k++));
}

// The colour expected in the disabled list: the channel average a becomes (a + 1) / 3 + 150,
// capped at 255, all in integer division. Marker(3) is RGB(30, 7, 0), so a is 12 and the grey is
// 154.
TColor Grey(TColor c) {
  const int a = (vcl::GetRValue(c) + vcl::GetGValue(c) + vcl::GetBValue(c)) / 3;
  const auto v = static_cast<uint8_t>(std::min(255, (a + 1) / 3 + 150));
  return RGB(v, v, v);
}

TColor PointOf(const vcl::TCustomImageList& list, int index, int x, int y) {
  vcl::TBitmap b;
  list.GetBitmap(index, b);
  return b.Canvas().Pixel(x, y);
}

bool IsTransparent(const vcl::TCustomImageList& list, int index, int x, int y) {
  vcl::TBitmap m;
  list.GetMask(index, m);
  return m.Canvas().Pixel(x, y) == vcl::clWhite;
}

struct StripCase {
  int Width, Height, Images;
};

class AssignImages : public ::testing::TestWithParam<StripCase> {};

TEST_P(AssignImages, CutsTilesRowByRowLeftToRight) {
  const StripCase c = GetParam();
  TktBitmap strip;
  Strip(strip, c.Width, c.Height);
  vcl::TImageList list, disabled;
  ktAssignImages(strip, 16, 16, list, &disabled);
  ASSERT_EQ(list.Count(), c.Images);
  ASSERT_EQ(disabled.Count(), c.Images);
  // Rounded up, because a partly covered column still gives a tile: a width of 40 makes (40 + 15)
  // / 16 = 3.
  const int columns = (c.Width + 15) / 16;
  for (int k = 0; k < c.Images; ++k) {
    EXPECT_EQ(PointOf(list, k, 0, 0), Marker(k)) << k;
    EXPECT_FALSE(IsTransparent(list, k, 0, 0));
    EXPECT_EQ(PointOf(disabled, k, 0, 0), Grey(Marker(k))) << k;
    // The ground is masked (in the disabled list after greying) where the tile's bottom-left
    // point lies on the strip; below the strip that point is black, so black is masked.
    const bool groundMasked = (k / columns + 1) * 16 <= c.Height;
    // In the 16 x 40 strip, tile 2 would end at 48, past 40, so its fuchsia at (5, 5) stays
    // opaque.
    EXPECT_EQ(IsTransparent(list, k, 5, 5), groundMasked) << k;
    EXPECT_EQ(IsTransparent(disabled, k, 5, 5), groundMasked) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Strips, AssignImages,
                         ::testing::Values(StripCase{64, 16, 4}, StripCase{64, 32, 8},
                                           StripCase{40, 16, 3}, StripCase{16, 40, 3},
                                           StripCase{0, 0, 0}));

TEST(AssignImagesEdges, APartlyCoveredTileTakesWhatThereIsAndBlackBeyond) {
  TktBitmap strip;
  Strip(strip, 40, 16);
  strip.Canvas().SetPixel(39, 3, vcl::clLime);
  vcl::TImageList list;
  ktAssignImages(strip, 16, 16, list, nullptr);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(PointOf(list, 2, 7, 3), vcl::clLime);
  // Tile 2 starts at x 32 and the strip ends at 40, so columns 8 to 15 have no source. They stay
  // opaque because the tile's bottom-left point is still fuchsia.
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) {
      EXPECT_EQ(PointOf(list, 2, x, y), vcl::clBlack) << x << "," << y;
      EXPECT_FALSE(IsTransparent(list, 2, x, y));
    }
}

TEST(AssignImagesEdges, AppendsToWhatTheListsHoldAndIgnoresEmptyTiles) {
  TktBitmap strip;
  Strip(strip, 32, 16);
  vcl::TImageList list;
  ktAssignImages(strip, 16, 16, list, nullptr);
  ktAssignImages(strip, 16, 16, list, nullptr);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(PointOf(list, 2, 0, 0), Marker(0));
  ktAssignImages(strip, 0, 16, list, nullptr);
  ktAssignImages(strip, 16, -1, list, nullptr);
  EXPECT_EQ(list.Count(), 4);
}

}  // namespace
