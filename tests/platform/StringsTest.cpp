#include <doZeraDazivod23/platform/rtl/Strings.h>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>

namespace {

struct Utf8Case {
  const char* Name;
  std::string Utf8;
  std::u16string Utf16;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.Name;
}

class Utf8Decode : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, GivesUtf16) {
  EXPECT_EQ(rtl::Utf8ToString(GetParam().Utf8), GetParam().Utf16);
}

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
                    Utf8Case{"overlong_three", "\xE0\x80\xAF", u"\uFFFD"},
                    Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD"},
                    Utf8Case{"above_max", "\xF4\x90\x80\x80", u"\uFFFD"},
                    Utf8Case{"truncated", "\xE2\x82", u"\uFFFD"},
                    Utf8Case{"truncated_then_ascii", "\xE2\x82z", u"\uFFFDz"},
                    Utf8Case{"embedded_zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(Utf8Encode, RoundTripsAndReplacesLoneSurrogates) {
  std::u16string all;
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    if (c >= 0x10000) {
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

TEST(CaseMapping, AsciiOnlyLeavesOtherLettersAlone) {
  EXPECT_EQ(rtl::AsciiUpperCase(u"ab\u00E9z"), u"AB\u00E9Z");
  EXPECT_EQ(rtl::AsciiLowerCase(u"AB\u00C9Z"), u"ab\u00C9z");
  EXPECT_TRUE(rtl::AsciiSameText(u"Resources", u"rESOURCES"));
  EXPECT_FALSE(rtl::AsciiSameText(u"\u00E9", u"\u00C9"));
}

TEST(CaseMapping, LocaleAwareMapsAllLetters) {
  EXPECT_EQ(rtl::UpperCase(u"stra\u00DFe \u00E9"), u"STRASSE \u00C9");
  EXPECT_EQ(rtl::LowerCase(u"\u00C9A"), u"\u00E9a");
  EXPECT_TRUE(rtl::SameText(u"\u00E9l\u00E9ment", u"\u00C9L\u00C9MENT"));
  EXPECT_LT(rtl::CompareText(u"apple", u"Banana"), 0);
}

TEST(Exception, CarriesUtf16MessageAndUtf8What) {
  try {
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
