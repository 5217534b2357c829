// Typed attribute accessors and the XML format settings of the unit's set-up.
#include <gtest/gtest.h>

#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

// Runs the test with the user's format settings of a locale that writes decimal commas.
class XMLTypedPropTest : public ::testing::Test {
 protected:
  // FormatSettings() gives access to settings shared by the whole process, so they are copied
  // before the first change, and TearDown assigns the copy back. Without that, later tests would
  // run with the decimal comma.
  void SetUp() override {
    Saved = rtl::FormatSettings();
    rtl::FormatSettings().DecimalSeparator = u',';
    rtl::FormatSettings().DateSeparator = u'/';
    rtl::FormatSettings().ShortDateFormat = u"M/d/yyyy";
  }
  void TearDown() override { rtl::FormatSettings() = Saved; }
  rtl::TFormatSettings Saved;
  TktXMLItem Item;
};

TEST_F(XMLTypedPropTest, Booleans) {
  Item.SetPropAsBoolean(u"t", true);
  Item.SetPropAsBoolean(u"f", false);
  // True is written as -1 and false as 0. Reading accepts more: the word true in either case
  // shown, or a non-zero number. 0.5 counts as true, so the value is not cut to a whole number
  // first.
  EXPECT_EQ(Item.Text(), u"t=\"-1\" f=\"0\"");
  const std::pair<const char16_t*, bool> cases[] = {
      {u"TRUE", true}, {u"true", true},   {u"1", true},  {u"-1", true}, {u"0.5", true},
      {u"yes", false}, {u"False", false}, {u"0", false}, {u"", false},
  };
  for (const auto& [text, expected] : cases) {
    Item.SetProp(u"b", text);
    EXPECT_EQ(Item.GetPropAsBoolean(u"b"), expected) << rtl::StringToUtf8(text);
  }
  EXPECT_FALSE(Item.GetPropAsBoolean(u"missing"));
}

TEST_F(XMLTypedPropTest, Integers) {
  Item.SetPropAsInteger(u"i", -42);
  Item.SetPropAsInt64(u"l", -9000000000LL);
  EXPECT_EQ(Item.Text(), u"i=\"-42\" l=\"-9000000000\"");
  EXPECT_EQ(Item.GetPropAsInteger(u"i"), -42);
  EXPECT_EQ(Item.GetPropAsInt64(u"l"), -9000000000LL);
  // Wrapping -9000000000 to 32 bits would give -410065408, so the 0 shows that the range is
  // checked rather than the high bits dropped.
  EXPECT_EQ(Item.GetPropAsInteger(u"l"), 0);  // out of range
  // The whole text must be a number: 12abc gives 0, not 12, though a leading blank is allowed.
  // Both hexadecimal prefixes work, $1F being 1 * 16 + 15 = 31.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"$1F", 31}, {u"0x10", 16}, {u"12abc", 0}, {u"", 0}, {u" 7", 7}};
  for (const auto& [text, expected] : cases) {
    Item.SetProp(u"n", text);
    EXPECT_EQ(Item.GetPropAsInteger(u"n"), expected) << rtl::StringToUtf8(text);
  }
}

TEST_F(XMLTypedPropTest, FloatsUseAPointWhateverTheUsersLocale) {
  const std::pair<double, const char16_t*> cases[] = {
      {0.1, u"0.1"}, {-2.5, u"-2.5"}, {1.5e20, u"1.5E20"}, {1e-7, u"1E-7"}, {0, u"0"}};
  for (const auto& [value, text] : cases) {
    Item.SetPropAsFloat(u"f", value);
    EXPECT_EQ(Item.GetProp(u"f"), text);
    EXPECT_EQ(Item.GetPropAsFloat(u"f"), value);
  }
  // A comma is the user's separator here, yet the text is rejected and reads as 0, the same result
  // as for a missing attribute.
  Item.SetProp(u"f", u"1,5");
  EXPECT_EQ(Item.GetPropAsFloat(u"f"), 0);
  EXPECT_EQ(Item.GetPropAsFloat(u"missing"), 0);
}

