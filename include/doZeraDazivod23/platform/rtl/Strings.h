// String kinds of the platform and the conversions between UTF-8 and UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <doZeraDazivod23/platform/Export.h>

namespace rtl {

// The platform's string kinds. String and WideString are UTF-16 text; AnsiString holds
// 8-bit text in a code page, or plain bytes (digests, Base64 text, archive names).
using String = std::u16string;
using WideString = std::u16string;
using AnsiString = std::string;

// One step of UTF-8 decoding, the one rule for malformed bytes that every reader of UTF-8
// in the platform and the library follows: the code point at the start of bytes (not
// empty) and the bytes it takes, or, for a malformed start, Valid false, U+FFFD and the
// length of its maximal subpart (the longest start of a well-formed sequence, at least one
// byte), as Unicode recommends and ICU does. Overlong forms, surrogates, values above
// U+10FFFF, stray continuation bytes and cut-off sequences are malformed.
struct TUtf8Step {
  char32_t CodePoint;
  uint32_t Length;
  bool Valid;
};
inline TUtf8Step Utf8Step(std::string_view bytes) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return {b0, 1, true};
  uint32_t n;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  for (uint32_t k = 1; k < n; ++k) {
    if (k >= bytes.size()) return {0xFFFD, k, false};
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {0xFFFD, k, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, n, true};
}

// One step of UTF-16 decoding, the one surrogate rule of the platform and the library:
// the code point at the start of units (not empty) and the units it takes. A high
// surrogate followed by a low one is one code point of two units; any other surrogate is
// unpaired: Valid false, the unit itself as CodePoint, one unit (callers choose U+FFFD,
// a default character or a refusal).
struct TUtf16Step {
  char32_t CodePoint;
  uint32_t Length;
  bool Valid;
};
inline TUtf16Step Utf16Step(std::u16string_view units) {
  const char16_t c = units[0];
  if (c < 0xD800 || c > 0xDFFF) return {c, 1, true};
  if (c <= 0xDBFF && units.size() > 1 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
    return {0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (units[1] - 0xDC00), 2, true};
  return {c, 1, false};
}

// UTF-8 to UTF-16 in one pass; each malformed subpart becomes one U+FFFD (Utf8Step).
KT_PLATFORM_API String Utf8ToString(std::string_view utf8);

// UTF-16 to UTF-8 in one pass. An unpaired surrogate becomes U+FFFD.
KT_PLATFORM_API std::string StringToUtf8(std::u16string_view text);

// ASCII-only case mapping: letters A-Z and a-z change, everything else stays.
KT_PLATFORM_API char16_t AsciiUpper(char16_t c);
KT_PLATFORM_API char16_t AsciiLower(char16_t c);
KT_PLATFORM_API String AsciiUpperCase(std::u16string_view text);
KT_PLATFORM_API String AsciiLowerCase(std::u16string_view text);
// Case-insensitive comparison of ASCII letters; other characters compare by code unit.
KT_PLATFORM_API bool AsciiSameText(std::u16string_view a, std::u16string_view b);

// Locale-aware (ICU root) upper and lower case of the whole text, and case-insensitive
// comparison (ICU case folding): <0, 0, >0.
KT_PLATFORM_API String UpperCase(std::u16string_view text);
KT_PLATFORM_API String LowerCase(std::u16string_view text);
KT_PLATFORM_API int CompareText(std::u16string_view a, std::u16string_view b);
KT_PLATFORM_API bool SameText(std::u16string_view a, std::u16string_view b);

// Shorthand for literals and messages: UTF-8 in, UTF-16 out.
inline String U(std::string_view utf8) {
  return Utf8ToString(utf8);
}

}  // namespace rtl
