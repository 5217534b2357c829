/*
 * Checks that ktCRC32 sums a whole stream, whatever its position, and puts the position back even
 * when it raises an error. Results are compared with fixed check values and with a slow bitwise
 * sum, over streams in memory, in a file and in small pieces.
 */
#include <doZeraDazivod23/hashing/ktCRC32.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestStreams.h"

namespace {

// Bit-at-a-time CRC-32 (reflected 0xEDB88320), independent of any table.
uint32_t BitwiseCrc(const std::string& bytes) {
  // Start value and final inversion cancel out for empty input, giving 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // The subtraction makes a mask from the lowest bit: 1 gives all ones, so the polynomial is
    // applied, and 0 gives zero, so only the shift remains.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string Pseudorandom(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // The higher bits are used because the low bits of such a generator repeat after short
    // periods. The fixed seed gives the same bytes on every run.
    c = static_cast<char>(x >> 16);
  }
  return s;
}

TEST(CRC32, CheckValuesOfMemoryStreams) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
  };
  rtl::TMemoryStream s;
  for (const auto& c : cases) {
    kttest::Fill(s, c.bytes);
    EXPECT_EQ(ktCRC32(s), c.crc) << c.bytes;
  }
}

TEST(CRC32, WholeStreamFromAnyPositionAndPositionRestored) {
  const std::string data = Pseudorandom(200000);
  const uint32_t expected = BitwiseCrc(data);
  rtl::TMemoryStream memory;
  kttest::Fill(memory, data);
  memory.SetPosition(12345);
  EXPECT_EQ(ktCRC32(memory), expected);
  EXPECT_EQ(memory.Position(), 12345);

  // A stream that is not in memory, handing out a few bytes per read.
  kttest::PieceStream pieces(data, 1000);
  pieces.SetPosition(777);
  EXPECT_EQ(ktCRC32(pieces), expected);
  EXPECT_EQ(pieces.Position(), 777);
}

TEST(CRC32, FileStream) {
  char path[] = "/tmp/ktcrcXXXXXX";
  // Replaces the X's in place, so path must be a writable array.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string data = Pseudorandom(300001);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  {
    rtl::TFileStream f(rtl::Utf8ToString(path), rtl::fmOpenRead);
    f.SetPosition(5);
    EXPECT_EQ(ktCRC32(f), BitwiseCrc(data));
    EXPECT_EQ(f.Position(), 5);
  }
  std::remove(path);
}

TEST(CRC32, ShortOrFailingStreamsRaiseAndRestorePosition) {
  // Claims 100 bytes but delivers 10: an error rather than an endless loop or a wrong sum.
  kttest::PieceStream shortStream("0123456789");
  shortStream.ClaimedSize = 100;
  shortStream.SetPosition(3);
  EXPECT_THROW(ktCRC32(shortStream), rtl::EReadError);
  // The position is the caller's 3, not the place where reading stopped.
  EXPECT_EQ(shortStream.Pos, 3);

  kttest::PieceStream failing(std::string(50, 'x'));
  failing.FailAt = 20;
  failing.SetPosition(4);
  EXPECT_THROW(ktCRC32(failing), rtl::EReadError);
  EXPECT_EQ(failing.Pos, 4);
}

}  // namespace
