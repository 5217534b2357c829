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
// The new file is made beside the file it replaces, created exclusively and never through a
// link: "NAME.tmp", or a fresh "NAME.XXXXXXXX.tmp" (NAME shortened to fit the folder's name
// limit) when that is taken or too long. It is written, given the old file's mode (and
// owner and group, where the process may set them; a new file takes the default mode),
// put on the disk, renamed over the target, and the folder is put on the disk after it.
// A fileName that is a link is replaced where the link (or its chain) points, and stays a
// link. A pipe, a device or a socket, and a link whose target cannot be named (some /proc
// links), are written through as they stand.
//
// On any failure the old file stays as it was, the temporary file is removed and the error
// passes: EFCreateError (naming fileName) when the temporary file or the folder cannot be
// opened, the callback's own error, EWriteError when writing or putting the file on the
// disk fails (a full disk), or rtl::EOSError when the rename fails (a folder of that name).
KT_PLATFORM_API void WriteFileReplacing(const String& fileName,
                                        const std::function<void(TStream&)>& write);

// Whether name (a file name without its folder) is one that WriteFileReplacing may give the
// temporary file of a save of targetName (also a name without its folder): a leftover of
// a save that did not finish, which a walk over the folder may want to leave out.
KT_PLATFORM_API bool IsReplacementTempName(std::u16string_view name,
                                           std::u16string_view targetName);

}  // namespace rtl
