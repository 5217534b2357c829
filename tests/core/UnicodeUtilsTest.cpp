/*
 * Checks the conversions between 8-bit text and UTF-16, and the mapping of character sets to code
 * pages and locales. Many results depend on the process-wide winapi::Settings, so tests set the
 * pages or locale they need first and the fixture puts the old values back afterwards.
 */
#include <doZeraDazivod23/core/ktUnicodeUtils.h>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

// FSaved is filled when the fixture object is built, before the test body runs, and TearDown
// writes it back even after a failed assertion.
class UnicodeUtils : public testing::Test {
 protected:
  void TearDown() override { winapi::Settings() = FSaved; }
  winapi::TPlatformSettings FSaved = winapi::Settings();
};

// A non-zero code page wins; 0 means that the page comes from the character set. Bytes without a
// meaning in the page become U+FFFD instead of raising an error.
TEST_F(UnicodeUtils, AnsiToUnicodePicksTheCodePage) {
  EXPECT_EQ(AnsiToUnicode("\xC3\xA9", 0, 65001), u"é");
  EXPECT_EQ(AnsiToUnicode("\xC3\xA9", 204, 0), u"Г©");     // code page from the character set
  EXPECT_EQ(AnsiToUnicode("\xC3\xA9", 204, 1252), u"Ã©");  // CharSet ignored
  EXPECT_EQ(AnsiToUnicode("", 0, 1252), u"");
  EXPECT_EQ(AnsiToUnicode("abc", 0, 1361), u"");  // no converter for Johab
  EXPECT_EQ(AnsiToUnicode("a\xFF", 0, 65001), u"a\uFFFD");
  winapi::Settings().AnsiCodePage = 1253;
  EXPECT_EQ(AnsiToUnicode("\xE1", winapi::DEFAULT_CHARSET, 0), u"α");
  winapi::Settings().OemCodePage = 866;
  EXPECT_EQ(AnsiToUnicode("\x80", winapi::OEM_CHARSET, 0), u"А");
  EXPECT_EQ(AnsiToUnicode("\x8E", winapi::MAC_CHARSET, 0), u"é");
  // A long text whose UTF-16 form is as long as the input.
  std::string many(100000, '\xE9');
  EXPECT_EQ(AnsiToUnicode(many, 0, 1252), std::u16string(100000, u'é'));
}

TEST_F(UnicodeUtils, UnicodeToAnsi) {
  EXPECT_EQ(_UnicodeToAnsi(u"", 0, 1252), "");
  EXPECT_EQ(_UnicodeToAnsi(u"é", 0, 1252), "\xE9");
  EXPECT_EQ(_UnicodeToAnsi(u"é", 0, 65001), "\xC3\xA9");
  // A character that the target page lacks becomes "?", and the conversion goes on with the next
  // one.
  EXPECT_EQ(_UnicodeToAnsi(u"中é", 0, 1252), "?\xE9");
  EXPECT_EQ(_UnicodeToAnsi(u"中文", 134, 0), "\xD6\xD0\xCE\xC4");
  // Expands by three bytes a character: more than the first buffer holds.
  EXPECT_EQ(_UnicodeToAnsi(u"€€€", 0, 65001), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
}

TEST_F(UnicodeUtils, CharSetToCodePage) {
  winapi::Settings().AnsiCodePage = 1250;
  EXPECT_EQ(CharSetToCodePage(winapi::DEFAULT_CHARSET), 1250);
  // Only DEFAULT_CHARSET yields the page from the settings; these two yield fixed small numbers
  // instead.
  EXPECT_EQ(CharSetToCodePage(winapi::MAC_CHARSET), 2);
  EXPECT_EQ(CharSetToCodePage(winapi::OEM_CHARSET), 1);
  EXPECT_EQ(CharSetToCodePage(winapi::ANSI_CHARSET), 1252);
  EXPECT_EQ(CharSetToCodePage(136), 950);
  EXPECT_EQ(CharSetToCodePage(winapi::SYMBOL_CHARSET), 42);
  // Caught by hand, not with EXPECT_THROW, because the error code is checked too.
  try {
    CharSetToCodePage(200);
    FAIL() << "no EOSError";
  } catch (const rtl::EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 87u);
  }
  EXPECT_THROW(AnsiToUnicode("a", 3, 0), rtl::EOSError);
  EXPECT_THROW(_UnicodeToAnsi(u"a", 3, 0), rtl::EOSError);
  EXPECT_EQ(_UnicodeToAnsi(u"a", 3, 1252), "a");  // not looked up with an explicit page
}

TEST_F(UnicodeUtils, OemToStr) {
  winapi::Settings().OemCodePage = 437;
  winapi::Settings().AnsiCodePage = 1252;
  EXPECT_EQ(OemToStr(""), "");
  // Text goes from the OEM page to the ANSI page: 0x82 is é in 437 and becomes 0xE9 in 1252, while
  // 0xC9 is a box-drawing character that 1252 lacks, hence "?".
  EXPECT_EQ(OemToStr("Caf\x82 \xC9"), "Caf\xE9 ?");
  winapi::Settings().OemCodePage = 866;
  winapi::Settings().AnsiCodePage = 1251;
  EXPECT_EQ(OemToStr("\x80\xAF"), "\xC0\xEF");  // А п
}

TEST_F(UnicodeUtils, GetLocalByCharSet) {
  // The fallback for character sets without a locale of their own: 0, 1 and 255 in the table
  // expect this value.
  winapi::Settings().ThreadLocale = 1031;
  const std::pair<uint32_t, uint32_t> table[] = {
      {128, 1041}, {129, 1042}, {130, 2066}, {134, 2052},  {136, 3076}, {161, 1032},
      {162, 1055}, {163, 1066}, {177, 1037}, {178, 13313}, {186, 1061}, {204, 1049},
      {222, 1054}, {238, 1029}, {0, 1031},   {1, 1031},    {255, 1031}};
  for (auto [charset, lcid] : table) EXPECT_EQ(GetLocalByCharSet(charset), lcid) << charset;
}

}  // namespace
