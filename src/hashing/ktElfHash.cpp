// The ELF hash, taken over 16-bit code units.
#include "hashing/ktHashUtils.h"

int32_t ktElfHash(const char16_t* AText, int32_t ACount) {
  uint32_t h = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    h = (h << 4) + AText[i];
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return static_cast<int32_t>(h);
}

int32_t ktElfHash(const String& AText) {
  return ktElfHash(AText.data(), static_cast<int32_t>(AText.size()));
}
