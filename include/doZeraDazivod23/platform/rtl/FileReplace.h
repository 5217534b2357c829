// Saving a file whole or not at all: the one way every save replaces a file.
#pragma once

#include <functional>
#include <string_view>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

// Lets write fill a new file and puts it in place of fileName, so that the name holds the
// whole old file or the whole new one, also after a crash or a power cut.
//
// A fileName that is a link is replaced where the link (or its chain) points, and stays a
// link. Links are followed one name at a time, each looked at where the previous one led,
// so a name swapped for a link meanwhile is looked at again or replaced whole, never
// written in place. The folders of a path are walked one name at a time as well ("." and
// ".." as the system has them, at most 40 links in all). A link in a sticky folder that
// anyone may write, be it the target, one of its chain or a folder on the way, is followed
// only when it is the saving user's own or the folder owner's (whatever the system's own
// setting of that rule); else EFCreateError (EACCES). A pipe, a device or a socket, and
// what a /proc link reaches when it has no name there (a pipe, a deleted or unnamed file),
// are written through as they stand (such a file is truncated first).
//
// A file the saving user may not write (by the effective ids: root may) is not replaced:
// EFCreateError (EACCES) naming fileName, and the file stays as it was.
//
// The new file is written beside the file it replaces, owner-only: unnamed where the file
// system allows it, else created exclusively and never through a link. Given the old
// file's mode (set-user and set-group bits included; and owner and group, where the
// process may set them; a new file takes the default mode), it is put on the disk, given a
// temporary name ("NAME.tmp", or a fresh "NAME.XXXXXXXX.tmp", NAME shortened at a
// character's end to fit the folder's name limit, never to nothing, when that is taken or
// too long), renamed over the target, and the folder is put on the disk after it. A save
// killed while writing leaves nothing; only one killed between the naming and the rename
// leaves its temporary file.
//
// On any failure the old file stays as it was, the temporary file is removed and the error
// passes: EFCreateError (naming fileName) when the folder cannot be opened, the temporary
// file cannot be made or named, or a chain of links does not end, the callback's own error,
// EWriteError when writing or putting the file on the disk fails (a full disk), or
// rtl::EOSError when the rename fails (a folder of that name).
KT_PLATFORM_API void WriteFileReplacing(const String& fileName,
                                        const std::function<void(TStream&)>& write);

// What a save may ask beyond the rules above.
struct TReplaceOptions {
  // A file that a stream holds with a share mode's lock (fmShareDenyWrite, fmShareDenyRead,
  // fmShareExclusive) is not replaced, as a stream opened fmShareExclusive would not be:
  // EFCreateError naming fileName, before write is called. The lock is tried on the file
  // the walk above reached, opened from its folder without following a link.
  bool RespectShareLocks = false;
};

KT_PLATFORM_API void WriteFileReplacing(const String& fileName,
                                        const std::function<void(TStream&)>& write,
                                        const TReplaceOptions& options);

// Whether name (a file name without its folder) is one that WriteFileReplacing may give the
// temporary file of a save of targetName (also a name without its folder): a leftover of
// a save that did not finish, which a walk over the folder may want to leave out. A name
// with nothing before its unique part (".XXXXXXXX.tmp") is never one.
KT_PLATFORM_API bool IsReplacementTempName(std::u16string_view name,
                                           std::u16string_view targetName);

}  // namespace rtl
