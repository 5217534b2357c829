/*
 * Converts text between 8-bit code pages and UTF-16, and maps font character sets to code pages
 * and locales. Both conversions settle the code page first, through CharSetToCodePage when the
 * caller gives none, then convert into a guessed buffer and measure the exact length only if that
 * guess was too small. Failure of the platform's conversion shows as an empty result, while a
 * character set without a code page raises an error.
 */
#include <doZeraDazivod23/core/ktUnicodeUtils.h>

#include <algorithm>
#include <climits>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/winapi/CodePages.h>
#include <doZeraDazivod23/platform/winapi/Errors.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

// Code page 0 means "take it from the character set"; in that case the lookup can raise.
winapi::UINT ResolveCodePage(uint32_t CharSet, int32_t CodePage) {
  return static_cast<winapi::UINT>(CodePage == 0 ? CharSetToCodePage(CharSet) : CodePage);
}

}  // namespace

// Both conversions first try a buffer that is large enough for every code page's usual
// expansion, and only when that is too small ask the platform for the length first.
rtl::WideString AnsiToUnicode(const rtl::AnsiString& Text, uint32_t CharSet, int32_t CodePage) {
  // Resolved before the test for empty text, so a character set without a code page raises even
  // when there is nothing to convert.
  winapi::UINT cp = ResolveCodePage(CharSet, CodePage);
  // The platform's lengths are 32-bit; longer text is beyond what it converts.
  if (Text.empty() || Text.size() > static_cast<size_t>(INT_MAX)) return {};
  int count = static_cast<int>(Text.size());
  // One UTF-16 unit per byte is the first guess; the surplus is cut off by the resize at the end.
  rtl::WideString result(Text.size(), u'\0');
  int n = winapi::MultiByteToWideChar(cp, 0, Text.data(), count, result.data(), count);
  // Zero alone does not tell a short buffer from other failures, hence the error code. With any
  // other error n stays 0 and the result is resized to empty.
  if (n == 0 && winapi::GetLastError() == winapi::ERROR_INSUFFICIENT_BUFFER) {
    n = winapi::MultiByteToWideChar(cp, 0, Text.data(), count, nullptr, 0);
    result.assign(static_cast<size_t>(n), u'\0');
    if (n > 0) n = winapi::MultiByteToWideChar(cp, 0, Text.data(), count, result.data(), n);
  }
  result.resize(static_cast<size_t>(n));
  return result;
}

rtl::AnsiString _UnicodeToAnsi(const rtl::WideString& Text, uint32_t CharSet, int32_t CodePage) {
  winapi::UINT cp = ResolveCodePage(CharSet, CodePage);
  // The limit is half of INT_MAX because the buffer's size, count * 2, is passed as a 32-bit int
  // and must not overflow.
  if (Text.empty() || Text.size() > static_cast<size_t>(INT_MAX / 2)) return {};
  int count = static_cast<int>(Text.size());
  rtl::AnsiString result(Text.size() * 2, '\0');
  int n = winapi::WideCharToMultiByte(cp, 0, Text.data(), count, result.data(), count * 2, nullptr,
                                      nullptr);
  // Three euro signs in UTF-8 need 9 bytes but the first buffer has 6, so they come this way: the
  // call without a buffer returns 9, and the next one fills exactly that.
  if (n == 0 && winapi::GetLastError() == winapi::ERROR_INSUFFICIENT_BUFFER) {
    n = winapi::WideCharToMultiByte(cp, 0, Text.data(), count, nullptr, 0, nullptr, nullptr);
    result.assign(static_cast<size_t>(n), '\0');
    if (n > 0)
      n = winapi::WideCharToMultiByte(cp, 0, Text.data(), count, result.data(), n, nullptr,
                                      nullptr);
  }
  result.resize(static_cast<size_t>(n));
  return result;
}

int32_t CharSetToCodePage(uint32_t CharSet) {
  switch (CharSet) {
    case winapi::DEFAULT_CHARSET:
      return static_cast<int32_t>(winapi::GetACP());
    case winapi::MAC_CHARSET:
      return static_cast<int32_t>(winapi::CP_MACCP);
    case winapi::OEM_CHARSET:
      return static_cast<int32_t>(winapi::CP_OEMCP);
    default:
      break;
  }
  // The sets handled above depend on the system's settings; the rest are looked up in the
  // platform's table.
  winapi::CHARSETINFO info{};
  if (!winapi::TranslateCharsetInfo(CharSet, info, winapi::TCI_SRCCHARSET))
    rtl::RaiseLastOSError(winapi::GetLastError());
  return static_cast<int32_t>(info.ciACP);
}

rtl::AnsiString OemToStr(const rtl::AnsiString& Text) {
  if (Text.empty()) return {};
  rtl::AnsiString result(Text.size(), '\0');
  // Lengths beyond 32 bits are converted in pieces; a piece may split a double-byte pair
  // only in text of more than 4 GiB.
  size_t done = 0;
  while (done < Text.size()) {
    // The platform takes a 32-bit length. Text of 5 GiB goes as 4294967295 bytes and then the
    // remaining 1073741825.
    size_t piece = std::min<size_t>(Text.size() - done, UINT32_MAX);
    winapi::OemToCharBuffA(Text.data() + done, result.data() + done,
                           static_cast<winapi::DWORD>(piece));
    done += piece;
  }
  return result;
}

uint32_t GetLocalByCharSet(uint32_t CharSet) {
  switch (CharSet) {
    case 128:
      return 1041;
    case 129:
      return 1042;
    case 130:
      return 2066;
    case 134:
      return 2052;
    case 136:
      return 3076;
    case 161:
      return 1032;
    case 162:
      return 1055;
    case 163:
      return 1066;
    case 177:
      return 1037;
    case 178:
      return 13313;
    case 186:
      return 1061;
    case 204:
      return 1049;
    case 222:
      return 1054;
    case 238:
      return 1029;
    default:
      // Sets such as 0, 1 and 255 end here too, so their result can differ from thread to thread.
      return winapi::GetThreadLocale();
  }
}
