// Rectangle arithmetic of the painting code, kept inside 32 bits (not exported).
#pragma once

#include <algorithm>
#include <cstdint>

#include <doZeraDazivod23/platform/winapi/Geometry.h>

namespace vcl::rects {

// The common part of a and b; an empty rectangle at their nearest corner when they do not
// meet.
inline winapi::TRect Intersect(const winapi::TRect& a, const winapi::TRect& b) {
  winapi::TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// A 64-bit coordinate or length cut to the nearest 32-bit value.
inline int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Adds an offset, keeping the result inside 32 bits.
inline int32_t Shift(int32_t value, int32_t by) {
  return Clamp32(int64_t{value} + by);
}

// The rectangle moved by an offset, each edge kept inside 32 bits.
inline winapi::TRect Offset(const winapi::TRect& r, const winapi::TPoint& by) {
  return {Shift(r.Left, by.X), Shift(r.Top, by.Y), Shift(r.Right, by.X), Shift(r.Bottom, by.Y)};
}

}  // namespace vcl::rects
