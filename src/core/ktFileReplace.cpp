#include "core/ktFileReplace.h"

#include <cerrno>
#include <cstring>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

void ktWriteReplacing(const rtl::String& fileName, const rtl::String& tempName,
                      const std::function<void(rtl::TStream&)>& write) {
  {
    auto file = rtl::New<rtl::TFileStream>(tempName, rtl::fmCreate);
    try {
      write(*file);
      // On the disk before the rename: after a crash the name holds the old file or the new
      // one, never a new one still empty.
      file->Flush();
    } catch (...) {
      file.reset();
      rtl::DeleteFile(tempName);
      throw;
    }
  }
  if (!rtl::ReplaceFile(tempName, fileName)) {
    const int error = errno;
    rtl::DeleteFile(tempName);
    throw rtl::EOSError(u"Cannot replace \"" + fileName + u"\": " + rtl::U(std::strerror(error)),
                        static_cast<uint32_t>(error));
  }
}
