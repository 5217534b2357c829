// Text on the canvas in real fonts: which file a font resolves to, measures, and where the
// ink of TextOut and TextRect lands (alignment, wrapping, clipping, underline, origin).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include "support/Pictures.h"

namespace {

using kttest::InkBox;
using kttest::Unlike;
using vcl::TBitmap;
using vcl::TFont;
using winapi::TRect;

// A font of the name, pixel height and style.
struct Font : TFont {
  Font(const char16_t* name, int32_t height, vcl::TFontStyles style = 0) {
    SetName(name);
    SetHeight(height);
    SetStyle(style);
  }
};

// A white bitmap with black text in the font.
struct TSheet {
  explicit TSheet(int32_t w, int32_t h, const TFont& font) {
    Bitmap.SetSize(w, h);
    Bitmap.Canvas().Font().Assign(const_cast<TFont*>(&font));
    Bitmap.Canvas().Brush().SetStyle(vcl::bsClear);
  }
  TBitmap Bitmap;
  vcl::TCanvas& Canvas() { return Bitmap.Canvas(); }
  TRect Ink(const TRect& within) const { return InkBox(Bitmap, within, Unlike(vcl::clWhite)); }
};

TEST(Fonts, NamesResolveToFontFilesWithSubstitutesForMissingOnes) {
  for (const char16_t* name : {u"Tahoma", u"Verdana", u"No Such Face At All", u""}) {
    SCOPED_TRACE(rtl::StringToUtf8(name));
    const vcl::TFontSource regular = vcl::FontSource(Font(name, -11));
    ASSERT_FALSE(regular.FileName.empty());
    EXPECT_TRUE(std::filesystem::exists(rtl::StringToUtf8(regular.FileName)));
    EXPECT_FALSE(regular.Family.empty());
    // Bold comes from a bold face, or is made from the regular one.
    const vcl::TFontSource bold = vcl::FontSource(Font(name, -11, vcl::fsBold));
    EXPECT_TRUE(bold.FileName != regular.FileName || bold.SyntheticBold);
  }
}

// A name the machine lacks takes DejaVu Sans whichever other fonts are installed (fontconfig's
// own substitute follows the packages: with the Noto fonts it is Noto Sans), and a name the
// machine has keeps its own face.
TEST(Fonts, MissingNamesTakeDejaVuSansWhateverElseIsInstalled) {
  if (vcl::FontSource(Font(u"DejaVu Sans", -11)).Family != u"DejaVu Sans")
    GTEST_SKIP() << "DejaVu Sans is not installed";
  for (const char16_t* name : {u"Verdana", u"Arial", u"No Such Face At All", u""}) {
    SCOPED_TRACE(rtl::StringToUtf8(name));
    EXPECT_EQ(vcl::FontSource(Font(name, -11)).Family, u"DejaVu Sans");
    EXPECT_EQ(vcl::FontSource(Font(name, -11, vcl::fsBold)).Style, u"Bold");
  }
  EXPECT_EQ(vcl::FontSource(Font(u"Tahoma", -11)).Style, u"Condensed");
  if (vcl::FontSource(Font(u"Noto Sans", -11)).Family == u"Noto Sans") {
    EXPECT_EQ(vcl::FontSource(Font(u"Noto Sans", -11, vcl::fsBold)).Family, u"Noto Sans");
  }
}

TEST(Fonts, MeasuresFollowTheHeightAndStyle) {
  const rtl::String text = u"Visit our webpage";
  TBitmap b;
  vcl::TCanvas& c = b.Canvas();
  c.Font().SetName(u"Tahoma");
  c.Font().SetHeight(-11);
  const winapi::TSize small = c.TextExtent(text);
  EXPECT_GT(small.cx, 0);
  EXPECT_GE(small.cy, 11);  // the character height and the descent
  c.Font().SetHeight(-22);
  const winapi::TSize large = c.TextExtent(text);
  EXPECT_NEAR(large.cx, 2 * small.cx, 2 + small.cx / 10);
  EXPECT_NEAR(large.cy, 2 * small.cy, 2);
  // A positive height is the whole line's.
  c.Font().SetHeight(large.cy);
  EXPECT_NEAR(c.TextHeight(text), large.cy, 1);
  // Tahoma is drawn with DejaVu Sans Condensed, a cell of 2384 units on an em of 2048: a
  // cell of 15 pixels is an em of 12.89, rounded to 13 (not cut to 12), while 27 and 23.2
  // (above) round and cut alike.
  EXPECT_EQ(vcl::MeasureText(Font(u"Tahoma", 15), text),
            vcl::MeasureText(Font(u"Tahoma", -13), text));
  c.Font().SetHeight(-22);
  c.Font().SetStyle(vcl::fsBold);
  EXPECT_GT(c.TextWidth(text), large.cx);
  // Longer text is wider; an empty one has no width but a line's height.
  EXPECT_GT(c.TextWidth(text + u"!"), c.TextWidth(text));
  EXPECT_EQ(c.TextExtent(u"").cx, 0);
  EXPECT_EQ(c.TextExtent(u"").cy, c.TextHeight(text));
  // Height 0 is the default 8 points, at the font's density (8 points at 95 PPI are 10.56
  // pixels, rounded to 11).
  for (int32_t ppi : {95, 96, 144, 600}) {
    SCOPED_TRACE(ppi);
    Font zero(u"Tahoma", 0);
    zero.SetPixelsPerInch(ppi);
    Font eight(u"Tahoma", 0);
    eight.SetPixelsPerInch(ppi);
    eight.SetSize(8);
    EXPECT_EQ(vcl::MeasureText(zero, text), vcl::MeasureText(eight, text));
  }
}

TEST(Fonts, ExtremeHeightsAndTextsMeasureWithoutBlowingUp) {
  for (int32_t h : {INT32_MIN, -100000, -1, 1, 100000, INT32_MAX}) {
    SCOPED_TRACE(h);
    TSheet sheet(64, 64, Font(u"Tahoma", h));
    const winapi::TSize extent = sheet.Canvas().TextExtent(u"Wide W");
    EXPECT_GT(extent.cy, 0);
    sheet.Canvas().TextOut(-5, -5, u"Wide W");
    sheet.Canvas().TextOut(INT32_MAX - 2, INT32_MIN + 2, u"edge");
  }
  // Lone surrogates, control characters and characters the font lacks.
  TSheet sheet(64, 32, Font(u"Tahoma", -11));
  const rtl::String odd{u'\xD800', u'a', u'\x0001', u'\xDC00', u'\x4E2D', u'\t'};
  sheet.Canvas().TextOut(0, 0, odd);
  EXPECT_GT(sheet.Canvas().TextWidth(odd), 0);
}

// The engine scales font units to pixels (underline, strike-out, the em of a cell height) by
// MulDiv's rule: halves away from zero, and -1 for a result past 32 bits, which for a cell
// height means past the largest size.
TEST(Fonts, FontUnitsScaleByMulDivsRounding) {
  struct TCase {
    int32_t Number, Numerator, Denominator, Expected;
  };
  const TCase cases[] = {
      {3, 1, 2, 2},                        // a tie rounds up
      {-3, 1, 2, -2},                      // and down below zero (a line above the baseline)
      {-130, 15, 2048, -1},                // under a half
      {1023, 1, 2048, 0},                  // just under a half
      {1024, 1, 2048, 1},                  // the half
      {INT32_MAX, 2048, 2048, INT32_MAX},  // the product passes 32 bits, the result fits
      {INT32_MAX, 2049, 2048, -1},         // the result passes them
  };
  for (const TCase& c : cases)
    EXPECT_EQ(winapi::MulDiv(c.Number, c.Numerator, c.Denominator), c.Expected)
        << c.Number << " * " << c.Numerator << " / " << c.Denominator;
  EXPECT_EQ(TSheet(8, 8, Font(u"Tahoma", INT32_MAX)).Canvas().TextExtent(u"W"),
            TSheet(8, 8, Font(u"Tahoma", -1024)).Canvas().TextExtent(u"W"));
}

// The engine takes its lock itself: threads measuring and drawing at once (each on its own
// bitmap, at more sizes than the engine keeps faces for, so that the caches keep changing)
// get what one thread alone gets.
TEST(Fonts, ThreadsMeasureAndDrawAtOnce) {
  const rtl::String text = u"Wide W \x4E2D \xD83D\xDE00";
  const auto extentAt = [&](int32_t height) {
    TSheet sheet(96, 64, Font(u"Tahoma", height, height % 2 != 0 ? vcl::fsBold : 0));
    sheet.Canvas().TextOut(2, 2, text);
    return std::pair{sheet.Canvas().TextExtent(text), sheet.Ink({0, 0, 96, 64})};
  };
  std::vector<std::pair<winapi::TSize, TRect>> alone;
  for (int32_t h = -8; h >= -72; --h) alone.push_back(extentAt(h));
  std::atomic<int> differ{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < alone.size(); ++i) {
          const size_t k = (i + static_cast<size_t>(t) * 7) % alone.size();
          if (extentAt(-8 - static_cast<int32_t>(k)) != alone[k]) ++differ;
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differ.load(), 0);
}

TEST(Fonts, TextOutDrawsInTheFontColourOnTheBrush) {
  TSheet sheet(120, 40, Font(u"Tahoma", -16));
  sheet.Canvas().Font().SetColor(vcl::clRed);
  sheet.Canvas().Brush().SetStyle(vcl::bsSolid);
  sheet.Canvas().Brush().SetColor(vcl::clYellow);
  sheet.Canvas().TextOut(10, 5, u"Hello");
  const winapi::TSize extent = sheet.Canvas().TextExtent(u"Hello");
  EXPECT_EQ(sheet.Canvas().PenPos(), winapi::Point(10 + extent.cx, 5));
  // The background is the text's box exactly; the ink inside it, red over yellow.
  EXPECT_EQ(InkBox(sheet.Bitmap, {0, 0, 120, 40}, Unlike(vcl::clWhite)),
            winapi::Bounds(10, 5, extent.cx, extent.cy));
  const TRect ink = InkBox(sheet.Bitmap, {0, 0, 120, 40},
                           [](vcl::TColor c) { return c != vcl::clWhite && c != vcl::clYellow; });
  ASSERT_GT(ink.Width(), 0);
  bool solidRed = false;
  for (int32_t y = ink.Top; y < ink.Bottom; ++y)
    for (int32_t x = ink.Left; x < ink.Right; ++x) {
      const vcl::TColor c = sheet.Bitmap.Canvas().Pixel(x, y);
      solidRed = solidRed || c == vcl::clRed;
      if (c != vcl::clYellow) {
        EXPECT_EQ(vcl::GetRValue(c), 255) << x << "," << y;  // blends of red and yellow
      }
    }
  EXPECT_TRUE(solidRed);
}

struct AlignCase {
  vcl::TTextFormat Format;
  const char* Name;
};

class FontsAlign : public ::testing::TestWithParam<AlignCase> {};

// The ink lies inside the rectangle and at the side the format names, whatever the text's
// length (a long one is clipped). Rows with a word break lay out a text of two lines, whose
// block (not its first line) is aligned.
TEST_P(FontsAlign, InkFollowsTheAlignmentAndStaysInside) {
  const vcl::TTextFormat format = GetParam().Format;
  const bool wrapped = (format & vcl::tfWordBreak) != 0;
  const std::vector<rtl::String> texts =
      wrapped
          ? std::vector<rtl::String>{u"Kestaval Kestaval Kestaval"}
          : std::vector<rtl::String>{u"Kestaval", u"A text far longer than the rectangle is wide"};
  for (const rtl::String& text : texts) {
    SCOPED_TRACE(rtl::StringToUtf8(text));
    const Font font(u"Verdana", -16);
    TSheet sheet(300, 80, font);
    TRect r{40, 10, 200, 70};
    sheet.Canvas().TextRect(r, text, wrapped ? format : format | vcl::tfSingleLine);
    const TRect ink = sheet.Ink({0, 0, 300, 80});
    ASSERT_GT(ink.Width(), 0);
    EXPECT_GE(ink.Left, r.Left);
    EXPECT_LE(ink.Right, r.Right);
    EXPECT_GE(ink.Top, r.Top);
    EXPECT_LE(ink.Bottom, r.Bottom);
    const winapi::TSize block = vcl::MeasureText(font, text, format, r.Width());
    if (wrapped) {
      ASSERT_EQ(block.cy, 2 * sheet.Canvas().TextHeight(text));
    }
    if (block.cx > r.Width()) continue;  // clipped on both sides when centred
    if ((format & vcl::tfRight) != 0) {
      EXPECT_LE(r.Right - ink.Right, 3);
    } else if ((format & vcl::tfCenter) != 0) {
      EXPECT_LE(std::abs((ink.Left + ink.Right) - (r.Left + r.Right)), 4);
    } else {
      EXPECT_LE(ink.Left - r.Left, 3);
    }
    if ((format & vcl::tfBottom) != 0) {
      EXPECT_GE(ink.Top, r.Bottom - block.cy);
    } else if ((format & vcl::tfVerticalCenter) != 0) {
      EXPECT_LE(std::abs((ink.Top + ink.Bottom) - (r.Top + r.Bottom)), 6);
    } else {
      EXPECT_LT(ink.Top, r.Top + sheet.Canvas().TextHeight(text) / 2);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FontsAlign,
    ::testing::Values(AlignCase{vcl::tfLeft, "Left"}, AlignCase{vcl::tfCenter, "Center"},
                      AlignCase{vcl::tfRight, "Right"},
                      AlignCase{vcl::tfCenter | vcl::tfVerticalCenter, "Middle"},
                      AlignCase{vcl::tfRight | vcl::tfBottom, "BottomRight"},
                      AlignCase{vcl::tfCenter | vcl::tfVerticalCenter | vcl::tfWordBreak,
                                "MiddleOfTwoLines"}),
    [](const ::testing::TestParamInfo<AlignCase>& param) { return param.param.Name; });

TEST(Fonts, WordBreakWrapsBetweenWordsAndCalcRectMeasures) {
  const Font font(u"Tahoma", -11);
  const rtl::String text = u"one two three four five six";
  TSheet sheet(200, 200, font);
  vcl::TCanvas& c = sheet.Canvas();
  const int32_t line = c.TextHeight(text);
  const int32_t width = c.TextWidth(u"one two three");
  TRect calc{0, 0, width, 0};
  c.TextRect(calc, text, vcl::tfWordBreak | vcl::tfCalcRect);
  EXPECT_EQ(calc.Height(), 2 * line);  // "one two three" / "four five six"
  EXPECT_LE(calc.Width(), width);
  EXPECT_EQ(vcl::MeasureText(font, text, vcl::tfWordBreak, width),
            (winapi::TSize{calc.Width(), calc.Height()}));
  EXPECT_EQ(sheet.Ink({0, 0, 200, 200}), TRect{});  // measuring draws nothing

  TRect r{10, 10, 10 + width, 150};
  c.TextRect(r, text, vcl::tfWordBreak);
  const TRect ink = sheet.Ink({0, 0, 200, 200});
  EXPECT_GT(ink.Bottom - r.Top, line);      // a second line
  EXPECT_LE(ink.Bottom - r.Top, 2 * line);  // and no third
  // A word longer than the width stays whole on its line; line feeds always break.
  EXPECT_GT(vcl::MeasureText(font, u"unbreakable", vcl::tfWordBreak, 5).cx, 5);
  EXPECT_EQ(vcl::MeasureText(font, u"a\r\nb\nc").cy, 3 * line);
  EXPECT_EQ(vcl::MeasureText(font, u"a\nb", vcl::tfSingleLine).cy, line);
}

TEST(Fonts, UnderlineRunsBelowTheLettersInTheFontColour) {
  TSheet sheet(200, 40, Font(u"Tahoma", -11, vcl::fsUnderline));
  sheet.Canvas().Font().SetColor(vcl::clNavy);
  sheet.Canvas().TextOut(5, 5, u"sales@example.com");
  const int32_t width = sheet.Canvas().TextWidth(u"sales@example.com");
  const TRect ink = sheet.Ink({0, 0, 200, 40});
  int32_t solid = -1;
  for (int32_t y = ink.Top; y < ink.Bottom; ++y)
    if (kttest::CountInRow(sheet.Bitmap, y, 5, 5 + width, vcl::clNavy) == width) solid = y;
  EXPECT_GT(solid, ink.Top + ink.Height() / 2);
  // Without the style no row is solid.
  TSheet plain(200, 40, Font(u"Tahoma", -11));
  plain.Canvas().Font().SetColor(vcl::clNavy);
  plain.Canvas().TextOut(5, 5, u"sales@example.com");
  for (int32_t y = 0; y < 40; ++y)
    EXPECT_LT(kttest::CountInRow(plain.Bitmap, y, 5, 5 + width, vcl::clNavy), width / 2) << y;
}

TEST(Fonts, DrawingGoesThroughTheOriginAndTheClipRectangle) {
  TSheet sheet(100, 60, Font(u"Tahoma", -16));
  vcl::TCanvas& c = sheet.Canvas();
  c.SetOrigin({30, 20});
  c.SetClipRect({0, 0, 20, 20});  // bitmap points 30..50 x 20..40
  EXPECT_EQ(c.ClipRect(), TRect({0, 0, 20, 20}));
  c.TextOut(0, 0, u"WWWWWWWW");
  c.Brush().SetStyle(vcl::bsSolid);
  c.Brush().SetColor(vcl::clRed);
  c.FillRect({-100, -100, 100, 100});
  EXPECT_EQ(c.Pixel(0, 0), vcl::clRed);  // reads go through the origin too
  EXPECT_EQ(c.Pixel(-30, -20), vcl::clWhite);
  c.ResetClip();
  c.SetOrigin({0, 0});
  EXPECT_EQ(c.ClipRect(), TRect({0, 0, 100, 60}));
  EXPECT_EQ(InkBox(sheet.Bitmap, {0, 0, 100, 60}, Unlike(vcl::clWhite)), TRect({30, 20, 50, 40}));
}

}  // namespace
