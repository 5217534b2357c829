// Replacing a file by a new one written beside it. Every name below the folder is used
// relative to the folder's descriptor, so the folder met at the start is the one the
// temporary file is made in, renamed in and synced.
#include <doZeraDazivod23/platform/rtl/FileReplace.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

namespace {

constexpr int kMaxLinkHops = 40;  // as the system's own limit on a path's links
constexpr size_t kUniqueDigits = 8;
constexpr std::string_view kTempExt = ".tmp";

[[noreturn]] void RaiseCreate(const String& fileName, int err) {
  throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + SysErrorMessage(err));
}

[[noreturn]] void RaiseWrite(const String& fileName, int err) {
  throw EWriteError(u"Cannot write file \"" + fileName + u"\". " + SysErrorMessage(err));
}

// A closed-on-exit descriptor.
class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : FFd(fd) {}
  ~TDescriptor() { Close(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FFd; }
  void Reset(int fd) {
    Close();
    FFd = fd;
  }
  // The error of close, 0 when it succeeded (or nothing was open).
  int Close() {
    if (FFd < 0) return 0;
    const int rc = ::close(FFd);
    FFd = -1;
    return rc == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int FFd;
};

// The file being written, as a stream; its errors of reading, writing and sizing name the
// file being saved.
class TSaveStream : public THandleStream {
  RTL_CLASS(TSaveStream, THandleStream)
 public:
  TSaveStream(int fd, const String& fileName) : THandleStream(fd), FFileName(fileName) {}

 protected:
  void RaiseReadError(int error) override {
    throw EReadError(u"Cannot read file \"" + FFileName + u"\". " + SysErrorMessage(error));
  }
  void RaiseWriteError(int error) override { RaiseWrite(FFileName, error); }
  void RaiseSizeError(int error) override { RaiseWrite(FFileName, error); }

 private:
  String FFileName;
};

// The path that a chain of links starting at path ends at (path itself when it is no
// link); the last one may name nothing yet. ELOOP for a chain that does not end.
bool FollowLinks(std::string& path, int& err) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) {
        err = errno;
        return false;
      }
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link changed meanwhile
    }
    const size_t slash = path.rfind('/');
    path = target.starts_with('/') || slash == std::string::npos
               ? target
               : path.substr(0, slash + 1) + target;
  }
  err = ELOOP;
  return false;
}

// Where a name of UTF-8 text may be cut without splitting a character.
size_t CharBoundary(const std::string& name, size_t at) {
  while (at > 0 && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string UniqueTempName(const std::string& base, size_t nameMax) {
  static const char kHex[] = "0123456789abcdef";
  uint8_t random[kUniqueDigits / 2] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy to be had: the exclusive create still refuses a name in use.
    static unsigned counter = 0;
    const unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    std::memcpy(random, &mix, sizeof random);
  }
  std::string suffix = ".";
  for (uint8_t b : random) {
    suffix += kHex[b >> 4];
    suffix += kHex[b & 15];
  }
  suffix += kTempExt;
  const size_t room = nameMax > suffix.size() ? nameMax - suffix.size() : 0;
  const size_t keep = base.size() <= room ? base.size() : CharBoundary(base, room);
  return base.substr(0, keep) + suffix;
}

// Creates the temporary file in the folder: exclusively and never through a link. Fills
// tempName; returns the descriptor, or -1 with err set.
int CreateTemp(int dir, const std::string& base, size_t nameMax, mode_t mode, std::string& tempName,
               int& err) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const bool plain = attempt == 0 && base.size() + kTempExt.size() <= nameMax;
    if (attempt == 0 && !plain) continue;
    tempName = plain ? base + std::string(kTempExt) : UniqueTempName(base, nameMax);
    const int fd = ::openat(dir, tempName.c_str(), kFlags, mode);
    if (fd >= 0) return fd;
    err = errno;
    // Taken (a file, a folder or a planted link), or longer than the folder allows: another
    // name. Anything else (no permission, a full disk) is the answer.
    if (err != EEXIST && err != ENAMETOOLONG && err != ELOOP && err != EISDIR) return -1;
  }
  return -1;
}

