// Gzip members deflated in blocks on several threads: the same bytes for every thread count,
// read back by the library's readers and zlib, and the single stream's member where the
// data fits one block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include <doZeraDazivod23/compression/ktGZip.h>
#include "support/FaultStream.h"
#include "support/Streams.h"
#include "support/Tools.h"

namespace {

using kttest::Bytes;
using kttest::Fill;

constexpr size_t kBlock = static_cast<size_t>(ktParallelGZipBlock);

// A seekable source that hands out its bytes in short reads of varying sizes, and can be made
// to serve other bytes once `ChangeAfter` bytes were read, or to report a size below its own.
class ShortReadStream : public rtl::TStream {
  RTL_CLASS(ShortReadStream, rtl::TStream)
 public:
  explicit ShortReadStream(std::string bytes)
      : Reported(static_cast<int64_t>(bytes.size())), FBytes(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    Readers.insert(std::this_thread::get_id());  // the writer reads under a lock
    static const int64_t kSizes[] = {1, 4093, 70000, 300000, 17};
    const int64_t left = static_cast<int64_t>(FBytes.size()) - FAt;
    const int64_t n = std::max<int64_t>(0, std::min({count, kSizes[FReads++ % 5], left}));
    std::memcpy(buffer, FBytes.data() + FAt, static_cast<size_t>(n));
    FAt += n;
    FRead += n;
    ReadEnd.store(std::max(ReadEnd.load(), FAt));
    if (ChangeAfter != 0 && FRead >= ChangeAfter) {
      FBytes[FBytes.size() / 2] ^= 1;
      ChangeAfter = 0;
    }
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    FAt = offset + (origin == rtl::TSeekOrigin::soCurrent ? FAt
                    : origin == rtl::TSeekOrigin::soEnd   ? Reported
                                                          : 0);
    return FAt;
  }
  int64_t ChangeAfter = 0;
  int64_t Reported;
  std::set<std::thread::id> Readers;  // the threads that read
  std::atomic<int64_t> ReadEnd{0};    // the furthest byte read yet, for another thread to see

