// CRC-32 over a stream, in blocks instead of one byte per read: the checksum and the stream
// position afterwards are the same.
#include <doZeraDazivod23/hashing/ktCRC32.h>

#include <algorithm>
#include <memory>

#include "hashing/ktCRC32Fold.h"
#include "hashing/ktStreamPosition.h"

namespace {

uint32_t CrcOfMemory(const uint8_t* data, int64_t size) {
  return size > 0 ? kthash_internal::Crc32Update(0, data, static_cast<size_t>(size)) : 0;
}

uint32_t CrcOfReads(rtl::TStream& stream) {
  constexpr int64_t kBlock = 64 * 1024;
  const auto buffer = std::make_unique<uint8_t[]>(kBlock);
  int64_t remaining = stream.Size();
  stream.SetPosition(0);
  uint32_t crc = 0;
  while (remaining > 0) {
    const int64_t n = stream.Read(buffer.get(), std::min(remaining, kBlock));
    // A stream that stops short of its size would make a byte-per-read loop spin forever.
    if (n <= 0) throw rtl::EReadError(u"Stream read error: end of data before the stream's size");
    crc = kthash_internal::Crc32Update(crc, buffer.get(), static_cast<size_t>(n));
    remaining -= n;
  }
  return crc;
}

}  // namespace

uint32_t ktCRC32(rtl::TStream& AStream) {
  if (auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&AStream)) {
    return CrcOfMemory(memory->Memory(), memory->Size());
  }
  return kthash_internal::KeepingPosition(AStream, [&] { return CrcOfReads(AStream); });
}

uint32_t ktCRC32Update(uint32_t ACrc, const void* AData, size_t ASize) {
  if (ASize == 0) return ACrc;
  return kthash_internal::Crc32Update(ACrc, static_cast<const uint8_t*>(AData), ASize);
}
