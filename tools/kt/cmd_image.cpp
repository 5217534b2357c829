// kt image: the bitmap helpers on BMP and PNG files, so that their results can be looked at.
#include <cstdio>
#include <limits>
#include <string>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/ui/ktGraphics.h>
#include <doZeraDazivod23/ui/ktImageResources.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"

namespace {

// Reads IN (BMP or PNG, told apart by its content), changes it, and writes OUT in the
// format OUT's name asks for (PNG for ".png", else BMP, a BMP at the depth IN had; "-":
// standard input and output, written in IN's format; the size then goes to standard error).
template <class F>
int Transform(const std::string& in, const std::string& out, F change) {
  TktBitmap bitmap;
  kt::ForFile(in, [&] {
    if (in == "-") {
      rtl::TMemoryStream bytes;
      kt::LoadInput(in, bytes);
      bitmap.LoadFromStream(bytes);
    } else {
      bitmap.LoadFromFile(rtl::Utf8ToString(in));
    }
  });
  const vcl::TPixelFormat format = bitmap.PixelFormat();
  change(bitmap);
  bitmap.SetPixelFormat(format);
  // A named file takes the format its name asks for; standard output the input's format.
  const vcl::TImageFileFormat written =
      out == "-" ? bitmap.FileFormat() : vcl::ImageFileFormatOf(rtl::Utf8ToString(out));
  kt::ForFile(out, [&] {
    kt::WriteOutput(out, [&](rtl::TStream& stream) { bitmap.SaveToStream(stream, written); });
  });
  std::fprintf(out == "-" ? stderr : stdout, "%s: %d x %d\n", out.c_str(), bitmap.Width(),
               bitmap.Height());
  return 0;
}

struct Settings {
  int Ppi = 0;  // none given
  kt::Args Operands;
};

const kt::Options<Settings> kOptions{
    {"--ppi", nullptr, "N",
     [](Settings& s, const std::string& v) {
       s.Ppi = kt::ParseIntArgument(v, 1, std::numeric_limits<int>::max(),
                                    "--ppi needs a positive number");
     }},
};

Settings Scan(const kt::Args& args) {
  Settings s;
  s.Operands = kt::ScanOptions(args, kOptions, s);
  return s;
}

int Run(const kt::Args& args) {
  const Settings settings = Scan(args);
  const int ppi = settings.Ppi;
  const kt::Args& a = settings.Operands;
  if (a.size() == 3 && a[0] == "disable" && ppi == 0)
    return Transform(a[1], a[2], [](TktBitmap& b) { ktMakeDisabledImage(b); });
  if (a.size() == 3 && a[0] == "scale" && ppi != 0)
    return Transform(a[1], a[2], [ppi](TktBitmap& b) { ScaleBitmap(b, ppi); });
  throw kt::UsageError{"expected 'disable IN OUT' or 'scale --ppi N IN OUT'"};
}

const kt::Register kImage{kt::Command{
    "image",
    kt::RenderUsage(
        "  kt image disable IN OUT\n"
        "                             grey a picture into its disabled look\n"
        "  kt image scale {--ppi} IN OUT\n"
        "                             enlarge a picture drawn for 96 PPI to N PPI;\n"
        "                             IN and OUT are BMP or PNG files (OUT by its name)",
        kOptions),
    Run, Scan}};

// The toolbar strip, loaded from the module and cut at 144 PPI into normal and greyed
// lists; the "save" icon is drawn as text: '.' transparent, '#' dark, '+' light.
void TourStrip() {
  TktImageResources resources;
  resources.SetImagesPPI(144);
  vcl::TImageList disabled;
  vcl::TCustomImageList* list = nullptr;
  resources.CheckImageList(
      ktModuleHandle(), list, u"Toolbar", KTX_RES_TOOLBAR16,
      [&](vcl::TBitmap& strip, bool clear) {
        std::printf("   strip %s: %d x %d after enlarging from 96 to 144 PPI\n",
                    rtl::StringToUtf8(KTX_RES_TOOLBAR16).c_str(), strip.Width(), strip.Height());
        resources.AssignImages(strip, 16, 16, list, &disabled, clear, 0);
      },
      0);
  std::printf("   %d images of %d x %d, %d greyed\n", list->Count(), list->Width(), list->Height(),
              disabled.Count());
  vcl::TBitmap image, mask;
  list->GetBitmap(2, image);
  list->GetMask(2, mask);
  for (int y = 0; y < image.Height(); ++y) {
    std::string row = "   ";
    for (int x = 0; x < image.Width(); ++x) {
      const vcl::TColor c = image.Canvas().Pixel(x, y);
      const int sum = vcl::GetRValue(c) + vcl::GetGValue(c) + vcl::GetBValue(c);
      row += mask.Canvas().Pixel(x, y) == vcl::clWhite ? '.' : (sum < 3 * 128 ? '#' : '+');
    }
    std::printf("%s\n", row.c_str());
  }
}

const kt::Register kImageTour{kt::TourStep{80, "icon strip cut at 144 PPI", TourStrip}};

}  // namespace
