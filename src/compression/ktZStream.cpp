// zlib plumbing: levels, block feeding, streaming deflate and in-memory inflate.
#include "compression/ktZStream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace ktzlib {

namespace {

constexpr size_t kBlock = 256 * 1024;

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
    if (size > 0) fn(memory->Memory(), static_cast<size_t>(size));
    memory->SetPosition(size);
    return;
  }
  stream.SetPosition(0);
  const auto buffer = std::make_unique<uint8_t[]>(kBlock);
  for (;;) {
    const int64_t n = stream.Read(buffer.get(), static_cast<int64_t>(kBlock));
    if (n <= 0) break;
    fn(buffer.get(), static_cast<size_t>(n));
  }
}

struct Deflater::State {
  z_stream z{};
  std::unique_ptr<uint8_t[]> out = std::make_unique<uint8_t[]>(kBlock);
};

Deflater::Deflater(rtl::TStream& dest, int level, int windowBits)
    : FState(new State), FDest(&dest) {
  const int rc = deflateInit2(&FState->z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    const rtl::String message = ZMessage("Compression error", rc, FState->z);
    delete FState;
    throw rtl::EZCompressionError(message);
  }
}

Deflater::~Deflater() {
  deflateEnd(&FState->z);
  delete FState;
}

void Deflater::Run(int flush) {
  z_stream& z = FState->z;
  for (;;) {
    z.next_out = FState->out.get();
    z.avail_out = static_cast<uInt>(kBlock);
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw rtl::EZCompressionError(ZMessage("Compression error", rc, z));
    const size_t produced = kBlock - z.avail_out;
    if (produced > 0) FDest->WriteBuffer(FState->out.get(), static_cast<int64_t>(produced));
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return;
  }
}

void Deflater::Add(const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t n = std::min<size_t>(size, std::numeric_limits<uInt>::max());
    FState->z.next_in = const_cast<Bytef*>(data);
    FState->z.avail_in = static_cast<uInt>(n);
    Run(Z_NO_FLUSH);
    data += n;
    size -= n;
  }
}

void Deflater::Reset(rtl::TStream& dest) {
  FDest = &dest;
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
  void* grown = std::realloc(FData, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  FData = static_cast<uint8_t*>(grown);
  FCapacity = capacity;
}

Buffer Inflate(const uint8_t* data, size_t size, int windowBits, size_t sizeHint,
               size_t* consumed) {
  z_stream z{};
  int rc = inflateInit2(&z, windowBits);
  if (rc != Z_OK) throw rtl::EZDecompressionError(ZMessage("Decompression error", rc, z));
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  // Deflate expands at most about 1032 to 1, so a hint beyond that is not believed.
  constexpr size_t kMaxRatio = 1032;
  const size_t ceiling = size > SIZE_MAX / kMaxRatio ? SIZE_MAX : size * kMaxRatio + 64;
  Buffer out;
  out.Reserve(std::max<size_t>(4096, sizeHint != 0 ? std::min(sizeHint + 1, ceiling)
                                                   : std::min<size_t>(size * 4, 256u << 20)));
  size_t produced = 0;
  const uint8_t* next = data;
  size_t left = size;
  for (;;) {
    if (produced == out.Capacity()) out.Reserve(out.Capacity() * 2);
    const size_t inChunk = std::min<size_t>(left, std::numeric_limits<uInt>::max());
    const size_t outChunk =
        std::min<size_t>(out.Capacity() - produced, std::numeric_limits<uInt>::max());
    z.next_in = const_cast<Bytef*>(next);
    z.avail_in = static_cast<uInt>(inChunk);
    z.next_out = out.Data() + produced;
    z.avail_out = static_cast<uInt>(outChunk);
    rc = inflate(&z, Z_NO_FLUSH);
    next += inChunk - z.avail_in;
    left -= inChunk - z.avail_in;
    produced += outChunk - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_out == 0) continue;  // output full: grow it and go on
    if (rc == Z_BUF_ERROR) {
      throw rtl::EZDecompressionError(u"Decompression error: unexpected end of compressed data");
    }
    throw rtl::EZDecompressionError(ZMessage("Decompression error", rc, z));
  }
  out.SetSize(produced);
  if (consumed != nullptr) *consumed = size - left;
  return out;
}

}  // namespace ktzlib
