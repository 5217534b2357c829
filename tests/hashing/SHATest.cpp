/*
 * Checks the SHA-256 and SHA-1 routines against fixed digests, so that a fault in one entry point
 * shows even when the others agree. One table of messages feeds the string, memory buffer, stream
 * and file routines, and the later tests take their expected values from it too. The remaining
 * tests cover what a digest alone can't show: reuse of a hash object, the stream position after
 * success and failure, counts below one, and a file that can't be opened.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <doZeraDazivod23/hashing/ktSHA.h>
#include "TestStreams.h"

namespace {

// The examples of FIPS 180-4 (the NIST "Examples with intermediate values"): one block, two
// blocks (the 448-bit message), and a million 'a's through the stream routine.
struct Example {
  std::string text;
  const char* sha256;
  const char* sha1;
};

// Later tests pick rows by index (0 the empty message, 1 "abc", 2 the 56-character one), so add
// new rows at the end.
const Example kExamples[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(SHA, ExamplesThroughEveryRoutine) {
  for (const Example& c : kExamples) {
    const std::string& text = c.text;
    const std::string label = text.substr(0, 20);
    EXPECT_EQ(ktSHA256String(text), c.sha256) << label;
    EXPECT_EQ(ktSHA1String(text), c.sha1) << label;

    rtl::TMemoryStream memory;
    kttest::Fill(memory, text);
    EXPECT_EQ(ktSHA256Stream(memory), c.sha256) << label;
    EXPECT_EQ(ktSHA1Stream(memory), c.sha1) << label;

    // 1001 is 15 * 64 + 41, no multiple of the 64-byte block, so piece ends and block ends don't
    // line up.
    kttest::PieceStream pieces(text, 1001);
    EXPECT_EQ(ktSHA256Stream(pieces), c.sha256) << label;
    EXPECT_EQ(ktSHA1Stream(pieces), c.sha1) << label;

    // Sized for SHA-256; SHA-1 needs only 20 bytes, so the same buffer serves both.
    uint8_t digest[32];
    ktSHA256Buf(text.data(), static_cast<int32_t>(text.size()), digest);
    EXPECT_EQ(ktPrintSHA256(digest), c.sha256) << label;
    ktSHA1Buf(text.data(), static_cast<int32_t>(text.size()), digest);
    EXPECT_EQ(ktPrintSHA1(digest), c.sha1) << label;
  }
}

TEST(SHA, FinalizeClearsStateAndInitStartsOver) {
  TktSHA256 sha256;
  TktSHA1 sha1;
  for (int round = 0; round < 2; ++round) {
    // A pending partial block from the first message must not leak into the second.
    sha256.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    sha1.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    sha256.Finalize();
    sha1.Finalize();
    EXPECT_EQ(ktPrintSHA256(sha256.Digest()), kExamples[1].sha256);
    EXPECT_EQ(ktPrintSHA1(sha1.Digest()), kExamples[1].sha1);
    // The digests are read before this reset, and the second round passes only if it restores the
    // starting state.
    sha256.Init();
    sha1.Init();
  }
}

TEST(SHA, StreamRestoresPositionAndPassesReadErrorsOn) {
  const std::string data(300, 'x');
  const std::string expected = ktSHA256String(data);
  kttest::PieceStream pieces(data, 100);
  // The expected value covers all 300 bytes, so hashing must begin at 0, not at 17, and then put
  // 17 back.
  pieces.SetPosition(17);
  EXPECT_EQ(ktSHA256Stream(pieces), expected);
  EXPECT_EQ(pieces.Pos, 17);

  kttest::PieceStream failing(data, 100);
  // 200 lies inside the 300 bytes, so the error comes midway and the position must be restored
  // while the exception passes through.
  failing.FailAt = 200;
  failing.SetPosition(9);
  EXPECT_THROW(ktSHA1Stream(failing), rtl::EReadError);
  EXPECT_EQ(failing.Pos, 9);
}

TEST(SHA, BufWithNonPositiveCountHashesNothing) {
  uint8_t digest[32];
  // A negative count must give the digest of the empty message, not become a huge unsigned length.
  ktSHA256Buf("ignored", -5, digest);
  EXPECT_EQ(ktPrintSHA256(digest), kExamples[0].sha256);
  ktSHA1Buf("ignored", 0, digest);
  EXPECT_EQ(ktPrintSHA1(digest), kExamples[0].sha1);
}

TEST(SHA, FileAndMissingFile) {
  // A writable array, because mkstemp replaces the X's in place with the name used below.
  char path[] = "/tmp/ktshaXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string& data = kExamples[2].text;
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  EXPECT_EQ(ktSHA256File(rtl::Utf8ToString(path)), kExamples[2].sha256);
  EXPECT_EQ(ktSHA1File(rtl::Utf8ToString(path)), kExamples[2].sha1);
  std::remove(path);
  EXPECT_THROW(ktSHA256File(rtl::Utf8ToString(path)), rtl::EFOpenError);
  EXPECT_THROW(ktSHA1File(rtl::Utf8ToString(path)), rtl::EFOpenError);
}

}  // namespace
