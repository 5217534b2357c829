// The byte and unit scanners of the XML readers, the item and the escaping, in two sets of
// the same functions: ktxml::scalar, and ktxml::sse2 where the compiler targets SSE2 and the
// build leaves vector code on (KT_NO_SIMD undefined). ktxml::scan names the set the library
// uses; both stay callable in a vector build, so that tests compare them. Each function of
// sse2 gives what its namesake in scalar gives, for every input; this header is the only
// place that chooses between them. Not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__) && !defined(KT_NO_SIMD)
#define KT_XML_SSE2 1
#include <emmintrin.h>
#endif

namespace ktxml {

// What the scanners share in both sets.

inline constexpr size_t kNoPosition = std::u16string_view::npos;

// Blanks, tabs and line breaks between tags and inside text content: 9, 10, 11, 13 and 32.
inline bool IsBlankByte(uint8_t b) {
  return b == 9 || b == 10 || b == 11 || b == 13 || b == 32;
}

// Whether the unload marker ` ld="0"` ("ld" in any case) stands at p.
inline bool MarkerBytesAt(const char* p) {
  return p[0] == ' ' && (p[1] | 0x20) == 'l' && (p[2] | 0x20) == 'd' && p[3] == '=' &&
         p[4] == '"' && p[5] == '0' && p[6] == '"';
}

// A quoted value from its first unit on: its closing quote (kNoPosition when there is none)
// and its first '&' (End when it holds none; kNoPosition with End).
struct ValueEnd {
  size_t End;
  size_t Amp;
};

// What an attribute search found: the place (kNoPosition when none) and what the caller's
// test answered there.
template <class R>
struct AttributeFound {
  size_t Pos;
  R Said;
};

// The tolerant reader's split of a tag: none found.
inline constexpr size_t kNoSplit = static_cast<size_t>(-1);

namespace scalar {

// The first byte c in [p, p + n), or null.
inline const uint8_t* FindByte(const uint8_t* p, size_t n, uint8_t c) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}

// The first '<' or '>' in [p, p + n), or null.
inline const uint8_t* FindAngle(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '<' || p[i] == '>') return p + i;
  return nullptr;
}

// Each byte to the UTF-16 unit of the same value, written to dst[0, count); returns whether
// every byte was ASCII.
inline bool Widen(char16_t* dst, const uint8_t* bytes, size_t count) {
  unsigned any = 0;
  for (size_t i = 0; i < count; ++i) {
    dst[i] = bytes[i];
    any |= bytes[i];
  }
  return any < 0x80;
}

// The count of ASCII bytes the bytes start with; those are widened to out, which has room
// for count units (the rest of that room may be written too).
inline size_t WidenAsciiRun(char16_t* out, const uint8_t* b, size_t count) {
  size_t i = 0;
  for (uint64_t word; i + 8 <= count; i += 8) {
    std::memcpy(&word, b + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
    for (int k = 0; k < 8; ++k) out[i + k] = b[i + k];
  }
  for (; i < count && b[i] < 0x80; ++i) out[i] = b[i];
  return i;
}

// The count of ASCII bytes the bytes start with.
inline size_t AsciiPrefix(const uint8_t* b, size_t count) {
  size_t i = 0;
  while (i < count && b[i] < 0x80) ++i;
  return i;
}

// The count of ASCII units the text starts with; those are narrowed to dst, which has room
// for n bytes (the rest of that room may be written too).
inline size_t NarrowAscii(char* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i] < 0x80; ++i) dst[i] = static_cast<char>(src[i]);
  return i;
}

// The first '&' in text[from, to), or to.
inline size_t NextAmpersand(const char16_t* text, size_t from, size_t to) {
  while (from < to && text[from] != u'&') ++from;
  return from;
}

// The position of the first unit c in text from from on, or kNoPosition.
inline size_t FindUnit(std::u16string_view text, char16_t c, size_t from) {
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] == c) return i;
  return kNoPosition;
}

// Whether text holds the ASCII unit c.
inline bool HoldsUnit(std::u16string_view text, char c) {
  for (const char16_t unit : text)
    if (unit == static_cast<char16_t>(c)) return true;
  return false;
}

// The first byte in [p, end) that is not blank (IsBlankByte), or end.
inline const uint8_t* SkipBlankBytes(const uint8_t* p, const uint8_t* end) {
  while (p < end && IsBlankByte(*p)) ++p;
  return p;
}

