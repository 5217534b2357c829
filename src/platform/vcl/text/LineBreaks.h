// Where a line of text may break, by the Unicode line breaking rules (ICU's line break
// iterator).
#pragma once

#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>

namespace vcl::text {

// The offsets (UTF-16 units, ascending, past 0) at which a new line may begin; the text's
// end is always the last. Between words of Latin text that is after their blanks; between
// ideographs or kana, and between Thai words, it is between the characters or words. The
// empty text has none.
KT_PLATFORM_API std::vector<size_t> BreakOpportunities(std::u16string_view paragraph);

}  // namespace vcl::text
