// The picture that the BMP and PNG colour fixtures hold (tests/data/ui/make_bmp_fixtures.py
// and make_png_fixtures.py write the same points), and its check.
#pragma once

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace kttest {

// Rows from the top.
inline const vcl::TColor kPicture[3][5] = {
    {vcl::RGB(255, 0, 0), vcl::RGB(0, 255, 0), vcl::RGB(0, 0, 255), vcl::RGB(255, 255, 255),
     vcl::RGB(0, 0, 0)},
    {vcl::RGB(128, 64, 32), vcl::RGB(1, 2, 3), vcl::RGB(255, 0, 0), vcl::RGB(0, 255, 0),
     vcl::RGB(0, 0, 255)},
    {vcl::RGB(0, 0, 0), vcl::RGB(255, 255, 255), vcl::RGB(10, 20, 30), vcl::RGB(128, 64, 32),
     vcl::RGB(1, 2, 3)},
};

inline void ExpectPicture(const vcl::TBitmap& b) {
  ASSERT_EQ(b.Width(), 5);
  ASSERT_EQ(b.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Canvas().Pixel(x, y), kPicture[y][x]) << x << "," << y;
}

}  // namespace kttest
