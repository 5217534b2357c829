// The reader's internals (not exported): the archive's bytes, read at offsets from several
// threads, and the check-while-inflating of one entry, shared by ReadEntry, Test and Extract.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <doZeraDazivod23/compression/ktZipReader.h>

namespace ktzip_internal {

[[noreturn]] void Fail(TktZipFailure kind, const rtl::String& message);
rtl::String Quoted(const rtl::AnsiString& utf8Name);

// The archive's bytes: a file read with pread, or a stream read under a lock.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  uint64_t Size() const { return FSize; }
  // Reads n bytes at offset; UnexpectedEnd when the archive has fewer.
  void ReadExactly(uint64_t offset, void* buffer, size_t n, const rtl::String& what);
  // Reads up to n bytes at offset; fewer only at the end of the archive.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t n) = 0;

 protected:
  uint64_t FSize = 0;
};
std::unique_ptr<ArchiveSource> FileSource(const rtl::String& fileName);
std::unique_ptr<ArchiveSource> StreamSource(rtl::TStream& stream);

// Raw inflate state kept from one entry to the next, with the buffers an entry is read and
// inflated through (kept too: many small entries would otherwise each allocate and clear
// their own).
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& Stream() { return FStream; }
  void Reset();
  // Room for n bytes of compressed data, and for n of inflated data; what they held before
  // is left as it is.
  uint8_t* Input(size_t n) { return Room(FInput, FInputSize, n); }
  uint8_t* Output(size_t n) { return Room(FOutput, FOutputSize, n); }

 private:
  static uint8_t* Room(std::unique_ptr<uint8_t[]>& buffer, size_t& size, size_t n) {
    if (size < n) {
      buffer = std::make_unique_for_overwrite<uint8_t[]>(n);
      size = n;
    }
    return buffer.get();
  }

  z_stream FStream{};
  std::unique_ptr<uint8_t[]> FInput, FOutput;
  size_t FInputSize = 0, FOutputSize = 0;
};

using DataSink = std::function<void(const uint8_t* data, size_t size)>;

// Reads entry: checks its local header against the central one, inflates (or copies) its
// data to sink in pieces, and checks the data's size and CRC, and a data descriptor where
// bit 3 announces one. Every failure raises EktZipReadError naming the entry; sink may
// have been given data before it. A folder gives nothing.
void ReadEntryData(ArchiveSource& source, uint64_t dataLimit, const TktZipEntry& entry,
                   Inflater& inflater, const DataSink& sink);

// The parsed central directory.
struct Directory {
  std::vector<TktZipEntry> Entries;
  rtl::AnsiString Comment;
  uint64_t CentralStart = 0;  // where entries' data must end
  bool Zip64 = false;
};
Directory ReadDirectory(ArchiveSource& source);

// Whether the central header's "version made by" names a Unix host (Unix, OS X).
bool UnixHost(uint16_t madeBy);
// The UTF-8 name of a stored name (see TktZipEntry::Name).
rtl::AnsiString NameAsUtf8(const rtl::AnsiString& stored, uint16_t flags, bool unixHost,
                           const rtl::AnsiString& unicodePathExtra);

}  // namespace ktzip_internal

class TktZipReader::Impl {
 public:
  std::unique_ptr<ktzip_internal::ArchiveSource> Source;
  ktzip_internal::Directory Dir;
  ktzip_internal::Inflater Inflate;  // for the calling thread
};
