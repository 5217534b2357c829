#include <doZeraDazivod23/ui/ktAbout.h>

#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/Shell.h>
#include <doZeraDazivod23/ui/ktImageResources.h>

namespace {

// A control of the dialog: owned and parented by the form, in the dialog's default font
// (Tahoma, 11 pixels, black), at its place at 96 PPI.
template <class T>
T* Place(vcl::TCustomForm& form, const char16_t* name, int32_t left, int32_t top, int32_t width,
         int32_t height) {
  // The form, as the component's owner, frees the control; release() gives up the local ownership
  // and callers get a borrowed pointer.
  T* control = rtl::New<T>(&form).release();
  control->SetName(name);
  control->SetParent(&form);
  control->Font().SetName(u"Tahoma");
  control->Font().SetHeight(-11);
  control->SetBounds(left, top, width, height);
  return control;
}

// A label whose size is given rather than taken from its text.
template <class T>
T* PlaceFixed(vcl::TCustomForm& form, const char16_t* name, int32_t left, int32_t top,
              int32_t width, int32_t height) {
  T* label = Place<T>(form, name, left, top, width, height);
  label->SetAutoSize(false);
  // Place set the bounds while the label could still size itself to its text, so they are set
  // again once that is off.
  label->SetBounds(left, top, width, height);
  return label;
}

}  // namespace

TktxAboutSettings& ktxAboutSettings() {
  // Built on the first call and the same object from then on, so changes made through the
  // reference reach dialogs built later.
  static TktxAboutSettings settings;
  return settings;
}

TktxAboutForm::TktxAboutForm(rtl::TComponent* AOwner) : TktBaseForm(AOwner) {
  SetName(u"ktxAboutForm");
  SetBorderStyle(vcl::bsNone);
  SetColor(vcl::clWindow);
  Font().SetName(u"Tahoma");
  Font().SetHeight(-11);
  Font().SetColor(vcl::clBlack);
  SetPosition(vcl::poScreenCenter);
  // Without key preview the focused control would get Escape and FormKeyDown would not see it.
  SetKeyPreview(true);
  SetClientWidth(261);
  SetClientHeight(265);

  Bevel2 = Place<vcl::TBevel>(*this, u"Bevel2", 0, 0, 261, 265);
  Bevel2->SetShape(vcl::bsFrame);

  Image1 = Place<vcl::TImage>(*this, u"Image1", 16, 16, 48, 48);
  Image1->SetStretch(true);
  Image1->SetTransparent(true);
  TktImageResources logo;
  logo.LoadFromResourceName(
      ktModuleHandle(), KTX_RES_ABOUTLOGO, winapi::RT_RCDATA,
      [this](vcl::TBitmap& picture, bool) { Image1->Picture().Assign(&picture); }, 96);

  Label1 = PlaceFixed<vcl::TLabel>(*this, u"Label1", 93, 16, 148, 29);
  Label1->SetAlignment(vcl::taRightJustify);
  Label1->SetTransparent(true);
  Label1->Font().SetName(u"Verdana");
  Label1->Font().SetHeight(-24);
  Label1->Font().SetStyle(vcl::fsBold);
  Label1->SetCaption(u"Kestaval");

  // A size of 0 by 0 is only a start: the label sizes itself once UpdateResouces sets its caption.
  // Label6 and Label8 do the same.
  Label10 = Place<vcl::TLabel>(*this, u"Label10", 240, 14, 0, 0);

  // The version sizes itself to its text, growing leftwards from the design's right edge.
  Label2 = PlaceFixed<vcl::TLabel>(*this, u"Label2", 184, 52, 62, 13);
  Label2->SetAlignment(vcl::taRightJustify);
  Label2->SetTransparent(true);
  Label2->Font().SetStyle(vcl::fsBold);
  Label2->SetAutoSize(true);

  Label3 = PlaceFixed<vcl::TLabel>(*this, u"Label3", 26, 88, 204, 29);
  Label3->SetAlignment(vcl::taCenter);
  Label3->SetWordWrap(true);

  Shape1 = Place<vcl::TShape>(*this, u"Shape1", 16, 128, 229, 1);
  Shape1->Pen().Color = vcl::clGray;
  Shape1->Brush().SetColor(vcl::clGray);

  Label4 = PlaceFixed<vcl::TLabel>(*this, u"Label4", 16, 140, 229, 13);
  Label4->SetAlignment(vcl::taCenter);

  const auto click = [this](rtl::TObject* sender) { LabelClick(sender); };
  const TktxAboutSettings& settings = ktxAboutSettings();
  Label5 = PlaceFixed<vcl::TLinkLabel>(*this, u"Label5", 62, 156, 136, 13);
  // Tags here choose the action in LabelClick: 1 opens a page, 2 a mail. They are not text ids, so
  // TranslateControlsByTag must not be run over this dialog.
  Label5->SetTag(1);
  Label5->SetCaption(settings.WebPage);
  Label5->OnClick = click;

  Label6 = Place<vcl::TLabel>(*this, u"Label6", 20, 180, 0, 0);
  Label7 = PlaceFixed<vcl::TLinkLabel>(*this, u"Label7", 92, 180, 110, 13);
  Label7->SetTag(2);
  Label7->SetCaption(settings.SalesMail);
  Label7->OnClick = click;

  Label8 = Place<vcl::TLabel>(*this, u"Label8", 20, 196, 0, 0);
  Label9 = PlaceFixed<vcl::TLinkLabel>(*this, u"Label9", 92, 196, 123, 13);
  Label9->SetTag(2);
  Label9->SetCaption(settings.SupportMail);
  Label9->OnClick = click;

  Button1 = Place<vcl::TButton>(*this, u"Button1", 93, 232, 75, 25);
  Button1->SetCaption(u"OK");
  Button1->SetDefault(true);
  Button1->SetModalResult(vcl::mrOk);

  OnCreate = [this](rtl::TObject* sender) { FormCreate(sender); };
  OnKeyDown = [this](rtl::TObject* sender, winapi::WORD& key, vcl::TShiftState shift) {
    FormKeyDown(sender, key, shift);
  };
}

