/*
 * Checks the single-stream gzip and zlib routines against fixed bytes, zlib's own checksums and
 * outside tools. Small helpers pack a string in memory at a chosen level, and the tests take the
 * result apart, damage it or read it back. Malformed input goes through one shared check, which
 * wants a particular error text and a destination left as it was. Later tests falsify the stored
 * size, to exercise the reader that inflates a whole buffer at once, and compare that reader with
 * the block-wise one on data where the two disagree.
 */
#include <doZeraDazivod23/compression/ktGZip.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/Streams.h"
#include "support/Tools.h"

namespace {

using namespace std::string_literals;
using kttest::Bytes;
using kttest::Fill;

const TktCompressionLevel kLevels[] = {gzNone, gzFastest, gzDefault, gzMax};

// Uses fresh streams for each call, so the result is the member alone and can serve as the
// reference for tests that start from other positions.
std::string Compress(const std::string& data, TktCompressionLevel level, const rtl::String& name) {
  rtl::TMemoryStream src, dst;
  Fill(src, data);
  ktCompressStream(src, dst, level, name);
  return Bytes(dst);
}

// Gives a complete zlib stream: two header bytes, the raw deflate data, then a four-byte Adler-32.
// Tests that want the raw data cut off those six bytes.
std::string Deflate(const std::string& data, TktCompressionLevel level) {
  rtl::TMemoryStream src, dst;
  Fill(src, data);
  ktDeflateStream(src, dst, level);
  return Bytes(dst);
}

// The expected member is 22 bytes: header 10, name 2, deflate data 2, trailer 8. The literal is
// split before "1" because a hex escape takes every hex digit that follows it, so \x00 and 1 in
// one piece would be read as a single character. The s suffix keeps the zero bytes, which would
// otherwise end the string.
TEST(GZip, EmptySourceMemberByteForByte) {
  // MTIME holds the Adler-32 of no data (1), the name defaults to "1", the deflate data is
  // zlib's empty final block at the default level, and CRC-32 and size are 0.
  EXPECT_EQ(Compress("", gzDefault, u""),
            "\x1F\x8B\x08\x08\x00\x00\x00\x01\x00\x00"
            "1\0"
            "\x03\x00"
            "\0\0\0\0\0\0\0\0"s);
  rtl::TMemoryStream src, dst;
  Fill(src, Compress("", gzDefault, u""));
  EXPECT_EQ(ktDecompressStream(src, dst), "1");
  EXPECT_EQ(dst.Size(), 0);
}

// With this name the deflate data starts at byte 20: a 10-byte header, nine characters and the
// closing zero. The trailer takes the last 8 bytes, so 28 bytes of every member here are not
// deflate data.
TEST(GZip, MemberLayoutAndRoundTripAtEveryLevel) {
  const std::string data = kttest::Text(100000);
  for (TktCompressionLevel level : kLevels) {
    const std::string member = Compress(data, level, u"notes.txt");
    // Stops the test if the member is too short for the fixed offsets below; substr throws when
    // its start lies past the end.
    ASSERT_GT(member.size(), 28u);
    EXPECT_EQ(member.substr(0, 4), "\x1F\x8B\x08\x08");
    const uLong adler = adler32(1L, reinterpret_cast<const Bytef*>(data.data()), data.size());
    // The Adler-32 is stored with its highest byte first, unlike the CRC-32 and size in the
    // trailer, which have their lowest byte first.
    const std::string mtime = {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16),
                               static_cast<char>(adler >> 8), static_cast<char>(adler)};
    EXPECT_EQ(member.substr(4, 4), mtime);
    EXPECT_EQ(member.substr(8, 12), "\0\0notes.txt\0"s);
    // The deflate data is what zlib's raw deflate gives at the same level.
    const std::string zlibStream = Deflate(data, level);
    // Both sides are cut down to raw deflate data: the member loses 20 bytes in front and 8
    // behind, the zlib stream 2 in front and 4 behind.
    EXPECT_EQ(member.substr(20, member.size() - 28), zlibStream.substr(2, zlibStream.size() - 6));
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), data.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    const std::string trailer = {static_cast<char>(crc),        static_cast<char>(crc >> 8),
                                 static_cast<char>(crc >> 16),  static_cast<char>(crc >> 24),
                                 static_cast<char>(size),       static_cast<char>(size >> 8),
                                 static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
    EXPECT_EQ(member.substr(member.size() - 8), trailer);

    rtl::TMemoryStream src, dst;
    Fill(src, member);
    EXPECT_EQ(ktDecompressStream(src, dst), "notes.txt");
    EXPECT_EQ(Bytes(dst), data) << int(level);
  }
}

