// The unit ktCore: text conversions with an explicit code page, capitalisation, the module's
// folder, the shell's "open", temporary files and a 64-bit stream seek; and ktCRC32.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// The text with A-Z lowered and then the first character after each run of blanks (' '
// only) raised, a-z only: with AllWords every word's, else only the first word's.
KT_API rtl::String ktCapitalizeStr(const rtl::String& Text, bool AllWords);

// Text to 8-bit text in the code page (0: the system's ANSI page; see _UnicodeToAnsi).
KT_API rtl::AnsiString ktStrToAnsi(const rtl::String& Text, int32_t CodePage);
// 8-bit text in the code page (0: the system's ANSI page) to text; see AnsiToUnicode.
KT_API rtl::String ktAnsiToStr(const rtl::AnsiString& Text, int32_t CodePage);
// The text unchanged: both kinds are UTF-16, so the code page is not used.
KT_API rtl::WideString ktStrToWStr(const rtl::String& Text, int32_t CodePage);
KT_API rtl::String ktWStrToStr(const rtl::WideString& Text, int32_t CodePage);

// The folder of the library's own file (not of the host's executable), ending with '/';
// empty when the module's path is unknown. The whole path, with no 260-character cut.
KT_API rtl::String ktGetAppPath();

// Opens the file or address with the desktop's opener; true when it was started. Never
// raises. The window handle and show command do not matter on this platform.
KT_API bool ktShellExecute(const rtl::String& FileName, int32_t ShowCmd);
KT_API bool ktShellExecute(uint32_t Handle, const rtl::String& FileName, int32_t ShowCmd);

// The system's temporary folder ($TMPDIR or "/tmp") with a trailing '/'; empty when the
// system gives none that fits 260 characters.
KT_API rtl::String ktGetTemporaryFolder();

// Creates a new, empty, owner-only file and returns its full path: in Folder when that names
// an existing folder (links followed), else in the temporary folder; named by up to three
// characters of Prefix, eight hexadecimal digits and ".TMP". Empty when the file cannot be
// created; the caller finds out when opening it.
KT_API rtl::String ktGetTempFileName(const rtl::String& Folder, const rtl::String& Prefix);

// ktGetTempFileName in the temporary folder with the prefix "kq".
KT_API rtl::String ktGetTempFile();

// Seeks the stream (origin 0 beginning, 1 current, 2 end) and returns the new position,
// as a 64-bit seek: beyond 2 GiB it is the true position, not a wrapped 32-bit one.
// Errors of the stream pass through.
KT_API int64_t ktSeek(rtl::TStream& Stream, int32_t Offset, uint16_t Origin);
