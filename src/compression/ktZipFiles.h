// Folder walking for the ZIP builder (internal).
#pragma once

#include <vector>

#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace ktzip_internal {

struct FolderEntry {
  rtl::String Name;
  bool Folder;  // otherwise a regular file
};

// The files and folders of a folder (its path ends in '/'), in name order, from the
// platform's enumeration with ordinary, folder and archive entries: hidden ones (names
// starting with ".") and system ones (devices, pipes, sockets, dangling links) are left out.
std::vector<FolderEntry> ListFolder(const rtl::String& folder);

// Whether nothing is at path, or a regular file that is not a link: a file that a save may
// replace by renaming a new one over it.
bool IsPlainFileOrNothing(const rtl::String& path);

// The folder's path with every link resolved, for telling folders met before; empty when
// it cannot be resolved.
rtl::String ResolvedFolder(const rtl::String& path);

}  // namespace ktzip_internal
