#include <doZeraDazivod23/core/ktCore.h>

#include <climits>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktUnicodeUtils.h>
#include <doZeraDazivod23/platform/winapi/Files.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/Shell.h>

String ktCapitalizeStr(const String& Text, bool AllWords) {
  String result = rtl::AsciiLowerCase(Text);
  bool capitalizeNext = true;
  for (char16_t& c : result) {
    if (capitalizeNext && c != u' ') c = rtl::AsciiUpper(c);
    capitalizeNext = c == u' ';
    if (!AllWords && !capitalizeNext) break;
  }
  return result;
}

AnsiString ktStrToAnsi(const String& Text, int32_t CodePage) {
  return _UnicodeToAnsi(Text, DEFAULT_CHARSET, CodePage);
}

String ktAnsiToStr(const AnsiString& Text, int32_t CodePage) {
  return AnsiToUnicode(Text, DEFAULT_CHARSET, CodePage);
}

WideString ktStrToWStr(const String& Text, int32_t) { return Text; }

String ktWStrToStr(const WideString& Text, int32_t) { return Text; }

String ktGetAppPath() {
  // The whole path, however long: a path cut at 260 characters would name another folder.
  String path = winapi::GetModuleFileNameW(ktModuleHandle(), PATH_MAX);
  size_t slash = path.rfind(u'/');
  return slash == String::npos ? String() : path.substr(0, slash + 1);
}

bool ktShellExecute(uint32_t Handle, const String& FileName, int32_t ShowCmd) {
  try {
    return winapi::ShellExecuteW(Handle, u"open", FileName, u"", u"", ShowCmd) > 32;
  } catch (...) {
    return false;  // e.g. no memory for the arguments
  }
}

bool ktShellExecute(const String& FileName, int32_t ShowCmd) {
  return ktShellExecute(0, FileName, ShowCmd);
}

String ktGetTemporaryFolder() { return winapi::GetTempPathW(260); }

String ktGetTempFileName(const String& Folder, const String& Prefix) {
  String folder = Folder;
  if (folder.empty() || winapi::GetFileAttributesW(folder) != winapi::FILE_ATTRIBUTE_DIRECTORY)
    folder = winapi::GetTempPathW(255);
  if (folder.empty()) return {};
  if (folder.back() != u'/') folder.push_back(u'/');
  String fileName;
  winapi::GetTempFileNameW(folder, Prefix, 0, fileName);
  return fileName;
}

String ktGetTempFile() { return ktGetTempFileName(ktGetTemporaryFolder(), u"kq"); }

int64_t ktSeek(rtl::TStream& Stream, int32_t Offset, uint16_t Origin) {
  // The full 64-bit position: a 32-bit one would be wrong beyond 2 GiB.
  return Stream.Seek(static_cast<int64_t>(Offset), Origin);
}
