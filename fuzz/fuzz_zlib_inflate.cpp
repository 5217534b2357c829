// ktInflateStream over any bytes: the data, or EZDecompressionError with the destination
// untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <doZeraDazivod23/compression/ktGZip.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream src, dst;
  src.WriteBuffer(data, static_cast<int64_t>(size));
  dst.WriteBuffer("keep", 4);
  try {
    ktInflateStream(src, dst);
  } catch (const rtl::EZDecompressionError&) {
    if (dst.Size() != 4 || std::memcmp(dst.Memory(), "keep", 4) != 0) std::abort();
  }
  return 0;
}
