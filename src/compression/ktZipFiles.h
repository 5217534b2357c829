// Folder walking for the ZIP builder (internal).
#pragma once

#include <vector>

#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace ktzip_internal {

struct FolderEntry {
  rtl::String Name;
  bool Folder;  // otherwise a regular file
};

// The files and folders of a folder (its path ends in '/'), in name order, from the
// platform's enumeration with ordinary, folder and archive entries: hidden ones (names
// starting with ".") and system ones (devices, pipes, sockets, dangling links) are left out.
// A folder that cannot be listed gives no entries and sets error to the system's error
// code (0 otherwise).
std::vector<FolderEntry> ListFolder(const rtl::String& folder, int& error);

// The system's error code for why path cannot be used as a folder or file (0 when stat
// succeeds), for messages.
int PathError(const rtl::String& path);
// The system's error code for why the file cannot be opened for reading (0 when it can).
int ReadError(const rtl::String& path);

// Removes from lines (file paths) the files that a save to target must not pack: the
// target itself, by whatever name it is reached, and the temporary files of saves to it
// (see rtl::IsReplacementTempName) in the folder where the target's file is.
void DropSaveFiles(rtl::TStrings& lines, const rtl::String& target);

// The folder's path with every link resolved, for telling folders met before; empty when
// it cannot be resolved.
rtl::String ResolvedFolder(const rtl::String& path);

}  // namespace ktzip_internal