 private:
  std::string FBytes;
  int64_t FAt = 0, FRead = 0, FReads = 0;
};

std::string Parallel(const std::string& data, int threads, TktCompressionLevel level = gzDefault) {
  rtl::TMemoryStream src, dst;
  Fill(src, data);
  ktCompressStreamParallel(src, dst, level, u"blocks.bin", threads);
  return Bytes(dst);
}

std::string Single(const std::string& data) {
  rtl::TMemoryStream src, dst;
  Fill(src, data);
  ktCompressStream(src, dst, gzDefault, u"blocks.bin");
  return Bytes(dst);
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Text that deflates well with stretches of noise, across several blocks.
std::string Data(size_t n) {
  std::string s = kttest::Text(n);
  for (size_t at = kBlock / 3; at + 5000 < n; at += kBlock + 12345)
    s.replace(at, 5000, kttest::Pseudorandom(5000, static_cast<uint32_t>(at)));
  return s;
}

// What the library's readers and zlib make of a member: its data, with the trailer checked.
void ExpectReadsBack(const std::string& member, const std::string& data, const std::string& what) {
  SCOPED_TRACE(what);
  rtl::TMemoryStream src, whole, blocks;
  Fill(src, member);
  EXPECT_EQ(ktDecompressStream(src, whole), "blocks.bin");
  EXPECT_TRUE(Bytes(whole) == data);
  src.SetPosition(0);
  EXPECT_EQ(ktDecompressStreamInBlocks(src, blocks), "blocks.bin");
  EXPECT_TRUE(Bytes(blocks) == data);
  EXPECT_EQ(Le32(member, member.size() - 8),
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  EXPECT_EQ(Le32(member, member.size() - 4), static_cast<uint32_t>(data.size()));
  // zlib's gzip reader checks the trailer, and that one stream runs to its end.
  std::string out(data.size() + 1, '\0');
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  z.avail_in = static_cast<uInt>(member.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_TRUE(out == data);
}

TEST(GZipParallel, SameMemberOnEveryThreadCountAndFromEverySource) {
  const std::string data = Data(3 * kBlock + kBlock / 2);
  const std::string member = Parallel(data, 2);
  for (int threads : {1, 3, 8, 0}) EXPECT_TRUE(Parallel(data, threads) == member) << threads;
  ExpectReadsBack(member, data, "memory source");

  // A stream read in copies, in short reads, from any position, after other bytes in the
  // destination; both positions end at their ends.
  ShortReadStream src(data);
  src.SetPosition(1000);
  rtl::TMemoryStream dst;
  dst.WriteBuffer("head", 4);
  ktCompressStreamParallel(src, dst, gzDefault, u"blocks.bin", 3);
  EXPECT_EQ(src.Position(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(dst.Position(), dst.Size());
  EXPECT_TRUE(Bytes(dst) == "head" + member);

  // The time field holds the Adler-32 of the whole data, which the reader checks.
  const uLong adler =
      adler32(1, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  EXPECT_EQ(uLong{static_cast<uint8_t>(member[4])}, adler >> 24);
  EXPECT_EQ(uLong{static_cast<uint8_t>(member[7])}, adler & 0xFF);
  std::string damaged = member;
  damaged[7] ^= 1;
  rtl::TMemoryStream bad, out;
  Fill(bad, damaged);
  EXPECT_THROW(ktDecompressStream(bad, out), rtl::EZDecompressionError);
}

TEST(GZipParallel, OneThreadIsTheCallingThreadAlone) {
  // 1 keeps every read on the caller; 0 (one per processor) would not.
  const std::string data = Data(4 * kBlock);
  ShortReadStream src(data);
  rtl::TMemoryStream dst;
  ktCompressStreamParallel(src, dst, gzDefault, u"blocks.bin", 1);
  EXPECT_EQ(src.Readers, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_TRUE(Bytes(dst) == Parallel(data, 2));
}

TEST(GZipParallel, BlockEdges) {
  // At most one block it is the single stream's member; past it, blocks joined into one.
  for (size_t size :
       {size_t{0}, size_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 2 * kBlock + 1}) {
    const std::string data = Data(size);
    const std::string member = Parallel(data, 3);
    EXPECT_TRUE(Parallel(data, 2) == member) << size;
    if (size <= kBlock) {
      EXPECT_TRUE(member == Single(data)) << size;
    }
    ExpectReadsBack(member, data, "size " + std::to_string(size));
  }
}

TEST(GZipParallel, EveryLevelAndTheWindowReachesBackAcrossBlocks) {
  const std::string data = Data(2 * kBlock + 777);
  for (TktCompressionLevel level : {gzNone, gzFastest, gzDefault, gzMax}) {
    const std::string member = Parallel(data, 4, level);
    EXPECT_TRUE(Parallel(data, 2, level) == member) << int(level);
    ExpectReadsBack(member, data, "level " + std::to_string(int(level)));
  }
  // Noise of 20 KiB repeated over four blocks costs about one copy of it and the matches of
  // the others, but only if each block sees the bytes before it (else a copy per block).
  const std::string noise = kttest::Pseudorandom(20 * 1024, 9);
  std::string repeated;
  while (repeated.size() < 4 * kBlock) repeated += noise;
  const std::string member = Parallel(repeated, 4);
  EXPECT_LT(member.size(), 2 * noise.size());
  ExpectReadsBack(member, repeated, "repeated noise");
}

TEST(GZipParallel, SourceThatChangesOrGrowsAndInvalidLevelRaise) {
  const std::string data = Data(2 * kBlock + 10);
  {
    ShortReadStream changing(data);
    changing.ChangeAfter = static_cast<int64_t>(data.size());  // after the first pass
    rtl::TMemoryStream dst;
    EXPECT_THROW(ktCompressStreamParallel(changing, dst, gzDefault, u"", 3),
                 rtl::EZCompressionError);
  }
  {
    ShortReadStream growing(data);
    growing.Reported = static_cast<int64_t>(data.size()) - 1;  // one byte more than it says
    rtl::TMemoryStream dst;
    EXPECT_THROW(ktCompressStreamParallel(growing, dst, gzDefault, u"", 3),
                 rtl::EZCompressionError);
  }
  rtl::TMemoryStream src, dst;
  Fill(src, data);
  EXPECT_THROW(ktCompressStreamParallel(src, dst, static_cast<TktCompressionLevel>(9), u"", 2),
               rtl::EZCompressionError);
  EXPECT_EQ(dst.Size(), 0);
}

// A destination that, at the first deflate data (the third write, after header and name),
// waits a while and notes how far the source was read by then.
class SlowFirstBlock : public rtl::TMemoryStream {
  RTL_CLASS(SlowFirstBlock, rtl::TMemoryStream)
 public:
  explicit SlowFirstBlock(ShortReadStream& source) : FSource(source) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (++FWrites == 1) FSource.ReadEnd.store(0);  // the first pass is over
    if (FWrites == 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ReadAhead = FSource.ReadEnd.load();
    }
    return TMemoryStream::Write(buffer, count);
  }
  int64_t ReadAhead = -1;

 private:
  ShortReadStream& FSource;
  int FWrites = 0;
};

TEST(GZipParallel, ReadsOnlyAWindowOfBlocksAheadOfTheWriter) {
  // 64 blocks that deflate quickly: unchecked, two threads would read them all while the
  // writer waits; a window of a few blocks a thread keeps what is held bounded.
  const std::string data = kttest::Text(64 * kBlock);
  ShortReadStream src(data);
  SlowFirstBlock dst(src);
  ktCompressStreamParallel(src, dst, gzFastest, u"blocks.bin", 2);
  EXPECT_GT(dst.ReadAhead, 0);
  EXPECT_LE(dst.ReadAhead, static_cast<int64_t>(12 * kBlock));
  ExpectReadsBack(Bytes(dst), data, "read back");
}

TEST(GZipParallel, EveryReadAndWriteFailureReachesTheCaller) {
  const std::string data = Data(3 * kBlock);
  const std::string expected = Parallel(data, 2);
  kttest::FaultPlan plan;
  const kttest::FaultPlan clean = kttest::SweepFaults(
      plan,
      [&] {
        kttest::TFaultStream src(plan, data), dst(plan);
        ktCompressStreamParallel(src, dst, gzDefault, u"blocks.bin", 3);
        EXPECT_TRUE(kttest::SameBytes(dst.Bytes(), expected));
      },
      [](const std::string&) {});
  EXPECT_GE(clean.Reads, 6);
  EXPECT_GE(clean.Writes, 4);
}

}  // namespace
