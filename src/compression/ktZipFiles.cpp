#include "compression/ktZipFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace ktzip_internal {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) ::close(FFd);
    FFd = other.FFd;
    other.FFd = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (FFd >= 0) ::close(FFd);
}

PathLookup LookUp(const rtl::String& path) {
  PathLookup at;
  std::string rest = rtl::StringToUtf8(path);
  at.Folder = AT_FDCWD;
  if (rest.size() < PATH_MAX) {
    at.Leaf = std::move(rest);
    return at;
  }
  // Past PATH_MAX: the longest run of whole folders that fits is opened (for searching
  // only, which needs no read permission), and the rest looked up from there.
  size_t from = 0;
  if (rest[0] == '/') {
    at.Owned = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    at.Folder = at.Owned.Get();
    from = 1;
  }
  while (at.Folder != -1 && rest.size() - from >= PATH_MAX) {
    const size_t slash = rest.rfind('/', from + PATH_MAX - 1);
    if (slash == std::string::npos || slash < from) {
      errno = ENAMETOOLONG;  // one name longer than a path may be
      at.Folder = -1;
      break;
    }
    const std::string piece = rest.substr(from, slash - from);
    if (!piece.empty()) {
      at.Owned = Descriptor(::openat(at.Folder, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      at.Folder = at.Owned.Get();
    }
    from = slash + 1;
  }
  if (at.Folder == -1) {
    at.Error = errno;
    return at;
  }
  at.Leaf = from < rest.size() ? rest.substr(from) : std::string(".");  // a path ending in '/'
  return at;
}

std::vector<FolderEntry> ListFolder(int folder, int& error) {
  std::vector<FolderEntry> entries;
  error = 0;
  // Looking at the entries needs search permission, which the folder itself tells.
  struct stat self {};
  if (::fstatat(folder, ".", &self, 0) != 0) {
    error = errno;
    return entries;
  }
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (dir == nullptr) {
    error = errno;
    if (copy >= 0) ::close(copy);
    return entries;
  }
  struct CloseDir {
    DIR* Dir;
    ~CloseDir() { ::closedir(Dir); }
  } closeDir{dir};
  // The entries the platform's enumeration gives for ordinary, folder and archive entries.
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;  // 0 at the end
      break;
    }
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden entries
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;       // gone
    if (S_ISLNK(st.st_mode) && ::fstatat(folder, name.c_str(), &st, 0) != 0) continue;  // dangling
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // a device, pipe or socket
    entries.push_back({rtl::Utf8ToString(name), S_ISDIR(st.st_mode)});
  }
  if (error != 0) entries.clear();
  // The file system's order is no particular one: name order makes archives reproducible.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

Descriptor OpenFolder(int folder, const std::string& leaf) {
  return Descriptor(::openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileCheck CheckFile(int folder, const std::string& leaf) {
  struct stat st {};
  if (::fstatat(folder, leaf.c_str(), &st, 0) != 0) {
    const int error = errno;
    return error == ENOENT || error == ENOTDIR ? FileCheck{true, 0} : FileCheck{false, error};
  }
  if (!S_ISREG(st.st_mode)) return FileCheck{true, 0};
  const Descriptor file(::openat(folder, leaf.c_str(), O_RDONLY | O_CLOEXEC));
  return FileCheck{false, file.Get() < 0 ? errno : 0};
}

std::unique_ptr<rtl::THandleStream> OpenForReading(const rtl::String& path) {
  const PathLookup at = LookUp(path);
  if (at.Folder == AT_FDCWD) {
    return std::make_unique<rtl::TFileStream>(path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  }
  // What rtl::TFileStream does for a path that fits: a folder is refused, and the shared
  // lock of a deny-write open taken.
  int error = at.Error;
  if (error == 0) {
    Descriptor file(::openat(at.Folder, at.Leaf.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0) {
      error = errno;
    } else if (::fstat(file.Get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (::flock(file.Get(), LOCK_SH | LOCK_NB) != 0) {
      error = errno;
    } else {
      auto stream = std::make_unique<rtl::THandleStream>(file.Get(), true);
      file.Release();  // the stream closes it
      return stream;
    }
  }
  throw rtl::EFOpenError(u"Cannot open file \"" + path + u"\". " + rtl::SysErrorMessage(error));
}

void DropSaveFiles(rtl::TStrings& lines, const rtl::String& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path targetPath(rtl::StringToUtf8(target));
  struct stat self {};
  const bool exists = ::stat(targetPath.c_str(), &self) == 0;
  // Where a save puts its temporary file: beside the file that the links lead to.
  const fs::path placed = fs::weakly_canonical(targetPath, ec);
  const fs::path folder = ec ? fs::path() : placed.parent_path();
  const rtl::String name = rtl::Utf8ToString(placed.filename().string());
  for (int i = lines.Count() - 1; i >= 0; --i) {
    const fs::path path(rtl::StringToUtf8(lines.Get(i)));
    struct stat st {};
    const bool same = exists && ::stat(path.c_str(), &st) == 0 && st.st_dev == self.st_dev &&
                      st.st_ino == self.st_ino;
    bool temporary = false;
    if (!same && !folder.empty() &&
        rtl::IsReplacementTempName(rtl::Utf8ToString(path.filename().string()), name)) {
      const fs::path parent = fs::weakly_canonical(path, ec).parent_path();
      temporary = !ec && parent == folder;
    }
    if (same || temporary) lines.Delete(i);
  }
}

}  // namespace ktzip_internal
