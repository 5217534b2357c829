// File-system queries of the ZIP builder (internal).
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"

namespace ktzip_internal {

// A regular file, symbolic links followed.
bool IsFile(const String& path);
// A folder, symbolic links followed.
bool IsFolder(const String& path);

struct FolderEntry {
  String Name;
  bool Folder;  // otherwise a regular file
};

// The visible files and folders of a folder, in name order: names starting with "." and
// entries that are neither (devices, pipes, sockets, dangling links) are left out.
std::vector<FolderEntry> ListFolder(const String& path);

// The folder's path with every link resolved, for telling folders met before; empty when
// it cannot be resolved.
String ResolvedFolder(const String& path);

}  // namespace ktzip_internal
