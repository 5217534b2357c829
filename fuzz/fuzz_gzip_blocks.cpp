// The block-wise gzip and zlib readers over any bytes, read in short pieces: they accept
// what the whole-stream readers accept, with the same data, and reject what they reject.
// An input starting with 0x78 is taken for a zlib stream, any other for a gzip member. The
// malformed data that only libdeflate reads (InflateDifferences.h) is allowed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include "InflateDifferences.h"

namespace {

// Hands out its bytes in reads of 1 to 16 bytes and cannot seek, as a slow pipe.
class Trickle : public rtl::TStream {
  RTL_CLASS(Trickle, rtl::TStream)
 public:
  Trickle(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    const size_t n = std::min({static_cast<size_t>(count), FSize - FAt, size_t{1} + FAt % 16});
    if (n == 0) return 0;  // an empty input may have no bytes at all
    std::memcpy(buffer, FData + FAt, n);
    FAt += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, rtl::TSeekOrigin) override { throw rtl::EStreamError(u"no seek"); }

 private:
  const uint8_t* FData;
  size_t FSize, FAt = 0;
};

// Keeps what is written.
class Sink : public rtl::TStream {
  RTL_CLASS(Sink, rtl::TStream)
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    Bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  int64_t Seek(int64_t, rtl::TSeekOrigin) override { throw rtl::EStreamError(u"no seek"); }
  std::string Bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;  // room for a stored name longer than the block-wise limit
  const bool zlib = size > 0 && data[0] == 0x78;
  rtl::TMemoryStream src, whole;
  src.WriteBuffer(data, static_cast<int64_t>(size));
  src.SetPosition(0);
  bool wholeOk = true;
  try {
    if (zlib) {
      ktInflateStream(src, whole);
    } else {
      ktDecompressStream(src, whole);
    }
  } catch (const rtl::EZDecompressionError&) {
    wholeOk = false;
  }
  Trickle in(data, size);
  Sink blocks;
  bool blocksOk = true;
  std::string blocksError;
  try {
    if (zlib) {
      ktInflateStreamInBlocks(in, blocks);
    } else {
      ktDecompressStreamInBlocks(in, blocks);
    }
  } catch (const rtl::EZDecompressionError& e) {
    blocksOk = false;
    blocksError = e.what();
  }
  if (wholeOk && !blocksOk && ktfuzz::OnlyLibdeflateReads(blocksError)) return 0;
  if (wholeOk != blocksOk) std::abort();
  if (wholeOk && (blocks.Bytes.size() != static_cast<size_t>(whole.Size()) ||
                  (!blocks.Bytes.empty() &&
                   std::memcmp(blocks.Bytes.data(), whole.Memory(), blocks.Bytes.size()) != 0))) {
    std::abort();
  }
  return 0;
}
