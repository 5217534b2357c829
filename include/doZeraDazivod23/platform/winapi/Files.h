// The temporary folder, uniquely named temporary files and file attributes.
#pragma once

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The temporary folder: $TMPDIR when set and not empty, else "/tmp", with a trailing '/'.
// Empty when it is longer than maxLength characters.
KT_PLATFORM_API rtl::String GetTempPathW(size_t maxLength = 260);

// Creates a new empty file in the folder (which must exist) and sets fileName to its full
// path: the folder, a '/' unless it ends with one, up to three characters of the prefix,
// eight hexadecimal digits and ".TMP". With unique 0 the digits are chosen anew until an
// exclusive create (owner-only permissions) succeeds, and the number is returned; with any
// other unique the name is made from it and nothing is created. Returns 0 with the last
// error set (and fileName empty) when the file cannot be created. Folder and prefix end at
// a zero character, as the platform's strings do.
KT_PLATFORM_API UINT GetTempFileNameW(const rtl::String& pathName, const rtl::String& prefix,
                                      UINT unique, rtl::String& fileName);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for anything else that
// exists (links followed), INVALID_FILE_ATTRIBUTES with the last error set when nothing is.
KT_PLATFORM_API DWORD GetFileAttributesW(const rtl::String& fileName);

}  // namespace winapi
