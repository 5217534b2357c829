// The canvas's text: measuring, laying out in rectangles (alignment, line breaks, word
// wrap) and drawing glyphs of the font engine with underline and strike-out.
#include <algorithm>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include "platform/vcl/RectMath.h"
#include "platform/vcl/text/FontEngine.h"

namespace vcl {
namespace {

using rects::Clamp32;
using rects::Intersect;
using rects::Offset;

struct TLine {
  size_t Begin = 0;
  size_t End = 0;
  int64_t Width = 0;
};

int64_t Sum(const std::vector<int32_t>& advances, size_t begin, size_t end) {
  int64_t total = 0;
  for (size_t i = begin; i < end; ++i) total += advances[i];
  return total;
}

// Breaks [begin, end) of the text into lines no wider than width where a blank allows.
void WrapParagraph(std::u16string_view text, const std::vector<int32_t>& advances, size_t begin,
                   size_t end, int64_t width, std::vector<TLine>& lines) {
  size_t i = begin;
  while (true) {
    const size_t start = i;
    int64_t w = 0;
    size_t lastBreak = std::u16string_view::npos;
    size_t j = start;
    for (; j < end; ++j) {
      if (text[j] == u' ') {
        if (j > start && text[j - 1] != u' ') lastBreak = j;
      } else if (w + advances[j] > width && lastBreak != std::u16string_view::npos) {
        break;
      }
      w += advances[j];
    }
    if (j >= end) {
      lines.push_back({start, end, Sum(advances, start, end)});
      return;
    }
    lines.push_back({start, lastBreak, Sum(advances, start, lastBreak)});
    i = lastBreak;
    while (i < end && text[i] == u' ') ++i;
    if (i >= end) return;
  }
}

std::vector<TLine> LayOut(std::u16string_view text, const std::vector<int32_t>& advances,
                          TTextFormat format, int64_t width) {
  std::vector<TLine> lines;
  if ((format & tfSingleLine) != 0) {
    lines.push_back({0, text.size(), Sum(advances, 0, text.size())});
    return lines;
  }
  size_t begin = 0;
  while (true) {
    size_t end = text.find(u'\n', begin);
    const bool last = end == std::u16string_view::npos;
    if (last) end = text.size();
    size_t stop = end;
    if (stop > begin && text[stop - 1] == u'\r') --stop;
    if ((format & tfWordBreak) != 0)
      WrapParagraph(text, advances, begin, stop, width, lines);
    else
      lines.push_back({begin, stop, Sum(advances, begin, stop)});
    if (last) break;
    begin = end + 1;
  }
  return lines;
}

}  // namespace

TSize MeasureText(const TFont& font, const rtl::String& text, TTextFormat format, int32_t width) {
  const std::vector<int32_t> advances = fonts::Advances(font, text);
  const std::vector<TLine> lines = LayOut(text, advances, format, width);
  int64_t widest = 0;
  for (const TLine& line : lines) widest = std::max(widest, line.Width);
  const int64_t height = int64_t{fonts::Metrics(font).Height} * static_cast<int64_t>(lines.size());
  return {Clamp32(widest), Clamp32(height)};
}

TSize TCanvas::TextExtent(const rtl::String& text) const {
  const std::vector<int32_t> advances = fonts::Advances(*FFont, text);
  return {Clamp32(Sum(advances, 0, advances.size())), fonts::Metrics(*FFont).Height};
}

void TCanvas::DrawLine(const TFont& font, int32_t x, int32_t y, std::u16string_view text,
                       const TRect& deviceClip) {
  if (deviceClip.Right <= deviceClip.Left || deviceClip.Bottom <= deviceClip.Top) return;
  const fonts::TMetrics metrics = fonts::Metrics(font);
  const TColor color = font.Color();
  const int64_t baseline = int64_t{y} + FOrigin.Y + metrics.Ascent;
  const int64_t left = int64_t{x} + FOrigin.X;
  if (left > deviceClip.Right || baseline - metrics.Ascent > deviceClip.Bottom ||
      baseline + metrics.Descent < deviceClip.Top)
    return;
  fonts::RenderLine(font, text, 0, [&](int32_t pen, const fonts::TGlyphImage& glyph) {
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
  const std::vector<int32_t> advances = fonts::Advances(font, text);
  const int64_t width = Sum(advances, 0, advances.size());
  const auto rule = [&](int64_t top) {
    const TRect r{Clamp32(left), Clamp32(top), Clamp32(left + width),
                  Clamp32(top + metrics.UnderlineThickness)};
    FillDevice(Intersect(r, deviceClip), color);
  };
  if ((style & fsUnderline) != 0) rule(baseline + metrics.UnderlineOffset);
  if ((style & fsStrikeOut) != 0)
    rule(baseline - metrics.StrikeOutOffset - metrics.UnderlineThickness / 2);
}

void TCanvas::TextOut(int32_t x, int32_t y, const rtl::String& text) {
  const TSize extent = TextExtent(text);
  if (FBrush.Style() != bsClear)
    FillRect({x, y, Clamp32(int64_t{x} + extent.cx), Clamp32(int64_t{y} + extent.cy)});
  DrawLine(*FFont, x, y, text, DeviceClip());
  FPenPos = {Clamp32(int64_t{x} + extent.cx), y};
}

void TCanvas::TextRect(const TRect& rect, int32_t x, int32_t y, const rtl::String& text) {
  FillRect(rect);
  DrawLine(*FFont, x, y, text, Intersect(DeviceClip(), Offset(rect, FOrigin)));
}

void TCanvas::TextRect(TRect& rect, const rtl::String& text, TTextFormat format) {
  const std::vector<int32_t> advances = fonts::Advances(*FFont, text);
  const int64_t width = int64_t{rect.Right} - rect.Left;
  const std::vector<TLine> lines = LayOut(text, advances, format, width);
  const int32_t lineHeight = fonts::Metrics(*FFont).Height;
  const int64_t height = int64_t{lineHeight} * static_cast<int64_t>(lines.size());
  if ((format & tfCalcRect) != 0) {
    int64_t widest = 0;
    for (const TLine& line : lines) widest = std::max(widest, line.Width);
    rect.Right = Clamp32(int64_t{rect.Left} + widest);
    rect.Bottom = Clamp32(int64_t{rect.Top} + height);
    return;
  }
  int64_t y = rect.Top;
  if ((format & tfBottom) != 0)
    y = int64_t{rect.Bottom} - height;
  else if ((format & tfVerticalCenter) != 0)
    y = rect.Top + (int64_t{rect.Bottom} - rect.Top - height) / 2;
  const TRect clip =
      (format & tfNoClip) != 0 ? DeviceClip() : Intersect(DeviceClip(), Offset(rect, FOrigin));
  const std::u16string_view all(text);
  for (const TLine& line : lines) {
    int64_t x = rect.Left;
    if ((format & tfRight) != 0)
      x = int64_t{rect.Right} - line.Width;
    else if ((format & tfCenter) != 0)
      x = rect.Left + (width - line.Width) / 2;
    if (FBrush.Style() != bsClear)
      FillDevice(Intersect(clip, Offset({Clamp32(x), Clamp32(y), Clamp32(x + line.Width),
                                         Clamp32(y + lineHeight)},
                                        FOrigin)),
                 FBrush.Color());
    DrawLine(*FFont, Clamp32(x), Clamp32(y), all.substr(line.Begin, line.End - line.Begin), clip);
    y += lineHeight;
  }
}

}  // namespace vcl
