// Every vector code path the processor runs against the table and scalar code: the levels
// are capped one after the other with ktSetSimdLevel, and each must give the same values.
#include <doZeraDazivod23/hashing/ktCRC32.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/hashing/ktSimd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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
  const std::vector<uint8_t> data = RandomBytes(5000, 3);
  EXPECT_EQ(ktCRC32Update(0, data.data(), data.size()), ZlibCrc(0, data.data(), data.size()));
}

}  // namespace
