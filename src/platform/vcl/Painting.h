// What the controls' painting shares: the background behind a control, text in a control's
// font (greyed and embossed when disabled), and the raised frame of buttons.
#pragma once

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl::paint {

// The colour behind a control: the Color of the form it lies on, clBtnFace without one.
TColor BackgroundOf(const TControl& control);

// The text laid out in rect in the control's font without a background; a disabled control's
// text is embossed (light one point down and right, grey on top).
void Caption(TCanvas& canvas, const TControl& control, TRect rect, const rtl::String& text,
             TTextFormat format);

// The classic raised frame (light outer top-left edge, dark outer bottom-right edge, and
// the inner pair) around a face of clBtnFace filling rect; rect shrinks to the face.
void RaisedFace(TCanvas& canvas, TRect& rect);

}  // namespace vcl::paint
