// The unit ktAbout: the product's about dialog and the routine that shows it. Its texts come
// from the string store ("2600" to "2603", put there by the unit's set-up so that a loaded
// translation can replace them); its addresses and rights-holder are product settings.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>

// The product's settings that the dialog shows. The defaults are placeholders for a
// product to replace before it shows the dialog.
struct TktxAboutSettings {
  // The rights-holder line: "© FirstYear-<current year> RightsHolder".
  rtl::String RightsHolder = u"Example Rights Holder";
  int32_t FirstYear = 2001;
  // The web page (opened as it stands) and the two e-mail addresses (opened after "mailto:").
  rtl::String WebPage = u"https://www.example.com";
  rtl::String SalesMail = u"sales@example.com";
  rtl::String SupportMail = u"support@example.com";
  // The clock whose year the rights-holder line shows; the local clock unless replaced.
  rtl::TDateTime (*Clock)() = &rtl::Now;
};

// The process's about-dialog settings; change them on the user-interface thread.
KT_API TktxAboutSettings& ktxAboutSettings();

// The about dialog: 261 x 265 at 96 PPI, borderless, centred on the screen, scaled with the
// form. Escape closes it with mrCancel, its button with mrOk. It keeps no preferences.
class KT_API TktxAboutForm : public TktBaseForm {
  RTL_CLASS(TktxAboutForm, TktBaseForm)
 public:
  // The controls at their 96 PPI places; the logo comes from the module's resources.
  explicit TktxAboutForm(rtl::TComponent* AOwner);
  ~TktxAboutForm() override;

  // The caption and labels from the store (2600 to 2603), the version, "®" and the
  // rights-holder line with the clock's year.
  void UpdateResouces() override;

  // Create event: a right-to-left form mirrors its controls at all levels.
  void FormCreate(rtl::TObject* Sender);
  // Click event of the link labels: Tag 1 opens the label's text, Tag 2 "mailto:" and the
  // text, through the shell; other tags and senders do nothing.
  void LabelClick(rtl::TObject* Sender);
  // Key event (the form previews keys): Escape sets mrCancel; other keys pass on.
  void FormKeyDown(rtl::TObject* Sender, winapi::WORD& Key, vcl::TShiftState Shift);

  // The controls, owned and parented by the form.
  vcl::TBevel* Bevel2;
  vcl::TImage* Image1;
  vcl::TLabel* Label1;
  vcl::TLabel* Label10;
  vcl::TLabel* Label2;
  vcl::TLabel* Label3;
  vcl::TShape* Shape1;
  vcl::TLabel* Label4;
  vcl::TLinkLabel* Label5;
  vcl::TLabel* Label6;
  vcl::TLinkLabel* Label7;
  vcl::TLabel* Label8;
  vcl::TLinkLabel* Label9;
  vcl::TButton* Button1;
};

// Creates the dialog with the owner, shows it modally and frees it when it closes, also
// when showing it raises (the error then passes on).
KT_API void ktShowAboutForm(rtl::TComponent* AOwner);
