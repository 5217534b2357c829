/*
 * Checks Base64 encoding and its tolerant decoding, for the standard and the URL-safe alphabet.
 * The decoder accepts missing padding and reads a foreign character as 'A' instead of refusing the
 * text, so damaged input gives wrong bytes, not an error.
 */
#include <gtest/gtest.h>

#include <string>

#include <doZeraDazivod23/hashing/ktHashUtils.h>

namespace {

using namespace std::string_literals;

TEST(Base64, Rfc4648VectorsBothWays) {
  const struct {
    std::string plain, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\0\xFF\xFE"s, "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ktBase64Encode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(ktBase64Decode(c.encoded), c.plain) << c.encoded;
    // Without its padding the text decodes the same.
    std::string bare = c.encoded;
    while (!bare.empty() && bare.back() == '=') bare.pop_back();
    EXPECT_EQ(ktBase64Decode(bare), c.plain) << bare;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Steps of 17 leave remainders 0, 2 and 1 by turns when divided by 3, so each form of the last
  // group occurs.
  for (size_t len = 0; len <= all.size(); len += 17) {
    EXPECT_EQ(ktBase64Decode(ktBase64Encode(all.substr(0, len))), all.substr(0, len)) << len;
  }
}

// Left-over bits are kept when they are not zero and no padding follows: "Z" is 25, or 011001, and
// filled up with zeros it gives 01100100 = 0x64. "A" has only zero bits and gives no byte, and
// "Z===" drops its bits.
TEST(Base64, TolerantDecoding) {
  const struct {
    const char* name;
    std::string input, output;
  } cases[] = {
      {"only pads", "====", ""},
      {"line break counts as A", "Zm9v\nYmFy", "foo\x01\x89\x85\xC8"s},
      {"inner pad counts as A", "Zg==Zg==", "f\0\0f"s},
      {"lone char, bits kept", "Z", "\x64"},
      {"lone A, no extra byte", "A", ""},
      {"lone char, padded: bits dropped", "Z===", ""},
      {"three chars, non-zero rest bits", "Zm9", "fo\x40"},
  };
  for (const auto& c : cases) EXPECT_EQ(ktBase64Decode(c.input), c.output) << c.name;

  // In long text too, each foreign byte reads as 'A', wherever it stands.
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  const std::string text = ktBase64Encode(bytes);
  for (size_t at : {0u, 5u, 41u, 200u, 399u}) {
    std::string broken = text, asA = text;
    broken.insert(at, "\n");
    asA.insert(at, "A");
    EXPECT_EQ(ktBase64Decode(broken), ktBase64Decode(asA)) << at;
    // Shows that the line break is not skipped: it shifts all the text after it.
    EXPECT_NE(ktBase64Decode(broken), bytes) << at;
  }
}

TEST(Base64, UrlDecode) {
  // These bytes need both characters that the URL-safe alphabet replaces.
  const std::string bytes = "\xFB\xEF\xBE\xFF\xFF"s;
  ASSERT_EQ(ktBase64Encode(bytes), "++++//8=");
  // '-' stands for '+' and '_' for '/', so this is "++++//8" without its padding.
  EXPECT_EQ(ktBase64URLDecode("----__8"), bytes);
  EXPECT_EQ(ktBase64URLDecode("----__8="), bytes);
  EXPECT_EQ(ktBase64URLDecode("----__8%"), bytes);  // '%' is a pad character
  EXPECT_EQ(ktBase64URLDecode(""), "");
}

}  // namespace
