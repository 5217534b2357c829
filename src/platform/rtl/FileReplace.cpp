// Replacing a file by a new one written beside it. Every name below the folder is used
// relative to the folder's descriptor, so the folder met at the start is the one the
// temporary file is made in, renamed in and synced.
#include <doZeraDazivod23/platform/rtl/FileReplace.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include "platform/rtl/FileReplaceSeams.h"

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
  // Hands the descriptor over, no longer closed here.
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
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
  // Never cut to nothing (IsReplacementTempName would not know the name): where not one
  // character fits beside the unique part, there is no such name.
  if (keep == 0) return {};
  return base.substr(0, keep) + suffix;
}

// Gives the temporary file a name in the folder: "NAME.tmp" where it fits, then fresh unique
// names, each passed to place until it succeeds (true, tempName set) or fails otherwise
// than for a name in use (false, err set). place returns false with errno set.
bool PlaceUnderTempName(const std::string& base, size_t nameMax, std::string& tempName, int& err,
                        const std::function<bool(const std::string&)>& place) {
  constexpr int kAttempts = 100;
  err = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const bool plain = attempt == 0 && base.size() + kTempExt.size() <= nameMax;
    if (attempt == 0 && !plain) continue;
    tempName = plain ? base + std::string(kTempExt) : UniqueTempName(base, nameMax);
    if (tempName.empty()) {
      err = ENAMETOOLONG;
      return false;
    }
    if (place(tempName)) return true;
    err = errno;
    // Taken (a file, a folder or a planted link: an exclusive create and a link both say
    // EEXIST), or longer than the folder allows: another name. Anything else (no
    // permission, a full disk) is the answer.
    if (err != EEXIST && err != ENAMETOOLONG) return false;
  }
  tempName.clear();
  return false;
}

// The name a descriptor is reached by through /proc, which linkat may give a new name.
std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in the folder (O_TMPFILE), or -1 where the file system or the system
// cannot make one or cannot name it later through /proc.
int CreateUnnamed(int dir, mode_t mode) {
  TDescriptor fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.Get() < 0) return -1;
  struct stat own {};
  struct stat seen {};
  if (::fstat(fd.Get(), &own) != 0 || ::stat(ProcFdPath(fd.Get()).c_str(), &seen) != 0 ||
      own.st_dev != seen.st_dev || own.st_ino != seen.st_ino) {
    return -1;
  }
  return fd.Release();
}

