// kt image: the bitmap helpers on BMP files, so that their results can be looked at.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "platform/rtl/Strings.h"
#include "ui/ktGraphics.h"

namespace {

int ParsePPI(const std::string& text) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value <= 0) throw kt::UsageError{"--ppi needs a positive number"};
  return value;
}

// Reads IN, changes it, and writes OUT in the format IN had.
template <class F>
int Transform(const std::string& in, const std::string& out, F change) {
  TktBitmap bitmap;
  bitmap.LoadFromFile(rtl::Utf8ToString(in));
  const vcl::TPixelFormat format = bitmap.PixelFormat();
  change(bitmap);
  bitmap.SetPixelFormat(format);
  bitmap.SaveToFile(rtl::Utf8ToString(out));
  std::printf("%s: %d x %d\n", out.c_str(), bitmap.Width(), bitmap.Height());
  return 0;
}

int Run(const kt::Args& args) {
  if (args.size() == 3 && args[0] == "disable")
    return Transform(args[1], args[2], [](TktBitmap& b) { ktMakeDisabledImage(b); });
  if (args.size() == 5 && args[0] == "scale" && args[1] == "--ppi") {
    const int ppi = ParsePPI(args[2]);
    return Transform(args[3], args[4], [ppi](TktBitmap& b) { ScaleBitmap(b, ppi); });
  }
  throw kt::UsageError{"image: expected 'disable IN.bmp OUT.bmp' or 'scale --ppi N IN.bmp OUT.bmp'"};
}

const kt::Register kImage{kt::Command{
    "image",
    "  kt image disable IN.bmp OUT.bmp       grey a picture into its disabled look\n"
    "  kt image scale --ppi N IN.bmp OUT.bmp enlarge a picture drawn for 96 PPI to N PPI",
    Run}};

}  // namespace
