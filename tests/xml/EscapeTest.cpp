// Attribute escaping and unescaping.
#include <gtest/gtest.h>

#include <ostream>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

using rtl::U;

// Checks attribute escaping in both directions, first with tables of text pairs and then by
// turning a long run of characters into XML and back. Escaping writes decimal references; decoding
// also takes four named ones and several hexadecimal spellings, leaves incomplete references as
// they are and raises on a malformed number. The last tests cover the conversion of variants by
// type, which depends on the global format settings, and the decoding of strings that hold one
// byte per character.
struct EscapeCase {
  const char* Name;
  rtl::String Text;
  rtl::String Escaped;
  // GoogleTest finds this overload by the argument's type and prints the case's name instead of
  // the raw bytes of the struct.
  friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.Name; }
};

class StrToXMLTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StrToXMLTest, EscapesAndReadsBack) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(ktxStrToXML(c.Text), c.Escaped);
}

// Long texts take another path than short ones; both must agree.
const rtl::String kLong(40, u'x');

// An exact "&quot;" counts as a quote already escaped and becomes "&#34;"; in another case or
// without the semicolon its ampersand is escaped like any other. NUL turns into a blank, and the
// texts holding one need an explicit length because a literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToXMLTest,
    ::testing::Values(EscapeCase{"mixed", u"a<b & \"c\"", u"a&#60;b &#38; &#34;c&#34;"},
                      EscapeCase{"quot_normalised", u"&quot;", u"&#34;"},
                      EscapeCase{"quot_other_case", u"&QUOT;", u"&#38;QUOT;"},
                      EscapeCase{"amp_entity", u"&amp;", u"&#38;amp;"},
                      EscapeCase{"crlf", u"a\r\nb", u"a&#13;&#10;b"},
                      EscapeCase{"nul_short", rtl::String(u"a\0b", 3), u"a b"},
                      EscapeCase{"nul_long", kLong + rtl::String(u"\0>", 2), kLong + u" &#62;"},
                      EscapeCase{"unchanged", u"it's\ta \u00e9 \U0001F600",
                                 u"it's\ta \u00e9 \U0001F600"},
                      EscapeCase{"empty", u"", u""},
                      EscapeCase{"quot_at_end", u"x&quot", u"x&#38;quot"}),
    xmltest::CaseName());

struct UnescapeCase {
  const char* Name;
  rtl::String Escaped;
  rtl::String Text;
  friend void PrintTo(const UnescapeCase& c, std::ostream* os) { *os << c.Name; }
};

class XMLToStrTest : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(XMLToStrTest, Decodes) {
  const UnescapeCase& c = GetParam();
  EXPECT_EQ(ktxXMLToStr(c.Escaped), c.Text);
}

// Numbers keep their low 16 bits: 65601 is 0x10041, which leaves 0x41, "A". Decoding is a single
// pass, so "&amp;lt;" gives "&lt;" and not "<".
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLToStrTest,
    ::testing::Values(
        UnescapeCase{"mixed", u"a&#60;b &#38; &#34;c&#34;", u"a<b & \"c\""},
        UnescapeCase{"named", u"&quot;&amp;&lt;&gt;", u"\"&<>"},
        UnescapeCase{"apos_unchanged", u"&apos;&nbsp;", u"&apos;&nbsp;"},
        UnescapeCase{"numbers", u"&#65;&#66;", u"AB"},
        UnescapeCase{"final_ampersand", u"x&", u"x&"}, UnescapeCase{"tab", u"&#9;", u"\t"},
        UnescapeCase{"low_16_bits", u"&#65601;", u"A"}, UnescapeCase{"dollar_hex", u"&#$41;", u"A"},
        UnescapeCase{"0x_hex", u"&#0x41;", u"A"}, UnescapeCase{"xml_hex", u"&#x41;&#X42;", u"AB"},
        UnescapeCase{"crlf", u"&#13;&#10;", u"\r\n"},
        UnescapeCase{"not_decoded_twice", u"&amp;lt;&#38;#60;", u"&lt;&#60;"},
        UnescapeCase{"no_semicolon", u"&#65 and", u"&#65 and"},
        UnescapeCase{"too_short", u"&#;", u"&#;"}, UnescapeCase{"upper_entity", u"&LT;", u"&LT;"},
        UnescapeCase{"nine_digits", u"&#000000065;", u"A"},
        UnescapeCase{"ten_digits", u"&#0000000065;", u"A"},
        UnescapeCase{"hash_at_end", u"a&#", u"a&#"}),
    xmltest::CaseName());

