// Text helpers shared by the XML item tree, writer and readers (not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "xml/ktXMLScan.h"

namespace ktxml {

// Upper case of one UTF-16 code unit: ASCII by table, other units by the simple (length-
// keeping) Unicode mapping, so that positions in an upper-cased text match the original.
char16_t UpperUnit(char16_t c);

// Whether a and b are equal ignoring letter case, unit by unit under UpperUnit.
bool SameName(std::u16string_view a, std::u16string_view b);

// Appends text to out as UTF-8 (an unpaired surrogate becomes U+FFFD).
void AppendUtf8(rtl::AnsiString& out, std::u16string_view text);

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

// Writes the UTF-8 bytes decoded to out, which has room for count units (never more are
// needed); returns the units written. ASCII, the common case, is widened here.
inline size_t DecodeUtf8(char16_t* out, const char* bytes, size_t count) {
  if (scan::Widen(out, reinterpret_cast<const uint8_t*>(bytes), count)) return count;
  return DecodeUtf8InPlace(out, bytes, count);
}

// The rest of AssignUtf8 for bytes that are not all ASCII: out holds count units, each byte
// widened, right for those before the first that is not, which starts a sequence; from there
// the sequences are decoded and out is cut to the units written.
void AssignUtf8Sequences(rtl::String& out, const char* bytes, size_t count);

// Replaces out with the UTF-8 bytes decoded (malformed sequences become U+FFFD). Its length
// changes to the new one without emptying it first: mostly it then fills no new room. ASCII,
// the common case, is widened here in one pass, which also finds out whether it was.
[[gnu::always_inline]] inline void AssignUtf8(rtl::String& out, const char* bytes, size_t count) {
  if (out.size() != count) out.resize(count);
  if (!scan::Widen(out.data(), reinterpret_cast<const uint8_t*>(bytes), count))
    AssignUtf8Sequences(out, bytes, count);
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
