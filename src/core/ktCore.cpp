/*
 * Small helpers over the platform layer: they capitalise text, convert it to and from 8-bit code
 * pages, find the module's folder, open files through the shell, make temporary file names and
 * move a stream. The functions keep no state of their own; the shorter forms fill in fixed
 * arguments and call the fuller ones, and the text conversions are passed on to ktUnicodeUtils.
 */
#include <doZeraDazivod23/core/ktCore.h>

#include <climits>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktUnicodeUtils.h>
#include <doZeraDazivod23/platform/winapi/Files.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/Shell.h>

rtl::String ktCapitalizeStr(const rtl::String& Text, bool AllWords) {
  rtl::String result = rtl::AsciiLowerCase(Text);
  bool capitalizeNext = true;
  for (char16_t& c : result) {
    if (capitalizeNext && c != u' ') c = rtl::AsciiUpper(c);
    capitalizeNext = c == u' ';
    // Leading spaces keep the flag set, so without AllWords the loop ends at the first character
    // that is not a space: "  hELLO wORLD" becomes "  Hello world", and with AllWords "  Hello
    // World".
    if (!AllWords && !capitalizeNext) break;
  }
  return result;
}

rtl::AnsiString ktStrToAnsi(const rtl::String& Text, int32_t CodePage) {
  return _UnicodeToAnsi(Text, winapi::DEFAULT_CHARSET, CodePage);
}

rtl::String ktAnsiToStr(const rtl::AnsiString& Text, int32_t CodePage) {
  return AnsiToUnicode(Text, winapi::DEFAULT_CHARSET, CodePage);
}

rtl::WideString ktStrToWStr(const rtl::String& Text, int32_t) {
  return Text;
}

rtl::String ktWStrToStr(const rtl::WideString& Text, int32_t) {
  return Text;
}

rtl::String ktGetAppPath() {
  // The whole path, however long: a path cut at 260 characters would name another folder.
  rtl::String path = winapi::GetModuleFileNameW(ktModuleHandle(), PATH_MAX);
  // The slash stays in the result, so a file name can be appended directly: "/opt/app/x.so" gives
  // "/opt/app/".
  size_t slash = path.rfind(u'/');
  return slash == rtl::String::npos ? rtl::String() : path.substr(0, slash + 1);
}

bool ktShellExecute(uint32_t Handle, const rtl::String& FileName, int32_t ShowCmd) {
  try {
    // ShellExecute signals success by a value above 32; lower values are error codes.
    return winapi::ShellExecuteW(Handle, u"open", FileName, u"", u"", ShowCmd) > 32;
  } catch (...) {
    return false;  // e.g. no memory for the arguments
  }
}

bool ktShellExecute(const rtl::String& FileName, int32_t ShowCmd) {
  return ktShellExecute(0, FileName, ShowCmd);
}

rtl::String ktGetTemporaryFolder() {
  return winapi::GetTempPathW(260);
}

rtl::String ktGetTempFileName(const rtl::String& Folder, const rtl::String& Prefix) {
  rtl::String folder = Folder;
  // An empty Folder, or one that names a plain file, is replaced by the temporary folder instead
  // of failing.
  if (folder.empty() || winapi::GetFileAttributesW(folder) != winapi::FILE_ATTRIBUTE_DIRECTORY)
    folder = winapi::GetTempPathW(255);
  if (folder.empty()) return {};
  if (folder.back() != u'/') folder.push_back(u'/');
  rtl::String fileName;
  winapi::GetTempFileNameW(folder, Prefix, 0, fileName);
  return fileName;
}

rtl::String ktGetTempFile() {
  return ktGetTempFileName(ktGetTemporaryFolder(), u"kq");
}

int64_t ktSeek(rtl::TStream& Stream, int32_t Offset, uint16_t Origin) {
  // The full 64-bit position: a 32-bit one would be wrong beyond 2 GiB.
  return Stream.Seek(static_cast<int64_t>(Offset), Origin);
}
