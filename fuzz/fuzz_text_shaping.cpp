// Text shaping, bidirectional order, fallback fonts and line breaking: any UTF-16 units
// (lone surrogates, controls, embeddings, marks) measured and drawn in one line and wrapped,
// read either way; the measure of TextRect agrees with MeasureText. The first byte picks the
// layout, the second how often the text repeats (up to 64 Ki units), so that long captions,
// deep embeddings and long runs of marks come from short inputs.
#include <cstdint>
#include <cstdlib>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t layout = data[0], repeat = data[1];
  rtl::String piece;
  for (size_t i = 2; i + 1 < size; i += 2)
    piece.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  rtl::String text;
  for (int n = 0; n <= repeat && text.size() + piece.size() <= 65536; ++n) text += piece;

  vcl::TFont font;
  font.SetName((layout & 0x80) != 0 ? u"Tahoma" : u"Verdana");
  font.SetHeight(-(8 + (layout & 0x0F)));
  vcl::TTextFormat format = (layout & 0x10) != 0 ? vcl::tfRtlReading : vcl::tfLeft;
  if ((layout & 0x20) != 0) format |= vcl::tfWordBreak;
  if ((layout & 0x40) != 0) format |= vcl::tfRight;
  const int32_t width = 16 + 8 * (layout & 0x07);

  const winapi::TSize measured = vcl::MeasureText(font, text, format, width);
  vcl::TBitmap bitmap;
  bitmap.SetSize(64, 32);
  vcl::TCanvas& canvas = bitmap.Canvas();
  canvas.Font().Assign(&font);
  winapi::TRect calc{0, 0, width, 0};
  canvas.TextRect(calc, text, format | vcl::tfCalcRect);
  if (calc.Right != measured.cx || calc.Bottom != measured.cy) std::abort();
  if (measured.cy <= 0 || measured.cx < 0) std::abort();
  winapi::TRect box{2, 2, 62, 30};
  canvas.TextRect(box, text, format);
  canvas.TextOut(-3, 4, text);
  if (canvas.TextWidth(text) < 0) std::abort();
  (void)vcl::FontSources(font, text);
  return 0;
}
