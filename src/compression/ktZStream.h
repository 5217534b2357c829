// Internal zlib plumbing shared by the gzip routines and the ZIP builder (not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>

namespace ktzlib {

// zlib's level for a TktCompressionLevel; EZCompressionError when out of range.
int ZLevel(TktCompressionLevel level);

// Hands every byte of the stream from its first to fn, in order, in one or more blocks:
// a memory stream in place, other streams in reads. The position ends at the end.
void ForEachBlock(rtl::TStream& stream, const std::function<void(const uint8_t*, size_t)>& fn);

// The Adler-32 of adler's message followed by the size bytes at data, as zlib's adler32_z
// chains it (begin with 1), on libdeflate's vector code.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

// Deflate at a zlib level with window bits 15 (zlib wrapper) or -15 (raw deflate), writing
// its output to a stream as it goes. Finish flushes the rest; the object must not be used
// after it, except through Reset. Errors raise EZCompressionError.
class Deflater {
 public:
  Deflater(rtl::TStream& dest, int level, int windowBits);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // The bytes that precede the data, for back references (at most the last 32 KiB count);
  // only before the first Add of a stream.
  void SetDictionary(const uint8_t* data, size_t size);
  void Add(const uint8_t* data, size_t size);
  // Ends what was added with an empty stored block (zlib's sync flush): the output so far is
  // whole and ends on a byte, and the stream goes on, not final.
  void Flush();
  void Finish();
  // Starts a new stream with the same settings, writing to dest (reuses zlib's state).
  void Reset(rtl::TStream& dest);

 private:
  void Run(int flush);
  struct State;
  State* FState;
  rtl::TStream* FDest;
};

// Bytes in a block from malloc, grown with realloc (which moves large blocks without copying).
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { std::free(FData); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& o) noexcept : FData(o.FData), FSize(o.FSize), FCapacity(o.FCapacity) {
    o.FData = nullptr;
    o.FSize = o.FCapacity = 0;
  }
  uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }
  size_t Capacity() const { return FCapacity; }
  void SetSize(size_t size) { FSize = size; }
  // Grows the block to at least capacity bytes; std::bad_alloc when memory runs out.
  void Reserve(size_t capacity);

 private:
  uint8_t* FData = nullptr;
  size_t FSize = 0, FCapacity = 0;
};

// Inflates in-memory data with window bits 15 (zlib wrapper, Adler-32 checked) or -15 (raw
// deflate): libdeflate into room for the whole output, grown and tried again while the
// output does not fit; data that libdeflate refuses is inflated again by zlib, which raises
// its own message (or takes the data, whose result then stands). libdeflate reads a few
// malformed streams that zlib refuses: code-length headers that declare more codes than
// can be used or repeat past their end, and the fixed code's symbols 286 and 287.
// sizeHint, when not 0, is the expected output size (a first guess, not trusted). Returns
// the data; *consumed receives the input bytes that the stream took. Bad data, or input
// that ends before the stream does, raises EZDecompressionError.
Buffer Inflate(const uint8_t* data, size_t size, int windowBits, size_t sizeHint, size_t* consumed);

// The same, appending the data to dest's bytes in dest's own memory, without a copy. dest's
// room may end larger than its size (address space that nothing wrote, up to twice the
// data without a hint). dest's position is not moved. On failure dest has its old size
// again.
void InflateAppend(const uint8_t* data, size_t size, int windowBits, size_t sizeHint,
                   size_t* consumed, rtl::TMemoryStream& dest);

// A stream read in blocks from its position on, without seeking or asking its size: for
// sources of any length, pipes included.
class BlockReader {
 public:
  explicit BlockReader(rtl::TStream& source);
  // Reads more after the bytes not yet taken; false once the source has no more.
  bool Fill();
  // Reads until more than n bytes are waiting or the source ends; whether they are.
  bool Want(size_t n);
  const uint8_t* Data() const { return FBuffer.get() + FBegin; }
  size_t Size() const { return FEnd - FBegin; }
  void Take(size_t n) { FBegin += n; }
  bool Ended() const { return FEnded; }

 private:
  rtl::TStream& FSource;
  std::unique_ptr<uint8_t[]> FBuffer;
  size_t FBegin = 0, FEnd = 0;
  bool FEnded = false;
};

// Inflates the stream that starts at the reader's first waiting byte (window bits as for
// Inflate), handing the data to sink in blocks, in order. The last `keep` bytes of the source
// are never given to zlib (a trailer that follows the stream); the stream must end before
// them. Returns at the stream's end, the reader holding the bytes after it. Bad data or a
// source that ends first raises EZDecompressionError.
void InflateBlocks(BlockReader& in, int windowBits, size_t keep,
                   const std::function<void(const uint8_t*, size_t)>& sink);

}  // namespace ktzlib
