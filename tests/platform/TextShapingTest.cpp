// Text in every script: directional runs, line break opportunities, shaped runs in fallback
// fonts, reading order and wrapping on the canvas, and the same lines as pango-view shapes
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include "platform/vcl/text/Bidi.h"
#include "platform/vcl/text/FontEngine.h"
#include "platform/vcl/text/LineBreaks.h"
#include "support/Pictures.h"
#include "support/Tools.h"

namespace {

using kttest::InkBox;
using kttest::Unlike;
using vcl::TBitmap;
using vcl::TFont;
using vcl::text::TBidiRun;
using winapi::TRect;

struct Font : TFont {
  explicit Font(const char16_t* name, int32_t height = -11) {
    SetName(name);
    SetHeight(height);
  }
};

// A white bitmap, its text drawn in black with a clear brush.
struct TSheet {
  TSheet(int32_t w, int32_t h, const TFont& font) {
    Bitmap.SetSize(w, h);
    Bitmap.Canvas().Font().Assign(const_cast<TFont*>(&font));
    Bitmap.Canvas().Brush().SetStyle(vcl::bsClear);
  }
  TRect Ink() const { return InkBox(Bitmap, {0, 0, Bitmap.Width(), Bitmap.Height()}, kInk); }
  static inline const auto kInk = Unlike(vcl::clWhite);
  TBitmap Bitmap;
};

bool SamePicture(const TBitmap& a, const TBitmap& b) {
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.Canvas().Pixel(x, y) != b.Canvas().Pixel(x, y)) return false;
  return true;
}

// Samples of the scripts the about dialog is translated into, and of the ones whose shaping
// differs most from one glyph per character.
const rtl::String kArabic = u"\u062A\u0641\u0636\u0644 \u0628\u0632\u064A\u0627\u0631\u0629";
const rtl::String kHebrew = u"\u05E9\u05DC\u05D5\u05DD";
const rtl::String kHindi = u"\u0905\u0927\u093F\u0915 \u091C\u093E\u0928\u0915\u093E\u0930\u0940";
const rtl::String kJapanese = u"\u8A73\u3057\u304F\u306F\u5F53\u793E\u306E\u30A6\u30A7\u30D6";
const rtl::String kThai = u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22";

// Whether fontconfig lists a font for each sample's script (fonts-noto-core, fonts-noto-cjk),
// asked of fc-list so that the answer does not come from the engine under test.
bool HaveWorldFonts() {
  static const bool have = [] {
    for (const char* lang : {"ar", "he", "hi", "ja", "th"}) {
      std::string families;
      if (kttest::Run(std::string("fc-list :lang=") + lang + " family 2>/dev/null", &families) !=
              0 ||
          families.empty())
        return false;
    }
    return true;
  }();
  return have;
}

#define KT_REQUIRE_WORLD_FONTS() \
  if (!HaveWorldFonts())         \
  GTEST_SKIP() << "no font for every script (fonts-noto-core, fonts-noto-cjk)"

// --- Directional runs -------------------------------------------------------------------

struct TBidiCase {
  const char* Name;
  rtl::String Text;
  bool RightToLeft;
  std::vector<TBidiRun> Runs;
};

class VisualRuns : public ::testing::TestWithParam<TBidiCase> {};

TEST_P(VisualRuns, OrderTheRunsForTheParagraph) {
  const TBidiCase& c = GetParam();
  const std::vector<TBidiRun> runs = vcl::text::VisualRuns(c.Text, c.RightToLeft);
  ASSERT_EQ(runs.size(), c.Runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].Begin, c.Runs[i].Begin) << i;
    EXPECT_EQ(runs[i].End, c.Runs[i].End) << i;
    EXPECT_EQ(runs[i].Level, c.Runs[i].Level) << i;
  }
}

