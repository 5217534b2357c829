// Saving a file whole or not at all (internal to the library).
#pragma once

#include <functional>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// Makes tempName anew (fmCreate), lets write fill it, puts it on the disk and renames it over
// fileName, atomically. On any failure tempName is removed, fileName is left as it was and
// the error passes: that of creating or writing tempName, or rtl::EOSError when the rename
// fails.
void ktWriteReplacing(const rtl::String& fileName, const rtl::String& tempName,
                      const std::function<void(rtl::TStream&)>& write);
