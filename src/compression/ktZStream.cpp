// zlib plumbing: levels, block feeding, streaming deflate and in-memory inflate (libdeflate
// first, zlib for the data it refuses).
#include "compression/ktZStream.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace ktzlib {

namespace {

// Runs zlib's stream calls over buffers of a fixed block size and turns their failures into
// EZCompressionError or EZDecompressionError. For deflate, input given to Deflater::Add goes
// through Run, which drains zlib into the destination until Finish ends the stream. Inflate and
// InflateAppend share the loop of InflateInMemory and differ in the callback that supplies output
// room. InflateBlocks instead pulls input from a BlockReader and pushes output to a sink, so
// neither side has to fit in memory.
constexpr size_t kBlock = 256 * 1024;

// zlib sets z.msg for only some errors, so zError's generic text for the code stands in when it is
// null.
rtl::String ZMessage(const char* what, int code, const z_stream& z) {
  std::string text = what;
  text += ": ";
  text += z.msg != nullptr ? z.msg : zError(code);
  return rtl::U(text);
}

}  // namespace

int ZLevel(TktCompressionLevel level) {
  switch (level) {
    case gzNone:
      return Z_NO_COMPRESSION;
    case gzFastest:
      return Z_BEST_SPEED;
    case gzDefault:
      return Z_DEFAULT_COMPRESSION;
    case gzMax:
      return Z_BEST_COMPRESSION;
  }
  throw rtl::EZCompressionError(u"Compression error: invalid compression level");
}

void ForEachBlock(rtl::TStream& stream, const std::function<void(const uint8_t*, size_t)>& fn) {
  if (auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&stream)) {
    const int64_t size = memory->Size();
    // An empty memory stream makes no call, just as the read loop below makes none for an empty
    // source.
    if (size > 0) fn(memory->Memory(), static_cast<size_t>(size));
    memory->SetPosition(size);
    return;
  }
  stream.SetPosition(0);
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
  for (;;) {
    const int64_t n = stream.Read(buffer.get(), static_cast<int64_t>(kBlock));
    if (n <= 0) break;
    fn(buffer.get(), static_cast<size_t>(n));
  }
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  return size == 0 ? adler : libdeflate_adler32(adler, data, size);
}

struct Deflater::State {
  // Zeroed, so that zalloc, zfree and opaque are null and zlib uses its own allocator.
  z_stream z{};
  std::unique_ptr<uint8_t[]> out = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
};

Deflater::Deflater(rtl::TStream& dest, int level, int windowBits)
    : FState(new State), FDest(&dest) {
  const int rc = deflateInit2(&FState->z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    // The text is built before the delete because it reads FState->z. The destructor does not run
    // when a constructor throws, so the state has to be freed here.
    const rtl::String message = ZMessage("Compression error", rc, FState->z);
    delete FState;
    throw rtl::EZCompressionError(message);
  }
}

Deflater::~Deflater() {
  deflateEnd(&FState->z);
  delete FState;
}

// Gives zlib an empty output block each round and writes out what it filled. Z_BUF_ERROR is no
// failure here: it only says that a call had nothing left to do, as when the previous round filled
// the block exactly.
void Deflater::Run(int flush) {
  z_stream& z = FState->z;
  for (;;) {
    z.next_out = FState->out.get();
    z.avail_out = static_cast<uInt>(kBlock);
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw rtl::EZCompressionError(ZMessage("Compression error", rc, z));
    const size_t produced = kBlock - z.avail_out;
    if (produced > 0) FDest->WriteBuffer(FState->out.get(), static_cast<int64_t>(produced));
    // When finishing, only Z_STREAM_END ends the loop. Otherwise the input must be used up and the
    // block left partly empty, since a full block may mean that zlib holds more output.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return;
  }
}

