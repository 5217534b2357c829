// Inside the library: sizes scaled in floating point, rounded to nearest with halves to even.
#pragma once

#include <cmath>
#include <cstdint>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>

namespace ktui {

// round(APPI / 96 * AValue); EInvalidGraphic when that does not fit in 32 bits.
inline int32_t ScaledSize(int32_t APPI, int32_t AValue) {
  const double v = std::nearbyint(APPI / 96.0 * AValue);
  if (!(v >= INT32_MIN && v <= INT32_MAX)) throw rtl::EInvalidGraphic(u"Invalid bitmap size");
  return static_cast<int32_t>(v);
}

}  // namespace ktui
