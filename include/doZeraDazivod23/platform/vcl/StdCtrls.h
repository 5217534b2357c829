// Labels, link labels and buttons, painted in the classic look; labels measure their text
// in the font the machine draws it with (see FontSource).
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>

namespace vcl {

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Mouse cursors a control shows; only the value is kept headless.
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crHandPoint = -21;

// The size of a text in a font: the longest line's width and the line count's height (an
// empty text is one empty line), as MeasureText gives it.
KT_PLATFORM_API winapi::TSize TextExtent(const TFont& AFont, const rtl::String& AText);

// A control without a window that shows a text. With AutoSize (the default) its size
// follows the text and font, keeping Left and Top (with WordWrap only the height follows, the
// text wrapped at the width); when the text or font changes, a right-aligned label keeps its
// right edge instead (SetBounds still places it where told); a click (a button press and release
// over it) runs Click. It paints its text aligned (mirrored on a right-to-left form), wrapped with
// WordWrap and clipped to its bounds, on the colour of its form unless Transparent; disabled,
// embossed.
class KT_PLATFORM_API TCustomLabel : public TGraphicControl {
  RTL_CLASS(TCustomLabel, TGraphicControl)
 public:
  explicit TCustomLabel(rtl::TComponent* AOwner);
  ~TCustomLabel() override;

  void SetText(const rtl::String& value) override;
  // With AutoSize, the size given is replaced by the text's.
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void WndProc(winapi::TMessage& Message) override;

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value) { FAlignment = value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value) { FWordWrap = value; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value) { FCursor = value; }

  // Runs OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  void PaintControl(TCanvas& Canvas) override;

 private:
  void AdjustBounds();

  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  TAlignment FAlignment = taLeftJustify;
  TCursor FCursor = crDefault;
};

class KT_PLATFORM_API TLabel : public TCustomLabel {
  RTL_CLASS(TLabel, TCustomLabel)
 public:
  explicit TLabel(rtl::TComponent* AOwner) : TCustomLabel(AOwner) {}
  ~TLabel() override;
};

// A label that reads as a link: navy, underlined, with the hand cursor.
class KT_PLATFORM_API TLinkLabel : public TCustomLabel {
  RTL_CLASS(TLinkLabel, TCustomLabel)
 public:
  explicit TLinkLabel(rtl::TComponent* AOwner);
  ~TLinkLabel() override;
};

// A push button, 75 x 25, painted raised with its caption centred; the default button has
// a dark frame around it. A click sets the parent form's ModalResult to the button's (when
// not mrNone) and runs OnClick. Enter clicks the Default button (or the form's active
// control when that is a button), Escape the Cancel button.
class KT_PLATFORM_API TButton : public TWinControl {
  RTL_CLASS(TButton, TWinControl)
 public:
  explicit TButton(rtl::TComponent* AOwner);
  ~TButton() override;

  void WndProc(winapi::TMessage& Message) override;

  bool Default() const { return FDefault; }
  void SetDefault(bool value) { FDefault = value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  void PaintControl(TCanvas& Canvas) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

}  // namespace vcl