// "&#;" passes unchanged in the table above, but with a second semicolon it raises. The row of
// nines is too large for 32 bits.
TEST(XMLToStr, RaisesOnReferenceThatIsNotANumber) {
  for (const rtl::String& bad :
       {rtl::String(u"&#A;"), rtl::String(u"x&#12a;"), rtl::String(u"&#99999999999;"),
        rtl::String(u"&#;;"), rtl::String(u"&#+;"), rtl::String(u"&#x;")})
    EXPECT_THROW(ktxXMLToStr(bad), rtl::EConvertError) << rtl::StringToUtf8(bad);
}

// References at every offset of plain runs of every length up to past two pieces of eight:
// the runs are copied in pieces, the references read between them.
TEST(XMLToStr, DecodesReferencesBetweenRunsOfEveryLength) {
  for (size_t before = 0; before < 20; ++before) {
    for (size_t after = 0; after < 20; ++after) {
      const rtl::String a(before, u'a'), b(after, u'b');
      EXPECT_EQ(ktxXMLToStr(a + u"&#38;" + b + u"&gt;" + a), a + u"&" + b + u">" + a);
      // An ampersand with no semicolon after it is plain text, whatever the length of the runs
      // around it.
      EXPECT_EQ(ktxXMLToStr(a + u"&" + b), a + u"&" + b);
    }
  }
}

TEST(XMLToStr, UndoesStrToXMLForEveryCharacter) {
  rtl::String all;
  // Starts at 1 because NUL becomes a blank and would not come back, and ends well below the
  // surrogates.
  for (char32_t c = 1; c < 0x3000; ++c) all += static_cast<char16_t>(c);
  // Without its semicolon this survives the round trip; with it, it would come back as a quote.
  all += u"&quot";
  EXPECT_EQ(ktxXMLToStr(ktxStrToXML(all)), all);
}

TEST(ValueToXML, ByTypeCode) {
  // The settings are global, so they are put back at the end. The checks between use EXPECT, since
  // a failed ASSERT would return before that.
  rtl::TFormatSettings saved = rtl::FormatSettings();
  rtl::FormatSettings().DecimalSeparator = u',';  // the user's settings, not the file's
  rtl::TVariant text(u"1 < 2");
  rtl::TVariant error = rtl::TVariant::FromError(5);
  const std::pair<rtl::TVariant, rtl::String> cases[] = {
      {rtl::TVariant(true), u"1"},
      {rtl::TVariant(false), u"0"},
      {rtl::TVariant(), u""},
      {rtl::TVariant::Null(), u""},
      {rtl::TVariant(int16_t{-7}), u"-7"},
      {rtl::TVariant(int32_t{123456}), u"123456"},
      {rtl::TVariant(uint8_t{200}), u"200"},
      {rtl::TVariant(int64_t{5}), u""},
      {rtl::TVariant(uint16_t{5}), u""},
      {rtl::TVariant(2.5), u"2,5"},
      {rtl::TVariant(rtl::Currency{15000}), u"1,5"},
      {rtl::TVariant(u"1 < 2"), u"1 &#60; 2"},
      {rtl::TVariant::FromOleStr(u"\"q\""), u"&#34;q&#34;"},
      {rtl::TVariant::FromAnsiString("a&b"), u"a&#38;b"},
      {rtl::TVariant::Ref(text), u"1 &#60; 2"},
      {rtl::TVariant::Ref(error), u""},
      {error, u""},
  };
  // Currency counts ten-thousandths, so 15000 is 1.5. Types without a conversion, such as the
  // 64-bit integer, give an empty text.
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(ktxValueToXML(value), expected)
        << rtl::StringToUtf8(rtl::VarTypeAsText(value.VType()));
  rtl::FormatSettings().DateSeparator = u'/';
  rtl::FormatSettings().ShortDateFormat = u"M/d/yyyy";
  // Dates count days from 30 December 1899: 45356 is 5 March 2024, and .75 is 18:00, which the
  // date format leaves out.
  EXPECT_EQ(ktxValueToXML(rtl::TVariant::FromDateTime(45356.75)), u"3/5/2024");
  rtl::FormatSettings() = saved;
}

TEST(XMLStrToWStr, DecodesByteCharactersAsUtf8OnlyWhenAsked) {
  // 195 and 169 are 0xC3 0xA9, the UTF-8 bytes of U+00E9, each held in a character of its own.
  const rtl::String bytes = {195, 169};
  EXPECT_EQ(ktXMLStrToWStr(bytes, true), u"\u00e9");
  EXPECT_EQ(ktXMLStrToWStr(bytes, false), bytes);
  EXPECT_EQ(ktXMLStrToWStr(u"abc", true), u"abc");
  // 0xFF can't occur in UTF-8, so it becomes the replacement character and raises nothing.
  EXPECT_EQ(ktXMLStrToWStr(rtl::String{0xFF}, true), u"\uFFFD");
}

}  // namespace
