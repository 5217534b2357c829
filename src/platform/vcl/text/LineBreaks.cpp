/*
 * Collects the boundaries ICU's line iterator finds in the paragraph, falling back to one unbroken
 * line when ICU cannot run.
 */
#include "platform/vcl/text/LineBreaks.h"

#include <unicode/ubrk.h>

#include <climits>
#include <memory>

namespace vcl::text {

std::vector<size_t> BreakOpportunities(std::u16string_view paragraph) {
  std::vector<size_t> breaks;
  if (paragraph.empty()) return breaks;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(nullptr, &ubrk_close);
  // ICU takes a 32-bit length; a longer text leaves the iterator null.
  if (paragraph.size() <= static_cast<size_t>(INT32_MAX))
    it.reset(
        ubrk_open(UBRK_LINE, "", paragraph.data(), static_cast<int32_t>(paragraph.size()), &error));
  if (U_SUCCESS(error) && it != nullptr) {
    // Searching after 0 skips the boundary at the start: "ab cd" gives 3, 5.
    for (int32_t at = ubrk_following(it.get(), 0); at != UBRK_DONE; at = ubrk_next(it.get()))
      breaks.push_back(static_cast<size_t>(at));
  }
  // Adds the end only if the loop has not.
  if (breaks.empty() || breaks.back() != paragraph.size()) breaks.push_back(paragraph.size());
  return breaks;
}

}  // namespace vcl::text
