// Byte streams: the abstract stream, memory streams, descriptor and file streams, and
// resource streams.
#pragma once

#include <cstdint>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

enum class TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class KT_PLATFORM_API TStream : public TObject {
  RTL_CLASS(TStream, TObject)
 public:
  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new one. Seeking before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  int64_t Seek(int64_t offset, uint16_t origin) {
    return Seek(offset, static_cast<TSeekOrigin>(origin));
  }

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  // Exactly count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; a count of 0 copies the whole source from its
  // start. Returns the count copied; a short source raises EReadError.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class KT_PLATFORM_API TCustomMemoryStream : public TStream {
  RTL_CLASS(TCustomMemoryStream, TStream)
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Seek;
  int64_t Size() override { return FSize; }
  // The stream's bytes; valid until the next write or size change.
  uint8_t* Memory() { return FMemory; }
  const uint8_t* Memory() const { return FMemory; }
  void SaveToStream(TStream& stream);
  // The file is replaced whole or not at all (WriteFileReplacing, FileReplace.h).
  void SaveToFile(const String& fileName);

 protected:
  void SetPointer(uint8_t* memory, int64_t size);
  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable stream in memory.
class KT_PLATFORM_API TMemoryStream : public TCustomMemoryStream {
  RTL_CLASS(TMemoryStream, TCustomMemoryStream)
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  void Clear();
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const String& fileName);

  // For a producer that writes straight into the stream's memory: Room makes the buffer
  // hold at least capacity bytes (exactly that many when it grows; EStreamError when it
  // cannot) and returns its size, Memory() then reaches all of it; Extend then makes the
  // stream size bytes long (at most the buffer's size), taking the bytes past the old size
  // as the producer left them, with no zero fill.
  int64_t Room(int64_t capacity);
  void Extend(int64_t size);

 private:
  // Grows the buffer to at least capacity bytes, or exactly capacity with exact; new bytes
  // are not initialised (writes and SetSize fill what becomes part of the stream).
  void Reserve(int64_t capacity, bool exact = false);
  int64_t FCapacity = 0;
};

// File open modes and share modes, combined with |.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A stream over a file descriptor, the one way the platform reads and writes one. Read and
// Write make one system call (again when a signal interrupts it) and may move fewer bytes
// than asked, as a pipe, a terminal or a full disk does; ReadBuffer and WriteBuffer go on
// until all are moved. A descriptor that cannot seek (a pipe, a terminal) still answers
// its position, the bytes moved through the stream, and a move to where it stands; other
// seeks raise EStreamError "Seek error: TEXT" (TEXT is SysErrorMessage's). A failed read
// raises EReadError "Stream read error: TEXT", a failed write or Flush EWriteError
// "Stream write error: TEXT", a failed SetSize EStreamError "Cannot set size: TEXT"; a
// derived stream may word these three otherwise (RaiseReadError and the others). An owning
// stream closes its descriptor when it is freed; a stream that does not own it leaves it
// open.
class KT_PLATFORM_API THandleStream : public TStream {
  RTL_CLASS(THandleStream, TStream)
 public:
  explicit THandleStream(int handle, bool ownsHandle = false)
      : FHandle(handle), FOwnsHandle(ownsHandle) {}
  ~THandleStream() override;
  THandleStream(const THandleStream&) = delete;
  THandleStream& operator=(const THandleStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  using TStream::Seek;
  // Cuts or extends the file to size bytes (extended with zeros); a position past the new
  // end moves to it.
  void SetSize(int64_t size) override;
  // Puts everything written so far on the disk before it returns (fsync); a failure is one
  // of writing.
  void Flush();
  int Handle() const { return FHandle; }

 protected:
  // Takes handle as the stream's descriptor, for a derived stream that opens its own.
  void SetHandle(int handle) { FHandle = handle; }
  // Raise the error of a failed read, write (or Flush) and SetSize; error is the errno.
  [[noreturn]] virtual void RaiseReadError(int error);
  [[noreturn]] virtual void RaiseWriteError(int error);
  [[noreturn]] virtual void RaiseSizeError(int error);

 private:
  int FHandle;
  bool FOwnsHandle;
  int64_t FMoved = 0;  // the position where the descriptor cannot seek
};

// A stream over a file. fmCreate makes the file anew (truncating it), unless another open
// holds a lock on it: then it raises EFCreateError and the file keeps its content. Share
// modes are advisory locks (flock): exclusive and deny-write opens take an exclusive or a
// shared lock and fail when another open holds a conflicting one. A file that cannot be opened
// raises EFOpenError, one that cannot be created EFCreateError; both name the file. Reading,
// writing and its other errors are THandleStream's; the descriptor is closed with the stream.
class KT_PLATFORM_API TFileStream : public THandleStream {
  RTL_CLASS(TFileStream, THandleStream)
 public:
  TFileStream(const String& fileName, uint16_t mode);
  const String& FileName() const { return FFileName; }

 private:
  String FFileName;
};

// A read-only stream over a named resource of a module (see winapi/Modules.h). A missing
// resource raises EResNotFound.
class KT_PLATFORM_API TResourceStream : public TCustomMemoryStream {
  RTL_CLASS(TResourceStream, TCustomMemoryStream)
 public:
  TResourceStream(uintptr_t module, const String& name, const String& type);
  int64_t Write(const void* buffer, int64_t count) override;
};

}  // namespace rtl