// Hebrew is U+05D0 (alef) and U+05D1 (bet).
INSTANTIATE_TEST_SUITE_P(
    Cases, VisualRuns,
    ::testing::Values(
        TBidiCase{"Latin", u"abc", false, {{0, 3, 0}}},
        TBidiCase{"LatinReadRightToLeft", u"abc", true, {{0, 3, 2}}},
        // The blanks between the scripts take the paragraph's direction.
        TBidiCase{"HebrewInLatin", u"ab \u05D0\u05D1 cd", false, {{0, 3, 0}, {3, 5, 1}, {5, 8, 0}}},
        TBidiCase{"LatinInHebrew", u"\u05D0\u05D1 cd", true, {{3, 5, 2}, {0, 3, 1}}},
        TBidiCase{"ArabicDigitsStayLeftToRight", u"\u0628 12", true, {{2, 4, 2}, {0, 2, 1}}},
        TBidiCase{"Empty", u"", false, {}},
        TBidiCase{"LoneSurrogate", rtl::String{u'a', u'\xD800', u'b'}, false, {{0, 3, 0}}}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(VisualRuns, DeepEmbeddingsCoverTheLineOnce) {
  rtl::String text(10000, u'\u202B');  // right-to-left embeddings, never closed
  text += u"abc \u05D0";
  for (bool rightToLeft : {false, true}) {
    const std::vector<TBidiRun> runs = vcl::text::VisualRuns(text, rightToLeft);
    std::vector<int> covered(text.size(), 0);
    for (const TBidiRun& run : runs)
      for (size_t i = run.Begin; i < run.End; ++i) ++covered[i];
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(text.size()));
    for (const TBidiRun& run : runs) EXPECT_LE(run.Level, 126);
  }
}

// --- Line break opportunities ---------------------------------------------------------

struct TBreakCase {
  const char* Name;
  rtl::String Text;
  std::vector<size_t> Breaks;
};

class BreakOpportunities : public ::testing::TestWithParam<TBreakCase> {};

TEST_P(BreakOpportunities, FollowTheLineBreakingRules) {
  EXPECT_EQ(vcl::text::BreakOpportunities(GetParam().Text), GetParam().Breaks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BreakOpportunities,
    ::testing::Values(
        TBreakCase{"AfterBlanks", u"one  two three", {5, 9, 14}},
        TBreakCase{"AfterLeadingBlanks", u"  one", {2, 5}},
        TBreakCase{"BetweenIdeographsAndKana", u"\u65E5\u672C\u8A9E\u3067\u3059", {1, 2, 3, 4, 5}},
        // Small kana and the full stop stay with the character before them.
        TBreakCase{"NotBeforeClosingPunctuation", u"\u65E5\u3002\u672C", {2, 3}},
        TBreakCase{"BetweenThaiWords", kThai, {4, 7}}, TBreakCase{"OneWord", u"unbreakable", {11}},
        TBreakCase{"Empty", u"", {}}),
    [](const auto& param) { return std::string(param.param.Name); });

// --- Shaping and fallback on the canvas -------------------------------------------------

// The measured width of a line is the width its drawing takes: the ink lies within it (up to
// a pixel of a glyph's overhang) in every script, and TextWidth, MeasureText and TextRect's
// measure agree.
TEST(TextShaping, MeasuresAndDrawingsAgreeInEveryScript) {
  KT_REQUIRE_WORLD_FONTS();
  for (const rtl::String& text :
       {rtl::String(u"Visit our webpage"), kArabic, kHebrew, kHindi, kJapanese, kThai}) {
    SCOPED_TRACE(rtl::StringToUtf8(text));
    TSheet sheet(400, 60, Font(u"Tahoma"));
    vcl::TCanvas& c = sheet.Bitmap.Canvas();
    const winapi::TSize extent = c.TextExtent(text);
    EXPECT_EQ(vcl::MeasureText(c.Font(), text), extent);
    TRect calc{0, 0, 400, 0};
    c.TextRect(calc, text, vcl::tfCalcRect | vcl::tfRtlReading);
    EXPECT_EQ(calc.Width(), extent.cx);
    c.TextOut(10, 10, text);
    const TRect ink = sheet.Ink();
    ASSERT_FALSE(ink.Right <= ink.Left);
    EXPECT_GE(ink.Left, 10 - 1);
    EXPECT_LE(ink.Right, 10 + extent.cx + 1);
    EXPECT_GE(ink.Right, 10 + extent.cx - 3);  // no room left empty at the end
    EXPECT_LE(ink.Bottom, 10 + extent.cy);
  }
}

// Characters that the font lacks come from the first font fontconfig sorts for them, named
// by FontSources in the order the text needs them; text the font has needs no other.
TEST(TextShaping, FallbackFontsDrawWhatTheFontLacks) {
  KT_REQUIRE_WORLD_FONTS();
  const Font tahoma(u"Tahoma");
  const std::vector<vcl::TFontSource> latin = vcl::FontSources(tahoma, u"Support:");
  ASSERT_EQ(latin.size(), 1u);
  EXPECT_EQ(latin[0].FileName, vcl::FontSource(tahoma).FileName);
  const std::vector<vcl::TFontSource> mixed =
      vcl::FontSources(tahoma, u"OK " + kJapanese + u" " + kHindi);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].FileName, latin[0].FileName);
  EXPECT_NE(mixed[1].FileName, mixed[0].FileName);
  EXPECT_NE(mixed[2].FileName, mixed[1].FileName);
  // Every glyph is one the fonts have (glyph 0 is the missing-glyph box).
  for (uint32_t glyph : vcl::fonts::GlyphIndices(tahoma, u"OK " + kJapanese, false))
    EXPECT_NE(glyph, 0u);
  // A line in a taller fallback font (the CJK fonts' lines are) takes that font's height.
  EXPECT_GT(vcl::MeasureText(tahoma, kJapanese).cy, vcl::MeasureText(tahoma, u"OK").cy);
}