// Puts fd on the disk (through the seam where a test set one); 0 or the error.
int Sync(int fd) {
  for (;;) {
    const auto& seam = file_replace::Seams().Sync;
    if ((seam ? seam(fd) : ::fsync(fd)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

void Looked() {
  if (const auto& seam = file_replace::Seams().AfterLook) seam();
}

// The rule the kernel applies where protected_symlinks is on, applied whatever it says: a
// link in a sticky folder that anyone may write is followed only by its owner, or when the
// folder's owner owns it.
bool MayFollow(int dir, const struct stat& link) {
  struct stat folder {};
  if (::fstat(dir, &folder) != 0) return false;
  if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0) return true;
  return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool OnProc(int dir) {
  struct statfs fs {};
  return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The link's text (the system keeps it shorter than PATH_MAX); false with err set when
// there is none (EINVAL: no longer a link).
bool ReadLink(int dir, const std::string& name, std::string& target, int& err) {
  target.assign(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
  if (n < 0) {
    err = errno;
    return false;
  }
  target.resize(static_cast<size_t>(n));
  return true;
}

// Opens the folder that path names (relative to from where it is relative) one name at a
// time, as the system resolves it: "." stays, ".." goes up from the folder reached, and a
// link is followed by walking its text in its place, under the same rule as the target's
// own links (MayFollow). links counts the links followed on the way to the target, the
// target's chain included, to the system's limit; err is what the system would say.
bool OpenFolder(int from, const std::string& path, TDescriptor& dir, int& links, int& err) {
  const auto start = [&](int at, const char* name) {
    dir.Reset(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    err = errno;
    return dir.Get() >= 0;
  };
  if (!(path.starts_with('/') ? start(AT_FDCWD, "/") : start(from, "."))) return false;
  std::string rest = path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    rest.erase(0, slash == std::string::npos ? rest.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    TDescriptor next(
        ::openat(dir.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() >= 0) {
      dir.Reset(next.Release());
      continue;
    }
    err = errno;
    if (err != ENOTDIR && err != ELOOP) return false;
    // Not a folder: a link to follow, or a file on the folder path. The link is looked at
    // and read through one descriptor, so the rule and the text are of the same link.
    TDescriptor link(::openat(dir.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (link.Get() < 0 || ::fstat(link.Get(), &seen) != 0) {
      err = errno;
      return false;
    }
    if (!S_ISLNK(seen.st_mode)) {
      err = ENOTDIR;
      return false;
    }
    if (++links > kMaxLinkHops) {
      err = ELOOP;
      return false;
    }
    if (!MayFollow(dir.Get(), seen)) {
      err = EACCES;
      return false;
    }
    if (OnProc(dir.Get())) {
      // A link of /proc may lead to a folder its text does not name (a descriptor's, a
      // process's own): the system follows it, as it does for any path through it.
      if (!start(dir.Get(), name.c_str())) return false;
      continue;
    }
    std::string text;
    if (!ReadLink(link.Get(), "", text, err)) return false;
    if (text.empty()) {
      err = ENOENT;
      return false;
    }
    rest = rest.empty() ? text : text + "/" + rest;
    if (text.starts_with('/') && !start(AT_FDCWD, "/")) return false;
  }
  return true;
}

// Opens the folder of path (relative to from, for a name without a folder from itself)
// and sets base to its last name.
bool OpenFolderOf(int from, const std::string& path, TDescriptor& dir, std::string& base,
                  int& links, int& err) {
  const size_t slash = path.rfind('/');
  base = slash == std::string::npos ? path : path.substr(slash + 1);
  return OpenFolder(from, slash == std::string::npos ? std::string() : path.substr(0, slash + 1),
                    dir, links, err);
}

// Where a save of a name ends: the folder, the last name in it and what the last look at
// that name saw (all zero for nothing there yet).
struct TTarget {
  TDescriptor Dir;
  std::string Base;
  struct stat Seen {};
};

// What the walk found: a name to replace, or a descriptor open to write through (a pipe, a
// device, a socket, or a file behind a /proc link that names no path).
enum class TWalkEnd { Replace, WriteThrough };

// Walks the chain of links from the given name, one name at a time relative to the folder
// reached, so that a name swapped meanwhile is looked at again rather than trusted.
TWalkEnd Walk(const String& fileName, const std::string& given, TTarget& t, TDescriptor& through) {
  int err = 0;
  int links = 0;
  if (!OpenFolderOf(AT_FDCWD, given, t.Dir, t.Base, links, err)) RaiseCreate(fileName, err);
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    if (t.Base.empty() || t.Base == "." || t.Base == "..") RaiseCreate(fileName, EISDIR);
    const int rc = ::fstatat(t.Dir.Get(), t.Base.c_str(), &t.Seen, AT_SYMLINK_NOFOLLOW);
    const int lookError = errno;
    Looked();
    if (rc != 0) {
      if (lookError != ENOENT) RaiseCreate(fileName, lookError);
      t.Seen = {};
      return TWalkEnd::Replace;
    }
    if (S_ISREG(t.Seen.st_mode) || S_ISDIR(t.Seen.st_mode)) return TWalkEnd::Replace;
    if (!S_ISLNK(t.Seen.st_mode)) {
      // Opened without following and checked again: a name that became a file meanwhile is
      // looked at again and replaced, never written over in place.
      through.Reset(
          ::openat(t.Dir.Get(), t.Base.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
      if (through.Get() < 0) RaiseCreate(fileName, errno);
      struct stat opened {};
      if (::fstat(through.Get(), &opened) == 0 && !S_ISREG(opened.st_mode) &&
          !S_ISDIR(opened.st_mode)) {
        return TWalkEnd::WriteThrough;
      }
      through.Close();
      continue;
    }
    if (!MayFollow(t.Dir.Get(), t.Seen)) RaiseCreate(fileName, EACCES);
    std::string target;
    if (!ReadLink(t.Dir.Get(), t.Base, target, err)) {
      if (err == EINVAL || err == ENOENT) continue;  // no longer a link: look again
      RaiseCreate(fileName, err);
    }
    if (OnProc(t.Dir.Get())) {
      // A link of /proc leads to the object itself, which may have no name (a pipe, a
      // deleted file) or one that is not where its text says: that object is written.
      struct stat object {};
      if (::fstatat(t.Dir.Get(), t.Base.c_str(), &object, 0) != 0) RaiseCreate(fileName, errno);
      struct stat named {};
      const bool hasName = S_ISREG(object.st_mode) && target.starts_with('/') &&
                           ::stat(target.c_str(), &named) == 0 && named.st_dev == object.st_dev &&
                           named.st_ino == object.st_ino;
      if (!hasName) {
        const int truncate = S_ISREG(object.st_mode) ? O_TRUNC : 0;
        through.Reset(
            ::openat(t.Dir.Get(), t.Base.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | truncate));
        if (through.Get() < 0) RaiseCreate(fileName, errno);
        return TWalkEnd::WriteThrough;
      }
    }
    TDescriptor next;
    if (++links > kMaxLinkHops) RaiseCreate(fileName, ELOOP);
    if (!OpenFolderOf(t.Dir.Get(), target, next, t.Base, links, err)) RaiseCreate(fileName, err);
    t.Dir.Reset(next.Release());
  }
  RaiseCreate(fileName, ELOOP);
}

// Whether the file the walk reached is free of share-mode locks: a lock that excludes ours
// is held by a stream that denies writes. The file is opened from its folder, never through
// a link, and without waiting on a lease; one gone meanwhile holds no lock. The write-only
// open is for a file the user may write but not read.
void ExpectNoShareLock(const String& fileName, const TTarget& t) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  TDescriptor file(::openat(t.Dir.Get(), t.Base.c_str(), O_RDONLY | kFlags));
  if (file.Get() < 0 && errno == EACCES) {
    file.Reset(::openat(t.Dir.Get(), t.Base.c_str(), O_WRONLY | kFlags));
  }
  if (file.Get() < 0) {
    if (errno == ENOENT) return;
    RaiseCreate(fileName, errno);
  }
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) RaiseCreate(fileName, errno);
}

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

}  // namespace

file_replace::TSeams& file_replace::Seams() {
  static TSeams seams;
  return seams;
}

void WriteFileReplacing(const String& fileName, const std::function<void(TStream&)>& write) {
  WriteFileReplacing(fileName, write, TReplaceOptions{});
}

void WriteFileReplacing(const String& fileName, const std::function<void(TStream&)>& write,
                        const TReplaceOptions& options) {
  if (fileName.empty()) RaiseCreate(fileName, ENOENT);
  TTarget t;
  TDescriptor through;
  if (Walk(fileName, StringToUtf8(fileName), t, through) == TWalkEnd::WriteThrough) {
    TSaveStream stream(through.Get(), fileName);
    write(stream);
    if (const int err = through.Close()) RaiseWrite(fileName, err);
    return;
  }
  const bool replacing = S_ISREG(t.Seen.st_mode);
  // A file the saving user may not write is not replaced, as opening it to write would be
  // refused (the effective ids decide, so root still may).
  if (replacing && ::faccessat(t.Dir.Get(), t.Base.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM)) {
    RaiseCreate(fileName, errno);
  }
  if (replacing && options.RespectShareLocks) ExpectNoShareLock(fileName, t);

  // The folder, opened to be synced; one that may be written but not listed is used as
  // the walk met it, and not synced.
  TDescriptor listed(::openat(t.Dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool syncFolder = listed.Get() >= 0;
  if (syncFolder) t.Dir.Reset(listed.Release());
  const int dir = t.Dir.Get();
  const long limit = ::fpathconf(dir, _PC_NAME_MAX);
  const size_t nameMax = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;

  // A replacement is owner-only until it takes the old file's mode; a new file takes the
  // mode any new file would (0666 less the umask) from the start.
  const mode_t mode = replacing ? 0600 : 0666;
  // Written unnamed where the file system allows it, so that a save killed while writing
  // leaves nothing behind; else under its temporary name from the start, created
  // exclusively and never through a link.
  TDescriptor file;
  if (!file_replace::Seams().NamedOnly) file.Reset(CreateUnnamed(dir, mode));
  const bool unnamed = file.Get() >= 0;
  std::string tempName;
  int err = 0;
  if (!unnamed && !PlaceUnderTempName(t.Base, nameMax, tempName, err, [&](const std::string& n) {
        file.Reset(
            ::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        return file.Get() >= 0;
      })) {
    RaiseCreate(fileName, err);
  }
  bool named = !unnamed;
  try {
    TSaveStream stream(file.Get(), fileName);
    write(stream);
    if (replacing) {
      // The owner first: changing it clears the set-user and set-group bits. A process that
      // may not give the file away keeps it as its own, in the old group where it may set
      // that, else in its own; with the old mode either way.
      if (::fchown(file.Get(), t.Seen.st_uid, t.Seen.st_gid) != 0) {
        [[maybe_unused]] const int kept =
            ::fchown(file.Get(), static_cast<uid_t>(-1), t.Seen.st_gid);
      }
      if (::fchmod(file.Get(), t.Seen.st_mode & 07777) != 0) RaiseWrite(fileName, errno);
    }
    if (const int syncError = Sync(file.Get())) RaiseWrite(fileName, syncError);
    if (unnamed) {
      // The name exists only from here to the rename.
      const std::string proc = ProcFdPath(file.Get());
      if (!PlaceUnderTempName(t.Base, nameMax, tempName, err, [&](const std::string& n) {
            return ::linkat(AT_FDCWD, proc.c_str(), dir, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
          })) {
        RaiseCreate(fileName, err);
      }
      named = true;
    }
    if (const int closeError = file.Close()) RaiseWrite(fileName, closeError);
    if (const auto& seam = file_replace::Seams().BeforeRename) seam();
    if (::renameat(dir, tempName.c_str(), dir, t.Base.c_str()) != 0) {
      const int renameError = errno;
      throw EOSError(u"Cannot replace \"" + fileName + u"\": " + SysErrorMessage(renameError),
                     static_cast<uint32_t>(renameError));
    }
  } catch (...) {
    file.Close();
    if (named) ::unlinkat(dir, tempName.c_str(), 0);
    throw;
  }
  // The rename is on the disk only once the folder is; file systems that cannot sync a
  // folder say so with EINVAL, and the rename stands there as it does anyway.
  if (syncFolder) {
    const int syncError = Sync(dir);
    if (syncError != 0 && syncError != EINVAL && syncError != EROFS) {
      RaiseWrite(fileName, syncError);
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
  // The replacer never cuts a name to nothing: ".XXXXXXXX.tmp" is no save's.
  return !stem.empty() && targetName.starts_with(stem);
}

}  // namespace rtl
