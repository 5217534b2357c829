// kt about: the about dialog shown headless at a density, its layout printed (or its picture
// written), closed with Escape as a user would close it; with --show, in a window on the X
// display until the user closes it.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/vcl/WindowBackend.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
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

// One font file: FAMILY FACE FILE, and how its style is made up.
std::string SourceText(const vcl::TFontSource& source) {
  return (source.FileName.empty() ? std::string("(none)") : Quoted(source.Family)) + " " +
         Quoted(source.Style) + " " + rtl::StringToUtf8(source.FileName) +
         (source.SyntheticBold ? " +bold" : "") + (source.SyntheticItalic ? " +italic" : "");
}

// The font files the dialog's controls are drawn with, one line for each distinct font:
// NAME HEIGHT STYLE -> FAMILY FACE FILE; then one line for each fallback font that a
// control's text needs, NAME HEIGHT STYLE fallback -> FAMILY FACE FILE.
void PrintFonts(vcl::TWinControl& form) {
  std::vector<std::string> seen, fallbacks;
  const auto print = [&seen, &fallbacks](const vcl::TControl& c, bool drawsText) {
    const vcl::TFont& font = c.Font();
    std::string style;
    if ((font.Style() & vcl::fsBold) != 0) style += " bold";
    if ((font.Style() & vcl::fsItalic) != 0) style += " italic";
    if ((font.Style() & vcl::fsUnderline) != 0) style += " underline";
    const std::string key = rtl::StringToUtf8(font.Name()) + " " + std::to_string(font.Height()) +
                            (style.empty() ? " regular" : style);
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
      seen.push_back(key);
      std::printf("font %s -> %s\n", key.c_str(), SourceText(vcl::FontSource(font)).c_str());
    }
    if (!drawsText) return;
    const std::vector<vcl::TFontSource> sources = vcl::FontSources(font, c.Text());
    for (size_t i = 1; i < sources.size(); ++i) {
      const std::string line = key + " fallback -> " + SourceText(sources[i]);
      if (std::find(fallbacks.begin(), fallbacks.end(), line) != fallbacks.end()) continue;
      fallbacks.push_back(line);
    }
  };
  print(form, false);  // the form's caption is the window's title, not in its client area
  for (int32_t i = 0; i < form.ControlCount(); ++i) print(*form.Controls(i), true);
  for (const std::string& line : fallbacks) std::printf("font %s\n", line.c_str());
}

// The dialog read right to left (--right-to-left): its controls mirrored and its text in a
// right-to-left paragraph, as a form made with BiDiMode bdRightToLeft shows it.
class TRightToLeftAbout : public TktxAboutForm {
  RTL_CLASS(TRightToLeftAbout, TktxAboutForm)
 public:
  explicit TRightToLeftAbout(rtl::TComponent* AOwner) : TktxAboutForm(AOwner) {
    SetBiDiMode(vcl::bdRightToLeft);
  }
};

// The dialog, read in the direction asked for.
rtl::Owned<TktxAboutForm> MakeAbout(bool rightToLeft) {
  if (rightToLeft) return rtl::New<TRightToLeftAbout>(nullptr);
  return rtl::New<TktxAboutForm>(nullptr);
}

