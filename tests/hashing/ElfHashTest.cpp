#include <doZeraDazivod23/hashing/ktHashUtils.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The classic byte-wise ELF hash, as a reference for text below U+0100.
uint32_t ByteElfHash(const std::string& s) {
  uint32_t h = 0;
  for (unsigned char c : s) {
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

TEST(ElfHash, KnownValues) {
  struct Case {
    std::u16string text;
    int32_t hash;
  } cases[] = {
      {u"", 0},
      {u"A", 0x41},
      {u"\u20AC", 0x20AC},  // one unit above U+00FF counts whole
      {u"ab", (0x61 << 4) + 0x62},
      // What the hash tables of ELF objects hold for these symbol names.
      {u"printf", 0x077905A6},
      {u"exit", 0x0006CF04},
      {u"syscall", 0x0B09985C},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ktElfHash(c.text), c.hash) << rtl::StringToUtf8(c.text);
  }
}

TEST(ElfHash, LongTextStaysBelow2To28AndMatchesByteHash) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(0x80 + (i * 37) % 128);
  std::u16string text;
  for (unsigned char c : bytes) text += static_cast<char16_t>(c);
  const int32_t h = ktElfHash(text);
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 1 << 28);
  EXPECT_EQ(static_cast<uint32_t>(h), ByteElfHash(bytes));

  // Units with high bits keep the result in range as well.
  std::u16string high(500, u'\uFFFF');
  EXPECT_LT(ktElfHash(high), 1 << 28);
  EXPECT_GE(ktElfHash(high), 0);
}

TEST(ElfHash, PointerFormHashesExactlyCountUnits) {
  const std::u16string text = u"hello world";
  EXPECT_EQ(ktElfHash(text.data(), 5), ktElfHash(u"hello"));
  EXPECT_EQ(ktElfHash(text.data(), 0), 0);
  EXPECT_EQ(ktElfHash(text.data(), -3), 0);
  // A surrogate pair contributes both units.
  const std::u16string pair = u"\U0001F600";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(ktElfHash(pair), (0xD83D << 4) + 0xDE00);
}

}  // namespace