void Deflater::Add(const uint8_t* data, size_t size) {
  while (size > 0) {
    // avail_in is a uInt, so larger input is split: with a 32-bit uInt, 5 GiB goes in as
    // 4294967295 bytes and then 1073741825.
    const size_t n = std::min<size_t>(size, std::numeric_limits<uInt>::max());
    FState->z.next_in = const_cast<Bytef*>(data);
    FState->z.avail_in = static_cast<uInt>(n);
    Run(Z_NO_FLUSH);
    data += n;
    size -= n;
  }
}

void Deflater::SetDictionary(const uint8_t* data, size_t size) {
  // Only the window's worth before the data can be reached.
  const size_t window = size_t{1} << MAX_WBITS;
  if (size > window) {
    data += size - window;
    size = window;
  }
  const int rc = deflateSetDictionary(&FState->z, data, static_cast<uInt>(size));
  if (rc != Z_OK) throw rtl::EZCompressionError(ZMessage("Compression error", rc, FState->z));
}

void Deflater::Flush() {
  FState->z.next_in = nullptr;
  FState->z.avail_in = 0;
  Run(Z_SYNC_FLUSH);
}

void Deflater::Reset(rtl::TStream& dest) {
  FDest = &dest;
  // Keeps the level, window bits and allocated memory, but drops any output of the old stream that
  // was not yet written.
  const int rc = deflateReset(&FState->z);
  if (rc != Z_OK) throw rtl::EZCompressionError(ZMessage("Compression error", rc, FState->z));
}

void Deflater::Finish() {
  FState->z.next_in = nullptr;
  FState->z.avail_in = 0;
  Run(Z_FINISH);
}