TEST(GZip, SourceCompressedWholeFromAnyPositionAndEndsAtItsEnd) {
  const std::string data = kttest::Text(5000);
  rtl::TMemoryStream src, dst;
  Fill(src, data);
  // The position must not matter. Compressing from here would cover only the last 3766 of the 5000
  // bytes, and the comparison with the reference member below would fail.
  src.SetPosition(1234);
  ktCompressStream(src, dst, gzDefault, u"a");
  EXPECT_EQ(src.Position(), src.Size());
  EXPECT_EQ(dst.Position(), dst.Size());
  EXPECT_EQ(Bytes(dst), Compress(data, gzDefault, u"a"));

  rtl::TMemoryStream zsrc, zdst;
  Fill(zsrc, data);
  zsrc.SetPosition(77);
  ktDeflateStream(zsrc, zdst, gzDefault);
  EXPECT_EQ(zsrc.Position(), zsrc.Size());
  EXPECT_EQ(Bytes(zdst), Deflate(data, gzDefault));
}

TEST(GZip, MemberAfterOtherBytesInTheDestination) {
  // The member is written at the destination's position, which need not be 0.
  rtl::TMemoryStream src, dst, out;
  Fill(src, "payload");
  dst.WriteBuffer("prefix", 6);
  ktCompressStream(src, dst, gzFastest, u"p");
  EXPECT_EQ(Bytes(dst).substr(0, 6), "prefix");
  EXPECT_EQ(Bytes(dst).substr(6), Compress("payload", gzFastest, u"p"));
  // Decompression starts at the source's position, whereas compression takes its source from the
  // beginning, so the six prefix bytes have to be skipped here.
  dst.SetPosition(6);
  EXPECT_EQ(ktDecompressStream(dst, out), "p");
  EXPECT_EQ(Bytes(out), "payload");
}

TEST(GZip, NameWithZeroCharacterIsCutThere) {
  // The s suffix keeps all five characters; a plain literal would already end at the zero, and the
  // cut would go untested.
  const std::string member = Compress("x", gzDefault, u"ab\0cd"s);
  EXPECT_EQ(member.substr(10, 3), "ab\0"s);
  rtl::TMemoryStream src, dst;
  Fill(src, member);
  EXPECT_EQ(ktDecompressStream(src, dst), "ab");
  EXPECT_EQ(Bytes(dst), "x");
}

TEST(GZip, MemberWithoutNameFlagHasItsDataRightAfterTheHeader) {
  // Drop FNAME from one of our members: the deflate data follows OS, the name is empty.
  std::string member = Compress("no name here", gzDefault, u"n");
  ASSERT_EQ(member.substr(10, 2), "n\0"s);
  // Bytes 10 and 11 are the name and its zero. The flags byte must be cleared along with them, or
  // the reader would take the start of the deflate data for a name.
  member.erase(10, 2);
  member[3] = 0;
  rtl::TMemoryStream src, dst;
  Fill(src, member);
  EXPECT_EQ(ktDecompressStream(src, dst), "");
  EXPECT_EQ(Bytes(dst), "no name here");
}

