#include <doZeraDazivod23/platform/vcl/StdCtrls.h>

#include <algorithm>
#include <cstdlib>

#include <doZeraDazivod23/platform/winapi/MulDiv.h>

namespace vcl {

winapi::TSize TextExtent(const TFont& AFont, const rtl::String& AText) {
  const int32_t h = std::abs(AFont.Height());
  const int32_t advance = winapi::MulDiv(h, 5, 11);
  const int32_t lineHeight = winapi::MulDiv(h, 13, 11);
  int64_t longest = 0, lines = 1, current = 0;
  for (char16_t c : AText) {
    if (c == u'\n') {
      ++lines;
      current = 0;
    } else if (c != u'\r') {
      longest = std::max(longest, ++current);
    }
  }
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
  };
  return {clamp(longest * advance), clamp(lines * lineHeight)};
}

// --- Labels ------------------------------------------------------------------------

TCustomLabel::TCustomLabel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  TGraphicControl::SetBounds(0, 0, 65, 17);
  Font().OnChange = [this] { AdjustBounds(); };
  AdjustBounds();
}

TCustomLabel::~TCustomLabel() {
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
    const winapi::TSize extent = TextExtent(Font(), Text());
    if (!FWordWrap) AWidth = extent.cx;
    AHeight = extent.cy;
  }
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
  SetBounds(Left(), Top(), Width(), Height());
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

void TButton::Click() {
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  if (OnClick) OnClick(this);
}

}  // namespace vcl
