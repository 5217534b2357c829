// Speed buttons: small buttons that show a glyph of up to four frames side by side.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl {

class KT_PLATFORM_API TSpeedButton : public TGraphicControl {
  RTL_CLASS(TSpeedButton, TGraphicControl)
 public:
  // A 23 x 22 button without a glyph.
  explicit TSpeedButton(rtl::TComponent* AOwner);
  ~TSpeedButton() override;

  // The button's own copy of its glyph.
  const TBitmap& Glyph() const { return FGlyph; }
  // Copies the picture (null clears it). When its width is a whole multiple of its height,
  // from 1 to 4 times, that multiple becomes NumGlyphs.
  void SetGlyph(const TBitmap* value);
  // How many frames the glyph holds (normal, disabled, pressed, down), 1 to 4.
  int32_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int32_t value);
  // A flat button shows no frame, only its glyph on the colour of its form.
  bool Flat() const { return FFlat; }
  void SetFlat(bool value) { FFlat = value; }

 protected:
  // A raised face (or the form's colour when flat) with the glyph's first frame and the
  // caption side by side in the middle, the glyph drawn without its transparent colour (the
  // bottom-left point's). Disabled, the glyph's second frame when it has one, else its
  // dark points engraved, and the caption embossed.
  void PaintControl(TCanvas& Canvas) override;

 private:
  TBitmap FGlyph;
  int32_t FNumGlyphs = 1;
  bool FFlat = false;
};

}  // namespace vcl