TEST(GZip, NameIsStoredInTheAnsiCodePage) {
  // In the default code page 1252, the euro sign is 0x80, e-acute 0xE9; L-stroke has no
  // place and becomes '?'.
  const std::string member = Compress("x", gzDefault, u"\u0141\u20AC\u00E9");
  EXPECT_EQ(member.substr(10, 4), "?\x80\xE9\0"s);
  rtl::TMemoryStream src, dst;
  Fill(src, member);
  // The reader hands back the stored code page bytes as they are, so the lost character stays a
  // question mark and the other two remain single bytes.
  EXPECT_EQ(ktDecompressStream(src, dst), "?\x80\xE9");
}

TEST(GZip, ZlibStreamsRoundTripAtEveryLevel) {
  const std::string data = kttest::Text(300000) + kttest::Pseudorandom(70000);
  for (TktCompressionLevel level : kLevels) {
    const std::string z = Deflate(data, level);
    // 0x78 stands for deflate with a 32 KiB window, which is the same at every level; the level
    // shows only in the second header byte.
    EXPECT_EQ(static_cast<uint8_t>(z[0]), 0x78) << int(level);
    rtl::TMemoryStream src, dst;
    Fill(src, z);
    src.SetPosition(5);  // inflate reads the whole source regardless
    ktInflateStream(src, dst);
    EXPECT_EQ(Bytes(dst), data) << int(level);
  }
  // gzNone stores: the first block's type bits (1-2 of its first byte) are 00, and the
  // output is larger than the input.
  const std::string stored = Deflate(data, gzNone);
  // Index 2 is the first byte after the zlib header, and the mask leaves out bit 0, the
  // final-block flag. A fixed-code block such as the 0x03 of an empty stream would give 2 here,
  // not 0.
  EXPECT_EQ(static_cast<uint8_t>(stored[2]) & 0x06, 0);
  EXPECT_GT(stored.size(), data.size());
  EXPECT_LT(Deflate(data, gzMax).size(), Deflate(data, gzFastest).size());
}

TEST(GZip, EmptyZlibStream) {
  // Header, one final block that holds only its end code, then the Adler-32 of no data, which is
  // 1, with its highest byte first.
  EXPECT_EQ(Deflate("", gzDefault), "\x78\x9C\x03\x00\x00\x00\x00\x01"s);
  rtl::TMemoryStream src, dst;
  Fill(src, Deflate("", gzDefault));
  ktInflateStream(src, dst);
  EXPECT_EQ(dst.Size(), 0);
}

TEST(GZip, InvalidLevelRaises) {
  rtl::TMemoryStream src, dst;
  // The source is empty and well formed, so the level is the one thing left to refuse.
  EXPECT_THROW(ktDeflateStream(src, dst, static_cast<TktCompressionLevel>(4)),
               rtl::EZCompressionError);
  EXPECT_THROW(ktCompressStream(src, dst, static_cast<TktCompressionLevel>(9), u"n"),
               rtl::EZCompressionError);
}

// --- Bad input: the zlib layer's error, and the destination unchanged -------------------

struct BadInput {
  // Used only to label failures.
  const char* name;
  std::string bytes;
  const char* message;  // a part of the error's text
};

// Takes a plain function pointer, so callers pass lambdas without captures; these also drop the
// name that the gzip reader returns.
void ExpectRejectedUnchanged(void (*routine)(rtl::TStream&, rtl::TStream&), const BadInput& c) {
  rtl::TMemoryStream src, dst;
  Fill(src, c.bytes);
  dst.WriteBuffer("keep", 4);
  // In the middle of the four bytes, so overwriting, appending and a moved position each show up
  // in the checks at the end.
  dst.SetPosition(2);
  try {
    routine(src, dst);
    // Reached only when the routine returns normally. An exception of another type is not caught
    // here and fails the test by itself.
    ADD_FAILURE() << c.name << ": no error";
  } catch (const rtl::EZDecompressionError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
        << c.name << ": " << e.what();
  }
  EXPECT_EQ(Bytes(dst), "keep") << c.name;
  EXPECT_EQ(dst.Position(), 2) << c.name;
}

