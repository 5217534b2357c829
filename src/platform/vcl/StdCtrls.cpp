/*
 * Gives labels and push buttons their sizing, painting and click handling. A label measures its
 * text with the flags it paints with, and changes of text, font or auto-size all pass through
 * AdjustBounds into SetBounds, which has the last word on the size. Buttons turn a mouse release
 * or a dialog key into Click, which hands the modal result to the parent form before the event
 * handler runs.
 */
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>

#include <algorithm>
#include <cstdlib>

#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include "platform/vcl/Painting.h"

namespace vcl {

winapi::TSize TextExtent(const TFont& AFont, const rtl::String& AText) {
  return MeasureText(AFont, AText);
}

namespace {

// The text's extent as the control lays it out: in its reading order, wrapped to width when
// wrap is set.
winapi::TSize ExtentIn(const TControl& control, bool wrap, int32_t width) {
  // Reading order and wrapping must match what PaintControl passes on to the drawing, or the
  // measured box would not fit the painted text.
  const TTextFormat reading = control.UseRightToLeftReading() ? tfRtlReading : tfLeft;
  return MeasureText(control.Font(), control.Text(), (wrap ? tfWordBreak : tfLeft) | reading,
                     width);
}

}  // namespace

// --- Labels ------------------------------------------------------------------------

TCustomLabel::TCustomLabel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  // The base version sets the starting size directly, without the measuring that the label's own
  // SetBounds does while auto-size is on.
  TGraphicControl::SetBounds(0, 0, 65, 17);
  Font().OnChange = [this] { AdjustBounds(); };
  AdjustBounds();
}

TCustomLabel::~TCustomLabel() {
  // The hook captures this, so it is cleared before the label's members go; a later font change
  // would otherwise call into a dead label.
  Font().OnChange = nullptr;
}

TLabel::~TLabel() = default;

TLinkLabel::TLinkLabel(rtl::TComponent* AOwner) : TCustomLabel(AOwner) {
  Font().SetColor(clNavy);
  Font().SetStyle(Font().Style() | fsUnderline);
  SetCursor(crHandPoint);
}

TLinkLabel::~TLinkLabel() = default;

void TCustomLabel::SetText(const rtl::String& value) {
  TGraphicControl::SetText(value);
  AdjustBounds();
}

void TCustomLabel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (FAutoSize) {
    if (FWordWrap) {
      // With wrapping the caller's width stands and the height follows from it; without wrapping
      // both requested sizes are replaced by the text's extent.
      AHeight = ExtentIn(*this, true, AWidth).cy;
    } else {
      const winapi::TSize extent = ExtentIn(*this, false, 0);
      AWidth = extent.cx;
      AHeight = extent.cy;
    }
  }
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
  int32_t left = Left();
  // A right-aligned label that sizes itself keeps its right edge (the left one on a
  // right-to-left form).
  if (FAutoSize && !FWordWrap) {
    TAlignment alignment = FAlignment;
    if (UseRightToLeftAlignment() && alignment != taCenter)
      alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    // For example, a label at 100 with width 50 whose text grows to 80 moves to 100 + 50 - 80 =
    // 70, so its right edge stays at 150. Width() must still be the old width here, hence the step
    // comes before SetBounds.
    if (alignment == taRightJustify)
      left = static_cast<int32_t>(int64_t{left} + Width() - ExtentIn(*this, false, 0).cx);
  }
  SetBounds(left, Top(), Width(), Height());
}

void TCustomLabel::WndProc(winapi::TMessage& Message) {
  if (Message.Msg == winapi::WM_LBUTTONUP)
    Click();
  else
    TGraphicControl::WndProc(Message);
}

void TCustomLabel::Click() {
  if (OnClick) OnClick(this);
}

void TCustomLabel::PaintControl(TCanvas& Canvas) {
  const TRect rect = ClientRect();
  if (!FTransparent) {
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(paint::BackgroundOf(*this));
    Canvas.FillRect(rect);
  }
  TAlignment alignment = FAlignment;
  if (UseRightToLeftAlignment() && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  TTextFormat format = alignment == taCenter         ? tfCenter
                       : alignment == taRightJustify ? tfRight
                                                     : tfLeft;
  if (FWordWrap) format |= tfWordBreak;
  paint::Caption(Canvas, *this, rect, Caption(), format);
}

// --- Buttons -----------------------------------------------------------------------

TButton::TButton(rtl::TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
}

TButton::~TButton() = default;

void TButton::WndProc(winapi::TMessage& Message) {
  switch (Message.Msg) {
    case winapi::WM_LBUTTONUP:
      Click();
      break;
    case CM_DIALOGKEY: {
      const TCustomForm* form = GetParentForm(this);
      TWinControl* focused = form != nullptr ? form->ActiveControl() : nullptr;
      const bool focusedButton = dynamic_cast<TButton*>(focused) != nullptr;
      // A focused button claims Return for itself, ahead of the default button; FDefault counts
      // only while the focus is elsewhere or there is none. Escape goes by FCancel, whatever has
      // the focus.
      const bool active = focusedButton ? focused == this : FDefault;
      const auto key = Message.WParam;
      if ((key == winapi::VK_RETURN && active) || (key == winapi::VK_ESCAPE && FCancel)) {
        Click();
        Message.Result = 1;
      }
      break;
    }
    default:
      TWinControl::WndProc(Message);
  }
}

void TButton::PaintControl(TCanvas& Canvas) {
  TRect rect = ClientRect();
  if (FDefault) {
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(clWindowFrame);
    Canvas.FrameRect(rect);
    rect = {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  }
  paint::RaisedFace(Canvas, rect);
  // The caption is centred in the whole client area, not in the shrunken rect, so the text does
  // not shift when the button becomes the default one.
  paint::Caption(Canvas, *this, ClientRect(), Caption(),
                 tfCenter | tfVerticalCenter | tfSingleLine);
}

void TButton::Click() {
  // The modal result is set first, so an OnClick handler can still replace it on the form.
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  if (OnClick) OnClick(this);
}

}  // namespace vcl
