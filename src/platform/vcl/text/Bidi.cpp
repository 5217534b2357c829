/*
 * Hands the line to ICU as one paragraph at a fixed level of 0 or 1 and copies ICU's visual runs
 * into half-open ranges; when ICU fails or cannot take the length, one run covers the whole line.
 */
#include "platform/vcl/text/Bidi.h"

#include <unicode/ubidi.h>

#include <climits>
#include <memory>

namespace vcl::text {

std::vector<TBidiRun> VisualRuns(std::u16string_view line, bool rightToLeft) {
  std::vector<TBidiRun> runs;
  if (line.empty()) return runs;
  const uint8_t paragraph = rightToLeft ? 1 : 0;
  const TBidiRun whole{0, line.size(), paragraph};
  if (line.size() > static_cast<size_t>(INT32_MAX)) return {whole};
  UErrorCode error = U_ZERO_ERROR;
  const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(
      ubidi_openSized(static_cast<int32_t>(line.size()), 0, &error), &ubidi_close);
  if (U_FAILURE(error) || bidi == nullptr) return {whole};
  ubidi_setPara(bidi.get(), line.data(), static_cast<int32_t>(line.size()), paragraph, nullptr,
                &error);
  const int32_t count = U_SUCCESS(error) ? ubidi_countRuns(bidi.get(), &error) : 0;
  if (U_FAILURE(error) || count <= 0) return {whole};
  runs.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0, length = 0;
    ubidi_getVisualRun(bidi.get(), i, &start, &length);
    const auto begin = static_cast<size_t>(start);
    // The level is asked for by logical index, which start is even though i counts in visual
    // order; one unit is enough, as a run has a single level.
    runs.push_back(
        {begin, begin + static_cast<size_t>(length), ubidi_getLevelAt(bidi.get(), start)});
  }
  return runs;
}

}  // namespace vcl::text
