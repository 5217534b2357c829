// What the message digests share: feeding a stream's bytes to an engine and printing a
// digest in hex (internal to the hashing unit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "hashing/ktStreamPosition.h"

namespace kthash_internal {

// The bytes as lower-case hex digits, high nibble first.
inline rtl::AnsiString HexDigits(const uint8_t* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  rtl::AnsiString result(2 * count, '\0');
  for (size_t i = 0; i < count; ++i) {
    result[2 * i] = kHex[bytes[i] >> 4];
    result[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  return result;
}

// Hands every byte of the stream from its first to feed(const uint8_t*, size_t), in pieces
// of at most 1 GiB: a memory stream's bytes where they lie, any other stream's read block by
// block to the first empty read (a stream may hand out less than asked before its end), its
// position restored afterwards.
template <class Feed>
void FeedStream(rtl::TStream& stream, Feed feed) {
  constexpr int64_t kPiece = int64_t{1} << 30;
  if (auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&stream)) {
    const uint8_t* data = memory->Memory();
    for (int64_t left = memory->Size(); left > 0;) {
      const int64_t n = left < kPiece ? left : kPiece;
      feed(data, static_cast<size_t>(n));
      data += n;
      left -= n;
    }
    return;
  }
  KeepingPosition(stream, [&] {
    stream.SetPosition(0);
    constexpr int64_t kBlock = 64 * 1024;
    const auto buffer = std::make_unique<uint8_t[]>(kBlock);
    for (;;) {
      const int64_t n = stream.Read(buffer.get(), kBlock);
      if (n <= 0) break;
      feed(buffer.get(), static_cast<size_t>(n));
    }
  });
}

}  // namespace kthash_internal