TEST_F(XMLTypedPropTest, DatesAndTimes) {
  rtl::TDateTime midnight = rtl::EncodeDate(2024, 3, 5);
  Item.SetPropAsDateTime(u"d", midnight);
  // A value at midnight is written as the date alone; the next case has a time of day and gets it
  // down to milliseconds.
  EXPECT_EQ(Item.GetProp(u"d"), u"05.03.2024");
  EXPECT_EQ(Item.GetPropAsDateTime(u"d"), midnight);

  rtl::TDateTime stamp = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250);
  Item.SetPropAsDateTime(u"d", stamp);
  EXPECT_EQ(Item.GetProp(u"d"), u"05.03.2024 14:07:09:250");
  // A TDateTime counts days and a day has 86400000 ms, so the tolerance is half a millisecond,
  // below the smallest step the text can hold.
  EXPECT_NEAR(Item.GetPropAsDateTime(u"d"), stamp, 0.5 / 86400000.0);

  Item.SetProp(u"d", u"05.03.24");
  EXPECT_EQ(Item.GetPropAsDateTime(u"d"), midnight);
  Item.SetProp(u"d", u"3/5/2024");  // the user's format is not the file's
  EXPECT_EQ(Item.GetPropAsDateTime(u"d"), 0);
  EXPECT_EQ(Item.GetPropAsDateTime(u"missing"), 0);
}

TEST_F(XMLTypedPropTest, ValuesWithReferencesAreUnescapedFirst) {
  // SetText takes the attributes with their references still in place, and each typed getter
  // decodes its own value: &#49; is 1, so i reads as 12, and &#46; is the point in 1.5.
  Item.SetText(
      u"i=\"&#49;2\" f=\"1&#46;5\" b=\" &#84;rue \" d=\"05&#46;03.2024 14:07:09:250\" "
      u"bad=\"&#1x;\"");
  EXPECT_EQ(Item.GetPropAsInteger(u"i"), 12);
  EXPECT_EQ(Item.GetPropAsInt64(u"i"), 12);
  EXPECT_EQ(Item.GetPropAsFloat(u"f"), 1.5);
  EXPECT_TRUE(Item.GetPropAsBoolean(u"b"));
  EXPECT_NEAR(Item.GetPropAsDateTime(u"d"), rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250),
              0.5 / 86400000.0);
  // A malformed reference raises, unlike a decoded value that is no number, which reads as 0.
  EXPECT_THROW(Item.GetPropAsInteger(u"bad"), rtl::EConvertError);
}

TEST(XMLFormatSettings, ExistBetweenTheUnitsSetUpAndTearDown) {
  // This holds only if every earlier set-up in the process has been torn down.
  ASSERT_EQ(ktxXMLFormatSettings(), nullptr);
  ktXML::initialization();
  // Set-ups are counted, so two of them need two tear-downs before the settings go.
  ktXML::initialization();
  const rtl::TFormatSettings* s = ktxXMLFormatSettings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->DecimalSeparator, u'.');
  EXPECT_EQ(s->ThousandSeparator, u' ');
  EXPECT_EQ(s->DateSeparator, u'.');
  EXPECT_EQ(s->TimeSeparator, u':');
  EXPECT_EQ(s->ShortDateFormat, u"DD.MM.YYYY");
  EXPECT_EQ(s->LongDateFormat, u"DD.MM.YYYY");
  EXPECT_EQ(s->ShortTimeFormat, u"hh:mm:ss:zzz");
  EXPECT_EQ(s->LongTimeFormat, u"hh:mm:ss:zzz");
  EXPECT_EQ(s->TwoDigitYearCenturyWindow, 50);
  // These fields stay empty or zero instead of taking values from the user's locale.
  EXPECT_EQ(s->CurrencyString, u"");
  EXPECT_EQ(s->ListSeparator, 0);
  EXPECT_EQ(s->LongMonthNames[0], u"");
  ktXML::Finalization();
  EXPECT_EQ(ktxXMLFormatSettings(), s);  // the last tear-down does the work
  ktXML::Finalization();
  EXPECT_EQ(ktxXMLFormatSettings(), nullptr);
}

}  // namespace
