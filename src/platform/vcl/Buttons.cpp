#include <doZeraDazivod23/platform/vcl/Buttons.h>

#include <algorithm>

namespace vcl {

TSpeedButton::TSpeedButton(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGlyph(const TBitmap* value) {
  FGlyph.Assign(const_cast<TBitmap*>(value));
  if (value != nullptr && value->Height() > 0 && value->Width() % value->Height() == 0) {
    const int32_t frames = value->Width() / value->Height();
    if (frames >= 1 && frames <= 4) FNumGlyphs = frames;
  }
}

void TSpeedButton::SetNumGlyphs(int32_t value) {
  FNumGlyphs = std::clamp(value, 1, 4);
}

}  // namespace vcl
