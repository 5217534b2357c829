// Helpers of the tests that look at painted pictures: the box around the points of a
// rectangle that a test calls ink, and counts of points of one colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace kttest {

// The smallest rectangle holding every point of `within` that is ink; empty (all zero)
// when there is none.
inline winapi::TRect InkBox(const vcl::TBitmap& picture, const winapi::TRect& within,
                            const std::function<bool(vcl::TColor)>& isInk) {
  winapi::TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = std::max(within.Top, 0); y < std::min(within.Bottom, picture.Height()); ++y)
    for (int32_t x = std::max(within.Left, 0); x < std::min(within.Right, picture.Width()); ++x)
      if (isInk(picture.Canvas().Pixel(x, y))) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box.Left == INT32_MAX ? winapi::TRect{} : box;
}

// Ink: any point that differs from the background colour.
inline std::function<bool(vcl::TColor)> Unlike(vcl::TColor background) {
  return [background](vcl::TColor c) { return c != background; };
}

// How many points of row y, from x0 up to x1, have exactly the colour.
inline int32_t CountInRow(const vcl::TBitmap& picture, int32_t y, int32_t x0, int32_t x1,
                          vcl::TColor color) {
  int32_t n = 0;
  for (int32_t x = x0; x < x1; ++x) n += picture.Canvas().Pixel(x, y) == color ? 1 : 0;
  return n;
}

}  // namespace kttest