// Shaping joins Arabic letters and combines Devanagari clusters: fewer or other glyphs than
// one per character, in visual order (right to left for Arabic).
TEST(TextShaping, JoiningAndClustersFollowTheFont) {
  KT_REQUIRE_WORLD_FONTS();
  const Font tahoma(u"Tahoma");
  // BEH alone, and three BEHs: the middle one takes its medial form.
  const uint32_t alone = vcl::fonts::GlyphIndices(tahoma, u"\u0628", false).at(0);
  const std::vector<uint32_t> three =
      vcl::fonts::GlyphIndices(tahoma, u"\u0628\u0628\u0628", false);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_NE(three[1], alone);
  EXPECT_NE(three[0], three[2]);  // the final form on the left, the initial one on the right
  // TATWEEL is of no script of its own, yet BEH after it joins it: its final form.
  const std::vector<uint32_t> drawn = vcl::fonts::GlyphIndices(tahoma, u"\u0640\u0628", false);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[0], alone);
  // Punctuation before a word is shaped in the word's run, so the font's kerning of the pair
  // applies: the opening quote and A are narrower together than apart.
  const Font large(u"Tahoma", -100);
  EXPECT_LT(vcl::MeasureText(large, u"\u201CA").cx,
            vcl::MeasureText(large, u"\u201C").cx + vcl::MeasureText(large, u"A").cx - 5);
  // The canvas measures left to right too (read right to left, the quote is a run apart).
  TSheet sheet(8, 8, large);
  EXPECT_EQ(sheet.Bitmap.Canvas().TextExtent(u"\u201CA"), vcl::MeasureText(large, u"\u201CA"));
  // KA + VIRAMA + SSA is one conjunct.
  EXPECT_LT(vcl::fonts::GlyphIndices(tahoma, u"\u0915\u094D\u0937", false).size(), 3u);
}