TEST(GZip, InflateRejectsBadStreams) {
  const std::string good = Deflate(kttest::Text(2000), gzDefault);
  std::string badCheck = good;
  badCheck.back() ^= 1;
  std::string badHeader = good;
  // The two header bytes, read as one big-endian number, must be a multiple of 31. 0x789C is
  // 30876, or 31 times 996; the flipped bit makes it 30877.
  badHeader[1] ^= 1;
  // The dictionary case has a valid header, as 0x78BB is 31 times 997, so it gets past the header
  // check and fails on its dictionary flag instead.
  const BadInput cases[] = {
      {"empty", "", "unexpected end"},
      {"bad header check", badHeader, "incorrect header check"},
      {"gzip header instead of zlib", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x00"s,
       "incorrect header check"},
      {"wrong check value", badCheck, "incorrect data check"},
      {"truncated in the check value", good.substr(0, good.size() - 2), "unexpected end"},
      {"truncated in the data", good.substr(0, good.size() / 2), "unexpected end"},
      {"invalid block type", "\x78\x9C\xFF\xFF\xFF"s, "invalid block type"},
      {"needs a dictionary", "\x78\xBB\x00\x00\x00\x01\x03\x00\x00\x00\x00\x01"s, "dictionary"},
  };
  for (const auto& c : cases) {
    ExpectRejectedUnchanged([](rtl::TStream& s, rtl::TStream& d) { ktInflateStream(s, d); }, c);
  }
}

struct Fixture {
  const char* file;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Fixture. Without it, parameters would be printed as raw bytes.
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.file;
}

class GZipFixture : public testing::TestWithParam<Fixture> {};

TEST_P(GZipFixture, DecompressRejectsWithZlibError) {
  const Fixture& f = GetParam();
  const std::string bytes = kttest::ReadFile(std::string(KT_TEST_DATA "/gzip/") + f.file);
  // Guards against an empty fixture, whose refusal could pass for the one under test.
  ASSERT_FALSE(bytes.empty());
  ExpectRejectedUnchanged([](rtl::TStream& s, rtl::TStream& d) { ktDecompressStream(s, d); },
                          {f.file, bytes, f.message});
}

// One file per malformation. foreign-writer.gz comes from the gzip tool: a real time in
// MTIME is no Adler-32 of the data.
INSTANTIATE_TEST_SUITE_P(Files, GZipFixture,
                         testing::Values(Fixture{"foreign-writer.gz", "did not write"},
                                         Fixture{"bad-check.gz", "did not write"},
                                         Fixture{"bad-magic.gz", "not a gzip member"},
                                         Fixture{"truncated.gz", "unexpected end"},
                                         Fixture{"unterminated-name.gz", "file name"},
                                         Fixture{"too-short.gz", "shorter than a gzip header"},
                                         Fixture{"bad-deflate.gz", "invalid block type"},
                                         Fixture{"trailing-bytes.gz", "unexpected bytes"}),
                         [](const testing::TestParamInfo<Fixture>& param) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so
                           // "bad-check.gz" becomes "bad_check". The loop ends only at a dot, so
                           // each file name must contain one, and the parts before it must differ.
                           for (const char* p = param.param.file; *p != '.'; ++p)
                             name += *p == '-' ? '_' : *p;
                           return name;
                         });

TEST(GZip, DecompressReadsAnIndependentlyBuiltMember) {
  rtl::TMemoryStream src, dst;
  Fill(src, kttest::ReadFile(KT_TEST_DATA "/gzip/adler-in-mtime.gz"));
  EXPECT_EQ(ktDecompressStream(src, dst), "x.txt");
  std::string expected;
  // Twenty times three characters give the 60 bytes that the next test expects from the same file.
  for (int i = 0; i < 20; ++i) expected += "abc";
  EXPECT_EQ(Bytes(dst), expected);
}

