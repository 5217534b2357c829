// Standard input and output and named files as the library's streams, for the commands
// that read and write files. "-" names standard input or output.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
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
      throw rtl::EWriteError(u"Cannot write standard output: " + rtl::SysErrorMessage(errno));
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

// The input for reading in blocks: the named file, or standard input for "-".
inline std::unique_ptr<rtl::TStream> OpenInput(const std::string& name) {
  if (name == "-") {
    RequireStdin();
    return std::make_unique<rtl::THandleStream>(STDIN_FILENO);
  }
  return std::make_unique<rtl::TFileStream>(rtl::Utf8ToString(name),
                                            rtl::fmOpenRead | rtl::fmShareDenyWrite);
}

// The input as a stream that can be read more than once from its start: a named file as it
// is, standard input copied to an unnamed temporary file first when it is a pipe.
inline std::unique_ptr<rtl::TStream> OpenInputTwice(const std::string& name) {
  if (name == "-") RequireStdin();
  if (name != "-" || ::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return OpenInput(name);
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kt-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    throw rtl::EFCreateError(u"Cannot create a temporary file in \"" +
                             rtl::Utf8ToString(path.substr(0, path.size() - 10)) + u"\". " +
                             rtl::SysErrorMessage(errno));
  }
  ::unlink(path.c_str());
  auto spool = std::make_unique<rtl::THandleStream>(fd, true);
  rtl::THandleStream in(STDIN_FILENO);
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(1 << 18);
  for (int64_t n; (n = in.Read(buffer.get(), 1 << 18)) > 0;) spool->WriteBuffer(buffer.get(), n);
  spool->SetPosition(0);
  return spool;
}

// Runs work, which reads from file: what it raises about the data or the reading (bad data,
// a failed read) leaves as a FileError that names file; the errors of writing pass as they
// are.
template <class F>
decltype(auto) ReadingFrom(const std::string& file, F&& work) {
  try {
    return work();
  } catch (const rtl::EZDecompressionError& e) {
    throw FileError(file, e.what());
  } catch (const rtl::EZCompressionError& e) {
    throw FileError(file, e.what());
  } catch (const rtl::EReadError& e) {
    throw FileError(file, e.what());
  }
}

// An output that only goes forward: Take gets the bytes written, the position is the count
// written so far, and a seek is answered only where it moves nothing.
class ForwardOutput : public rtl::TStream {
  RTL_CLASS(ForwardOutput, rtl::TStream)
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) final {
    if (count <= 0) return 0;
    Take(buffer, count);
    FAt += count;
    return count;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) final {
    if (offset == 0 && origin != rtl::TSeekOrigin::soBeginning) return FAt;
    if (origin == rtl::TSeekOrigin::soBeginning && offset == FAt) return FAt;
    throw rtl::EStreamError(u"Seek error: the output is written front to back");
  }
  using rtl::TStream::Seek;
  int64_t Count() const { return FAt; }

 protected:
  virtual void Take(const void* buffer, int64_t count) = 0;

 private:
  int64_t FAt = 0;
};

// For standard output ("-"): holds back the first bytes written to it (up to kHeld) and
// passes them on only when more follow or when Release is called, after the data has proved
// good, so that a small output that fails is never seen; a large one is written as it
// comes. A named output (written beside its file and dropped on failure) is passed on as
// it comes.
class HeldOutput : public ForwardOutput {
  RTL_CLASS(HeldOutput, ForwardOutput)
 public:
  static constexpr size_t kHeld = 16u << 20;
  HeldOutput(rtl::TStream& dest, const std::string& name) : FDest(dest), FPassing(name != "-") {
    if (!FPassing) FHeld.reserve(kHeld + (1u << 20));  // touched only as it fills
  }
  // Writes what is held and passes everything after it straight on.
  void Release() {
    if (!FHeld.empty()) FDest.WriteBuffer(FHeld.data(), static_cast<int64_t>(FHeld.size()));
    FHeld.clear();
    FHeld.shrink_to_fit();
    FPassing = true;
  }

 protected:
  void Take(const void* buffer, int64_t count) override {
    if (FPassing) {
      FDest.WriteBuffer(buffer, count);
    } else {
      FHeld.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
      if (FHeld.size() > kHeld) Release();
    }
  }

 private:
  rtl::TStream& FDest;
  bool FPassing;
  std::string FHeld;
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
      throw rtl::EWriteError(u"Cannot write standard output: " + rtl::SysErrorMessage(errno));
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