// A right-to-left paragraph puts its runs in the other order: Latin text and Hebrew read
// right to left draw what the reversed logical order draws left to right.
TEST(TextShaping, RightToLeftReadingOrdersTheRuns) {
  KT_REQUIRE_WORLD_FONTS();
  const Font tahoma(u"Tahoma");
  const auto draw = [&tahoma](const rtl::String& text, vcl::TTextFormat format) {
    auto sheet = std::make_unique<TSheet>(200, 30, tahoma);
    TRect r{5, 5, 195, 25};
    sheet->Bitmap.Canvas().TextRect(r, text, format);
    return sheet;
  };
  const auto read = draw(u"abc " + kHebrew, vcl::tfRtlReading);
  const auto reversed = draw(kHebrew + u" abc", vcl::tfLeft);
  const auto plain = draw(u"abc " + kHebrew, vcl::tfLeft);
  EXPECT_TRUE(SamePicture(read->Bitmap, reversed->Bitmap));
  EXPECT_FALSE(SamePicture(read->Bitmap, plain->Bitmap));
  EXPECT_EQ(vcl::MeasureText(tahoma, u"abc " + kHebrew, vcl::tfRtlReading),
            vcl::MeasureText(tahoma, u"abc " + kHebrew));
}

// Word wrap breaks where the line breaking rules allow: Japanese between its characters,
// Thai between its words, Latin after its blanks (a word wider than the line stays whole).
TEST(TextShaping, WordBreakWrapsEveryScript) {
  KT_REQUIRE_WORLD_FONTS();
  const Font tahoma(u"Tahoma");
  const int32_t line = vcl::MeasureText(tahoma, kJapanese).cy;
  const int32_t four = vcl::MeasureText(tahoma, kJapanese.substr(0, 4)).cx;
  const winapi::TSize japanese = vcl::MeasureText(tahoma, kJapanese, vcl::tfWordBreak, four);
  EXPECT_EQ(japanese.cy, 3 * line);  // 4 + 4 + 2 characters
  EXPECT_LE(japanese.cx, four);
  const int32_t firstWord = vcl::MeasureText(tahoma, kThai.substr(0, 4)).cx;
  EXPECT_EQ(vcl::MeasureText(tahoma, kThai, vcl::tfWordBreak, firstWord + 1).cy,
            2 * vcl::MeasureText(tahoma, kThai).cy);
  const int32_t word = vcl::MeasureText(tahoma, u"one").cx;
  EXPECT_EQ(vcl::MeasureText(tahoma, u"one two", vcl::tfWordBreak, word).cy,
            2 * vcl::MeasureText(tahoma, u"one").cy);
  EXPECT_GT(vcl::MeasureText(tahoma, u"unbreakable", vcl::tfWordBreak, 5).cx, 5);
  // A line fits a width of exactly its measured width, and a pixel less breaks it: at every
  // size (kerned pairs leave parts of a pixel to round, AV a half at 43) and with marks,
  // which add nothing.
  rtl::String marked = u"a";
  marked.append(64, u'\u0301');
  for (const rtl::String& text :
       {rtl::String(u"\u201CA -T \u201CA"), rtl::String(u"AV AV"), u"ab " + marked})
    for (int32_t height = -8; height >= -48; --height) {
      SCOPED_TRACE(height);
      const Font font(u"Tahoma", height);
      const winapi::TSize whole = vcl::MeasureText(font, text);
      EXPECT_EQ(vcl::MeasureText(font, text, vcl::tfWordBreak, whole.cx).cy, whole.cy);
      EXPECT_GT(vcl::MeasureText(font, text, vcl::tfWordBreak, whole.cx - 1).cy, whole.cy);
    }
  // Leading blanks are no line of their own, even where their word does not fit.
  EXPECT_EQ(vcl::MeasureText(tahoma, u"  one", vcl::tfWordBreak, 5).cy,
            vcl::MeasureText(tahoma, u"one").cy);
}

