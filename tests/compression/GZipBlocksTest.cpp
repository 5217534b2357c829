// The block-wise gzip and zlib readers against the whole-stream ones, inflating into a
// memory stream's own memory, and members written front to back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktGZip.h>
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

using namespace std::string_literals;
using kttest::Bytes;
using kttest::Fill;
namespace fs = std::filesystem;

// A source that cannot seek and hands out its bytes in reads of varying sizes, as a pipe does.
class TrickleStream : public rtl::TStream {
  RTL_CLASS(TrickleStream, rtl::TStream)
 public:
  explicit TrickleStream(std::string bytes) : FBytes(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Used in turn, one per call, so fixed-size parts get split between reads: a caller asking for
    // plenty gets 1, 3 and then 8 bytes, and a ten-byte gzip header takes three reads.
    static const int64_t kSizes[] = {1, 3, 8, 9, 4096, 70000, 300000, 2};
    // A short count does not mean the end; only 0 does, once FAt has reached the size.
    const int64_t n =
        std::min<int64_t>({count, kSizes[FReads++ % 8], static_cast<int64_t>(FBytes.size() - FAt)});
    std::memcpy(buffer, FBytes.data() + FAt, static_cast<size_t>(n));
    FAt += static_cast<size_t>(n);
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, rtl::TSeekOrigin) override {
    // Outcome catches only EZDecompressionError, so a reader that tries to seek breaks the test
    // instead of passing as a rejection.
    throw rtl::EStreamError(u"a trickle cannot seek");
  }

 private:
  std::string FBytes;
  size_t FAt = 0;
  int FReads = 0;
};

// A destination that cannot seek: it keeps what is written, in order.
class SinkStream : public rtl::TStream {
  RTL_CLASS(SinkStream, rtl::TStream)
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    Bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
  }
  int64_t Seek(int64_t, rtl::TSeekOrigin) override {
    throw rtl::EStreamError(u"a sink cannot seek");
  }
  std::string Bytes;
};

// The data, or "error: " and the message.
using Routine = rtl::AnsiString (*)(rtl::TStream&, rtl::TStream&);
// Turns a run into one comparable string. The message is part of it, so two readers agree on bad
// input only when they fail with the same words.
std::string Outcome(Routine routine, rtl::TStream& source, rtl::TStream& dest,
                    const std::function<std::string()>& written) {
  try {
    const rtl::AnsiString name = routine(source, dest);
    // The destination is looked at only after a normal return: a block-wise reader may have
    // written part of the data before it fails, and that part is not compared.
    return "name " + name + ": " + written();
  } catch (const rtl::EZDecompressionError& e) {
    return "error: "s + e.what();
  }
}

std::string Whole(Routine routine, const std::string& bytes) {
  rtl::TMemoryStream source, dest;
  Fill(source, bytes);
  return Outcome(routine, source, dest, [&] { return Bytes(dest); });
}

// Neither end can seek here, so the routine has to work in a single forward pass.
std::string InBlocks(Routine routine, const std::string& bytes) {
  TrickleStream source(bytes);
  SinkStream dest;
  return Outcome(routine, source, dest, [&] { return dest.Bytes; });
}

std::string Member(const std::string& data, const rtl::String& name) {
  rtl::TMemoryStream source, dest;
  Fill(source, data);
  ktCompressStream(source, dest, gzDefault, name);
  return Bytes(dest);
}

std::string ZStream(const std::string& data) {
  rtl::TMemoryStream source, dest;
  Fill(source, data);
  ktDeflateStream(source, dest, gzDefault);
  return Bytes(dest);
}

// Gives ktInflateStream the signature of Routine. A zlib stream carries no file name, hence the
// empty result and the "name : " prefix in Outcome's text.
rtl::AnsiString Inflate(rtl::TStream& s, rtl::TStream& d) {
  ktInflateStream(s, d);
  return "";
}
rtl::AnsiString InflateInBlocks(rtl::TStream& s, rtl::TStream& d) {
  ktInflateStreamInBlocks(s, d);
  return "";
}

