// Text layout: a line measured by the canvas (directional runs, fallback fonts, one HarfBuzz
// shaping per run) against HarfBuzz shaping the same text in one buffer of the same font file,
// the least any shaped measure can cost; and a long caption at two lengths, to show that the
// cost grows with the length and no faster.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <string>
#include <vector>
#include FT_FREETYPE_H

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include "BenchRatio.h"

namespace {

// The about dialog's face at 96 PPI.
struct TTahoma : vcl::TFont {
  TTahoma() {
    SetName(u"Tahoma");
    SetHeight(-11);
  }
};

// A paragraph of about n units from a sentence of the script.
rtl::String Paragraph(const char* sentence, size_t n) {
  const rtl::String piece = rtl::Utf8ToString(sentence);
  rtl::String text;
  while (text.size() < n) text += piece;
  return text;
}

void MeasureKt(benchmark::State& state, const rtl::String* text) {
  const TTahoma font;
  for (auto _ : state) benchmark::DoNotOptimize(vcl::MeasureText(font, *text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// HarfBuzz alone: one buffer, the whole text, in the file of the text's first font at the
// same pixel height (the fallback fonts' work is left out).
void ShapeHarfBuzz(benchmark::State& state, const rtl::String* text) {
  const TTahoma font;
  const std::vector<vcl::TFontSource> sources = vcl::FontSources(font, *text);
  const std::string file = rtl::StringToUtf8(sources.back().FileName);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
    state.SkipWithError("no font file");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 11);
  hb_font_t* hb = hb_ft_font_create_referenced(face);
  hb_ft_font_set_load_flags(hb, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text->data()),
                        static_cast<int>(text->size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hb, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_position_t* p = hb_buffer_get_glyph_positions(buffer, &count);
    int64_t width = 0;
    for (unsigned int i = 0; i < count; ++i) width += p[i].x_advance;
    benchmark::DoNotOptimize(width);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text->size()));
  hb_buffer_destroy(buffer);
  hb_font_destroy(hb);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

struct TSample {
  const char* Name;
  const char* Sentence;
};
constexpr TSample kSamples[] = {
    {"Latin", "Visit our webpage for more info: "},
    {"Japanese", "詳しくは当社のウェブページをご覧ください。"},
    {"Arabic", "تفضل بزيارة موقعنا لمزيد من المعلومات: "},
    {"Hindi", "अधिक जानकारी के लिए हमारा वेबपेज देखें: "},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static std::vector<rtl::String> texts;
  texts.reserve(std::size(kSamples) + 2);
  for (const TSample& s : kSamples) {
    texts.push_back(Paragraph(s.Sentence, 10000));
    const std::string name = std::string(s.Name) + "_10k";
    benchmark::RegisterBenchmark(("MeasureKt_" + name).c_str(), MeasureKt, &texts.back())
        ->Repetitions(3);
    benchmark::RegisterBenchmark(("ShapeHarfBuzz_" + name).c_str(), ShapeHarfBuzz, &texts.back())
        ->Repetitions(3);
  }
  const char* mixed = "Visit تفضل بزيارة 詳しくは当社 अधिक क्ष ";
  texts.push_back(Paragraph(mixed, 500000));
  benchmark::RegisterBenchmark("MeasureKt_Mixed_500k", MeasureKt, &texts.back())
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);
  texts.push_back(Paragraph(mixed, 1000000));
  benchmark::RegisterBenchmark("MeasureKt_Mixed_1M", MeasureKt, &texts.back())
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3);

  ktbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nA measured line against HarfBuzz shaping it in one buffer (fastest runs):\n");
  for (const TSample& s : kSamples) {
    const std::string name = std::string(s.Name) + "_10k";
    reporter.PrintTime("MeasureKt_" + name, "ShapeHarfBuzz_" + name, 3.0);
  }
  std::printf("\nA caption twice as long takes at most 2.5 x the time (linear growth):\n");
  reporter.PrintTime("MeasureKt_Mixed_1M", "MeasureKt_Mixed_500k", 2.5);
  return 0;
}
