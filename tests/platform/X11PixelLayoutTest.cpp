// The X11 backend's colour-to-point conversion, whose channel places are worked out once per
// visual, against the rule it replaced: each channel's mask scanned for each point.
#include "platform/vcl/x11/PixelLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// The former per-point rule: the mask scanned for its lowest run for every channel (with a
// guard against shifting past bit 31, which a run reaching the top bit needs).
uint32_t PlaceByScan(uint8_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
  const uint32_t scaled = bits >= 8 ? uint32_t{value} << (bits - 8) : value >> (8 - bits);
  return (scaled << shift) & mask;
}

uint32_t ToPixelByScan(uint32_t color, uint32_t red, uint32_t green, uint32_t blue) {
  return PlaceByScan(color & 0xFF, red) | PlaceByScan((color >> 8) & 0xFF, green) |
         PlaceByScan((color >> 16) & 0xFF, blue);
}

struct TVisualMasks {
  const char* Name;
  uint32_t Red, Green, Blue;
};

class X11PixelLayout : public testing::TestWithParam<TVisualMasks> {};

TEST_P(X11PixelLayout, MatchesTheScanOfEachMask) {
  const TVisualMasks& v = GetParam();
  const vcl::x11::TPixelLayout layout(v.Red, v.Green, v.Blue);
  // Every value of each channel, beside others, then colours at random (high byte too).
  for (uint32_t n = 0; n < 256; ++n) {
    const uint32_t color = n | ((255 - n) << 8) | (((n * 37) & 0xFF) << 16);
    ASSERT_EQ(layout.ToPixel(color), ToPixelByScan(color, v.Red, v.Green, v.Blue)) << n;
  }
  std::mt19937 random(27);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t color = random();
    ASSERT_EQ(layout.ToPixel(color), ToPixelByScan(color, v.Red, v.Green, v.Blue)) << color;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, X11PixelLayout,
    testing::Values(TVisualMasks{"rgb888", 0xFF0000, 0x00FF00, 0x0000FF},
                    TVisualMasks{"bgr888", 0x0000FF, 0x00FF00, 0xFF0000},
                    TVisualMasks{"rgb565", 0xF800, 0x07E0, 0x001F},
                    TVisualMasks{"rgb555", 0x7C00, 0x03E0, 0x001F},
                    TVisualMasks{"rgb101010", 0x3FF00000, 0x000FFC00, 0x000003FF},
                    TVisualMasks{"top_byte_and_narrow", 0xFF000000, 0x00000003, 0x0000FFFF},
                    TVisualMasks{"split_mask_and_none", 0x00F0000F, 0, 0x00000F00}),
    [](const testing::TestParamInfo<TVisualMasks>& p) { return p.param.Name; });

}  // namespace
