/*
 * Pins down how the rtl strings move between UTF-8 and UTF-16, how a surrogate pair is stepped
 * over, how case is mapped, and what text the exception classes carry. A table of named byte
 * strings fixes the decoder's answer for malformed input, and pseudo-random bytes then compare the
 * same decoder with ICU's. The encoder is checked by a round trip through that decoder and by what
 * it writes for a lone surrogate. The last test holds the code page converter to the decoder's
 * results, so that the two ways of reading UTF-8 cannot drift apart.
 */
#include <doZeraDazivod23/platform/rtl/Strings.h>

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cstdint>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/winapi/CodePages.h>

namespace {

struct Utf8Case {
  // Becomes the last part of the generated test name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* Name;
  // A std::string and not a char pointer, because the embedded_zero row has a zero inside its text
  // and passes the length 3 itself.
  std::string Utf8;
  std::u16string Utf16;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Utf8Case; failures then show the row's name.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.Name;
}

class Utf8Decode : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, GivesUtf16) {
  EXPECT_EQ(rtl::Utf8ToString(GetParam().Utf8), GetParam().Utf16);
}

// A cut-off but so far valid sequence is one replacement: E2 82 gives one U+FFFD. In ED A0 80 the
// A0 may not follow ED, so the three bytes give three. The Unicode example splits as E1 80, E2, F0
// 91 92, F1 BF and then the letter A. The literal of stray_continuation is in two pieces because b
// is a hex digit and would otherwise join the \x80 escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decode,
    testing::Values(Utf8Case{"empty", "", u""}, Utf8Case{"ascii", "abc", u"abc"},
                    Utf8Case{"two_byte", "\xC3\xA9", u"\u00E9"},
                    Utf8Case{"three_byte", "\xE2\x82\xAC", u"\u20AC"},
                    Utf8Case{"four_byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    Utf8Case{"stray_continuation",
                             "a\x80"
                             "b",
                             u"a\uFFFDb"},
                    Utf8Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    // Each maximal subpart is one U+FFFD: E0 80 starts no well-formed
                    // sequence, so each of the three bytes stands alone.
                    Utf8Case{"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"above_max", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"five_byte_form", "\xF8\x88\x80\x80\x80",
                             u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"truncated", "\xE2\x82", u"\uFFFD"},
                    Utf8Case{"truncated_four", "\xF0\x9F\x98", u"\uFFFD"},
                    Utf8Case{"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                    // The example of the Unicode standard (chapter 3, U+FFFD substitution).
                    Utf8Case{"unicode_example", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41",
                             u"\uFFFD\uFFFD\uFFFD\uFFFDA"},
                    Utf8Case{"truncated_then_ascii", "\xE2\x82z", u"\uFFFDz"},
                    Utf8Case{"embedded_zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(Utf8Encode, RoundTripsAndReplacesLoneSurrogates) {
  std::u16string all;
  // These code points take one, two, three, four and four bytes in UTF-8, so each encoded length
  // is met.
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      all.push_back(static_cast<char16_t>(c));
    }
  }
  EXPECT_EQ(rtl::Utf8ToString(rtl::StringToUtf8(all)), all);
  EXPECT_EQ(rtl::StringToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(rtl::StringToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

// The surrogate rule at its edges: the first and last unit of each surrogate half, a pair
// cut off by the end of the text, and a low surrogate before a high one.
TEST(Utf16Step, PairsOnlyAHighSurrogateFollowedByALowOne) {
  struct Row {
    std::u16string Units;
    char32_t CodePoint;
    // Counted in UTF-16 units: 2 for a pair, otherwise 1.
    uint32_t Length;
    // When false, the code point is the lone surrogate itself and the length is 1, so a caller can
    // replace it and go on with the next unit.
    bool Valid;
  };
  // For DBFF DC00 the high half gives 0x3FF shifted left by ten, 0xFFC00, the low half gives 0,
  // and adding 0x10000 makes 0x10FC00.
  const Row rows[] = {
      {u"a", U'a', 1, true},
      {u"\uD7FF", 0xD7FF, 1, true},
      {u"\uE000", 0xE000, 1, true},
      {u"\U00010000", 0x10000, 2, true},
      {u"\U0010FFFF", 0x10FFFF, 2, true},
      {{0xDBFF, 0xDC00}, 0x10FC00, 2, true},
      {{0xD800}, 0xD800, 1, false},
      {{0xDBFF, u'x'}, 0xDBFF, 1, false},
      {{0xD800, 0xD800}, 0xD800, 1, false},
      {{0xDC00, 0xD800}, 0xDC00, 1, false},
      {{0xDFFF}, 0xDFFF, 1, false},
  };
  for (const Row& row : rows) {
    const rtl::TUtf16Step step = rtl::Utf16Step(row.Units);
    EXPECT_EQ(step.CodePoint, row.CodePoint) << std::hex << uint32_t{row.Units[0]};
    EXPECT_EQ(step.Length, row.Length) << std::hex << uint32_t{row.Units[0]};
    EXPECT_EQ(step.Valid, row.Valid) << std::hex << uint32_t{row.Units[0]};
  }
}

TEST(CaseMapping, AsciiOnlyLeavesOtherLettersAlone) {
  EXPECT_EQ(rtl::AsciiUpperCase(u"ab\u00E9z"), u"AB\u00E9Z");
  EXPECT_EQ(rtl::AsciiLowerCase(u"AB\u00C9Z"), u"ab\u00C9z");
  EXPECT_TRUE(rtl::AsciiSameText(u"Resources", u"rESOURCES"));
  EXPECT_FALSE(rtl::AsciiSameText(u"\u00E9", u"\u00C9"));
}

TEST(CaseMapping, LocaleAwareMapsAllLetters) {
  // Sharp s becomes SS, so the result has nine units for eight: the mapping cannot work unit by
  // unit in place.
  EXPECT_EQ(rtl::UpperCase(u"stra\u00DFe \u00E9"), u"STRASSE \u00C9");
  EXPECT_EQ(rtl::LowerCase(u"\u00C9A"), u"\u00E9a");
  EXPECT_TRUE(rtl::SameText(u"\u00E9l\u00E9ment", u"\u00C9L\u00C9MENT"));
  // By code unit a (0x61) would follow B (0x42); the order expected here needs case to be ignored.
  EXPECT_LT(rtl::CompareText(u"apple", u"Banana"), 0);
}

TEST(Exception, CarriesUtf16MessageAndUtf8What) {
  try {
    // Thrown as the derived type and caught as EStreamError below, which also checks the
    // inheritance between them.
    throw rtl::EFOpenError(u"Cannot open \u00E9");
  } catch (const rtl::EStreamError& e) {
    EXPECT_EQ(e.Message(), u"Cannot open \u00E9");
    EXPECT_STREQ(e.what(), "Cannot open \xC3\xA9");
  }
  rtl::EOSError os(u"x", 87);
  EXPECT_EQ(os.ErrorCode(), 87u);
  EXPECT_THROW(rtl::RaiseLastOSError(87), rtl::EOSError);
}

}  // namespace

namespace {

// ICU's UTF-8 decoder, which substitutes per maximal subpart too.
std::u16string IcuDecode(const std::string& bytes) {
  // A byte yields at most one UTF-16 unit (four bytes make a pair), so the input's size is enough;
  // the extra unit holds ICU's terminating zero.
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t length = 0;
  // Must start as success, since ICU functions return at once when handed a failing code.
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr,
                       &error);
  EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
  out.resize(static_cast<size_t>(length));
  return out;
}

TEST(Utf8Decode, AgreesWithIcuOnRandomBytes) {
  // A fixed seed makes a failure repeat on the next run.
  uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(1 + round % 12, '\0');
    for (char& c : bytes) {
      // Unsigned arithmetic wraps at 32 bits. The top byte is used below because the low bits of
      // such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      // Mostly bytes of multi-byte forms, so that near-misses are common.
      const unsigned char b = static_cast<unsigned char>(seed >> 24);
      // One value in eight becomes the letter A; the rest get their high bit set, so 0x42 turns
      // into the lead byte 0xC2.
      c = static_cast<char>(b < 0x20 ? 0x41 : b | 0x80);
    }
    ASSERT_EQ(rtl::Utf8ToString(bytes), IcuDecode(bytes)) << testing::PrintToString(bytes);
  }
}

TEST(Utf8Decode, TheCodePageConverterFollowsTheSameRule) {
  const std::string bytes = "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41\xED\xA0\x80";
  char16_t wide[32];
  // With an explicit length no terminator is converted, so n counts the text alone: eight units
  // here.
  const int n = winapi::MultiByteToWideChar(winapi::CP_UTF8, 0, bytes.data(),
                                            static_cast<int>(bytes.size()), wide, 32);
  EXPECT_EQ(std::u16string(wide, static_cast<size_t>(n)), rtl::Utf8ToString(bytes));
  EXPECT_EQ(std::u16string(wide, static_cast<size_t>(n)),
            u"\uFFFD\uFFFD\uFFFD\uFFFDA\uFFFD\uFFFD\uFFFD");
  // With MB_ERR_INVALID_CHARS a malformed byte fails the call; well-formed text passes.
  EXPECT_EQ(winapi::MultiByteToWideChar(winapi::CP_UTF8, winapi::MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), wide, 32),
            0);
  // The four bytes of U+10FFFF become a surrogate pair and z one more unit, hence 3.
  EXPECT_EQ(winapi::MultiByteToWideChar(winapi::CP_UTF8, winapi::MB_ERR_INVALID_CHARS,
                                        "\xF4\x8F\xBF\xBFz", 5, wide, 32),
            3);
}

}  // namespace
