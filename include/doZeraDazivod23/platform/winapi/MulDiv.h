// The system's MulDiv: a * b / c over a 64-bit product.
#pragma once

#include <cstdint>
#include <cstdlib>

#include <doZeraDazivod23/platform/Export.h>

namespace winapi {

// Rounds to nearest with halves away from zero; -1 for a zero divisor or a result that does
// not fit in 32 bits.
inline int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t{number} * numerator;
  const int64_t d = std::llabs(denominator);
  int64_t q = (std::llabs(product) + d / 2) / d;
  if ((product < 0) != (denominator < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

}  // namespace winapi
