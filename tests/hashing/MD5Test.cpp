/*
 * Runs the MD5 routines against the RFC 1321 vectors and against each other: string, stream,
 * buffer, file and the incremental class must agree on the same bytes. Longer cases take
 * repeatable data from Pseudorandom and their expected value from ktMD5String, which the vectors
 * check first. Streams are either in memory or a PieceStream, which returns few bytes per read and
 * can throw on demand. The tests also pin what Finalize leaves behind and where a stream's
 * position ends up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "TestStreams.h"

namespace {

// RFC 1321's test suite, appendix A.5.
const struct {
  const char* text;
  const char* md5;
} kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// A linear congruential generator with a fixed seed, so each run sees the same bytes. It takes the
// top byte of the state because the low bits of such a generator repeat after short periods.
std::string Pseudorandom(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 99;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(MD5, Rfc1321SuiteThroughEveryRoutine) {
  for (const auto& c : kRfc1321Suite) {
    const std::string text = c.text;
    EXPECT_EQ(ktMD5String(text), c.md5) << text;

    rtl::TMemoryStream memory;
    kttest::Fill(memory, text);
    EXPECT_EQ(ktMD5Stream(memory), c.md5) << text;

    // At most 3 bytes come back per read, so a short read must not be taken for the end of the
    // stream.
    kttest::PieceStream pieces(text, 3);
    EXPECT_EQ(ktMD5Stream(pieces), c.md5) << text;

    uint8_t digest[16];
    ktMD5Buf(text.data(), static_cast<int32_t>(text.size()), digest);
    EXPECT_EQ(ktPrintMD5(digest), c.md5) << text;
  }
}

TEST(MD5, UpdateInPiecesEqualsOneUpdate) {
  // Lengths around the 56- and 64-byte boundaries of the padding, split at every point.
  const std::string data = Pseudorandom(200);
  for (size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
    const std::string whole = ktMD5String(data.substr(0, len));
    // The cut moves in steps of 13: for length 55 it is 0, 13, 26, 39 and 52. Cut 0 leaves the
    // first update empty too.
    for (size_t cut = 0; cut <= len; cut += 13) {
      TktMD5 md5;
      const auto* p = reinterpret_cast<const uint8_t*>(data.data());
      md5.Update(p, static_cast<uint32_t>(cut));
      // An empty update between the two parts must not disturb the bytes already buffered.
      md5.Update(p + cut, 0);
      md5.Update(p + cut, static_cast<uint32_t>(len - cut));
      md5.Finalize();
      EXPECT_EQ(ktPrintMD5(md5.Digest()), whole) << len << "/" << cut;
    }
  }
}

TEST(MD5, FinalizeClearsStateAndInitStartsOver) {
  TktMD5 md5;
  md5.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
  md5.Finalize();
  EXPECT_EQ(ktPrintMD5(md5.Digest()), "900150983cd24fb0d6963f7d28e17f72");
  // Without Init the next message runs from zero chaining values: not an MD5 digest.
  md5.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
  md5.Finalize();
  EXPECT_NE(ktPrintMD5(md5.Digest()), "900150983cd24fb0d6963f7d28e17f72");
  md5.Init();
  md5.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
  md5.Finalize();
  EXPECT_EQ(ktPrintMD5(md5.Digest()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, PrintIsLowerCaseHighNibbleFirst) {
  // The eleven bytes not listed are zero and give the 22 zeros at the end of the text.
  uint8_t digest[16] = {0x0A, 0xFF, 0x00, 0x10, 0x9B};
  EXPECT_EQ(ktPrintMD5(digest), "0aff00109b0000000000000000000000");
  EXPECT_EQ(PADDING[0], 0x80);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(PADDING[i], 0) << i;
}

TEST(MD5, StreamHashesWholeStreamAndRestoresPosition) {
  // 512 bytes: a multiple of the block size; also a stream in small reads.
  const std::string data = Pseudorandom(512);
  const std::string expected = ktMD5String(data);
  rtl::TMemoryStream memory;
  kttest::Fill(memory, data);
  // Hashing must still begin at byte 0, and the position must be back at 300 afterwards.
  memory.SetPosition(300);
  EXPECT_EQ(ktMD5Stream(memory), expected);
  EXPECT_EQ(memory.Position(), 300);

  kttest::PieceStream pieces(data, 100);
  pieces.SetPosition(17);
  EXPECT_EQ(ktMD5Stream(pieces), expected);
  EXPECT_EQ(pieces.Pos, 17);

  kttest::PieceStream failing(data, 100);
  // Reads succeed until Pos reaches 200, so the error comes partway through the 512 bytes. The
  // position must return to 9 even then.
  failing.FailAt = 200;
  failing.SetPosition(9);
  EXPECT_THROW(ktMD5Stream(failing), rtl::EReadError);
  EXPECT_EQ(failing.Pos, 9);
}

TEST(MD5, BufWithNonPositiveCountHashesNothing) {
  uint8_t digest[16];
  // A negative count is taken as zero, which gives the digest of the empty message.
  ktMD5Buf("ignored", -5, digest);
  EXPECT_EQ(ktPrintMD5(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, FileAndMissingFile) {
  char path[] = "/tmp/ktmd5XXXXXX";
  // mkstemp writes the name it chose over the X's, so path has to be a writable array.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string data = Pseudorandom(100000);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  EXPECT_EQ(ktMD5File(rtl::Utf8ToString(path)), ktMD5String(data));
  std::remove(path);
  EXPECT_THROW(ktMD5File(rtl::Utf8ToString(path)), rtl::EFOpenError);
}

}  // namespace
