/*
 * Draws text and raised faces for controls and finds the form colour behind them; each drawing
 * step sets the brush it needs itself.
 */
#include "platform/vcl/Painting.h"

#include <doZeraDazivod23/platform/vcl/Forms.h>

namespace vcl::paint {

TColor BackgroundOf(const TControl& control) {
  for (const TControl* c = control.Parent(); c != nullptr; c = c->Parent())
    if (const auto* form = dynamic_cast<const TCustomForm*>(c)) return form->Color();
  return clBtnFace;
}

void Caption(TCanvas& canvas, const TControl& control, TRect rect, const rtl::String& text,
             TTextFormat format) {
  canvas.Font().Assign(const_cast<TFont*>(&control.Font()));
  if (control.UseRightToLeftReading()) format |= tfRtlReading;
  canvas.Brush().SetStyle(bsClear);
  if (!control.Enabled()) {
    // The light copy goes first, so the grey text from the common call below covers it where the
    // two overlap.
    TRect down{rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1};
    canvas.Font().SetColor(clBtnHighlight);
    canvas.TextRect(down, text, format);
    canvas.Font().SetColor(clBtnShadow);
  }
  canvas.TextRect(rect, text, format);
  canvas.Brush().SetStyle(bsSolid);
}

void RaisedFace(TCanvas& canvas, TRect& rect) {
  // Each Frame3D call shrinks rect by one, so the second ring lies inside the first and the fill
  // takes what is left.
  Frame3D(canvas, rect, clBtnHighlight, cl3DDkShadow, 1);
  Frame3D(canvas, rect, cl3DLight, clBtnShadow, 1);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(rect);
}

}  // namespace vcl::paint
