// Every vector code path the processor runs against the table and scalar code: the levels
// are capped one after the other with ktSetSimdLevel, and each must give the same values.
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/hashing/ktSHA.h>
#include <doZeraDazivod23/hashing/ktSimd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hashing/ktSHABlocks.h"

namespace {

class SimdPaths : public ::testing::TestWithParam<TktSimdLevel> {
 protected:
  void SetUp() override {
    if (GetParam() > ktSimdSupported()) GTEST_SKIP() << "the processor lacks this level";
    FSaved = ktSimdLevel();
    ASSERT_EQ(ktSetSimdLevel(GetParam()), GetParam());
  }
  void TearDown() override {
    if (GetParam() <= ktSimdSupported()) ktSetSimdLevel(FSaved);
  }

 private:
  TktSimdLevel FSaved = TktSimdLevel::Scalar;
};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

uint32_t ZlibCrc(uint32_t crc, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32_z(crc, p, static_cast<z_size_t>(n)));
}

TEST_P(SimdPaths, Crc32MatchesZlibAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> data = RandomBytes(4096 + 64, 17);
  std::mt19937 random(29);
  // Every length up to 600 (all the set-up and tail cases of the folding), then random
  // lengths up to 4096, each at a random offset 0..63 and with a random CRC to continue.
  for (size_t i = 0; i < 4000; ++i) {
    const size_t length = i <= 600 ? i : random() % 4097;
    const size_t offset = random() % 64;
    const uint32_t start = i % 3 == 0 ? 0u : static_cast<uint32_t>(random());
    ASSERT_EQ(ktCRC32Update(start, data.data() + offset, length),
              ZlibCrc(start, data.data() + offset, length))
        << "length " << length << " offset " << offset;
  }
}

TEST_P(SimdPaths, Crc32OfLargeBuffersAndStreams) {
  const std::vector<uint8_t> data = RandomBytes((1u << 20) + 77, 5);
  const uint32_t expected = ZlibCrc(0, data.data(), data.size());
  EXPECT_EQ(ktCRC32Update(0, data.data(), data.size()), expected);
  // Chained in uneven pieces.
  uint32_t crc = 0;
  for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 + 1) {
    const size_t n = std::min(piece, data.size() - at);
    crc = ktCRC32Update(crc, data.data() + at, n);
  }
  EXPECT_EQ(crc, expected);
  rtl::TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(ktCRC32(stream), expected);
  // Zeros and all-ones, where a wrong constant would still show.
  const std::vector<uint8_t> zeros(100000, 0), ones(100000, 0xFF);
  EXPECT_EQ(ktCRC32Update(0, zeros.data(), zeros.size()), ZlibCrc(0, zeros.data(), zeros.size()));
  EXPECT_EQ(ktCRC32Update(0, ones.data(), ones.size()), ZlibCrc(0, ones.data(), ones.size()));
}

// The scalar codec's answer, whatever level the test runs at.
template <class Codec>
rtl::AnsiString Scalar(Codec codec, const rtl::AnsiString& input) {
  const TktSimdLevel level = ktSimdLevel();
  ktSetSimdLevel(TktSimdLevel::Scalar);
  rtl::AnsiString result = codec(input);
  ktSetSimdLevel(level);
  return result;
}

rtl::AnsiString Text(const std::vector<uint8_t>& bytes) {
  return rtl::AnsiString(bytes.begin(), bytes.end());
}

TEST_P(SimdPaths, Base64EncodeMatchesScalarCode) {
  const std::vector<uint8_t> data = RandomBytes(3000, 41);
  std::mt19937 random(43);
  for (size_t i = 0; i < 1500; ++i) {
    const size_t length = i <= 400 ? i : random() % 3000;
    const rtl::AnsiString input = Text({data.begin(), data.begin() + static_cast<long>(length)});
    const rtl::AnsiString encoded = ktBase64Encode(input);
    ASSERT_EQ(encoded, Scalar(ktBase64Encode, input)) << "length " << length;
    ASSERT_EQ(ktBase64Decode(encoded), input) << "length " << length;
  }
}

