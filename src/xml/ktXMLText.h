// Text helpers shared by the XML item tree, writer and readers (not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/Strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktxml {

// Upper case of one UTF-16 code unit: ASCII by table, other units by the simple (length-
// keeping) Unicode mapping, so that positions in an upper-cased text match the original.
char16_t UpperUnit(char16_t c);

// Whether a and b are equal ignoring letter case, unit by unit under UpperUnit.
bool SameName(std::u16string_view a, std::u16string_view b);

// Appends text to out as UTF-8 (an unpaired surrogate becomes U+FFFD).
void AppendUtf8(rtl::AnsiString& out, std::u16string_view text);

// Replaces out with the UTF-8 bytes decoded (malformed sequences become U+FFFD).
void AssignUtf8(rtl::String& out, const char* bytes, size_t count);

// The UTF-8 bytes decoded to out (room for count units, never more are needed), sequence
// by sequence in one pass, malformed sequences by the rule of rtl::Utf8Step, as
// rtl::Utf8ToString does; returns the units written. The readers' decoding of text that is
// not all ASCII.
size_t DecodeUtf8InPlace(char16_t* out, const char* bytes, size_t count);

// The same for Windows-1252, which writes count units.
size_t DecodeWindows1252(char16_t* out, const char* bytes, size_t count);

// Replaces out with the bytes decoded as Windows-1252 (the code page of older files).
void AssignWindows1252(rtl::String& out, const char* bytes, size_t count);

// Appends each byte as the character of the same code (the readers' text content).
void AppendLatin1(rtl::String& out, const char* bytes, size_t count);

// The first '<' or '>' in [p, p + n), or null.
const uint8_t* FindAngle(const uint8_t* p, size_t n);

// The first byte c in [p, p + n), or null.
inline const uint8_t* FindByte(const uint8_t* p, size_t n, uint8_t c) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(c));
  for (; i + 16 <= n; i += 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)));
    if (mask != 0) return p + i + static_cast<unsigned>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}

// Copies count units to out, which does not overlap from, in pieces of 8, 4 or 2 units that
// may overlap one another within the copy (never the units around it): texts are mostly short,
// so without a call.
inline void CopyUnits(char16_t* out, const char16_t* from, size_t count) {
  auto piece = [&](size_t at, size_t units) {
    unsigned char bytes[16];
    std::memcpy(bytes, from + at, units * 2);
    std::memcpy(out + at, bytes, units * 2);
  };
  if (count >= 8) {
    size_t at = 0;
    for (; at + 8 < count; at += 8) piece(at, 8);
    piece(count - 8, 8);
  } else if (count >= 4) {
    piece(0, 4);
    piece(count - 4, 4);
  } else if (count >= 2) {
    piece(0, 2);
    piece(count - 2, 2);
  } else if (count == 1) {
    out[0] = from[0];
  }
}

// Each byte to the UTF-16 unit of the same value; returns whether every byte was ASCII.
// Sixteen bytes at a time, and the rest, or a short text, by one more block of 16, 8 or 4
// that ends with the bytes, overlapping what was written (the same units again), so short
// names and the ends of texts take no byte-by-byte loop.
[[gnu::always_inline]] inline bool Widen(char16_t* dst, const uint8_t* bytes, size_t count) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i high = zero;
  auto wide16 = [&](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    high = _mm_or_si128(high, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 8), _mm_unpackhi_epi8(v, zero));
  };
  if (count >= 16) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) wide16(i);
    if (i < count) wide16(count - 16);
    return _mm_movemask_epi8(high) == 0;
  }
  if (count >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + count - 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(head, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + count - 8), _mm_unpacklo_epi8(tail, zero));
    return _mm_movemask_epi8(_mm_or_si128(head, tail)) == 0;
  }
  if (count >= 4) {
    int32_t head, tail;
    std::memcpy(&head, bytes, 4);
    std::memcpy(&tail, bytes + count - 4, 4);
    const __m128i h = _mm_cvtsi32_si128(head), t = _mm_cvtsi32_si128(tail);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(h, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + count - 4), _mm_unpacklo_epi8(t, zero));
    return _mm_movemask_epi8(_mm_or_si128(h, t)) == 0;
  }
#endif
  unsigned any = 0;
  for (size_t i = 0; i < count; ++i) {
    dst[i] = bytes[i];
    any |= bytes[i];
  }
  return any < 0x80;
}

// Writes the UTF-8 bytes decoded to out, which has room for count units (never more are
// needed); returns the units written. ASCII, the common case, is widened here.
inline size_t DecodeUtf8(char16_t* out, const char* bytes, size_t count) {
  if (Widen(out, reinterpret_cast<const uint8_t*>(bytes), count)) return count;
  return DecodeUtf8InPlace(out, bytes, count);
}

// ktxXMLToStr of a part of a text, without copying the part first.
rtl::String XMLToStr(std::u16string_view text);
// The same when amp, the first '&' in text (text.size() when none), is known.
rtl::String XMLToStr(std::u16string_view text, size_t amp);

// Whether ktxStrToXML replaces the unit c (all the units it replaces are below 64).
inline bool IsEscaped(char16_t c) {
  constexpr uint64_t kEscaped =
      1ull << 0 | 1ull << 10 | 1ull << 13 | 1ull << 34 | 1ull << 38 | 1ull << 60 | 1ull << 62;
  return c < 64 && (kEscaped >> c & 1) != 0;
}

// The first unit of text that ktxStrToXML replaces, or text.size().
inline size_t FirstToEscape(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && !IsEscaped(text[i])) ++i;
  return i;
}

// The length of ktxStrToXML(text), and the escaped text written to out, which has room for
// that many units (returned).
size_t EscapedSize(std::u16string_view text);
size_t EscapeTo(std::u16string_view text, char16_t* out);

}  // namespace ktxml
