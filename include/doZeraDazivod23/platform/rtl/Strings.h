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

// UTF-8 to UTF-16 in one pass. Malformed sequences (stray continuation bytes, overlong
// forms, surrogates, values above U+10FFFF, truncated sequences) each become U+FFFD.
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
