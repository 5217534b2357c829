// The canvas's text: measuring, laying out in rectangles (alignment, line breaks, word
// wrap by the line breaking rules, reading order) and drawing the font engine's shaped
// lines with underline and strike-out.
#include <algorithm>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include "platform/vcl/RectMath.h"
#include "platform/vcl/text/FontEngine.h"
#include "platform/vcl/text/LineBreaks.h"

namespace vcl {
namespace {

using rects::Clamp32;
using rects::Intersect;
using rects::Offset;

// Begin and End count from the start of the whole text, not of the paragraph, so that TextRect can
// cut the line out of the text again.
struct TLine {
  size_t Begin = 0;
  size_t End = 0;
  fonts::TLineMetrics Metrics;
};

// The units [begin, end) of the text as lines, before they are measured.
using TRanges = std::vector<std::pair<size_t, size_t>>;

// Breaks [begin, end) of the text into lines no wider than width where the line breaking
// rules allow: a line ends before the blanks at its break (the last line keeps them), and a
// word wider than the line stays whole.
void WrapParagraph(const TFont& font, std::u16string_view text, size_t begin, size_t end,
                   int64_t width, bool rightToLeft, TRanges& lines) {
  const std::u16string_view paragraph = text.substr(begin, end - begin);
  const size_t n = paragraph.size();
  // An empty paragraph still yields a line, so that a blank line in the text keeps its height.
  if (n == 0) {
    lines.emplace_back(begin, end);
    return;
  }
  const std::vector<int32_t> advances = fonts::Advances(font, paragraph, rightToLeft);
  // Prefix sums over one shaping of the paragraph: the width of [from, to) is before[to] -
  // before[from], so trying a break costs no further shaping.
  std::vector<int64_t> before(n + 1, 0);  // 1/64 pixel before each unit
  for (size_t i = 0; i < n; ++i) before[i + 1] = before[i] + advances[i];
  const std::vector<size_t> breaks = text::BreakOpportunities(paragraph);
  const auto trimmed = [&](size_t from, size_t to) {
    while (to > from && paragraph[to - 1] == u' ') --to;
    return to;
  };
  // Blanks at the break do not count, and the width is rounded to whole pixels, halves up, before
  // it is compared. With width 100, 6431/64 pixels round to 100 and fit, while 6432/64 round to
  // 101 and do not.
  const auto fits = [&](size_t from, size_t to) {
    return ((before[trimmed(from, to)] - before[from] + 32) >> 6) <= width;
  };
  size_t start = 0, next = 0;
  while (start < n) {
    while (next < breaks.size() && breaks[next] <= start) ++next;
    // The first break after a word stays even when the word is too wide; a break after
    // nothing but blanks is none.
    size_t chosen = n;
    // The scan takes the last break that fits and relies on ascending breaks. For "ab cd ef" with
    // breaks at 3, 6 and 8 and room for "ab cd", it accepts 3 and 6 and stops at 8; the line is
    // [0, 5) and the next one starts at 6.
    bool found = false;
    for (; next < breaks.size(); ++next) {
      const size_t at = breaks[next];
      if (at != n && trimmed(start, at) == start) continue;
      if (found && !fits(start, at)) break;
      chosen = at;
      found = true;
    }
    const size_t stop =
        chosen == n || trimmed(start, chosen) == start ? chosen : trimmed(start, chosen);
    lines.emplace_back(begin + start, begin + stop);
    // Breaks at or before start were skipped, so chosen lies past it and the loop advances each
    // time.
    start = chosen;
    while (start < n && paragraph[start] == u' ') ++start;
  }
}

// Finds the ranges first, then shapes and measures each line by itself. The width matters only
// with tfWordBreak, and tfSingleLine overrides that flag and leaves line breaks inside the line.
// There is at least one line, even for empty text.
std::vector<TLine> LayOut(const TFont& font, std::u16string_view text, TTextFormat format,
                          int64_t width) {
  const bool rightToLeft = (format & tfRtlReading) != 0;
  TRanges ranges;
  if ((format & tfSingleLine) != 0) {
    ranges.emplace_back(0, text.size());
  } else {
    // Splits at each '\n' and drops one '\r' before it or at the end of the text. "a\r\nb\n" gives
    // [0, 1), [3, 4) and the empty [5, 5), so a final line break adds a line.
    size_t begin = 0;
    while (true) {
      size_t end = text.find(u'\n', begin);
      const bool last = end == std::u16string_view::npos;
      if (last) end = text.size();
      size_t stop = end;
      if (stop > begin && text[stop - 1] == u'\r') --stop;
      if ((format & tfWordBreak) != 0)
        WrapParagraph(font, text, begin, stop, width, rightToLeft, ranges);
      else
        ranges.emplace_back(begin, stop);
      if (last) break;
      begin = end + 1;
    }
  }
  std::vector<TLine> lines;
  lines.reserve(ranges.size());
  for (const auto& [b, e] : ranges)
    lines.push_back({b, e, fonts::MeasureLine(font, text.substr(b, e - b), rightToLeft)});
  return lines;
}

}  // namespace

TSize MeasureText(const TFont& font, const rtl::String& text, TTextFormat format, int32_t width) {
  int64_t widest = 0, height = 0;
  for (const TLine& line : LayOut(font, text, format, width)) {
    widest = std::max<int64_t>(widest, line.Metrics.Width);
    height += line.Metrics.Height();
  }
  return {Clamp32(widest), Clamp32(height)};
}

// The text is one left-to-right line here: line breaks in it add no height, unlike in MeasureText.
TSize TCanvas::TextExtent(const rtl::String& text) const {
  const fonts::TLineMetrics line = fonts::MeasureLine(*FFont, text, false);
  return {line.Width, line.Height()};
}

// Takes x and y as the line's top left corner before FOrigin is added, but deviceClip with it
// already added. The line must be the measure of this same text, because its Ascent sets the
// baseline: y 10, origin 5 and ascent 12 put it at 27.
void TCanvas::DrawLine(const TFont& font, int32_t x, int32_t y, std::u16string_view text,
                       bool rightToLeft, const fonts::TLineMetrics& line, const TRect& deviceClip) {
  if (deviceClip.Right <= deviceClip.Left || deviceClip.Bottom <= deviceClip.Top) return;
  const fonts::TMetrics metrics = fonts::Metrics(font);
  const TColor color = font.Color();
  const int64_t baseline = int64_t{y} + FOrigin.Y + line.Ascent;
  const int64_t left = int64_t{x} + FOrigin.X;
  if (left > deviceClip.Right || baseline - line.Ascent > deviceClip.Bottom ||
      baseline + line.Descent < deviceClip.Top)
    return;
  // The callback runs while RenderLine holds the font engine's lock, which is not recursive:
  // calling a function of fonts in here would lock it again. The metrics are therefore fetched
  // beforehand. The coverage may lie in a buffer reused for the next glyph, so it must not be
  // kept.
  fonts::RenderLine(font, text, rightToLeft, [&](int32_t pen, const fonts::TGlyphImage& glyph) {
    const int64_t gx = left + pen + glyph.Left, gy = baseline - glyph.Top;
    for (int32_t row = 0; row < glyph.Rows; ++row) {
      const int64_t py = gy + row;
      if (py < deviceClip.Top || py >= deviceClip.Bottom) continue;
      const uint8_t* coverage = glyph.Coverage + static_cast<size_t>(row) * glyph.Width;
      for (int32_t col = 0; col < glyph.Width; ++col) {
        const int64_t px = gx + col;
        if (coverage[col] == 0 || px < deviceClip.Left || px >= deviceClip.Right) continue;
        Blend(static_cast<int32_t>(px), static_cast<int32_t>(py), color, coverage[col]);
      }
    }
  });
  const TFontStyles style = font.Style();
  if ((style & (fsUnderline | fsStrikeOut)) == 0) return;
  // Both rules span the measured width, and their position and thickness come from the font's own
  // metrics, not from fallback fonts in the line. The strike-out is centred on its offset:
  // baseline 27, offset 4 and thickness 2 fill rows 22 and 23.
  const auto rule = [&](int64_t top) {
    const TRect r{Clamp32(left), Clamp32(top), Clamp32(left + line.Width),
                  Clamp32(top + metrics.UnderlineThickness)};
    FillDevice(Intersect(r, deviceClip), color);
  };
  if ((style & fsUnderline) != 0) rule(baseline + metrics.UnderlineOffset);
  if ((style & fsStrikeOut) != 0)
    rule(baseline - metrics.StrikeOutOffset - metrics.UnderlineThickness / 2);
}

void TCanvas::TextOut(int32_t x, int32_t y, const rtl::String& text) {
  const fonts::TLineMetrics line = fonts::MeasureLine(*FFont, text, false);
  // The background goes first, or it would cover the text.
  if (FBrush.Style() != bsClear)
    FillRect({x, y, Clamp32(int64_t{x} + line.Width), Clamp32(int64_t{y} + line.Height())});
  DrawLine(*FFont, x, y, text, false, line, DeviceClip());
  FPenPos = {Clamp32(int64_t{x} + line.Width), y};
}

// Fills the whole rectangle whatever the brush style, then clips the text to it; x and y need not
// lie inside.
void TCanvas::TextRect(const TRect& rect, int32_t x, int32_t y, const rtl::String& text) {
  FillRect(rect);
  DrawLine(*FFont, x, y, text, false, fonts::MeasureLine(*FFont, text, false),
           Intersect(DeviceClip(), Offset(rect, FOrigin)));
}

void TCanvas::TextRect(TRect& rect, const rtl::String& text, TTextFormat format) {
  const int64_t width = int64_t{rect.Right} - rect.Left;
  const std::vector<TLine> lines = LayOut(*FFont, text, format, width);
  int64_t height = 0;
  for (const TLine& line : lines) height += line.Metrics.Height();
  // Only measures: Left and Top stay, nothing is drawn, and the width passed in has already served
  // as the wrapping width.
  if ((format & tfCalcRect) != 0) {
    int64_t widest = 0;
    for (const TLine& line : lines) widest = std::max<int64_t>(widest, line.Metrics.Width);
    rect.Right = Clamp32(int64_t{rect.Left} + widest);
    rect.Bottom = Clamp32(int64_t{rect.Top} + height);
    return;
  }
  int64_t y = rect.Top;
  // tfBottom wins over tfVerticalCenter. Text taller than the rectangle starts above it: from 10
  // to 30 with a height of 30, centring gives y = 10 + (20 - 30) / 2 = 5.
  if ((format & tfBottom) != 0)
    y = int64_t{rect.Bottom} - height;
  else if ((format & tfVerticalCenter) != 0)
    y = rect.Top + (int64_t{rect.Bottom} - rect.Top - height) / 2;
  // The clip is in device coordinates, hence the offset by FOrigin; tfNoClip lifts only the limit
  // of the rectangle, not that of the canvas.
  const TRect clip =
      (format & tfNoClip) != 0 ? DeviceClip() : Intersect(DeviceClip(), Offset(rect, FOrigin));
  const std::u16string_view all(text);
  const bool rightToLeft = (format & tfRtlReading) != 0;
  for (const TLine& line : lines) {
    const int64_t lineWidth = line.Metrics.Width, lineHeight = line.Metrics.Height();
    int64_t x = rect.Left;
    if ((format & tfRight) != 0)
      x = int64_t{rect.Right} - lineWidth;
    else if ((format & tfCenter) != 0)
      x = rect.Left + (width - lineWidth) / 2;
    // Fills behind this line's own width only, and through the same clip as its text.
    if (FBrush.Style() != bsClear)
      FillDevice(Intersect(clip, Offset({Clamp32(x), Clamp32(y), Clamp32(x + lineWidth),
                                         Clamp32(y + lineHeight)},
                                        FOrigin)),
                 FBrush.Color());
    DrawLine(*FFont, Clamp32(x), Clamp32(y), all.substr(line.Begin, line.End - line.Begin),
             rightToLeft, line.Metrics, clip);
    // Lines can differ in height, as a fallback font may raise the ascent or descent of its line.
    y += lineHeight;
  }
}

}  // namespace vcl
