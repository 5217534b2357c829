// Standard input and output and named files as the library's streams, for the commands
// that read and write files. "-" names standard input or output.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "Commands.h"

namespace kt {

// Standard output as a stream that only goes forward: its position is the count written.
class StdoutStream : public rtl::TStream {
  RTL_CLASS(StdoutStream, rtl::TStream)
 public:
  int64_t Read(void*, int64_t) override {
    throw rtl::EReadError(u"Standard output cannot be read");
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), stdout);
    if (n != static_cast<size_t>(count)) {
      throw rtl::EWriteError(u"Cannot write standard output: " +
                             rtl::Utf8ToString(std::strerror(errno)));
    }
    FWritten += count;
    return count;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    if ((origin == rtl::TSeekOrigin::soCurrent && offset == 0) ||
        (origin == rtl::TSeekOrigin::soBeginning && offset == FWritten)) {
      return FWritten;
    }
    throw rtl::EStreamError(u"Standard output cannot seek");
  }
  using rtl::TStream::Seek;
  int64_t Size() override { return FWritten; }

 private:
  int64_t FWritten = 0;
};

// All of the input (a file, or standard input for "-") in a memory stream at position 0.
inline void LoadInput(const std::string& name, rtl::TMemoryStream& into) {
  into.Clear();
  if (name == "-") {
    const std::string bytes = ReadStdin();
    into.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } else {
    into.LoadFromFile(rtl::Utf8ToString(name));
  }
  into.SetPosition(0);
}

// Lets write fill standard output for "-", or a named file that takes the place of the old
// one only once it is whole and on the disk (rtl::WriteFileReplacing): a failure or a kill
// leaves the old file, links are written where they point, the file keeps its mode.
inline void WriteOutput(const std::string& name, const std::function<void(rtl::TStream&)>& write) {
  if (name == "-") {
    StdoutStream out;
    write(out);
    if (std::fflush(stdout) != 0) {
      throw rtl::EWriteError(u"Cannot write standard output: " +
                             rtl::Utf8ToString(std::strerror(errno)));
    }
  } else {
    rtl::WriteFileReplacing(rtl::Utf8ToString(name), write);
  }
}

// Writes the stream's bytes to standard output for "-", or in place of the named file.
inline void StoreOutput(const std::string& name, rtl::TMemoryStream& bytes) {
  WriteOutput(name, [&bytes](rtl::TStream& out) { out.WriteBuffer(bytes.Memory(), bytes.Size()); });
}

}  // namespace kt