// Whether the marker's seven bytes (MarkerBytesAt) stand anywhere in [p, end).
inline bool HasMarkerBytes(const char* p, const char* end) {
  for (; end - p >= 7; ++p)
    if (MarkerBytesAt(p)) return true;
  return false;
}

// The strict reader's tag end: the first '<' or '>' in [p, p + n), or null. candidate is set
// when a blank followed by 'l' or 'L' stands before it, where alone the unload marker can
// begin.
inline const uint8_t* ScanTagForMarker(const uint8_t* p, size_t n, bool& candidate) {
  size_t i = 0;
  unsigned marks = 0;
  for (; i < n; ++i) {
    const uint8_t b = p[i];
    if (b == '<' || b == '>') break;
    if ((b | 0x20) == 'l' && i > 0 && p[i - 1] == ' ') marks = 1;
  }
  candidate = marks != 0;
  return i < n ? p + i : nullptr;
}

// The tolerant reader's tag end: the offset of the first '<' or '>' in [p, p + n) (n when
// there is none), and in split the offset of the first blank, or of the first CR followed by
// LF, before it (kNoSplit when there is none).
[[gnu::always_inline]] inline size_t ScanTagForSplit(const uint8_t* p, size_t n, size_t& split) {
  split = kNoSplit;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '<' || p[i] == '>') return i;
    if (split == kNoSplit && (p[i] == ' ' || (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')))
      split = i;
  }
  return n;
}

// Text content as the readers keep it: each byte but blanks (IsBlankByte) as the unit of the
// same code, written to out, which has room for n units; returns the units kept.
inline size_t ContentUnits(char16_t* out, const uint8_t* p, size_t n) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    out[k] = b;
    k += !IsBlankByte(b);
  }
  return k;
}

// Whether the bytes are name exactly, each an ASCII character equal to its unit.
inline bool SameBytes(const char* bytes, size_t count, std::u16string_view name) {
  if (count != name.size()) return false;
  for (size_t i = 0; i < count; ++i)
    if (static_cast<unsigned char>(bytes[i]) != name[i] || name[i] >= 0x80) return false;
  return true;
}

// The value from text[from] on, in a text of size units.
inline ValueEnd ValueFrom(const char16_t* text, size_t size, size_t from) {
  size_t amp = kNoPosition;
  for (size_t p = from; p < size; ++p) {
    if (text[p] == u'"') return {p, amp == kNoPosition ? p : amp};
    if (text[p] == u'&' && amp == kNoPosition) amp = p;
  }
  return {kNoPosition, kNoPosition};
}

// The attribute rule: an attribute of an n-unit name can start at the start of the text or
// at the unit after a blank outside double-quoted values (a value without its closing quote
// runs to the end), and its name is followed by =". Each such place in order is offered to
// at(pos), which answers a value of its own type R: a value other than R{} takes the place.
// Returns the first place taken with at's answer there, or kNoPosition and R{}. first is the
// name's first unit: places whose unit differs from it ignoring ASCII case may be left out,
// so at must refuse those. The answer is returned rather than kept by at, so that nothing of
// at's needs a place in memory.
// Kept out of line: inlined beside the vector search, it made the attribute readers'
// common paths larger and slower.
template <class At>
[[gnu::noinline]] AttributeFound<std::invoke_result_t<At&, size_t>> FindAttribute(
    const char16_t* t, size_t size, size_t n, char16_t first, At at) {
  using R = std::invoke_result_t<At&, size_t>;
  (void)first;
  size_t start = 0;
  for (;;) {
    if (start + n + 2 <= size && t[start + n] == u'=' && t[start + n + 1] == u'"')
      if (const R said = at(start); said != R{}) return {start, said};
    size_t i = start;
    for (;;) {
      while (i < size && t[i] != u' ' && t[i] != u'"') ++i;
      if (i == size) return {kNoPosition, R{}};
      if (t[i] == u' ') break;
      i = FindUnit(std::u16string_view(t, size), u'"', i + 1);
      if (i == kNoPosition) return {kNoPosition, R{}};
      ++i;
    }
    start = i + 1;
  }
}

}  // namespace scalar

#if defined(KT_XML_SSE2)
namespace sse2 {

inline const uint8_t* FindByte(const uint8_t* p, size_t n, uint8_t c) {
  size_t i = 0;
  const __m128i v = _mm_set1_epi8(static_cast<char>(c));
  for (; i + 16 <= n; i += 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)));
    if (mask != 0) return p + i + static_cast<unsigned>(__builtin_ctz(mask));
  }
  for (; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}

