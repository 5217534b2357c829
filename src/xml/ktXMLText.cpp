#include "xml/ktXMLText.h"

#include <unicode/uchar.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktxml {

char16_t UpperUnit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 u = u_toupper(c);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x == y) continue;
    if (x < 0x80 && y < 0x80) {
      // Two ASCII units differ in case only when they are the same letter.
      if ((x | 0x20) != (y | 0x20) || (x | 0x20) < u'a' || (x | 0x20) > u'z') return false;
      continue;
    }
    if (UpperUnit(x) != UpperUnit(y)) return false;
  }
  return true;
}

namespace {

void AppendUtf8General(rtl::AnsiString& out, std::u16string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  // ASCII runs are the common case: copy them without the general encoder.
  while (i < n) {
    size_t start = i;
    while (i < n && text[i] < 0x80) ++i;
    if (i > start) {
      size_t old = out.size();
      out.resize(old + (i - start));
      char* dst = out.data() + old;
      for (size_t k = start; k < i; ++k) *dst++ = static_cast<char>(text[k]);
    }
    if (i == n) break;
    start = i;
    while (i < n && text[i] >= 0x80) ++i;
    out += rtl::StringToUtf8(text.substr(start, i - start));
  }
}

}  // namespace

void AppendUtf8(rtl::AnsiString& out, std::u16string_view text) {
  // Room for the text as ASCII, which it mostly is: narrowed eight units at a time up to the
  // first unit that is not; from there the general encoder goes on.
  const size_t n = text.size();
  const size_t old = out.size();
  out.resize(old + n);
  char* dst = out.data() + old;
  const char16_t* src = text.data();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(v, v));
  }
#endif
  for (; i < n && src[i] < 0x80; ++i) dst[i] = static_cast<char>(src[i]);
  if (i == n) return;
  out.resize(old + i);
  AppendUtf8General(out, text.substr(i));
}

void AssignUtf8(rtl::String& out, const char* bytes, size_t count) {
  // ASCII is the common case: widened in one pass, which also finds out whether it was.
  out.resize(count);
  if (!Widen(out.data(), reinterpret_cast<const uint8_t*>(bytes), count))
    out.resize(DecodeUtf8InPlace(out.data(), bytes, count));
}

size_t DecodeUtf8InPlace(char16_t* out, const char* bytes, size_t count) {
  // Sequence by sequence: ASCII eight bytes at a time where it runs on, the well-formed two-
  // and three-byte sequences of the Basic Multilingual Plane directly, everything else (four
  // bytes, malformed bytes) by rtl::Utf8Step, which decides what is malformed.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0, n = 0;
  while (i < count) {
    unsigned c = b[i];
    if (c < 0x80) {
      // A run of ASCII: sixteen bytes widened at a time (out has the room, as n <= i), each
      // step going on by the ASCII bytes among them; then one by one to its end.
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      while (i + 16 <= count) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(v, zero));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        const size_t ascii = high == 0 ? 16 : static_cast<size_t>(__builtin_ctz(high));
        i += ascii;
        n += ascii;
        if (ascii < 16) break;
      }
#else
      for (uint64_t word; i + 8 <= count; i += 8, n += 8) {
        std::memcpy(&word, b + i, 8);
        if ((word & 0x8080808080808080u) != 0) break;
        for (int k = 0; k < 8; ++k) out[n + k] = b[i + k];
      }
#endif
      for (; i < count && b[i] < 0x80; ++i) out[n++] = b[i];
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF && i + 1 < count && (b[i + 1] & 0xC0) == 0x80) {
      // Scripts of two-byte sequences mostly run on in them.
      do {
        out[n++] = static_cast<char16_t>(((c & 0x1F) << 6) | (b[i + 1] & 0x3F));
        i += 2;
      } while (i + 1 < count && (c = b[i]) >= 0xC2 && c <= 0xDF && (b[i + 1] & 0xC0) == 0x80);
      continue;
    }
    if (c >= 0xE0 && c <= 0xEF && i + 2 < count) {
      const unsigned c1 = b[i + 1], c2 = b[i + 2];
      const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (c1 >= lo && c1 <= hi && (c2 & 0xC0) == 0x80) {
        out[n++] = static_cast<char16_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F));
        i += 3;
        continue;
      }
    }
    const rtl::TUtf8Step step = rtl::Utf8Step(std::string_view(bytes + i, count - i));
    if (step.CodePoint >= 0x10000) {
      const char32_t v = step.CodePoint - 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(step.CodePoint);
    }
    i += step.Length;
  }
  return n;
}

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned bytes keep their own code.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

size_t DecodeWindows1252(char16_t* out, const char* bytes, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    auto b = static_cast<unsigned char>(bytes[k]);
    out[k] = (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : b;
  }
  return count;
}

void AssignWindows1252(rtl::String& out, const char* bytes, size_t count) {
  out.resize(count);
  DecodeWindows1252(out.data(), bytes, count);
}

const uint8_t* FindAngle(const uint8_t* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    if (mask != 0) return p + i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '<' || p[i] == '>') return p + i;
  return nullptr;
}

void AppendLatin1(rtl::String& out, const char* bytes, size_t count) {
  size_t old = out.size();
  out.resize(old + count);
  Widen(out.data() + old, reinterpret_cast<const uint8_t*>(bytes), count);
}

}  // namespace ktxml