TEST_P(SimdPaths, Base64DecodeMatchesScalarCodeOnEveryForeignByte) {
  const rtl::AnsiString clean = ktBase64Encode(Text(RandomBytes(144, 47)));  // 192 characters
  // Each byte value at each place of the first two 64-character blocks; the text ends in a
  // full group, in padding, or in a partial group without it.
  for (int byte = 0; byte < 256; ++byte) {
    for (size_t at = 0; at < 128; ++at) {
      rtl::AnsiString text = clean;
      text[at] = static_cast<char>(byte);
      for (const rtl::AnsiString& variant : {text, text.substr(0, 190) + "==", text.substr(0, 187)})
        ASSERT_EQ(ktBase64Decode(variant), Scalar(ktBase64Decode, variant))
            << "byte " << byte << " at " << at;
    }
  }
}

TEST_P(SimdPaths, Base64DecodeMatchesScalarCodeOnNoisyText) {
  std::mt19937 random(53);
  const rtl::AnsiString clean = ktBase64Encode(Text(RandomBytes(6000, 59)));
  static const char* const kNoise[] = {"\r\n", "\n", " ", "=", "-", "_", "%", "\x80", "\xff", "\0"};
  for (int i = 0; i < 400; ++i) {
    rtl::AnsiString text = clean.substr(0, random() % clean.size());
    for (int k = random() % 40; k > 0; --k)
      text.insert(random() % (text.size() + 1), kNoise[random() % std::size(kNoise)]);
    if (i % 3 == 0) text += "\r\n";
    if (i % 4 == 0) text += "==";
    ASSERT_EQ(ktBase64Decode(text), Scalar(ktBase64Decode, text)) << "case " << i;
    ASSERT_EQ(ktBase64URLDecode(text), Scalar(ktBase64URLDecode, text)) << "case " << i;
  }
}

// Bytes of every value in an order with no period of a block's length.
rtl::AnsiString ShaPattern(size_t n) {
  rtl::AnsiString bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 167 + 13) % 256);
  return bytes;
}

// Every length from 0 to 600 (the padding cases of one to ten blocks) against the portable
// code, to name the first that differs, and all of them against Python's hashlib: their hex
// digests one after the other, hashed once more.
TEST_P(SimdPaths, ShaMatchesHashlibAtEveryLength) {
  const rtl::AnsiString data = ShaPattern(600);
  rtl::AnsiString all256, all1;
  for (size_t n = 0; n <= 600; ++n) {
    const rtl::AnsiString part = data.substr(0, n);
    const rtl::AnsiString sha256 = ktSHA256String(part), sha1 = ktSHA1String(part);
    ASSERT_EQ(sha256, Scalar(ktSHA256String, part)) << "length " << n;
    ASSERT_EQ(sha1, Scalar(ktSHA1String, part)) << "length " << n;
    all256 += sha256;
    all1 += sha1;
  }
  // hashlib.sha256(b"".join(hashlib.sha256(bytes((i * 167 + 13) % 256 for i in range(n)))
  //     .hexdigest().encode() for n in range(601))).hexdigest(), and the same with sha1.
  EXPECT_EQ(ktSHA256String(all256),
            "5d44b4a267a07caf9fc0f0e713d2ad4e9f126cd57bffe7b106b9e341c96dadf5");
  EXPECT_EQ(ktSHA1String(all1), "44412a713fab1556a7a1dac75e2a49878cf0849b");
}

