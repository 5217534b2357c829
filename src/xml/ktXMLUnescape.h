// Unescaping of attribute values, inline for the item's reads (not exported).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "xml/ktXMLText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktxml {

// The reference at text[i], a '&' that is not the last unit: its character and its length,
// or 0 when no reference starts there (the '&' stands for itself). Raises as ktxXMLToStr does.
size_t ReferenceAt(std::u16string_view text, size_t i, char16_t& c);

// The first '&' in text[from, to), or to.
inline size_t NextAmpersand(const char16_t* text, size_t from, size_t to) {
#if defined(__SSE2__)
  if (to >= 8) {
    // Eight units at a time; the last eight (or the only ones) end at to, and units before
    // from in them are left out.
    const __m128i amp = _mm_set1_epi16(u'&');
    auto bits = [&](size_t at) {
      return static_cast<uint32_t>(_mm_movemask_epi8(
          _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), amp)));
    };
    for (; from + 8 < to; from += 8)
      if (const uint32_t b = bits(from)) return from + static_cast<size_t>(__builtin_ctz(b)) / 2;
    const uint32_t b = bits(to - 8) >> (2 * (from + 8 - to));
    return b != 0 ? from + static_cast<size_t>(__builtin_ctz(b)) / 2 : to;
  }
#endif
  while (from < to && text[from] != u'&') ++from;
  return from;
}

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
    const size_t next = NextAmpersand(t, i, n);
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
