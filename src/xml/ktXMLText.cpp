#include "xml/ktXMLText.h"

#include <unicode/uchar.h>

#include <cstring>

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
  // Room for the text as ASCII, which it mostly is: narrowed up to the first unit that is not
  // (eight units at a time where vectors are on); from there the general encoder goes on.
  const size_t n = text.size();
  const size_t old = out.size();
  out.resize(old + n);
  char* dst = out.data() + old;
  const size_t i = scan::NarrowAscii(dst, text.data(), n);
  if (i == n) return;
  out.resize(old + i);
  AppendUtf8General(out, text.substr(i));
}

void AssignUtf8Sequences(rtl::String& out, const char* bytes, size_t count) {
  const size_t i = scan::AsciiPrefix(reinterpret_cast<const uint8_t*>(bytes), count);
  out.resize(i + DecodeUtf8InPlace(out.data() + i, bytes + i, count - i));
}

size_t DecodeUtf8InPlace(char16_t* out, const char* bytes, size_t count) {
  // Sequence by sequence: ASCII by runs where it runs on, the well-formed two-
  // and three-byte sequences of the Basic Multilingual Plane directly, everything else (four
  // bytes, malformed bytes) by rtl::Utf8Step, which decides what is malformed.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0, n = 0;
  while (i < count) {
    unsigned c = b[i];
    if (c < 0x80) {
      // A run of ASCII (out has the room, as n <= i).
      const size_t run = scan::WidenAsciiRun(out + n, b + i, count - i);
      i += run;
      n += run;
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

void AppendLatin1(rtl::String& out, const char* bytes, size_t count) {
  size_t old = out.size();
  out.resize(old + count);
  scan::Widen(out.data() + old, reinterpret_cast<const uint8_t*>(bytes), count);
}

}  // namespace ktxml
