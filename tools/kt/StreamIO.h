// Standard input and output and named files as the library's streams, for the commands
// of the hashing and compression services. "-" names standard input or output.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "Commands.h"

namespace kt {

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

// Writes the stream's bytes to a file (created anew) or to standard output for "-".
inline void StoreOutput(const std::string& name, rtl::TMemoryStream& bytes) {
  if (name == "-") {
    std::fwrite(bytes.Memory(), 1, static_cast<size_t>(bytes.Size()), stdout);
    std::fflush(stdout);
  } else {
    bytes.SaveToFile(rtl::Utf8ToString(name));
  }
}

// A stream over an open descriptor (not closed by it). A pipe cannot seek: asking for the
// position, or moving to it, still works there.
class FdStream : public rtl::TStream {
  RTL_CLASS(FdStream, rtl::TStream)
 public:
  explicit FdStream(int fd) : FFd(fd) {}
  int64_t Read(void* buffer, int64_t count) override {
    for (;;) {
      const ssize_t n = ::read(FFd, buffer, static_cast<size_t>(count));
      if (n >= 0) return FAt += n, n;
      if (errno != EINTR) throw rtl::EReadError(u"Stream read error: " + Why());
    }
  }
  int64_t Write(const void* buffer, int64_t count) override {
    for (;;) {
      const ssize_t n = ::write(FFd, buffer, static_cast<size_t>(count));
      if (n >= 0) return FAt += n, n;
      if (errno != EINTR) throw rtl::EWriteError(u"Stream write error: " + Why());
    }
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    const int whence = origin == rtl::TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == rtl::TSeekOrigin::soCurrent ? SEEK_CUR
                                                               : SEEK_END;
    const off_t at = ::lseek(FFd, offset, whence);
    if (at >= 0) return FAt = at;
    const bool here = (origin == rtl::TSeekOrigin::soCurrent && offset == 0) ||
                      (origin == rtl::TSeekOrigin::soBeginning && offset == FAt);
    if (errno == ESPIPE && here) return FAt;
    throw rtl::EStreamError(u"Seek error: " + Why());
  }
  int Handle() const { return FFd; }

 private:
  static rtl::String Why() { return rtl::Utf8ToString(std::strerror(errno)); }
  int FFd;
  int64_t FAt = 0;
};

// The input for reading in blocks: the named file, or standard input for "-".
inline std::unique_ptr<rtl::TStream> OpenInput(const std::string& name) {
  if (name == "-") return std::make_unique<FdStream>(STDIN_FILENO);
  return std::make_unique<rtl::TFileStream>(rtl::Utf8ToString(name),
                                            rtl::fmOpenRead | rtl::fmShareDenyWrite);
}

// The input as a stream that can be read more than once from its start: a named file as it
// is, standard input copied to an unnamed temporary file first when it is a pipe.
inline std::unique_ptr<rtl::TStream> OpenInputTwice(const std::string& name) {
  if (name != "-" || ::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return OpenInput(name);
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kt-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    throw rtl::EFCreateError(u"Cannot create a temporary file in \"" +
                             rtl::Utf8ToString(path.substr(0, path.size() - 10)) + u"\". " +
                             rtl::Utf8ToString(std::strerror(errno)));
  }
  ::unlink(path.c_str());
  struct Owner : FdStream {
    explicit Owner(int fd) : FdStream(fd) {}
    ~Owner() override { ::close(Handle()); }
  };
  auto spool = std::make_unique<Owner>(fd);
  FdStream in(STDIN_FILENO);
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

// For standard output ("-"): holds back the first bytes written to it (up to kHeld) and
// passes them on only when more follow or when Release is called, after the data has proved
// good, so that a small output that fails is never seen; a large one is written as it
// comes. A named output (written beside its file and dropped on failure) is passed on as
// it comes.
class HeldOutput : public rtl::TStream {
  RTL_CLASS(HeldOutput, rtl::TStream)
 public:
  static constexpr size_t kHeld = 16u << 20;
  HeldOutput(rtl::TStream& dest, const std::string& name) : FDest(dest), FPassing(name != "-") {
    if (!FPassing) FHeld.reserve(kHeld + (1u << 20));  // touched only as it fills
  }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (FPassing) {
      FDest.WriteBuffer(buffer, count);
    } else {
      FHeld.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
      if (FHeld.size() > kHeld) Release();
    }
    FAt += count;
    return count;
  }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    if (offset == 0 && origin != rtl::TSeekOrigin::soBeginning) return FAt;
    if (origin == rtl::TSeekOrigin::soBeginning && offset == FAt) return FAt;
    throw rtl::EStreamError(u"Seek error: the output is written front to back");
  }
  // Writes what is held and passes everything after it straight on.
  void Release() {
    if (!FHeld.empty()) FDest.WriteBuffer(FHeld.data(), static_cast<int64_t>(FHeld.size()));
    FHeld.clear();
    FHeld.shrink_to_fit();
    FPassing = true;
  }

 private:
  rtl::TStream& FDest;
  bool FPassing;
  std::string FHeld;
  int64_t FAt = 0;
};

// Lets write fill the output: standard output for "-"; a named file is written beside it
// (a new file of its own, never through a link) and renamed over it once whole and on the
// disk, keeping the old file's permissions. On failure the old file stays, nothing is left
// behind, and the error passes.
inline void WriteOutput(const std::string& name, const std::function<void(rtl::TStream&)>& write) {
  if (name == "-") {
    FdStream out(STDOUT_FILENO);
    write(out);
    return;
  }
  const rtl::String shown = rtl::Utf8ToString(name);
  const auto fail = [&](const char* what) {
    throw rtl::EFCreateError(u"Cannot " + rtl::Utf8ToString(what) + u" \"" + shown + u"\". " +
                             rtl::Utf8ToString(std::strerror(errno)));
  };
  struct stat old {};
  const bool existed = ::stat(name.c_str(), &old) == 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) fail("create file");
  }
  try {
    if (existed) ::fchmod(fd, old.st_mode & 07777);
    FdStream out(fd);
    write(out);
    if (::fsync(fd) != 0) fail("write file");
    if (::close(fd) != 0) {
      fd = -1;
      fail("write file");
    }
    fd = -1;
    if (::rename(temp.c_str(), name.c_str()) != 0) fail("replace file");
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace kt
