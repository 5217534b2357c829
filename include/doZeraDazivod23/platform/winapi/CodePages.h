// Code-page conversion between 8-bit text and UTF-16, over ICU converters, and the font
// character-set table. The system's ANSI, OEM and Macintosh code pages come from Settings().
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

// Code pages with a meaning of their own: the configured ANSI, OEM and Macintosh code pages,
// the thread's ANSI code page (the configured ANSI one here), the symbol page and the UTFs.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_SYMBOL = 42;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

// The strict flags: fail with ERROR_NO_UNICODE_TRANSLATION instead of substituting.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// True when conversions with the code page are available (after resolving 0 to 3).
KT_PLATFORM_API BOOL IsValidCodePage(UINT codePage);

// Converts count bytes (-1: up to and including a terminating zero byte) to UTF-16.
// With wideCount 0 returns the number of UTF-16 units needed and writes nothing; otherwise
// writes them and returns the count, or 0 with ERROR_INSUFFICIENT_BUFFER when they do not
// fit. With flags 0 each invalid or unassigned byte sequence becomes U+FFFD (a lead byte
// without a valid trail byte counts alone, so the next byte is read on its own); with
// MB_ERR_INVALID_CHARS such input fails. Returns 0 with the last error set for count 0,
// an unavailable code page (ERROR_INVALID_PARAMETER) or other flags (ERROR_INVALID_FLAGS).
KT_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte,
                                        int count, char16_t* wide, int wideCount);

// Converts count UTF-16 units (-1: up to and including a terminating zero) to bytes of the
// code page, with the same size query and buffer rule as MultiByteToWideChar. A character
// that the code page lacks, and an unpaired surrogate, become the default character: the
// given one (one or two bytes, zero-terminated) or else "?"; usedDefaultChar, when given,
// tells whether that happened. No best-fit mapping: "ā" does not become "a". For UTF-8 and
// UTF-7 an unpaired surrogate becomes U+FFFD, and defaultChar and usedDefaultChar must be
// null (ERROR_INVALID_PARAMETER otherwise); WC_ERR_INVALID_CHARS makes it fail instead.
KT_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int count,
                                        char* multiByte, int multiByteCount,
                                        const char* defaultChar, BOOL* usedDefaultChar);

// OEM bytes to ANSI bytes, in place if source and dest are the same: length bytes through
// UTF-16 with the configured OEM and ANSI code pages. Writes exactly length bytes: when the
// ANSI text is shorter (double-byte OEM text) the rest is zero, when longer it is cut.
// Returns FALSE for null pointers.
KT_PLATFORM_API BOOL OemToCharBuffA(const char* source, char* dest, DWORD length);

// Character sets of fonts.
constexpr uint32_t ANSI_CHARSET = 0;
constexpr uint32_t DEFAULT_CHARSET = 1;
constexpr uint32_t SYMBOL_CHARSET = 2;
constexpr uint32_t MAC_CHARSET = 77;
constexpr uint32_t OEM_CHARSET = 255;

struct KT_PLATFORM_API CHARSETINFO {
  UINT ciCharset;
  UINT ciACP;
};

constexpr DWORD TCI_SRCCHARSET = 1;

// With TCI_SRCCHARSET, fills info with the character set given as source and its ANSI code
// page. FALSE with ERROR_INVALID_PARAMETER for a character set without a code page (1, 77
// and 255 among them) and for any other flag.
KT_PLATFORM_API BOOL TranslateCharsetInfo(uintptr_t source, CHARSETINFO& info, DWORD flags);

}  // namespace winapi