void Buffer::Reserve(size_t capacity) {
  if (capacity <= FCapacity) return;
  // realloc leaves the old block valid when it fails, so FData changes only after the check and
  // the destructor can still free it.
  void* grown = std::realloc(FData, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  FData = static_cast<uint8_t*>(grown);
  FCapacity = capacity;
}

namespace {

// Deflate expands at most about 1032 to 1: no output is larger than this bound of the input.
size_t OutputBound(size_t inputSize) {
  constexpr size_t kMaxRatio = 1032;
  return inputSize > SIZE_MAX / kMaxRatio ? SIZE_MAX : inputSize * kMaxRatio + 64;
}

// The first room for the output: the hint (when given) within the input's bound, else a
// guess from the input's size.
size_t FirstRoom(size_t inputSize, size_t sizeHint) {
  // The extra byte lets a correct hint finish without growing, as the room is never quite full.
  // For 1000 input bytes, a hint of 10000 gives 10001, a hint of 5000000 is cut to 1032064, and no
  // hint gives 4096.
  return std::max<size_t>(4096, sizeHint != 0 ? std::min(sizeHint + 1, OutputBound(inputSize))
                                              : std::min<size_t>(inputSize * 4, 256u << 20));
}

struct ZInflate {
  z_stream z{};
  explicit ZInflate(int windowBits) {
    const int rc = inflateInit2(&z, windowBits);
    if (rc != Z_OK) throw rtl::EZDecompressionError(ZMessage("Decompression error", rc, z));
  }
  ~ZInflate() { inflateEnd(&z); }
  // A copy would share zlib's internal state, and both destructors would then free it.
  ZInflate(const ZInflate&) = delete;
  ZInflate& operator=(const ZInflate&) = delete;
};

[[noreturn]] void Truncated() {
  throw rtl::EZDecompressionError(u"Decompression error: unexpected end of compressed data");
}

// Inflates in-memory data into the room that room(produced) gives: a pointer to the output's
// first byte and its capacity, more than produced. Returns the bytes produced.
template <class Room>
size_t InflateInMemory(const uint8_t* data, size_t size, int windowBits, size_t* consumed,
                       Room room) {
  ZInflate inflater(windowBits);
  z_stream& z = inflater.z;
  size_t produced = 0;
  const uint8_t* next = data;
  size_t left = size;
  for (;;) {
    // Asked anew every round because growing may move the output; next_out is therefore rebuilt
    // from produced.
    const auto [out, capacity] = room(produced);
    const size_t inChunk = std::min<size_t>(left, std::numeric_limits<uInt>::max());
    const size_t outChunk = std::min<size_t>(capacity - produced, std::numeric_limits<uInt>::max());
    z.next_in = const_cast<Bytef*>(next);
    z.avail_in = static_cast<uInt>(inChunk);
    z.next_out = out + produced;
    z.avail_out = static_cast<uInt>(outChunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    next += inChunk - z.avail_in;
    left -= inChunk - z.avail_in;
    produced += outChunk - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_out == 0) continue;  // output full: more room, go on
    // Room is left but zlib cannot go on, so the input has run out. Using the last input byte can
    // still return Z_OK; the next round, with no input, arrives here.
    if (rc == Z_BUF_ERROR) Truncated();
    throw rtl::EZDecompressionError(ZMessage("Decompression error", rc, z));
  }
  // Excludes bytes after the stream's end, so a caller can find what follows. Not set when an
  // error is thrown.
  if (consumed != nullptr) *consumed = size - left;
  return produced;
}

// Asks for the room to be backed by huge pages where the system gives them on request
// (transparent huge pages in "madvise" mode): writing the output then faults once per 2 MiB
// instead of once per 4 KiB, which is most of the time a large inflate into fresh memory
// takes otherwise. Only a hint: small rooms are left alone, and a refusal changes nothing.
void PreferHugePages(uint8_t* room, size_t size) {
  constexpr size_t kLeast = 4u << 20;
  if (size < kLeast) return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(room) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(room) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// libdeflate over the whole input into the room that room(capacity) gives (a pointer to at
// least capacity bytes, the bytes before it kept), first of firstRoom bytes and twice as
// many each time the output does not fit. True with *consumed and *produced set when it
// took the data; false when it refused it, or the output outgrew every bound, or there is
// no input, or the window bits are not 15 or -15: zlib then inflates it again and says
// what is wrong, or takes it.
template <class Room>
bool InflateWhole(const uint8_t* data, size_t size, int windowBits, size_t firstRoom,
                  size_t* consumed, size_t* produced, Room room) {
  if (size == 0 || (windowBits != MAX_WBITS && windowBits != -MAX_WBITS)) return false;
  // A zlib header that names a window below 32 KiB: zlib alone reads such streams, so that
  // they are taken exactly as before.
  if (windowBits == MAX_WBITS && (data[0] >> 4) != 7) return false;
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decoder(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!decoder) throw std::bad_alloc();
  const size_t bound = OutputBound(size);
  for (size_t capacity = std::min(firstRoom, bound);;) {
    uint8_t* out = room(capacity);
    PreferHugePages(out, capacity);
    const libdeflate_result rc =
        windowBits == MAX_WBITS ? libdeflate_zlib_decompress_ex(decoder.get(), data, size, out,
                                                                capacity, consumed, produced)
                                : libdeflate_deflate_decompress_ex(decoder.get(), data, size, out,
                                                                   capacity, consumed, produced);
    if (rc == LIBDEFLATE_SUCCESS) return true;
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || capacity == bound) return false;
    capacity = capacity > bound / 2 ? bound : capacity * 2;
  }
}

}  // namespace

Buffer Inflate(const uint8_t* data, size_t size, int windowBits, size_t sizeHint,
               size_t* consumed) {
  Buffer out;
  size_t taken = 0, produced = 0;
  if (!InflateWhole(data, size, windowBits, FirstRoom(size, sizeHint), &taken, &produced,
                    [&out](size_t capacity) {
                      out.Reserve(capacity);
                      return out.Data();
                    })) {
    out.Reserve(FirstRoom(size, sizeHint));
    produced = InflateInMemory(data, size, windowBits, &taken, [&out](size_t used) {
      if (used == out.Capacity()) out.Reserve(out.Capacity() * 2);
      return std::pair<uint8_t*, size_t>(out.Data(), out.Capacity());
    });
  }
  if (consumed != nullptr) *consumed = taken;
  out.SetSize(produced);
  return out;
}

void InflateAppend(const uint8_t* data, size_t size, int windowBits, size_t sizeHint,
                   size_t* consumed, rtl::TMemoryStream& dest) {
  const int64_t base = dest.Size();
  const int64_t position = dest.Position();
  try {
    // Inflated straight into the stream's memory, which is never zero-filled, so little
    // more than the data is ever touched: room that libdeflate leaves unwritten stays
    // address space only.
    const auto room = [&dest, base](size_t capacity) {
      return static_cast<size_t>(dest.Room(base + static_cast<int64_t>(capacity)) - base);
    };
    size_t taken = 0, produced = 0;
    if (!InflateWhole(data, size, windowBits, FirstRoom(size, sizeHint), &taken, &produced,
                      [&](size_t capacity) {
                        room(capacity);
                        return dest.Memory() + base;
                      })) {
      // zlib grows the room in steps of a 32nd of what it has, so it ends with little unused.
      size_t have = room(FirstRoom(size, sizeHint));
      produced = InflateInMemory(data, size, windowBits, &taken, [&](size_t used) {
        if (used == have) have = room(have + std::max<size_t>(have / 32, 64u << 10));
        return std::pair<uint8_t*, size_t>(dest.Memory() + base, have);
      });
    }
    if (consumed != nullptr) *consumed = taken;
    dest.Extend(base + static_cast<int64_t>(produced));
  } catch (...) {
    dest.SetSize(base);
    dest.SetPosition(position);
    throw;
  }
  dest.SetPosition(position);
}

BlockReader::BlockReader(rtl::TStream& source)
    : FSource(source), FBuffer(std::make_unique_for_overwrite<uint8_t[]>(kBlock)) {}

bool BlockReader::Fill() {
  if (FEnded) return false;
  // Moves the waiting bytes to the front to free space for the read, so a pointer taken from
  // Data() before this call no longer points at them.
  if (FBegin != 0) {
    std::memmove(FBuffer.get(), FBuffer.get() + FBegin, FEnd - FBegin);
    FEnd -= FBegin;
    FBegin = 0;
  }
  if (FEnd == kBlock) return true;  // full: take some first
  const int64_t n = FSource.Read(FBuffer.get() + FEnd, static_cast<int64_t>(kBlock - FEnd));
  if (n <= 0) {
    FEnded = true;
    return false;
  }
  FEnd += static_cast<size_t>(n);
  return true;
}

// n must be below kBlock: a full buffer makes Fill return true without reading, so the loop could
// not end.
bool BlockReader::Want(size_t n) {
  while (Size() <= n) {
    if (!Fill()) return false;
  }
  return true;
}

void InflateBlocks(BlockReader& in, int windowBits, size_t keep,
                   const std::function<void(const uint8_t*, size_t)>& sink) {
  ZInflate inflater(windowBits);
  z_stream& z = inflater.z;
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
  for (;;) {
    // Bytes past the kept ones are given to zlib; the kept ones wait for the source's end.
    in.Want(keep);
    // With keep 8 and 100 bytes waiting, zlib gets 92. With 8 or fewer it gets none, yet inflate
    // is still called, as it may hold output that did not fit the last block.
    const size_t given = in.Size() > keep ? in.Size() - keep : 0;
    z.next_in = const_cast<Bytef*>(in.Data());
    z.avail_in = static_cast<uInt>(given);
    z.next_out = out.get();
    z.avail_out = static_cast<uInt>(kBlock);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t took = given - z.avail_in;
    in.Take(took);
    const size_t produced = kBlock - z.avail_out;
    if (produced != 0) sink(out.get(), produced);
    if (rc == Z_STREAM_END) return;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && given == 0) {
      // No progress with room for output: the input ran out, or more is to be read.
      if (in.Ended()) Truncated();
      continue;
    }
    if (rc == Z_BUF_ERROR && (took != 0 || produced != 0)) continue;
    throw rtl::EZDecompressionError(ZMessage("Decompression error", rc, z));
  }
}

}  // namespace ktzlib