TEST(GZipBlocks, DecompressInBlocksAcceptsAndRejectsWhatTheWholeFormDoes) {
  const std::string big = kttest::Text(3 << 20) + kttest::Pseudorandom(700000);
  const std::string member = Member(big, u"big.bin");
  // Literals with zero bytes need the s suffix, or they would end at the first zero. The shortest
  // gzip member has 10 bytes of header and 8 of trailer, so 17 bytes are one too few. In "name
  // ends in the trailer" the 18 bytes are 10 of header, "nnnn", the ending zero and "abc": the
  // zero sits at offset 14, within the last eight.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty data", Member("", u"")},
      {"small", Member("hello", u"h.txt")},
      {"several blocks", member},
      {"name of 300000 bytes", Member("x", rtl::U(std::string(300000, 'n')))},
      {"name of 1 MiB", Member("x", rtl::U(std::string(1 << 20, 'n')))},
      {"empty", ""},
      {"17 bytes", member.substr(0, 17)},
      {"name without end", "\x1F\x8B\x08\x08\0\0\0\0\0\0"s + std::string(400000, 'n')},
      {"name ends in the trailer", "\x1F\x8B\x08\x08\0\0\0\0\0\0nnnn\0abc"s},
      {"truncated", member.substr(0, member.size() / 2)},
      {"trailer cut", member.substr(0, member.size() - 1)},
      {"trailing bytes", member + "x"},
      {"two members", member + member},
      {"wrong check", member.substr(0, 4) + "\xFF" + member.substr(5)},
  };
  // Files put in this directory become cases without a change here; the file name is the label.
  for (const auto& entry : fs::directory_iterator(KT_TEST_DATA "/gzip")) {
    cases.emplace_back(entry.path().filename().string(), kttest::ReadFile(entry.path()));
  }
  for (const auto& [label, bytes] : cases) {
    const std::string whole = Whole(ktDecompressStream, bytes);
    const std::string blocks = InBlocks(ktDecompressStreamInBlocks, bytes);
    // EXPECT_EQ would print both strings in full, megabytes of them, so equality is tested as a
    // bool and only the first 120 characters are shown.
    EXPECT_TRUE(blocks == whole) << label << ": " << blocks.substr(0, 120) << " / "
                                 << whole.substr(0, 120);
  }
  // The loop proves only that both forms agree. This ties them to the right data, as two equal
  // errors would pass above.
  EXPECT_EQ(Whole(ktDecompressStream, member), "name big.bin: " + big);
  // A name beyond 1 MiB is where the block-wise reader stops.
  const std::string longName = Member("x", rtl::U(std::string((1 << 20) + 1, 'n')));
  // The name has 1048577 bytes, one more than the longest in the table, so this input is left out
  // of the comparison with the whole form.
  EXPECT_EQ(InBlocks(ktDecompressStreamInBlocks, longName).substr(0, 5), "error");
}

TEST(GZipBlocks, InflateInBlocksAcceptsAndRejectsWhatTheWholeFormDoes) {
  const std::string big = kttest::Text(3 << 20) + kttest::Pseudorandom(700000);
  const std::string z = ZStream(big);
  const std::pair<const char*, std::string> cases[] = {
      {"empty data", ZStream("")},
      {"several blocks", z},
      {"bytes after the end", z + "after"},
      {"empty", ""},
      {"truncated", z.substr(0, z.size() / 3)},
      {"check cut", z.substr(0, z.size() - 1)},
      {"wrong check", z.substr(0, z.size() - 1) + static_cast<char>(z.back() ^ 1)},
      {"gzip member", Member("abc", u"a")},
      {"needs a dictionary", "\x78\xBB\x00\x00\x00\x01\x03\x00\x00\x00\x00\x01"s},
  };
  for (const auto& [label, bytes] : cases) {
    EXPECT_TRUE(InBlocks(InflateInBlocks, bytes) == Whole(Inflate, bytes)) << label;
  }
  EXPECT_TRUE(Whole(Inflate, z) == "name : " + big);
}