inline const uint8_t* FindAngle(const uint8_t* p, size_t n) {
  size_t i = 0;
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    if (mask != 0) return p + i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  for (; i < n; ++i)
    if (p[i] == '<' || p[i] == '>') return p + i;
  return nullptr;
}

// Sixteen bytes at a time, and the rest, or a short text, by one more block of 16, 8 or 4
// that ends with the bytes, overlapping what was written (the same units again), so short
// names and the ends of texts take no byte-by-byte loop.
[[gnu::always_inline]] inline bool Widen(char16_t* dst, const uint8_t* bytes, size_t count) {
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
  return scalar::Widen(dst, bytes, count);
}

// Sixteen bytes widened at a time, each step going on by the ASCII bytes among them.
inline size_t WidenAsciiRun(char16_t* out, const uint8_t* b, size_t count) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= count) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    const size_t ascii = high == 0 ? 16 : static_cast<size_t>(__builtin_ctz(high));
    i += ascii;
    if (ascii < 16) return i;
  }
  for (; i < count && b[i] < 0x80; ++i) out[i] = b[i];
  return i;
}

inline size_t AsciiPrefix(const uint8_t* b, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    if (high != 0) return i + static_cast<unsigned>(__builtin_ctz(high));
  }
  while (i < count && b[i] < 0x80) ++i;
  return i;
}

// Eight units at a time up to the first that is not ASCII.
inline size_t NarrowAscii(char* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
  }
  for (; i < n && src[i] < 0x80; ++i) dst[i] = static_cast<char>(src[i]);
  return i;
}

inline size_t NextAmpersand(const char16_t* text, size_t from, size_t to) {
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
  return scalar::NextAmpersand(text, from, to);
}

inline size_t FindUnit(std::u16string_view text, char16_t c, size_t from) {
  const char16_t* p = text.data();
  const size_t n = text.size();
  size_t i = from;
  const __m128i v = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= n; i += 8) {
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)));
    if (mask != 0) return i + __builtin_ctz(mask) / 2;
  }
  for (; i < n; ++i)
    if (p[i] == c) return i;
  return kNoPosition;
}

// The 16 units at text as bytes: ASCII units stay, the others become 0xFF (or 0 from 0x8000
// on), bytes that no ASCII unit gives.
inline __m128i Bytes16(const char16_t* text) {
  return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8)));
}

// Sixteen units at a time as bytes (Bytes16), the rest one by one.
[[gnu::always_inline]] inline bool HoldsUnit(std::u16string_view text, char c) {
  const char16_t* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  const __m128i v = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16)
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes16(p + i), v)) != 0) return true;
  if (n >= 8 && i < n) {
    // The rest within the last sixteen units, or the last eight and the first eight.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (n >= 16 ? n - 16 : 0)));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(a, b), v)) != 0;
  }
  for (; i < n; ++i)
    if (p[i] == static_cast<char16_t>(c)) return true;
  return false;
}

// The bytes of v for which IsBlankByte holds, a bit each: 9 to 13 but 12, and 32.
inline unsigned BlankBits(__m128i v) {
  const __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(9));  // 0 to 4 for 9 to 13
  const __m128i ranged = _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(4)), low);
  const __m128i blanks =
      _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(12)), ranged),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(32)));
  return static_cast<unsigned>(_mm_movemask_epi8(blanks));
}

inline const uint8_t* SkipBlankBytes(const uint8_t* p, const uint8_t* end) {
  for (; end - p >= 16; p += 16) {
    const unsigned blanks = BlankBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (blanks != 0xFFFF) return p + __builtin_ctz(~blanks);
  }
  return scalar::SkipBlankBytes(p, end);
}

// Sixteen starting positions at a time: the blank and the four bytes `="0"` must all match;
// the letters are checked at the few positions left.
inline bool HasMarkerBytes(const char* p, const char* end) {
  const __m128i blank = _mm_set1_epi8(' '), eq = _mm_set1_epi8('='), quote = _mm_set1_epi8('"'),
                zero = _mm_set1_epi8('0');
  for (; end - p >= 16 + 6; p += 16) {
    auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    __m128i m = _mm_and_si128(_mm_cmpeq_epi8(at(0), blank), _mm_cmpeq_epi8(at(3), eq));
    m = _mm_and_si128(m, _mm_and_si128(_mm_cmpeq_epi8(at(4), quote), _mm_cmpeq_epi8(at(5), zero)));
    m = _mm_and_si128(m, _mm_cmpeq_epi8(at(6), quote));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(m)); mask != 0; mask &= mask - 1)
      if (MarkerBytesAt(p + __builtin_ctz(mask))) return true;
  }
  return scalar::HasMarkerBytes(p, end);
}

