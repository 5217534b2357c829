// Colours into the points of a TrueColor or DirectColor visual: where each channel's bits lie
// in the visual's red, green and blue masks, worked out once for the visual rather than for
// each channel of each point. Without xcb, so that tests check it on any machine.
#pragma once

#include <bit>
#include <cstdint>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl::x11 {

class TPixelLayout {
 public:
  TPixelLayout() = default;
  TPixelLayout(uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
      : FRed(Channel(redMask)), FGreen(Channel(greenMask)), FBlue(Channel(blueMask)) {}

  // The point of a colour (0x00BBGGRR, the high byte ignored): each 8-bit channel scaled to
  // the width of its mask's lowest run of set bits (the high bits kept, shifted up or cut
  // down) and put at the run's place. A channel without a mask gives no bits.
  uint32_t ToPixel(uint32_t color) const {
    const auto c = static_cast<TColor>(color);
    return FRed.Place(GetRValue(c)) | FGreen.Place(GetGValue(c)) | FBlue.Place(GetBValue(c));
  }

 private:
  // An 8-bit value lands at Mask's run by dropping its Down low bits and moving it Up bits.
  struct TChannel {
    uint32_t Mask = 0;
    int Down = 0;
    int Up = 0;
    uint32_t Place(uint8_t value) const { return ((uint32_t{value} >> Down) << Up) & Mask; }
  };

  // The run starts at the mask's lowest set bit, `shift`, and is `bits` long; the value's top
  // bit goes to the run's top bit, shift + bits - 1. The bits a wider run leaves below the
  // value and the bits of the value below a narrower run's start are outside the mask.
  static TChannel Channel(uint32_t mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    const int bits = std::countr_one(mask >> shift);
    const int at = shift + bits - 8;  // where the value's lowest bit lands
    return {mask, at < 0 ? -at : 0, at > 0 ? at : 0};
  }

  TChannel FRed, FGreen, FBlue;
};

}  // namespace vcl::x11
