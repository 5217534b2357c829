/*
 * Builds temporary file names, creates the files and reports file attributes on top of POSIX
 * calls. Names arrive as UTF-16, are cut at their first zero and converted to UTF-8 for the
 * system, and errno values are turned into the platform's error codes.
 */
#include <doZeraDazivod23/platform/winapi/Files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include <doZeraDazivod23/platform/winapi/Errors.h>
#include "platform/winapi/FilesSeams.h"

namespace winapi {

namespace {

rtl::String UpToZero(const rtl::String& s) {
  size_t zero = s.find(u'\0');
  return zero == rtl::String::npos ? s : s.substr(0, zero);
}

rtl::String Hex8(uint32_t value) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  rtl::String out(8, u'0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return out;
}

// The engine is per thread, so drawing a number needs no lock.
uint32_t RandomNumber() {
  if (const auto& numbers = files::TempNameNumbers()) return numbers();
  thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<uint32_t>(engine());
}

// The platform's error code for an errno value.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

std::function<uint32_t()>& files::TempNameNumbers() {
  static std::function<uint32_t()> numbers;
  return numbers;
}

rtl::String GetTempPathW(size_t maxLength) {
  const char* env = std::getenv("TMPDIR");
  rtl::String path = rtl::Utf8ToString(env != nullptr && *env != 0 ? env : "/tmp");
  // back() needs a non-empty path, which the fallback to /tmp for an unset or empty TMPDIR
  // provides.
  if (path.back() != u'/') path.push_back(u'/');
  if (path.size() > maxLength) return {};
  return path;
}

UINT GetTempFileNameW(const rtl::String& pathName, const rtl::String& prefix, UINT unique,
                      rtl::String& fileName) {
  fileName.clear();
  rtl::String folder = UpToZero(pathName);
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (folder.back() != u'/') folder.push_back(u'/');
  // At most three units of the prefix are kept: folder /tmp, prefix "setup" and number 0x1A2B give
  // /tmp/set00001A2B.TMP.
  rtl::String base = folder + UpToZero(prefix).substr(0, 3);
  // A caller's own number only formats the name; no file is created or looked for.
  if (unique != 0) {
    fileName = base + Hex8(unique) + u".TMP";
    return unique;
  }
  // A full folder of names is 2^32; give up long before, as on a folder that fails anyway.
  for (int attempt = 0; attempt < 65536; ++attempt) {
    UINT number = RandomNumber();
    // 0 is the failure return, so it cannot serve as a number.
    if (number == 0) continue;
    rtl::String candidate = base + Hex8(number) + u".TMP";
    // O_EXCL tests and creates in one step, so an existing file is not reused; EEXIST leads to
    // another number. The new empty file stays for the caller.
    int fd =
        ::open(rtl::StringToUtf8(candidate).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      fileName = std::move(candidate);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(ErrorFromErrno(errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFileAttributesW(const rtl::String& fileName) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder reports the directory attribute.
  if (::stat(rtl::StringToUtf8(UpToZero(fileName)).c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace winapi
