// Points inside rtl::WriteFileReplacing where a test may step in: to change the folder
// between two steps of a save, or to count what is put on the disk. Unset, they do nothing
// and the save calls fsync itself.
#pragma once

#include <functional>

#include <doZeraDazivod23/platform/Export.h>

namespace rtl::file_replace {

struct TSeams {
  // Runs after each look at a name on the way to the file to replace (is it a link, a
  // file, nothing?), before the save acts on what the look saw.
  std::function<void()> AfterLook;
  // Stands in for fsync(fd) of the new file and of its folder; returns as fsync does.
  std::function<int(int fd)> Sync;
  // Runs once the new file is whole under its temporary name, just before the rename.
  std::function<void()> BeforeRename;
  // Makes the new file under its temporary name from the start, as on a file system that
  // has no unnamed files.
  bool NamedOnly = false;
};

// The one set of seams of the process; tests set and clear its members.
KT_PLATFORM_API TSeams& Seams();

}  // namespace rtl::file_replace
