// Directional runs of one line of text by the Unicode bidirectional algorithm (ICU's ubidi).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>

namespace vcl::text {

// A run of UTF-16 units [Begin, End) of one embedding level; an odd level reads right to
// left.
struct TBidiRun {
  size_t Begin = 0;
  size_t End = 0;
  uint8_t Level = 0;
  bool RightToLeft() const { return (Level & 1) != 0; }
};

// The line's runs in visual order (left to right on the screen), with the paragraph level
// 0 (left to right) or 1 (right to left). Embeddings past the algorithm's depth of 125
// stay at the deepest level; text the algorithm refuses is one run at the paragraph level.
// The empty text has no runs.
KT_PLATFORM_API std::vector<TBidiRun> VisualRuns(std::u16string_view line, bool rightToLeft);

}  // namespace vcl::text
