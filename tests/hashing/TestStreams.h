// A stream for the hashing tests that reads in small pieces and can fail.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include <doZeraDazivod23/platform/rtl/Streams.h>

#include "support/Streams.h"

namespace kttest {

// A read-only stream over bytes that hands out at most Piece bytes per Read, can fail with
// EReadError once Position reaches FailAt, and can claim a size larger than its data.
class PieceStream : public rtl::TStream {
  RTL_CLASS(PieceStream, rtl::TStream)
 public:
  explicit PieceStream(std::string data, int64_t piece = 7)
      : Data(std::move(data)), Piece(piece), ClaimedSize(static_cast<int64_t>(Data.size())) {}
  int64_t Read(void* buffer, int64_t count) override {
    if (FailAt >= 0 && Pos >= FailAt) throw rtl::EReadError(u"injected read failure");
    const int64_t avail = static_cast<int64_t>(Data.size()) - Pos;
    const int64_t n = std::max<int64_t>(0, std::min({count, Piece, avail}));
    std::memcpy(buffer, Data.data() + Pos, static_cast<size_t>(n));
    Pos += n;
    ++Reads;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    const int64_t base = origin == rtl::TSeekOrigin::soBeginning ? 0
                         : origin == rtl::TSeekOrigin::soCurrent ? Pos
                                                                 : ClaimedSize;
    Pos = base + offset;
    return Pos;
  }

  std::string Data;
  int64_t Piece;
  int64_t ClaimedSize;
  int64_t Pos = 0;
  int64_t FailAt = -1;
  int Reads = 0;
};

}  // namespace kttest
