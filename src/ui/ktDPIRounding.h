// Inside the library: the rounding rules of display scaling, in one place.
//
// - Whole-number scaling (positions, sizes and font heights from one density to another)
//   goes through ktMulDiv: a 64-bit product, rounded to nearest with halves away from zero,
//   -1 for a zero divisor or a result outside 32 bits.
// - Floating-point scaling (bitmap sizes, stored form placements) rounds to nearest with
//   halves to the even neighbour (the floating-point unit's default), from a product taken
//   in 64 bits.
// - The limits: a scaled bitmap or image size must fit in 32 bits (EInvalidGraphic
//   otherwise); a stored placement is held to the 32-bit range instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <doZeraDazivod23/core/ktUtils.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>

namespace ktui {

// The density at which a design is drawn.
inline constexpr int32_t kDesignPPI = 96;

// value * to / from with the whole-number rule.
inline int32_t MulDivPPI(int32_t value, int32_t to, int32_t from) {
  return ktMulDiv(value, to, from);
}

// x rounded with the floating-point rule; NaN gives 0 and the rest is held to 32 bits.
inline int32_t RoundHalfEven(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// A bitmap side enlarged to ppi: value x ppi in 64 bits (no 32-bit value overflows it),
// divided by 96 in floating point and rounded with the floating-point rule; left unheld,
// so that the caller can refuse what exceeds its limits.
inline double ScaledBitmapSide(int32_t value, int32_t ppi) {
  return std::nearbyint(static_cast<double>(int64_t{value} * ppi) / kDesignPPI);
}

// An image-list tile side at ppi: the ratio ppi / 96 first, then times value, in floating
// point, rounded with the floating-point rule; EInvalidGraphic when it does not fit in 32
// bits.
inline int32_t ScaledSize(int32_t ppi, int32_t value) {
  const double v = std::nearbyint(ppi / static_cast<double>(kDesignPPI) * value);
  if (!(v >= INT32_MIN && v <= INT32_MAX)) throw rtl::EInvalidGraphic(u"Invalid bitmap size");
  return static_cast<int32_t>(v);
}

}  // namespace ktui
