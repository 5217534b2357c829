// The ELF hash, taken over 16-bit code units.
#include <doZeraDazivod23/hashing/ktHashUtils.h>

int32_t ktElfHash(const char16_t* AText, int32_t ACount) {
  uint32_t h = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    // The classic step (fold the top nibble g into bits 4-7, then clear it) without the
    // branch: g >> 24 never overlaps g, so masking first and xoring after is the same.
    const uint32_t x = (h << 4) + AText[i];
    h = (x & 0x0FFFFFFFu) ^ ((x >> 24) & 0xF0u);
  }
  return static_cast<int32_t>(h);
}

int32_t ktElfHash(const rtl::String& AText) {
  return ktElfHash(AText.data(), static_cast<int32_t>(AText.size()));
}
