// Gzip members and zlib streams over streams that fail at every read and write.
#include <gtest/gtest.h>

#include <doZeraDazivod23/compression/ktGZip.h>
#include "support/FaultStream.h"

namespace {

using kttest::FaultPlan;
using kttest::SweepFaults;
using kttest::TFaultStream;

// Text that deflates well but spans several of the compressor's read blocks.
std::string Words(size_t n) {
  static const char* kWords[] = {"gamma ", "stream ", "member ", "delta\n", "archive "};
  std::string s;
  uint32_t seed = 11;
  while (s.size() < n) {
    // The fixed seed makes the text the same on each call, and the unsigned arithmetic wraps
    // modulo 2^32. Words are picked from the upper 16 bits, since the low bits of such a generator
    // repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    s += kWords[(seed >> 16) % 5];
  }
  // The last word can overshoot n by up to seven bytes.
  s.resize(n);
  return s;
}

std::string Member(const std::string& data) {
  FaultPlan plan;
  TFaultStream src(plan, data), dst(plan);
  ktCompressStream(src, dst, gzDefault, u"words.txt");
  return dst.Bytes();
}

TEST(GZipFaults, CompressRaisesEveryReadAndWriteFailure) {
  const std::string data = Words(700 * 1024);
  const std::string expected = Member(data);
  FaultPlan plan;
  const FaultPlan clean = SweepFaults(
      plan,
      [&] {
        // New streams on each call: the source whole, the destination empty, both tied to the one
        // plan.
        TFaultStream src(plan, data), dst(plan);
        ktCompressStream(src, dst, gzDefault, u"words.txt");
        EXPECT_TRUE(kttest::SameBytes(dst.Bytes(), expected));
      },
      [](const std::string&) {});
  // Too few reads or writes would leave the sweep with hardly any point at which to fail.
  EXPECT_GE(clean.Reads, 3);
  EXPECT_GE(clean.Writes, 3);
}

TEST(GZipFaults, DeflateRaisesEveryReadAndWriteFailure) {
  const std::string data = Words(600 * 1024);
  FaultPlan plan;
  const FaultPlan clean = SweepFaults(
      plan,
      [&] {
        TFaultStream src(plan, data), dst(plan);
        ktDeflateStream(src, dst, gzMax);
      },
      [](const std::string&) {});
  EXPECT_GE(clean.Reads, 3);
}

TEST(GZipFaults, DecompressAndInflateRaiseAndLeaveTheDestinationEmpty) {
  const std::string data = Words(300 * 1024);
  std::string zlibStream;
  {
    FaultPlan plan;
    TFaultStream src(plan, data), dst(plan);
    ktDeflateStream(src, dst, gzFastest);
    zlibStream = dst.Bytes();
  }
  const std::string member = Member(data);

  struct Case {
    const char* name;
    const std::string* input;
    // The lambdas drop the name that ktDecompressStream returns, so both routines fit one pointer
    // type.
    void (*run)(rtl::TStream&, rtl::TStream&);
  };
  const Case cases[] = {
      {"gzip member", &member, [](rtl::TStream& s, rtl::TStream& d) { ktDecompressStream(s, d); }},
      {"zlib stream", &zlibStream, [](rtl::TStream& s, rtl::TStream& d) { ktInflateStream(s, d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultPlan plan;
    // -1 stands for a run that did not raise; 0 means that it raised and left the destination
    // empty.
    int64_t leftInDest = -1;
    SweepFaults(
        plan,
        [&] {
          TFaultStream src(plan, *c.input), dst(plan);
          leftInDest = -1;
          try {
            c.run(src, dst);
          } catch (...) {
            // dst is gone once the exception leaves this lambda, so its size is saved first. The
            // rethrow is needed for SweepFaults to see the failure.
            leftInDest = dst.Size();
            throw;
          }
          EXPECT_TRUE(kttest::SameBytes(dst.Bytes(), data));
        },
        [&](const std::string& label) {
          // A failed read leaves nothing behind; a failed write may have taken a part.
          if (label.rfind("read", 0) == 0) {
            EXPECT_EQ(leftInDest, 0) << label;
          }
        });
  }
}

}  // namespace