TEST(GZip, DecompressFromFileStreamAtItsPosition) {
  rtl::TFileStream file(rtl::U(KT_TEST_DATA "/gzip/adler-in-mtime.gz"), rtl::fmOpenRead);
  rtl::TMemoryStream dst;
  EXPECT_EQ(ktDecompressStream(file, dst), "x.txt");
  EXPECT_EQ(dst.Size(), 60);
}

// --- Whole-buffer inflate: the stored size is a first guess ------------------------------

TEST(GZip, DecompressTakesAnyStoredSizeIntoEitherDestination) {
  // ISIZE is not checked: one too small makes the room grow and the inflate run again, one
  // too large leaves room unused. Mostly zeros, so a small member holds much data.
  const std::string data = kttest::Text(30000) + std::string(3 << 20, '\0') + kttest::Text(999);
  const std::string member = Compress(data, gzDefault, u"z");
  const uint32_t sizes[] = {0,
                            1,
                            4096,
                            static_cast<uint32_t>(data.size() / 3),
                            static_cast<uint32_t>(data.size() - 1),
                            static_cast<uint32_t>(data.size()),
                            static_cast<uint32_t>(data.size() * 5),
                            0xFFFFFFFFu};
  for (const uint32_t size : sizes) {
    std::string patched = member;
    // Writes the size over the last four bytes, lowest byte first. The CRC-32 before it stays
    // right, so nothing but the size is false.
    for (int i = 0; i < 4; ++i)
      patched[patched.size() - 4 + i] = static_cast<char>(size >> (8 * i));
    // At the end of a memory stream the data is inflated in place, elsewhere into a buffer.
    for (const bool inPlace : {true, false}) {
      SCOPED_TRACE(testing::Message() << "ISIZE " << size << (inPlace ? " in place" : ""));
      rtl::TMemoryStream src, dst;
      Fill(src, patched);
      dst.WriteBuffer("ab", 2);
      // After the write the position is 2, the end of the stream. Moved back to 1, the output must
      // keep "a" and overwrite "b", hence the differing offsets below.
      if (!inPlace) dst.SetPosition(1);
      EXPECT_EQ(ktDecompressStream(src, dst), "z");
      const std::string out = Bytes(dst);
      ASSERT_EQ(out.size(), (inPlace ? 2 : 1) + data.size());
      EXPECT_EQ(out.substr(0, inPlace ? 2 : 1), inPlace ? "ab" : "a");
      // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
      EXPECT_TRUE(out.compare(inPlace ? 2 : 1, std::string::npos, data) == 0);
      EXPECT_EQ(dst.Position(), dst.Size());
      // The right ISIZE (each of its four bytes read) reserves the data and hardly more.
      if (inPlace && size == data.size()) {
        EXPECT_LE(dst.Room(0) - dst.Size(), 4096);
      }
    }
  }
  // Past 16 MiB the top byte of ISIZE counts as well.
  const std::string large = std::string((17 << 20) + 5, '\0') + "end";
  rtl::TMemoryStream src, dst;
  Fill(src, Compress(large, gzDefault, u"z"));
  EXPECT_EQ(ktDecompressStream(src, dst), "z");
  EXPECT_TRUE(Bytes(dst) == large);
  // The data is 17825800 bytes, 0x01100008. A reader that dropped the top byte would reserve for
  // 1048584 and have to grow, while the 3 MiB case above has a zero there and could not tell.
  EXPECT_LE(dst.Room(0) - dst.Size(), 4096);
}

