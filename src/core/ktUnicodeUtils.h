// The unit ktUnicodeUtils: conversions between 8-bit code pages and UTF-16, font character
// sets mapped to code pages and locales.
#pragma once

#include <cstdint>

#include "core/ktExport.h"
#include "platform/rtl/Strings.h"

// Character sets of fonts.
constexpr uint32_t ANSI_CHARSET = 0;
constexpr uint32_t DEFAULT_CHARSET = 1;
constexpr uint32_t SYMBOL_CHARSET = 2;
constexpr uint32_t MAC_CHARSET = 77;
constexpr uint32_t OEM_CHARSET = 255;

// 8-bit text to UTF-16. CodePage 0 takes the code page from CharSet (CharSetToCodePage, so
// EOSError for a set without one); otherwise CharSet is ignored; 1 and 2 are the system's OEM
// and Macintosh pages. Empty for empty text and for an unavailable code page; invalid bytes
// become U+FFFD.
KT_API WideString AnsiToUnicode(const AnsiString& Text, uint32_t CharSet, int32_t CodePage);

// UTF-16 to 8-bit text, with the same choice of code page. Characters that the code page
// lacks become "?"; empty for empty text and for an unavailable code page.
KT_API AnsiString _UnicodeToAnsi(const WideString& Text, uint32_t CharSet, int32_t CodePage);

// The code page of a font character set: 1 (default) the system's ANSI page, 77 gives 2
// (the Macintosh page), 255 gives 1 (the OEM page), others from the platform's table.
// Raises EOSError for a character set that has no code page.
KT_API int32_t CharSetToCodePage(uint32_t CharSet);

// OEM bytes to ANSI bytes, of the same length (see winapi::OemToCharBuffA).
KT_API AnsiString OemToStr(const AnsiString& Text);

// The locale identifier of a national character set; the thread's locale for any other.
KT_API uint32_t GetLocalByCharSet(uint32_t CharSet);