// Writes to something that is not a file to replace (a pipe, a device, a socket, or a file
// behind a link that names no path), as it stands.
void WriteThrough(const String& fileName, const std::string& path, bool truncate,
                  const std::function<void(TStream&)>& write) {
  TDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0)));
  if (fd.Get() < 0) RaiseCreate(fileName, errno);
  TSaveStream stream(fd.Get(), fileName);
  write(stream);
  if (const int err = fd.Close()) RaiseWrite(fileName, err);
}

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

}  // namespace

void WriteFileReplacing(const String& fileName, const std::function<void(TStream&)>& write) {
  if (fileName.empty()) RaiseCreate(fileName, ENOENT);
  const std::string given = StringToUtf8(fileName);
  struct stat shown {};
  const bool exists = ::stat(given.c_str(), &shown) == 0;
  if (exists && !S_ISREG(shown.st_mode) && !S_ISDIR(shown.st_mode)) {
    WriteThrough(fileName, given, false, write);
    return;
  }

  std::string path = given;
  int err = 0;
  if (!FollowLinks(path, err)) RaiseCreate(fileName, err);
  if (exists && S_ISREG(shown.st_mode)) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != shown.st_dev ||
        named.st_ino != shown.st_ino) {
      WriteThrough(fileName, given, true, write);
      return;
    }
  }

  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") RaiseCreate(fileName, EISDIR);

  TDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  bool syncFolder = true;
  if (dir.Get() < 0 && errno == EACCES) {
    // A folder that may be written but not listed: usable, but not to be synced.
    dir.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    syncFolder = false;
  }
  if (dir.Get() < 0) RaiseCreate(fileName, errno);
  const long limit = ::fpathconf(dir.Get(), _PC_NAME_MAX);
  const size_t nameMax = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;

  struct stat old {};
  const bool replacing =
      ::fstatat(dir.Get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);

  std::string tempName;
  // A replacement is owner-only until it takes the old file's mode; a new file takes the
  // mode any new file would (0666 less the umask) from the start.
  TDescriptor file(CreateTemp(dir.Get(), base, nameMax, replacing ? 0600 : 0666, tempName, err));
  if (file.Get() < 0) RaiseCreate(fileName, err);
  try {
    TSaveStream stream(file.Get(), fileName);
    write(stream);
    if (replacing) {
      // The owner first: changing it clears the set-user and set-group bits. A process that
      // may not give the file away keeps it as its own, with the old mode.
      if (::fchown(file.Get(), old.st_uid, old.st_gid) != 0 &&
          ::fchown(file.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither owner nor group could be kept: the file stays the process's own.
      }
      if (::fchmod(file.Get(), old.st_mode & 07777) != 0) RaiseWrite(fileName, errno);
    }
    stream.Flush();
    if (const int closeError = file.Close()) RaiseWrite(fileName, closeError);
    if (::renameat(dir.Get(), tempName.c_str(), dir.Get(), base.c_str()) != 0) {
      const int renameError = errno;
      throw EOSError(u"Cannot replace \"" + fileName + u"\": " + SysErrorMessage(renameError),
                     static_cast<uint32_t>(renameError));
    }
  } catch (...) {
    file.Close();
    ::unlinkat(dir.Get(), tempName.c_str(), 0);
    throw;
  }
  // The rename is on the disk only once the folder is; file systems that cannot sync a
  // folder say so with EINVAL, and the rename stands there as it does anyway.
  if (syncFolder) {
    while (::fsync(dir.Get()) != 0) {
      if (errno == EINTR) continue;
      if (errno != EINVAL && errno != EROFS) RaiseWrite(fileName, errno);
      break;
    }
  }
}

bool IsReplacementTempName(std::u16string_view name, std::u16string_view targetName) {
  const std::u16string_view ext = u".tmp";
  if (targetName.empty() || !name.ends_with(ext)) return false;
  std::u16string_view stem = name.substr(0, name.size() - ext.size());
  if (stem == targetName) return true;
  // "PREFIX.XXXXXXXX", PREFIX a start of targetName.
  if (stem.size() < kUniqueDigits + 1) return false;
  const std::u16string_view digits = stem.substr(stem.size() - kUniqueDigits);
  for (char16_t c : digits)
    if (!IsHex(c)) return false;
  stem.remove_suffix(kUniqueDigits);
  if (!stem.ends_with(u'.')) return false;
  stem.remove_suffix(1);
  return targetName.starts_with(stem);
}

}  // namespace rtl