TEST_P(SimdPaths, ShaFedInEverySplit) {
  // Three pieces cut at every pair of points of a message of a little over two blocks.
  const rtl::AnsiString data = ShaPattern(150);
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const rtl::AnsiString whole256 = ktSHA256String(data), whole1 = ktSHA1String(data);
  for (size_t i = 0; i <= data.size(); ++i) {
    for (size_t j = i; j <= data.size(); ++j) {
      TktSHA256 sha256;
      TktSHA1 sha1;
      for (const auto& [from, to] : {std::pair{size_t{0}, i}, {i, j}, {j, data.size()}}) {
        sha256.Update(p + from, to - from);
        sha1.Update(p + from, to - from);
      }
      sha256.Finalize();
      sha1.Finalize();
      ASSERT_EQ(ktPrintSHA256(sha256.Digest()), whole256) << i << "/" << j;
      ASSERT_EQ(ktPrintSHA1(sha1.Digest()), whole1) << i << "/" << j;
    }
  }
  // A megabyte in uneven pieces, against one call and the portable code.
  const std::vector<uint8_t> big = RandomBytes((1u << 20) + 77, 61);
  const rtl::AnsiString text = Text(big);
  TktSHA256 sha256;
  TktSHA1 sha1;
  for (size_t at = 0, piece = 1; at < big.size(); at += piece, piece = piece * 3 + 1) {
    const size_t n = std::min(piece, big.size() - at);
    sha256.Update(big.data() + at, n);
    sha1.Update(big.data() + at, n);
  }
  sha256.Finalize();
  sha1.Finalize();
  EXPECT_EQ(ktPrintSHA256(sha256.Digest()), ktSHA256String(text));
  EXPECT_EQ(ktPrintSHA256(sha256.Digest()), Scalar(ktSHA256String, text));
  EXPECT_EQ(ktPrintSHA1(sha1.Digest()), Scalar(ktSHA1String, text));
}

// The processor's features as the kernel names them: the first "flags" line of /proc/cpuinfo
// (none where the file has no such line).
std::set<std::string> KernelCpuFlags() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string flag; words >> flag;) flags.insert(flag);
    return flags;
  }
  return {};
}

// The SHA extensions are taken exactly where the kernel says the processor has them (with the
// SSSE3 and SSE4.1 they need) and the level is SSE4.1 or above: every level is checked
// against the hashes above, so only this tells a path that is never taken.
TEST_P(SimdPaths, ShaExtensionsTakenWhereTheProcessorAndLevelAllow) {
  bool built = false;
#ifdef KT_SHA_EXTENSIONS
  built = true;
#endif
  const std::set<std::string> flags = KernelCpuFlags();
  const bool present =
      flags.count("sha_ni") != 0 && flags.count("ssse3") != 0 && flags.count("sse4_1") != 0;
  EXPECT_EQ(kthash_internal::ShaExtensionsInUseForTests(),
            built && present && GetParam() >= TktSimdLevel::SSE41);
}

std::string LevelName(const ::testing::TestParamInfo<TktSimdLevel>& info) {
  switch (info.param) {
    case TktSimdLevel::Scalar:
      return "Scalar";
    case TktSimdLevel::SSE41:
      return "SSE41";
    case TktSimdLevel::AVX2:
      return "AVX2";
    case TktSimdLevel::AVX512:
      return "AVX512";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Levels, SimdPaths,
                         ::testing::Values(TktSimdLevel::Scalar, TktSimdLevel::SSE41,
                                           TktSimdLevel::AVX2, TktSimdLevel::AVX512),
                         LevelName);

TEST(SimdLevel, CapIsClampedToTheProcessor) {
  const TktSimdLevel saved = ktSimdLevel();
  EXPECT_EQ(ktSetSimdLevel(TktSimdLevel::Scalar), TktSimdLevel::Scalar);
  EXPECT_EQ(ktSimdLevel(), TktSimdLevel::Scalar);
  EXPECT_EQ(ktSetSimdLevel(TktSimdLevel::AVX512), ktSimdSupported());
  ktSetSimdLevel(saved);
}

// Run by CTest with KT_SIMD=scalar as well (hashing_simd_from_environment): the variable caps
// the level from the first use on.
TEST(SimdLevel, EnvironmentCapsTheLevel) {
  const char* text = std::getenv("KT_SIMD");
  if (text == nullptr || std::string(text) != "scalar") GTEST_SKIP() << "KT_SIMD is not scalar";
  EXPECT_EQ(ktSimdLevel(), TktSimdLevel::Scalar);
  EXPECT_FALSE(kthash_internal::ShaExtensionsInUseForTests());
  const std::vector<uint8_t> data = RandomBytes(5000, 3);
  EXPECT_EQ(ktCRC32Update(0, data.data(), data.size()), ZlibCrc(0, data.data(), data.size()));
}

}  // namespace
