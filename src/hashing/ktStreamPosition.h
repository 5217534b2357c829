// Reading a stream from its start and leaving it where it was (internal to the hashing unit).
#pragma once

#include <type_traits>

#include <doZeraDazivod23/platform/rtl/Streams.h>

namespace kthash_internal {

// Calls read() and puts the stream back at the position it had before, also when read
// raises; then the read's error is the one passed on, even if repositioning fails too.
template <class Read>
auto KeepingPosition(rtl::TStream& stream, Read read) {
  const int64_t saved = stream.Position();
  auto restoreAfterFailure = [&] {
    try {
      stream.SetPosition(saved);
    } catch (...) {
      // The stream is already failing; its first error is the one to report.
    }
  };
  if constexpr (std::is_void_v<decltype(read())>) {
    try {
      read();
    } catch (...) {
      restoreAfterFailure();
      throw;
    }
    stream.SetPosition(saved);
  } else {
    auto result = [&] {
      try {
        return read();
      } catch (...) {
        restoreAfterFailure();
        throw;
      }
    }();
    stream.SetPosition(saved);
    return result;
  }
}

}  // namespace kthash_internal
