// Real fonts for the canvas: fontconfig picks the font file for a font's name and style
// (with its substitutes for names the machine lacks), FreeType renders antialiased glyphs at
// the font's pixel height. Faces and glyphs are cached; every call takes the engine's lock,
// so any thread may measure and draw.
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

// The advance of each UTF-16 unit of the text (the second half of a surrogate pair and
// control characters advance 0), in pixels.
std::vector<int32_t> Advances(const TFont& font, std::u16string_view text);

// One rendered glyph: Width x Rows coverage bytes (0 to 255), its top-left corner at
// (penX + Left, baseline - Top).
struct TGlyphImage {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Rows = 0;
  const uint8_t* Coverage = nullptr;
};

// Renders one line of text with its pen starting at x: calls draw for every glyph with ink,
// with the glyph's pen position. Control characters draw nothing.
void RenderLine(const TFont& font, std::u16string_view text, int32_t x,
                const std::function<void(int32_t penX, const TGlyphImage&)>& draw);

// The family and file that the font resolves to (empty when the machine has no font).
TFontSource Source(const TFont& font);

}  // namespace vcl::fonts