TktxAboutForm::~TktxAboutForm() = default;

void TktxAboutForm::UpdateResouces() {
  TktBaseForm::UpdateResouces();
  TktStringResources& texts = ktStringResources();
  SetCaption(texts.Get(2600));
  Label4->SetCaption(texts.Get(2601));
  Label6->SetCaption(texts.Get(2602));
  Label8->SetCaption(texts.Get(2603));
  Label2->SetCaption(u"Version 2023.2");
  Label10->SetCaption(u"\u00AE");
  const TktxAboutSettings& settings = ktxAboutSettings();
  const rtl::String year = rtl::FormatDateTime(u"YYYY", settings.Clock());
  // Rebuilt at every call, so the closing year follows the clock: FirstYear 2001 and a clock in
  // 2024 give "2001-2024" before the rights holder.
  Label3->SetCaption(u"\u00A9 " + rtl::IntToStr(settings.FirstYear) + u"-" + year + u" " +
                     settings.RightsHolder);
}

void TktxAboutForm::FormCreate(rtl::TObject*) {
  // The design coordinates are left to right; true mirrors the controls at all levels.
  if (UseRightToLeftAlignment()) FlipChildren(true);
}

void TktxAboutForm::LabelClick(rtl::TObject* Sender) {
  // The caption doubles as the target, so whatever text the link shows is what gets opened; a
  // sender of another class is ignored.
  auto* label = dynamic_cast<vcl::TCustomLabel*>(Sender);
  if (label == nullptr) return;
  switch (label->Tag()) {
    case 1:
      ktShellExecute(0, label->Caption(), winapi::SW_SHOWNORMAL);
      break;
    case 2:
      ktShellExecute(0, u"mailto:" + label->Caption(), winapi::SW_SHOWNORMAL);
      break;
    default:
      break;
  }
}

void TktxAboutForm::FormKeyDown(rtl::TObject*, winapi::WORD& Key, vcl::TShiftState) {
  if (Key == winapi::VK_ESCAPE) SetModalResult(vcl::mrCancel);
}

void ktShowAboutForm(rtl::TComponent* AOwner) {
  // The local owner frees the form when the modal loop ends or raises, without waiting for AOwner
  // to go.
  auto form = rtl::New<TktxAboutForm>(AOwner);
  form->ShowModal();
}
