// Unescaping of attribute values, inline for the item's reads (not exported).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "xml/ktXMLScan.h"
#include "xml/ktXMLText.h"

namespace ktxml {

// The reference at text[i], a '&' that is not the last unit: its character and its length,
// or 0 when no reference starts there (the '&' stands for itself). Raises as ktxXMLToStr does.
size_t ReferenceAt(std::u16string_view text, size_t i, char16_t& c);

// Writes ktxXMLToStr(text) to out, which has room for text.size() units (never more are
// needed) and does not overlap text; returns the units written. amp is the first '&' in
// text (text.size() when none), already found.
[[gnu::always_inline]] inline size_t Unescape(std::u16string_view text, size_t amp, char16_t* out) {
  const size_t n = text.size();
  const char16_t* t = text.data();
  CopyUnits(out, t, amp);
  size_t i = amp, k = amp;
  while (i < n) {
    // At a '&'; the last unit is never the start of a reference. "&#" with up to nine
    // decimal digits and ';' is read here, the rest by ReferenceAt.
    char16_t c = u'&';
    size_t length = 1;
    if (i + 3 < n && t[i + 1] == u'#') {
      const char16_t* digits = t + i + 2;
      const char16_t* end = t + std::min(n, i + 11);
      const char16_t* p = digits;
      uint32_t code = 0;
      for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - u'0')) <= 9; ++p)
        code = code * 10 + digit;
      if (p != digits && p < t + n && *p == u';') {
        c = static_cast<char16_t>(code & 0xFFFF);
        length = static_cast<size_t>(p - t) + 1 - i;
      } else if (const size_t units = ReferenceAt(text, i, c)) {
        length = units;
      }
    } else if (i + 1 < n) {
      if (const size_t units = ReferenceAt(text, i, c)) length = units;
    }
    out[k++] = c;
    i += length;
    // The run up to the next '&' as it is.
    const size_t next = scan::NextAmpersand(t, i, n);
    CopyUnits(out + k, t + i, next - i);
    k += next - i;
    i = next;
  }
  return k;
}

// ktxXMLToStr(text) written to the start of buffer, which grows to text.size() units when it
// is smaller and is never shrunk, so that its room is used again; returns those units. The
// rest of buffer is left unspecified, also when this raises. amp as for Unescape.
[[gnu::always_inline]] inline std::u16string_view XMLToStr(std::u16string_view text, size_t amp,
                                                           rtl::String& buffer) {
  if (buffer.size() < text.size()) buffer.resize(text.size());
  return std::u16string_view(buffer.data(), Unescape(text, amp, buffer.data()));
}

}  // namespace ktxml