// zlib streams (their Adler-32 right) that zlib refuses and libdeflate reads, the
// differences the README lists: the block-wise readers keep zlib's answer, the whole-buffer
// readers take the data.
TEST(GZip, MalformedDataThatOnlyTheWholeBufferInflaterReads) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string data;     // what the whole-buffer inflater gives
    const char* message;  // what the block-wise one raises
  };
  // In the second case the length-258 copy repeats the last byte written, so "AB" is followed by
  // 258 more of "B".
  const Case cases[] = {
      {"287 literal/length codes declared, 286 the most usable",
       "\x78\x9C\xF5\xDD\x81\x08\x00\x00\x00\x00\x20\xB6\xFD\xA5\x36\x99\x44\x00\x42\x00\x42"s, "A",
       "too many length or distance symbols"},
      {"fixed code's symbol 286, read as a length of 258",
       "\x78\x9C\x73\x74\x1A\x03\x00\x2D\x92\x43\x08"s, "AB" + std::string(258, 'B'),
       "invalid literal/length code"},
      {"code-length repeat past the last length (found by fuzz_whole_inflate)",
       "\x78\x9C\x85\xD9\xCD\xAD\x18\x45\x10\x85\xD1\x3D\x51\xBC\x10\xA6\xBA\xEB\xA7\x3B\x1C\x8C"
       "\xBD\x40\xF0\xB0\x64\x90\x9C\x3E\x24\xC0\x99\x75\x18\x51\x00\x00\xED\x3E\x8D\xE6\xEA\xA8"
       "\x3F\xBF\x7D\x7E\xF9\xF6\xE3\xE3\xEF\x7F\xFF\x70\x9F\x51\x53"s,
       "1" + std::string(109, '5') + std::string(61, '6') + "7" + std::string(201, '6') +
           "wember s",
       "invalid bit length repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::TMemoryStream src, whole, blocks;
    Fill(src, c.bytes);
    ktInflateStream(src, whole);
    EXPECT_EQ(Bytes(whole), c.data);
    // Both readers must see the same bytes, so the source goes back to its start before the second
    // one.
    src.SetPosition(0);
    try {
      ktInflateStreamInBlocks(src, blocks);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EZDecompressionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// --- Real tools -------------------------------------------------------------------------

class GZipTools : public kttest::TempDirTest {};

TEST_F(GZipTools, GzipAcceptsMembersAtEveryLevel) {
  KT_REQUIRE_TOOL("gzip");
  const std::string data = kttest::Text(200000) + kttest::Pseudorandom(1000);
  for (TktCompressionLevel level : kLevels) {
    const auto path = Dir / ("m" + std::to_string(int(level)) + ".gz");
    kttest::WriteFile(path, Compress(data, level, u"inside.txt"));
    // The tool's test mode checks the CRC-32 and the size in the trailer; to it, the Adler-32 in
    // MTIME is just a time.
    EXPECT_EQ(kttest::Run("gzip -t " + kttest::Quote(path.string())), 0);
    std::string out;
    EXPECT_EQ(kttest::Run("gzip -dc " + kttest::Quote(path.string()), &out), 0);
    EXPECT_EQ(out, data);
    std::string listing;
    // With -N the listing shows the name stored in the member. The file itself is called "m" and
    // the level number, so "inside.txt" can only come from the header.
    kttest::Run("gzip -lN " + kttest::Quote(path.string()), &listing);
    EXPECT_NE(listing.find("inside.txt"), std::string::npos) << listing;
  }
  kttest::WriteFile(Dir / "empty.gz", Compress("", gzDefault, u""));
  // Starts non-empty so that the comparison below fails if the run leaves the string untouched.
  std::string out = "x";
  EXPECT_EQ(kttest::Run("gzip -dc " + kttest::Quote((Dir / "empty.gz").string()), &out), 0);
  EXPECT_EQ(out, "");
}

TEST_F(GZipTools, PythonZlibDecompressesZlibStreams) {
  KT_REQUIRE_TOOL("python3");
  const std::string data = kttest::Text(50000);
  for (TktCompressionLevel level : kLevels) {
    const auto path = Dir / "z.bin";
    kttest::WriteFile(path, Deflate(data, level));
    std::string out;
    // Python's zlib checks the Adler-32 and raises on a bad stream, which makes the exit code
    // nonzero. The output goes through the binary buffer, so no text conversion can alter it.
    EXPECT_EQ(kttest::Run("python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.decompress("
                          "open(sys.argv[1],\"rb\").read()))' " +
                              kttest::Quote(path.string()),
                          &out),
              0);
    EXPECT_EQ(out, data) << int(level);
  }
}

}  // namespace
