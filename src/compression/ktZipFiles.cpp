#include "compression/ktZipFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace ktzip_internal {

std::vector<FolderEntry> ListFolder(const rtl::String& folder, int& error) {
  std::vector<FolderEntry> entries;
  error = 0;
  rtl::TSearchRec rec;
  struct Close {
    rtl::TSearchRec& Rec;
    ~Close() { rtl::FindClose(Rec); }
  } close{rec};
  // Ordinary entries plus folders and archives (0x30): hidden and system ones stay out.
  int rc = rtl::FindFirst(folder + u"*.*", rtl::faDirectory | rtl::faArchive, rec);
  if (rc != 0) {
    // "*.*" matches the folder's own "." entry: no first entry means the folder was not
    // read (or its entries could not be looked at, which needs search permission).
    const std::string native = rtl::StringToUtf8(folder);
    error = ::access(native.c_str(), R_OK | X_OK) != 0 ? errno : rc;
    return entries;
  }
  for (; rc == 0; rc = rtl::FindNext(rec)) {
    if (rec.Name == u"." || rec.Name == u"..") continue;
    entries.push_back({rec.Name, (rec.Attr & rtl::faDirectory) != 0});
  }
  // The file system's order is no particular one: name order makes archives reproducible.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

int PathError(const rtl::String& path) {
  struct stat st {};
  return ::stat(rtl::StringToUtf8(path).c_str(), &st) == 0 ? 0 : errno;
}

int ReadError(const rtl::String& path) {
  const int fd = ::open(rtl::StringToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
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

rtl::String ResolvedFolder(const rtl::String& path) {
  std::error_code ec;
  const std::filesystem::path resolved =
      std::filesystem::canonical(std::filesystem::path(rtl::StringToUtf8(path)), ec);
  return ec ? rtl::String() : rtl::Utf8ToString(resolved.string());
}

}  // namespace ktzip_internal
