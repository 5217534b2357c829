/*
 * Moves bytes between callers and memory, descriptors, files or module resources through one set
 * of stream calls. The base class builds its size, whole-buffer and copy helpers on Read, Write
 * and Seek, so a stream has to supply those three. Memory streams keep pointer, size and position
 * themselves, while descriptor streams leave the position to the kernel and track it in FMoved for
 * descriptors that cannot seek. Opening a file turns the mode into open flags and an advisory
 * lock, and hands over the descriptor only once all of that has worked. Failures surface as
 * exceptions.
 */
#include <doZeraDazivod23/platform/rtl/Streams.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>

namespace rtl {

// --- TStream ---------------------------------------------------------------

int64_t TStream::Size() {
  // The size is found by seeking to the end, so the position is noted first and put back after. A
  // stream that cannot seek to its end throws here.
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {
  throw EStreamError(u"Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = Read(p, count);
    // Read may return fewer bytes than asked, hence the loop. Zero means the data ended early,
    // which is an error here; bytes read before that are already consumed.
    if (n <= 0) throw EReadError(u"Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = Write(p, count);
    if (n <= 0) throw EWriteError(u"Stream write error");
    p += n;
    count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start, wherever its position was; any other count
  // copies from the current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  while (count > 0) {
    // A copy of 150000 bytes goes in pieces of 65536, 65536 and 18928. ReadBuffer throws if the
    // source runs out, so a normal return means that all bytes were copied.
    int64_t n = std::min(count, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return total;
}

// --- TCustomMemoryStream ---------------------------------------------------

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  // Seek may leave the position past the end. Such a read returns 0, which also keeps the length
  // below from going negative.
  if (count <= 0 || FPosition >= FSize) return 0;
  int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? FPosition
                                                    : FSize;
  int64_t pos = base + offset;
  // Only positions below zero are refused. One past the end is accepted and changes neither size
  // nor memory.
  if (pos < 0) throw EStreamError(u"Seek before the start of the stream");
  FPosition = pos;
  return FPosition;
}

void TCustomMemoryStream::SetPointer(uint8_t* memory, int64_t size) {
  // The position is left as it was, so a caller that swaps the memory must reset it if needed.
  FMemory = memory;
  FSize = size;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) {
  // Writes the whole content from its first byte, whatever the position, and does not move the
  // position.
  if (FSize > 0) stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& fileName) {
  WriteFileReplacing(fileName, [this](TStream& file) { SaveToStream(file); });
}

// --- TMemoryStream ---------------------------------------------------------

TMemoryStream::~TMemoryStream() {
  std::free(FMemory);
}

void TMemoryStream::Reserve(int64_t capacity, bool exact) {
  if (capacity <= FCapacity) return;
  int64_t grown = capacity;
  // Growing by half keeps many small writes from reallocating each time. With a capacity of 256, a
  // need for 300 bytes gives max(300, 384, 256) = 384; an exact request gets just 300.
  if (!exact) grown = std::max<int64_t>({capacity, FCapacity + FCapacity / 2, 256});
  if (static_cast<uint64_t>(grown) > SIZE_MAX)
    throw EStreamError(u"Out of memory while expanding memory stream");
  // The result goes to a local first: when realloc fails the old block is still valid, and FMemory
  // must keep pointing to it.
  auto* memory = static_cast<uint8_t*>(std::realloc(FMemory, static_cast<size_t>(grown)));
  if (memory == nullptr) throw EStreamError(u"Out of memory while expanding memory stream");
  FMemory = memory;
  FCapacity = grown;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = FPosition + count;
  Reserve(end);
  // After a seek past the end, the gap between the old size and the position is zeroed, since
  // realloc leaves new memory unset. Size 10 and position 15 clear bytes 10 to 14.
  if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  FSize = std::max(FSize, end);
  return count;
}

int64_t TMemoryStream::Room(int64_t capacity) {
  if (capacity < 0) throw EStreamError(u"Invalid stream size");
  // Reserves without the extra growth, yet returns the real capacity, which may be larger than
  // asked. The size does not change; Extend does that once the bytes are in place.
  Reserve(capacity, true);
  return FCapacity;
}

void TMemoryStream::Extend(int64_t size) {
  // Counts bytes already placed in the reserved memory as content. It does not clear them, cannot
  // go past the capacity and never shrinks the stream.
  if (size < 0 || size > FCapacity) throw EStreamError(u"Invalid stream size");
  FSize = std::max(FSize, size);
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(u"Invalid stream size");
  int64_t old = FSize;
  Reserve(size);
  // Added bytes read as zero, even those left over from an earlier shrink: going from 10 to 4 and
  // back to 10 clears bytes 4 to 9. Shrinking keeps the capacity.
  if (size > old) std::memset(FMemory + old, 0, static_cast<size_t>(size - old));
  FSize = size;
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  std::free(FMemory);
  SetPointer(nullptr, 0);
  FCapacity = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t count = stream.Size();
  SetSize(count);
  // An empty source may leave FMemory null, so there is nothing to read into.
  if (count != 0) stream.ReadBuffer(FMemory, count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

// --- THandleStream ---------------------------------------------------------

THandleStream::~THandleStream() {
  if (FOwnsHandle && FHandle >= 0) ::close(FHandle);
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
    // The comma adds n to FMoved, then returns n. A signal that interrupts the call before any
    // data moved only causes another try.
    if (n >= 0) return FMoved += n, n;
    if (errno != EINTR) RaiseReadError(errno);
  }
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(FHandle, buffer, static_cast<size_t>(count));
    if (n >= 0) return FMoved += n, n;
    if (errno != EINTR) RaiseWriteError(errno);
  }
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t pos = ::lseek(FHandle, offset, whence);
  if (pos >= 0) return FMoved = pos;
  const int err = errno;
  // Pipes and sockets refuse lseek, but a seek that would not move can still be answered. After 10
  // bytes read from a pipe, offset 0 from the current position or 10 from the beginning gives 10;
  // other seeks throw.
  const bool here = (origin == TSeekOrigin::soCurrent && offset == 0) ||
                    (origin == TSeekOrigin::soBeginning && offset == FMoved);
  if (err == ESPIPE && here) return FMoved;
  throw EStreamError(u"Seek error: " + SysErrorMessage(err));
}

void THandleStream::SetSize(int64_t size) {
  if (::ftruncate(FHandle, size) != 0) RaiseSizeError(errno);
  // ftruncate does not move the file position, so after a cut it is pulled back to the new end;
  // otherwise the next write would leave a hole.
  if (Position() > size) SetPosition(size);
}

void THandleStream::Flush() {
  while (::fsync(FHandle) != 0) {
    if (errno != EINTR) RaiseWriteError(errno);
  }
}

void THandleStream::RaiseReadError(int error) {
  throw EReadError(u"Stream read error: " + SysErrorMessage(error));
}

void THandleStream::RaiseWriteError(int error) {
  throw EWriteError(u"Stream write error: " + SysErrorMessage(error));
}

void THandleStream::RaiseSizeError(int error) {
  throw EStreamError(u"Cannot set size: " + SysErrorMessage(error));
}

// --- TFileStream -----------------------------------------------------------

namespace {

// The advisory lock that a share mode holds: exclusive and deny-read an exclusive one,
// deny-write a shared one, the others none.
int ShareLock(uint16_t share) {
  return share == fmShareExclusive   ? LOCK_EX
         : share == fmShareDenyWrite ? LOCK_SH
         : share == fmShareDenyRead  ? LOCK_EX
                                     : 0;
}

// Closes a descriptor that failed to open as asked; errno stays the failure's.
void Abandon(int fd) {
  const int err = errno;
  ::close(fd);
  errno = err;
}

}  // namespace

TFileStream::TFileStream(const String& fileName, uint16_t mode)
    : THandleStream(-1, true), FFileName(fileName) {
  const std::string path = StringToUtf8(fileName);
  int fd;
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + SysErrorMessage(err));
    }
    // Making a file anew writes it, so an opener that holds a lock (denying writes) keeps
    // the content: the exclusive lock comes before the truncation, then the share mode's.
    struct stat st {};
    const int held = ShareLock(mode & 0xF0);
    // LOCK_NB makes a conflict fail at once instead of waiting. Only regular files are truncated,
    // so a device can be opened this way too. Then an exclusive share mode keeps the lock,
    // deny-write turns it into a shared one, and a mode without a lock releases it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) ||
        (held != LOCK_EX && ::flock(fd, held == 0 ? LOCK_UN : held | LOCK_NB) != 0)) {
      // The base class does not hold the descriptor yet, so its destructor would not close it when
      // this constructor throws.
      Abandon(fd);
      const int err = errno;
      throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + SysErrorMessage(err));
    }
  } else {
    const int access = (mode & 3) == fmOpenWrite       ? O_WRONLY
                       : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                       : O_RDONLY;
    fd = ::open(path.c_str(), access | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + SysErrorMessage(err));
    }
    struct stat st {};
    // Opening a directory for reading succeeds on POSIX, so it has to be turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + SysErrorMessage(EISDIR));
    }
    const int lock = ShareLock(mode & 0xF0);
    if (lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) {
      Abandon(fd);
      const int err = errno;
      throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + SysErrorMessage(err));
    }
  }
  SetHandle(fd);
}

// --- TResourceStream -------------------------------------------------------

TResourceStream::TResourceStream(uintptr_t module, const String& name, const String& type) {
  auto blob = winapi::FindResourceData(module, name, type);
  if (!blob) throw EResNotFound(u"Resource " + name + u" not found");
  // The stream reads the resource bytes in place. The cast only satisfies SetPointer, as Write
  // below refuses every call.
  SetPointer(const_cast<uint8_t*>(blob->data()), static_cast<int64_t>(blob->size()));
}

int64_t TResourceStream::Write(const void*, int64_t) {
  throw EStreamError(u"Can't write to a read-only resource stream");
}

}  // namespace rtl
