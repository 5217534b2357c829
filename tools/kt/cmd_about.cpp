// kt about: the about dialog shown headless at a density, its layout printed, closed with
// Escape as a user would close it.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktAbout.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"

namespace {

const char* ModalResultName(vcl::TModalResult result) {
  static const char* const names[] = {"None",   "OK",  "Cancel", "Abort", "Retry",
                                      "Ignore", "Yes", "No",     "Close"};
  return result >= 0 && result <= vcl::mrClose ? names[result] : "?";
}

// The text in double quotes, with quotes, backslashes and line breaks escaped so that each
// control stays on one line.
std::string Quoted(const rtl::String& text) {
  std::string out = "\"";
  for (char c : rtl::StringToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

void PrintControl(const vcl::TControl& c) {
  std::printf("%-13s %-14s %5d %5d %5d %5d  %s\n", rtl::StringToUtf8(c.Name()).c_str(),
              rtl::StringToUtf8(c.ClassName()).c_str(), c.Left(), c.Top(), c.Width(), c.Height(),
              Quoted(c.Text()).c_str());
}

// The form, then every control below it, parents before their children.
void PrintLayout(vcl::TWinControl& form) {
  PrintControl(form);
  std::vector<std::pair<vcl::TWinControl*, int32_t>> pending{{&form, 0}};
  while (!pending.empty()) {
    auto& [node, next] = pending.back();
    if (next >= node->ControlCount()) {
      pending.pop_back();
      continue;
    }
    vcl::TControl* child = node->Controls(next++);
    PrintControl(*child);
    if (auto* inner = dynamic_cast<vcl::TWinControl*>(child)) pending.push_back({inner, 0});
  }
}

// Shows the dialog modally on a screen of the density; prints it once it is shown and
// presses Escape. Returns the modal result.
vcl::TModalResult ShowAt(int ppi, void (*print)(vcl::TWinControl&)) {
  const int saved = winapi::DisplaySettings().PixelsPerInch;
  winapi::DisplaySettings().PixelsPerInch = ppi;
  try {
    auto form = rtl::New<TktxAboutForm>(nullptr);
    form->OnShow = [&form, print](rtl::TObject*) {
      print(*form);
      winapi::PostMessageW(form->Handle(), winapi::WM_KEYDOWN, winapi::VK_ESCAPE, 0);
    };
    const vcl::TModalResult result = form->ShowModal();
    winapi::DisplaySettings().PixelsPerInch = saved;
    return result;
  } catch (...) {
    winapi::DisplaySettings().PixelsPerInch = saved;
    throw;
  }
}

int About(const kt::Args& args) {
  int ppi = 96;
  std::string lang;
  kt::ArgScan scan(args);
  while (scan.NextOption()) {
    if (scan.Is("--ppi")) {
      // The density travels in 16 bits of a density-change message.
      ppi = kt::ParseIntArgument(scan.Value(), 1, 65535, "--ppi needs a density from 1 to 65535");
    } else if (scan.Is("--lang")) {
      lang = scan.Value();
    } else {
      scan.Unknown();
    }
  }
  scan.Operands(0, 0, "expected [--ppi N] [--lang FILE]");
  // The store ignores a missing file; a user who names one wants to hear of it.
  if (!lang.empty() && lang != "-" && !rtl::FileExists(rtl::Utf8ToString(lang))) {
    std::fprintf(stderr, "kt: %s: no such file\n", lang.c_str());
    return 1;
  }
  Initialize();
  vcl::TModalResult result = vcl::mrNone;
  try {
    if (lang == "-") {
      rtl::TMemoryStream in;
      kt::LoadInput(lang, in);
      ktStringResources().LoadFromStream(in);
    } else if (!lang.empty()) {
      ktStringResources().LoadFromFile(rtl::Utf8ToString(lang));
    }
    result = ShowAt(ppi, PrintLayout);
  } catch (...) {
    Finalize();
    throw;
  }
  Finalize();
  std::printf("modal result: %d (%s)\n", result, ModalResultName(result));
  return 0;
}

const kt::Register kAbout{kt::Command{
    "about",
    "  kt about [--ppi N] [--lang FILE]\n"
    "                             the about dialog at N PPI (96), with the translation in\n"
    "                             FILE (-: standard input): its controls as NAME KIND LEFT\n"
    "                             TOP WIDTH HEIGHT \"TEXT\", then closed with Escape",
    About}};

// The dialog at 144 PPI, and a shown one following a density change from 96 to 144.
void TourAbout() {
  ShowAt(144, [](vcl::TWinControl& form) {
    auto& about = static_cast<TktxAboutForm&>(form);
    std::printf("   at 144 PPI (kt about --ppi 144 prints every control):\n");
    for (vcl::TControl* c :
         std::initializer_list<vcl::TControl*>{&about, about.Label1, about.Label4, about.Button1}) {
      std::printf("   ");
      PrintControl(*c);
    }
  });
  auto form = rtl::New<TktxAboutForm>(nullptr);
  form->Show();
  std::printf("   shown at 96 PPI:  %d x %d, button at %d, %d\n", form->Width(), form->Height(),
              form->Button1->Left(), form->Button1->Top());
  form->SendPPIMessage(*form, 144);
  std::printf("   moved to 144 PPI: %d x %d, button at %d, %d, form density %d\n", form->Width(),
              form->Height(), form->Button1->Left(), form->Button1->Top(), form->CurrentFormPPI());
  form->Close();
}

const kt::Register kAboutTour{kt::TourStep{90, "the about dialog at 144 PPI", TourAbout}};

}  // namespace
