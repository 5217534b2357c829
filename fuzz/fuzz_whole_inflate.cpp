// The whole-buffer inflater (libdeflate, with zlib again for what it refuses) over any bytes,
// against zlib's incremental inflate of the same bytes: the same data and the same count of
// input bytes taken, or the same error message. The first byte chooses the wrapper (bit 0:
// zlib's, else raw deflate), the destination (bit 1: appended to a memory stream's bytes,
// else a buffer of its own) and the output size hint (bits 2-3: none, the exact size, half of
// it, three times it), so that a hint too small makes the room grow and the inflate run again.
// The malformed data that only libdeflate reads (InflateDifferences.h) is allowed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "InflateDifferences.h"
#include "compression/ktZStream.h"

namespace {

struct Outcome {
  std::string Data;
  size_t Consumed = 0;
  std::optional<std::string> Error;
};

Outcome Incremental(const uint8_t* data, size_t size, int windowBits) {
  Outcome o;
  rtl::TMemoryStream source;
  source.WriteBuffer(data, static_cast<int64_t>(size));
  source.SetPosition(0);
  try {
    ktzlib::BlockReader in(source);
    ktzlib::InflateBlocks(in, windowBits, 0, [&](const uint8_t* out, size_t n) {
      o.Data.append(reinterpret_cast<const char*>(out), n);
    });
    o.Consumed = static_cast<size_t>(source.Position()) - in.Size();
  } catch (const rtl::EZDecompressionError& e) {
    o.Data.clear();
    o.Error = e.what();
  }
  return o;
}

Outcome Whole(const uint8_t* data, size_t size, int windowBits, size_t hint, bool append) {
  Outcome o;
  try {
    if (append) {
      rtl::TMemoryStream dest;
      dest.WriteBuffer("keep", 4);
      dest.SetPosition(1);
      try {
        ktzlib::InflateAppend(data, size, windowBits, hint, &o.Consumed, dest);
      } catch (...) {
        // The stream is as it was.
        if (dest.Size() != 4 || dest.Position() != 1 || std::memcmp(dest.Memory(), "keep", 4) != 0)
          std::abort();
        throw;
      }
      if (dest.Position() != 1 || std::memcmp(dest.Memory(), "keep", 4) != 0) std::abort();
      o.Data.assign(reinterpret_cast<const char*>(dest.Memory()) + 4,
                    static_cast<size_t>(dest.Size() - 4));
    } else {
      const ktzlib::Buffer out = ktzlib::Inflate(data, size, windowBits, hint, &o.Consumed);
      if (out.Size() != 0) o.Data.assign(reinterpret_cast<const char*>(out.Data()), out.Size());
    }
  } catch (const rtl::EZDecompressionError& e) {
    o.Data.clear();
    o.Consumed = 0;
    o.Error = e.what();
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const int windowBits = (mode & 1) != 0 ? 15 : -15;
  ++data;
  --size;
  const Outcome expected = Incremental(data, size, windowBits);
  const size_t exact = expected.Data.size();
  const size_t hints[] = {0, exact, exact / 2, exact * 3 + 1};
  const Outcome got = Whole(data, size, windowBits, hints[(mode >> 2) & 3], (mode & 2) != 0);
  if (!got.Error && expected.Error && ktfuzz::OnlyLibdeflateReads(*expected.Error)) return 0;
  if (got.Error != expected.Error || got.Data != expected.Data || got.Consumed != expected.Consumed)
    std::abort();
  return 0;
}