inline const uint8_t* ScanTagForMarker(const uint8_t* p, size_t n, bool& candidate) {
  size_t i = 0;
  unsigned marks = 0;
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), blank = _mm_set1_epi8(' '),
                ell = _mm_set1_epi8('l'), lower = _mm_set1_epi8(0x20);
  unsigned carry = 0;  // a blank in the last byte of the chunk before
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto angle = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt))));
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    const auto ells =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, lower), ell)));
    const unsigned m = ((blanks << 1) | carry) & ells;
    carry = blanks >> 15;
    if (angle != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(angle));
      candidate = (marks | (m & ((1u << k) - 1))) != 0;
      return p + i + k;
    }
    marks |= m;
  }
  for (; i < n; ++i) {
    const uint8_t b = p[i];
    if (b == '<' || b == '>') break;
    if ((b | 0x20) == 'l' && i > 0 && p[i - 1] == ' ') marks = 1;
  }
  candidate = marks != 0;
  return i < n ? p + i : nullptr;
}

[[gnu::always_inline]] inline size_t ScanTagForSplit(const uint8_t* p, size_t n, size_t& split) {
  split = kNoSplit;
  auto splitsAt = [p, n](size_t at) {
    return p[at] == ' ' || (p[at] == '\r' && at + 1 < n && p[at + 1] == '\n');
  };
  size_t i = 0;
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), blank = _mm_set1_epi8(' '),
                cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto angle = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt))));
    if (split == kNoSplit) {
      // Blanks and CRs before the end, each CR checked for its LF.
      auto candidates = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, cr))));
      if (angle != 0) candidates &= (1u << __builtin_ctz(angle)) - 1;
      for (; candidates != 0; candidates &= candidates - 1) {
        const size_t at = i + static_cast<unsigned>(__builtin_ctz(candidates));
        if (splitsAt(at)) {
          split = at;
          break;
        }
      }
    }
    if (angle != 0) return i + static_cast<unsigned>(__builtin_ctz(angle));
  }
  for (; i < n; ++i) {
    if (p[i] == '<' || p[i] == '>') return i;
    if (split == kNoSplit && splitsAt(i)) split = i;
  }
  return n;
}

// Content without blanks, the common case, is widened 16 or 8 bytes at a time (the last
// piece overlapping the one before); at the first piece with a blank the byte loop goes on
// from there, every byte before it kept.
inline size_t ContentUnits(char16_t* out, const uint8_t* p, size_t n) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  auto load = [p](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
  auto store = [out](size_t at, __m128i units) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), units);
  };
  if (n >= 16) {
    for (; i + 16 <= n; i += 16) {
      const __m128i v = load(i);
      if (BlankBits(v) != 0) break;
      store(i, _mm_unpacklo_epi8(v, zero));
      store(i + 8, _mm_unpackhi_epi8(v, zero));
    }
    if (i + 16 > n && i < n) {
      const __m128i v = load(n - 16);
      if (BlankBits(v) == 0) {
        store(n - 16, _mm_unpacklo_epi8(v, zero));
        store(n - 8, _mm_unpackhi_epi8(v, zero));
        return n;
      }
    }
    if (i == n) return n;
  } else if (n >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8));
    if (BlankBits(_mm_or_si128(_mm_slli_si128(head, 8), tail)) == 0) {
      store(0, _mm_unpacklo_epi8(head, zero));
      store(n - 8, _mm_unpacklo_epi8(tail, zero));
      return n;
    }
  }
  return i + scalar::ContentUnits(out + i, p + i, n - i);
}

// Four at a time (the last four overlapping the ones before): the bytes ASCII, and widened
// the same as the units.
inline bool SameBytes(const char* bytes, size_t count, std::u16string_view name) {
  if (count != name.size()) return false;
  auto same4 = [&](size_t at) {
    int32_t four;
    uint64_t units;
    std::memcpy(&four, bytes + at, 4);
    std::memcpy(&units, name.data() + at, 8);
    uint64_t wide;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&wide),
                     _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128()));
    return (static_cast<uint32_t>(four) & 0x80808080u) == 0 && wide == units;
  };
  if (count >= 4) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
      if (!same4(i)) return false;
    return i == count || same4(count - 4);
  }
  return scalar::SameBytes(bytes, count, name);
}

