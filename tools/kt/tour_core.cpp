// Tour step: the core helpers' temporary file and the module's folder.
#include <unistd.h>

#include <cstdio>

#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include "Commands.h"

namespace {

// Makes a temporary file, writes to it through a stream, shows its size before and after, and
// removes it. A failure is thrown, which the tour reports as a failed step.
const kt::Register kTempFileStep{kt::TourStep{
    21, "a temporary file, made and removed", [] {
      std::printf("   library folder: %s\n", rtl::StringToUtf8(ktGetAppPath()).c_str());
      rtl::String name = ktGetTempFile();
      if (name.empty()) throw rtl::EFCreateError(u"no temporary file could be made");
      std::string path = rtl::StringToUtf8(name);
      {
        // The inner block destroys the stream before the file is unlinked.
        rtl::TFileStream file(name, rtl::fmOpenReadWrite);
        std::printf("   made %s (%lld bytes)\n", path.c_str(),
                    static_cast<long long>(ktSeek(file, 0, 2)));
        // Eight counts the newline but not the literal's terminating zero.
        file.WriteBuffer("kt tour\n", 8);
        std::printf("   wrote 8 bytes; ktSeek(stream, 0, 2) = %lld\n",
                    static_cast<long long>(ktSeek(file, 0, 2)));
      }
      if (::unlink(path.c_str()) != 0) throw rtl::EInOutError(u"could not remove " + name);
      std::printf("   removed it\n");
    }}};

}  // namespace
