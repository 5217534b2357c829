// Folder walking and file lookups for the ZIP builder (internal). Paths of any length are
// looked up: one past PATH_MAX is reached folder by folder through descriptors.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace ktzip_internal {

// An open descriptor, closed with the object; -1 when none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : FFd(fd) {}
  Descriptor(Descriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int Get() const { return FFd; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

 private:
  int FFd = -1;
};

// Where a path is looked up: Folder is AT_FDCWD for a path that fits PATH_MAX (Leaf is then
// the whole path), else the descriptor of the folder its last piece is in, opened by
// pieces. Folder is -1 when a folder on the way could not be reached.
struct PathLookup {
  Descriptor Owned;
  int Folder = -1;
  std::string Leaf;
  int Error = 0;  // why Folder is -1
};
PathLookup LookUp(const rtl::String& path);

struct FolderEntry {
  rtl::String Name;
  bool Folder;  // otherwise a regular file
};

// The files and folders of the open folder, in name order, as the platform's enumeration
// with ordinary, folder and archive entries gives them: hidden ones (names starting with
// ".") and system ones (devices, pipes, sockets, dangling links) are left out; links are
// followed. A folder that cannot be read, or whose entries cannot be looked at (which needs
// search permission), gives no entries and sets error to the system's error code (0
// otherwise).
std::vector<FolderEntry> ListFolder(int folder, int& error);

// Opens the folder leaf of folder (AT_FDCWD for a path), links followed, for walking it;
// an invalid descriptor and errno on failure.
Descriptor OpenFolder(int folder, const std::string& leaf);

// What a look-up of the file leaf of folder found: Missing when no regular file has that
// name (links followed); else Error, the system's error code of the look-up or of opening
// the file for reading, 0 when it can be read.
struct FileCheck {
  bool Missing = false;
  int Error = 0;
};
FileCheck CheckFile(int folder, const std::string& leaf);

// The file at path opened for reading with writes denied (see rtl::TFileStream), at any
// length; a file that cannot be opened raises EFOpenError naming it.
std::unique_ptr<rtl::THandleStream> OpenForReading(const rtl::String& path);

// Removes from lines (file paths) the files that a save to target must not pack: the
// target itself, by whatever name it is reached, and the temporary files of saves to it
// (see rtl::IsReplacementTempName) in the folder where the target's file is.
void DropSaveFiles(rtl::TStrings& lines, const rtl::String& target);

}  // namespace ktzip_internal