// Shows the dialog modally on a screen of the density; runs print once it is shown and
// presses Escape. Returns the modal result.
template <class Print>
vcl::TModalResult ShowAt(int ppi, Print print, bool rightToLeft = false) {
  const int saved = winapi::DisplaySettings().PixelsPerInch;
  winapi::DisplaySettings().PixelsPerInch = ppi;
  try {
    auto form = MakeAbout(rightToLeft);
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

// The form's client area as a picture, PNG or BMP as the name says ("-": PNG on standard
// output).
void WritePicture(vcl::TCustomForm& form, const std::string& name) {
  const std::unique_ptr<vcl::TBitmap> image = form.GetFormImage();
  rtl::TMemoryStream bytes;
  image->SaveToStream(bytes, name == "-" ? vcl::TImageFileFormat::ifPNG
                                         : vcl::ImageFileFormatOf(rtl::Utf8ToString(name)));
  kt::StoreOutput(name, bytes);
}

// The dialog in a window on the display, at the display's density unless --ppi gave one,
// until the user closes it (Escape, its button, or the window's close request).
vcl::TModalResult ShowOnScreen(int ppi, bool rightToLeft) {
  if (ppi > 0) winapi::DisplaySettings().PixelsPerInch = ppi;
  auto form = MakeAbout(rightToLeft);
  return form->ShowModal();
}

struct Settings {
  int Ppi = 96;
  bool PpiGiven = false;
  std::string Lang, Picture;
  bool Fonts = false, Show = false, RightToLeft = false;
  kt::Args Operands;
};

const kt::Options<Settings> kOptions{
    {"--ppi", nullptr, "N",
     [](Settings& s, const std::string& v) {
       // The density travels in 16 bits of a density-change message.
       s.Ppi = kt::ParseIntArgument(v, 1, 65535, "--ppi needs a density from 1 to 65535");
       s.PpiGiven = true;
     }},
    {"--lang", nullptr, "FILE", [](Settings& s, const std::string& v) { s.Lang = v; }},
    {"--picture", nullptr, "FILE", [](Settings& s, const std::string& v) { s.Picture = v; }},
    {"--fonts", nullptr, nullptr, [](Settings& s, const std::string&) { s.Fonts = true; }},
    {"--show", nullptr, nullptr, [](Settings& s, const std::string&) { s.Show = true; }},
    {"--right-to-left", nullptr, nullptr,
     [](Settings& s, const std::string&) { s.RightToLeft = true; }},
};

Settings Scan(const kt::Args& args) {
  Settings s;
  s.Operands = kt::ScanOptions(args, kOptions, s);
  return s;
}

int About(const kt::Args& args) {
  const Settings settings = Scan(args);
  const int ppi = settings.Ppi;
  const std::string &lang = settings.Lang, &picture = settings.Picture;
  const bool fonts = settings.Fonts, show = settings.Show, ppiGiven = settings.PpiGiven;
  kt::Operands(settings.Operands, 0, 0, "expected " + kt::OptionList(kOptions));
  if (show && (!picture.empty() || fonts))
    throw kt::UsageError{"--show prints no layout, fonts or picture"};
  // A picture is as large as the dialog at that density; past 2400 PPI (a 6525 x 6625
  // picture) nobody wants one.
  if (!picture.empty() && ppi > 2400)
    throw kt::UsageError{"--picture needs a density from 1 to 2400"};
  // The store ignores a missing file; a user who names one wants to hear of it.
  if (!lang.empty() && lang != "-" && !rtl::FileExists(rtl::Utf8ToString(lang))) {
    std::fprintf(stderr, "kt: %s: no such file\n", lang.c_str());
    return 1;
  }
  // Headless unless shown: the layout printed is the same on every machine.
  winapi::Settings().WindowSystem =
      show ? winapi::TWindowSystem::Auto : winapi::TWindowSystem::Headless;
  if (show && !vcl::CurrentWindowBackend()) {
    std::fprintf(stderr, "kt: about --show: no X display (DISPLAY unset or unreachable)\n");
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
    if (show)
      result = ShowOnScreen(ppiGiven ? ppi : 0, settings.RightToLeft);
    else
      result = ShowAt(
          ppi,
          [&](vcl::TWinControl& form) {
            if (!picture.empty()) WritePicture(static_cast<vcl::TCustomForm&>(form), picture);
            if (picture != "-") {
              PrintLayout(form);
              if (fonts) PrintFonts(form);
            }
          },
          settings.RightToLeft);
  } catch (...) {
    Finalize();
    throw;
  }
  Finalize();
  if (picture != "-") std::printf("modal result: %d (%s)\n", result, ModalResultName(result));
  return 0;
}

const kt::Register kAbout{kt::Command{
    "about",
    kt::RenderUsage(
        "  kt about [{--ppi}] [{--lang}] [{--picture}] [{--fonts}] [{--right-to-left}]\n"
        "           [{--show}]\n"
        "                             the about dialog at N PPI (96), with the translation in\n"
        "                             FILE (-: standard input): its controls as NAME KIND LEFT\n"
        "                             TOP WIDTH HEIGHT \"TEXT\", then closed with Escape;\n"
        "                             --picture writes its client area as PNG or BMP (by the\n"
        "                             name's ending; - for PNG on standard output), --fonts\n"
        "                             names the font files used (fallback fonts included),\n"
        "                             --right-to-left reads the dialog right to left; --show:\n"
        "                             in a window on the X display, at its density, until it\n"
        "                             is closed",
        kOptions),
    About, Scan}};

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
