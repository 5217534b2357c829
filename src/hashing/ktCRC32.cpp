// CRC-32 over a stream, computed by zlib's crc32 in blocks instead of one byte per read:
// the checksum and the stream position afterwards are the same.
#include <doZeraDazivod23/hashing/ktCRC32.h>

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "hashing/ktStreamPosition.h"

namespace {

uint32_t CrcOfMemory(const uint8_t* data, int64_t size) {
  uLong crc = crc32_z(0L, Z_NULL, 0);
  if (size > 0) crc = crc32_z(crc, data, static_cast<z_size_t>(size));
  return static_cast<uint32_t>(crc);
}

uint32_t CrcOfReads(rtl::TStream& stream) {
  constexpr int64_t kBlock = 64 * 1024;
  const auto buffer = std::make_unique<uint8_t[]>(kBlock);
  int64_t remaining = stream.Size();
  stream.SetPosition(0);
  uLong crc = crc32_z(0L, Z_NULL, 0);
  while (remaining > 0) {
    const int64_t n = stream.Read(buffer.get(), std::min(remaining, kBlock));
    // A stream that stops short of its size would make a byte-per-read loop spin forever.
    if (n <= 0) throw rtl::EReadError(u"Stream read error: end of data before the stream's size");
    crc = crc32_z(crc, buffer.get(), static_cast<z_size_t>(n));
    remaining -= n;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace

uint32_t ktCRC32(rtl::TStream& AStream) {
  if (auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&AStream)) {
    return CrcOfMemory(memory->Memory(), memory->Size());
  }
  return kthash_internal::KeepingPosition(AStream, [&] { return CrcOfReads(AStream); });
}