// Sixteen units at a time; a piece that would run past the end is loaded ending there.
inline ValueEnd ValueFrom(const char16_t* text, size_t size, size_t from) {
  if (size < 16) return scalar::ValueFrom(text, size, from);
  size_t amp = kNoPosition;
  const __m128i quote = _mm_set1_epi8('"'), ampersand = _mm_set1_epi8('&');
  for (size_t p = from; p < size; p += 16) {
    const size_t at = p + 16 <= size ? p : size - 16;
    const __m128i bytes = Bytes16(text + at);
    const unsigned drop = static_cast<unsigned>(p - at);
    const uint32_t quotes =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote))) >> drop;
    const uint32_t amps =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersand))) >> drop;
    if (quotes != 0) {
      const unsigned length = static_cast<unsigned>(__builtin_ctz(quotes));
      const size_t end = p + length;
      const uint32_t before = amps & ((1u << length) - 1);
      if (amp == kNoPosition)
        amp = before != 0 ? p + static_cast<size_t>(__builtin_ctz(before)) : end;
      return {end, amp};
    }
    if (amp == kNoPosition && amps != 0) amp = p + static_cast<size_t>(__builtin_ctz(amps));
  }
  return {kNoPosition, kNoPosition};
}

// For a name that starts with an ASCII unit, the places where a unit that may equal the
// name's first one (ignoring case) is followed n units on by =" are found 16 at a time, with
// the quotes; each place is then checked in turn: a blank before it and an even count of
// quotes before it, then at. The start of the text is left to the caller here, and other
// names and short texts go unit by unit.
template <class At>
[[gnu::always_inline]] inline AttributeFound<std::invoke_result_t<At&, size_t>> FindAttribute(
    const char16_t* t, size_t size, size_t n, char16_t first, At at) {
  using R = std::invoke_result_t<At&, size_t>;
  using Found = AttributeFound<R>;
  if (n == 0 || first >= 0x80 || size < n + 17) return scalar::FindAttribute(t, size, n, first, at);
  const size_t limit = size - n - 1;  // names that could still be followed by =" start before
  const __m128i quote = _mm_set1_epi8('"'), equals = _mm_set1_epi8('=');
  const __m128i lower = _mm_set1_epi8(0x20), zero = _mm_setzero_si128();
  const __m128i like = _mm_set1_epi8(static_cast<char>(first | 0x20));
  uint32_t before = 0;  // the quotes of the blocks before, xor-ed: their parity is the count's
  // The places in the 16 units from base on, loaded from from (at most base).
  // Inlined, or before would live in memory and each block wait on it.
  auto block = [&](size_t base, size_t from) __attribute__((always_inline))->Found {
    const unsigned drop = static_cast<unsigned>(base - from);
    const __m128i here = Bytes16(t + from);
    const __m128i alike = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(here, lower), like),
                                       _mm_cmplt_epi8(here, zero));  // non-ASCII: maybe
    const __m128i places =
        _mm_and_si128(alike, _mm_and_si128(_mm_cmpeq_epi8(Bytes16(t + from + n), equals),
                                           _mm_cmpeq_epi8(Bytes16(t + from + n + 1), quote)));
    const uint32_t quotes =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, quote))) >> drop;
    for (uint32_t found = static_cast<uint32_t>(_mm_movemask_epi8(places)) >> drop; found != 0;
         found &= found - 1) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(found));
      const size_t pos = base + i;
      if (pos == 0 || t[pos - 1] != u' ' ||
          __builtin_parity(before ^ (quotes & ((1u << i) - 1))) != 0)
        continue;
      if (const R said = at(pos); said != R{}) return {pos, said};
    }
    before ^= quotes;
    return {kNoPosition, R{}};
  };
  size_t base = 0;
  for (; base + 16 <= limit; base += 16)
    if (const Found found = block(base, base); found.Pos != kNoPosition) return found;
  // The rest, loaded ending at limit with its bits shifted down.
  return base < limit ? block(base, limit - 16) : Found{kNoPosition, R{}};
}

}  // namespace sse2

namespace scan = sse2;
#else
namespace scan = scalar;
#endif

}  // namespace ktxml
