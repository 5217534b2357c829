// Real fonts for the canvas: fontconfig picks the font file for a font's name and style
// (with its substitutes for names the machine lacks) and, for characters that file lacks,
// the first font of its sorted list that has them; HarfBuzz shapes each run of one font,
// script and direction; FreeType renders antialiased glyphs at the font's pixel height.
// Faces, fallback choices and glyphs are cached; every call takes the engine's lock, so any
// thread may measure and draw.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl::fonts {

// The vertical measures of a font in pixels. Height = Ascent + Descent is the line height.
// The underline lies UnderlineOffset pixels below the baseline, UnderlineThickness thick;
// the strike-out line StrikeOutOffset pixels above it.
struct TMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
  int32_t UnderlineOffset = 1;
  int32_t UnderlineThickness = 1;
  int32_t StrikeOutOffset = 0;
};

// The font's measures; fixed measures when the machine has no font at all.
TMetrics Metrics(const TFont& font);

// One shaped line: its advance, and the ascent and descent of the tallest of its fonts (the
// font's own at least, so an empty line has the font's height).
struct TLineMetrics {
  int32_t Width = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height() const { return Ascent + Descent; }
};
TLineMetrics MeasureLine(const TFont& font, std::u16string_view line, bool rightToLeft);

// The shaped advance that each UTF-16 unit of the text brings, in 1/64 pixel: a cluster's
// advance lies on its first unit, the others (the second half of a surrogate pair, marks
// joined to their base, control characters) bring 0. The sum over a line is its width
// before rounding to whole pixels.
std::vector<int32_t> Advances(const TFont& font, std::u16string_view text, bool rightToLeft);

// One rendered glyph: Width x Rows coverage bytes (0 to 255), its top-left corner at
// (penX + Left, baseline - Top).
struct TGlyphImage {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Rows = 0;
  const uint8_t* Coverage = nullptr;
};

// Shapes one line, its runs in visual order, with its pen starting at 0: calls draw for
// every glyph with ink, with the glyph's pen position (its offsets in the run included).
// Control characters draw nothing; an unpaired surrogate draws as U+FFFD.
void RenderLine(const TFont& font, std::u16string_view line, bool rightToLeft,
                const std::function<void(int32_t penX, const TGlyphImage&)>& draw);

// The glyph indices of a shaped line in visual order, each in the file of its run (for
// comparing with other shapers).
KT_PLATFORM_API std::vector<uint32_t> GlyphIndices(const TFont& font, std::u16string_view line,
                                                   bool rightToLeft);

// The family and file that the font resolves to (empty when the machine has no font).
TFontSource Source(const TFont& font);

// The fonts the text is drawn with: the font's own first, then each fallback font in the
// order the text first needs it. Empty when the machine has no font.
std::vector<TFontSource> Sources(const TFont& font, std::u16string_view text);

}  // namespace vcl::fonts