// A memory stream positioned at its end takes the data in its own memory: appended on
// success, its old bytes and position on failure; one positioned inside is written over.
TEST(GZipBlocks, MemoryDestinationsGainTheDataOrStayAsTheyWere) {
  const std::string data = kttest::Text(2 << 20);
  const std::string member = Member(data, u"d");
  const std::string z = ZStream(data);
  std::string badMember = member, badZ = z;
  // MTIME takes bytes 4 to 7 of the header, so the compressed data itself stays intact and only
  // the check can fail.
  badMember[5] ^= 1;  // the Adler-32 in MTIME
  badZ.back() ^= 1;
  struct Case {
    const char* Label;
    Routine Run;
    // References to the strings above, which have to outlive the loop.
    const std::string& Good;
    const std::string& Bad;
  };
  for (const Case& c :
       {Case{"gzip", ktDecompressStream, member, badMember}, Case{"zlib", Inflate, z, badZ}}) {
    SCOPED_TRACE(c.Label);
    rtl::TMemoryStream source, dest;
    // Leaves the position at 4, the end of the stream, which is the case where data is appended.
    dest.WriteBuffer("keep", 4);
    Fill(source, c.Good);
    c.Run(source, dest);
    EXPECT_TRUE(Bytes(dest) == "keep" + data);
    EXPECT_EQ(dest.Position(), dest.Size());

    rtl::TMemoryStream fails;
    fails.WriteBuffer("keep", 4);
    Fill(source, c.Bad);
    EXPECT_THROW(c.Run(source, fails), rtl::EZDecompressionError);
    EXPECT_EQ(Bytes(fails), "keep");
    EXPECT_EQ(fails.Position(), 4);

    rtl::TMemoryStream inside;
    inside.WriteBuffer("keep", 4);
    inside.SetPosition(1);
    Fill(source, c.Good);
    c.Run(source, inside);
    // Writing starts at offset 1 and the data is longer than the three bytes "eep", so nothing of
    // them is left behind it.
    EXPECT_TRUE(Bytes(inside) == "k" + data);
  }
  // The source as its own destination: the data follows the member.
  rtl::TMemoryStream both;
  Fill(both, member);
  ktDecompressStream(both, both);
  EXPECT_TRUE(Bytes(both) == member + data);
}

// A file-like source whose first byte differs each time it is read from the start.
class ChangingStream : public rtl::TStream {
  RTL_CLASS(ChangingStream, rtl::TStream)
 public:
  explicit ChangingStream(std::string bytes) : FBytes(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FAt);
    std::memcpy(buffer, FBytes.data() + FAt, static_cast<size_t>(n));
    FAt += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    FAt = origin == rtl::TSeekOrigin::soBeginning ? offset
          : origin == rtl::TSeekOrigin::soCurrent ? FAt + offset
                                                  : static_cast<int64_t>(FBytes.size()) + offset;
    // Each seek that lands on 0 flips the lowest bit, even one that moves nowhere, and a second
    // landing restores the byte. The length stays the same, so only the content gives the change
    // away.
    if (FAt == 0) FBytes[0] ^= 1;
    return FAt;
  }

 private:
  std::string FBytes;
  int64_t FAt = 0;
};

TEST(GZipBlocks, MembersAreWrittenFrontToBack) {
  const std::string data = kttest::Text(1 << 20);
  for (TktCompressionLevel level : {gzNone, gzFastest, gzDefault, gzMax}) {
    rtl::TMemoryStream source, memory;
    Fill(source, data);
    ktCompressStream(source, memory, level, u"f");
    SinkStream sink;
    // The source is not rewound after the call above, so equal output requires ktCompressStream to
    // start from the beginning by itself. The sink cannot seek either, so the check in the header
    // has to be known before the header is written.
    ktCompressStream(source, sink, level, u"f");
    EXPECT_TRUE(sink.Bytes == Bytes(memory)) << level;
    EXPECT_EQ(Whole(ktDecompressStream, sink.Bytes), "name f: " + data);
  }
  ChangingStream changing(data.substr(0, 1000));
  SinkStream sink;
  // The check is stored ahead of the data, so the source is read once for it and again to
  // compress. A first byte that differs between the passes must raise, not yield a member whose
  // check does not fit.
  EXPECT_THROW(ktCompressStream(changing, sink, gzDefault, u"c"), rtl::EZCompressionError);
}

}  // namespace