// Malformed and extreme text shapes without failing: a lone surrogate draws what U+FFFD
// draws; a long caption, deep embeddings and a long run of marks measure and draw.
TEST(TextShaping, MalformedAndExtremeTextIsDrawn) {
  const Font tahoma(u"Tahoma");
  TSheet lone(40, 20, tahoma), replacement(40, 20, tahoma);
  lone.Bitmap.Canvas().TextOut(2, 2, rtl::String{u'\xDC00'});
  replacement.Bitmap.Canvas().TextOut(2, 2, u"\uFFFD");
  EXPECT_TRUE(SamePicture(lone.Bitmap, replacement.Bitmap));
  EXPECT_EQ(lone.Bitmap.Canvas().TextWidth(rtl::String{u'\xDC00'}),
            lone.Bitmap.Canvas().TextWidth(u"\uFFFD"));
  rtl::String embeddings(10000, u'\u202E');
  embeddings += kArabic + u"abc";
  rtl::String marks = u"a";
  marks.append(1000000, u'\u0301');
  rtl::String caption;
  while (caption.size() < 1000000) caption += u"Visit " + kArabic + u" " + kJapanese + u" ";
  for (const rtl::String& text : {embeddings, marks, caption}) {
    TSheet sheet(100, 40, tahoma);
    EXPECT_GT(sheet.Bitmap.Canvas().TextWidth(text), 0);
    TRect r{0, 0, 100, 40};
    sheet.Bitmap.Canvas().TextRect(r, text, vcl::tfWordBreak | vcl::tfRtlReading);
    EXPECT_NE(sheet.Ink(), TRect{});
  }
}

// Marks on one base are shaped with it, each stacked above the one before, up to 32 of
// them; the 33rd starts a run of its own and raises the stack no further.
TEST(TextShaping, MarksPastTheThirtySecondStartARunOfTheirOwn) {
  const Font tahoma(u"Tahoma");
  const auto inkTop = [&tahoma](size_t marks) {
    rtl::String text = u"a";
    text.append(marks, u'\u0301');
    TSheet sheet(40, 400, tahoma);
    sheet.Bitmap.Canvas().TextOut(10, 380, text);
    return sheet.Ink().Top;
  };
  EXPECT_LT(inkTop(32), inkTop(31));
  EXPECT_EQ(inkTop(33), inkTop(32));
}

// --- Against pango-view -------------------------------------------------------------

// pango-view shapes with the same libraries: for each sample, in the same font and size, the
// same glyphs in the same visual order and the same width within two pixels.
TEST(TextShaping, LinesMatchPangoView) {
  KT_REQUIRE_TOOL("pango-view");
  KT_REQUIRE_TOOL("python3");
  KT_REQUIRE_WORLD_FONTS();
  kttest::TempDir scratch;
  const Font font(u"DejaVu Sans Condensed", -11);
  // The samples, the about dialog's translated sentences, and Chinese and Korean.
  for (const rtl::String& text :
       {rtl::String(u"Visit our webpage for more info:"), kArabic, kHebrew, kHindi, kJapanese,
        kThai, rtl::Utf8ToString("詳しくは当社のウェブページをご覧ください:"),
        rtl::Utf8ToString("تفضل بزيارة موقعنا لمزيد من المعلومات:"),
        rtl::Utf8ToString("अधिक जानकारी के लिए हमारा वेबपेज देखें:"), rtl::Utf8ToString("简体中文网页"),
        rtl::Utf8ToString("한국어 웹페이지")}) {
    SCOPED_TRACE(rtl::StringToUtf8(text));
    const std::string file = (scratch.Path() / "line.txt").string();
    std::ofstream(file, std::ios::binary) << rtl::StringToUtf8(text);
    std::string out;
    ASSERT_EQ(kttest::Run("python3 " + kttest::Quote(KT_TEST_DATA "/../platform/pango_glyphs.py") +
                              " 'DejaVu Sans Condensed' 11 " + kttest::Quote(file),
                          &out),
              0);
    std::istringstream fields(out);
    std::string direction;
    int64_t width = 0;
    fields >> direction >> width;
    std::vector<uint32_t> glyphs;
    for (uint32_t g = 0; fields >> g;) glyphs.push_back(g);
    const bool rightToLeft = direction == "rtl";
    EXPECT_EQ(vcl::fonts::GlyphIndices(font, text, rightToLeft), glyphs);
    EXPECT_NEAR(vcl::MeasureText(font, text, rightToLeft ? vcl::tfRtlReading : vcl::tfLeft).cx,
                width / 1024.0, 2.0);
  }
}

}  // namespace
