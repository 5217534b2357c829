// Write, then read back: the first byte picks the level and the name's length, the rest is
// name and data. Members and zlib streams must give back exactly what went in, and the
// writer on threads, for data of one block, the single stream's member.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto level = static_cast<TktCompressionLevel>(data[0] & 3);
  const size_t nameLength = std::min<size_t>(data[0] >> 2, size - 1);
  rtl::String name;
  for (size_t i = 0; i < nameLength; ++i) name += static_cast<char16_t>(data[1 + i] | 0x20);
  const uint8_t* payload = data + 1 + nameLength;
  const size_t payloadSize = size - 1 - nameLength;

  rtl::TMemoryStream src, member, back, zlib, back2;
  src.WriteBuffer(payload, static_cast<int64_t>(payloadSize));
  ktCompressStream(src, member, level, name);
  member.SetPosition(0);
  ktDecompressStream(member, back);
  if (back.Size() != static_cast<int64_t>(payloadSize) ||
      (payloadSize != 0 && std::memcmp(back.Memory(), payload, payloadSize) != 0)) {
    std::abort();
  }
  rtl::TMemoryStream onThreads;
  ktCompressStreamParallel(src, onThreads, level, name, 2);
  if (payloadSize <= static_cast<size_t>(ktParallelGZipBlock) &&
      (onThreads.Size() != member.Size() ||
       std::memcmp(onThreads.Memory(), member.Memory(), static_cast<size_t>(member.Size())) != 0)) {
    std::abort();
  }
  ktDeflateStream(src, zlib, level);
  ktInflateStream(zlib, back2);
  if (back2.Size() != static_cast<int64_t>(payloadSize) ||
      (payloadSize != 0 && std::memcmp(back2.Memory(), payload, payloadSize) != 0)) {
    std::abort();
  }
  return 0;
}
