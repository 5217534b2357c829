/*
 * Checks the INI stores through three views: typed reads, the text form given by Text(), and the
 * bytes on disk. The tests on TMemIniFile feed it text or raw bytes and compare Text(), which
 * writes sections and keys in one fixed layout, so a single string comparison covers order,
 * spelling and quoting. The IniFileOnDisk tests contrast the two classes: TIniFile saves with each
 * change, while TMemIniFile holds changes until UpdateFile.
 */
#include <doZeraDazivod23/platform/rtl/IniFiles.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include "support/Files.h"

namespace {

using rtl::TIniFile;
using rtl::TMemIniFile;

TEST(MemIniFile, TypedReadsAndWritesRoundTripWithDefaults) {
  TMemIniFile ini;
  ini.WriteInteger(u"Form", u"Left", -12);
  ini.WriteBool(u"Form", u"Maximized", true);
  ini.WriteBool(u"Form", u"Visible", false);
  ini.WriteString(u"Form", u"Dock5", u"Panel1");
  EXPECT_EQ(ini.Text(), u"[Form]\nLeft=-12\nMaximized=1\nVisible=0\nDock5=Panel1\n");

  EXPECT_EQ(ini.ReadInteger(u"form", u"LEFT", 5), -12);  // names ignore case
  EXPECT_TRUE(ini.ReadBool(u"Form", u"Maximized", false));
  EXPECT_FALSE(ini.ReadBool(u"Form", u"Visible", true));
  EXPECT_EQ(ini.ReadString(u"Form", u"Dock5", u"x"), u"Panel1");
  // Absent keys and sections give the defaults.
  EXPECT_EQ(ini.ReadInteger(u"Form", u"Top", 77), 77);
  EXPECT_TRUE(ini.ReadBool(u"Other", u"Visible", true));
  EXPECT_EQ(ini.ReadString(u"Other", u"Dock5", u"none"), u"none");

  ini.WriteInteger(u"FORM", u"left", 3);  // replaces, keeps the first spelling and place
  EXPECT_EQ(ini.Text(), u"[Form]\nLeft=3\nMaximized=1\nVisible=0\nDock5=Panel1\n");
}

TEST(MemIniFile, TypedReadsOfOtherTextFallBackToTheDefault) {
  TMemIniFile ini;
  // Integers may be decimal or hexadecimal with $ or 0x, so $1F gives 31 and 0x10 gives 16.
  // Trailing letters, an empty value or a number past 32 bits (99999999999) give the default.
  // Booleans are read as integers too, which is why "true" is no boolean here: it returns
  // whichever default is passed.
  ini.SetText(u"[S]\nhex=$1F\nhex2=0x10\nbad=12x\nempty=\nbig=99999999999\ntwo=2\nword=true\n");
  EXPECT_EQ(ini.ReadInteger(u"S", u"hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger(u"S", u"hex2", 0), 16);
  EXPECT_EQ(ini.ReadInteger(u"S", u"bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger(u"S", u"empty", -2), -2);
  EXPECT_EQ(ini.ReadInteger(u"S", u"big", -3), -3);
  EXPECT_TRUE(ini.ReadBool(u"S", u"two", false));  // any non-zero integer
  EXPECT_FALSE(ini.ReadBool(u"S", u"word", false));
  EXPECT_TRUE(ini.ReadBool(u"S", u"word", true));
}

TEST(MemIniFile, SectionsKeysAndTheirRemoval) {
  TMemIniFile ini;
  ini.SetText(u"[Empty]\n[A]\nx=1\ny=2\n[B]\nz=3\n");
  EXPECT_FALSE(ini.SectionExists(u"Empty"));  // a section exists once it holds a key
  EXPECT_TRUE(ini.SectionExists(u"a"));
  EXPECT_FALSE(ini.SectionExists(u"C"));
  EXPECT_TRUE(ini.ValueExists(u"A", u"Y"));
  EXPECT_FALSE(ini.ValueExists(u"B", u"x"));

  rtl::TStringList names;
  ini.ReadSections(names);
  // The keyless [Empty] is listed here although SectionExists denies it.
  EXPECT_EQ(names.Count(), 3);
  ini.ReadSection(u"A", names);
  // The same list is passed again; a count of 2, not 5, shows that ReadSection replaces what the
  // list held.
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Get(1), u"y");

  ini.DeleteKey(u"A", u"x");
  ini.DeleteKey(u"A", u"nope");
  ini.EraseSection(u"B");
  ini.EraseSection(u"nope");
  // Sections are parted by a blank line, and a section without keys still keeps its header.
  EXPECT_EQ(ini.Text(), u"[Empty]\n\n[A]\ny=2\n");
  EXPECT_EQ(ini.ReadString(u"A", u"y", u""), u"2");  // the index follows the removals
}

// Bytes is a std::string, not a C string, so that a case can hold a zero byte.
struct ParseCase {
  const char* Name;
  std::string Bytes;
  rtl::String Expected;  // the store's text form after reading
};

class IniParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, ReadsAsFarAsTheTextIsValid) {
  TMemIniFile ini;
  ini.LoadFromBytes(GetParam().Bytes);
  EXPECT_EQ(ini.Text(), GetParam().Expected);
}

// Damage (a zero byte or invalid UTF-8) ends the reading at its line: the lines before it stay,
// that line and all after it go. A malformed header costs only the keys up to the next good
// header. Repeated sections merge, so [s] adds j=4 to [S] but cannot change its k=1. The zero byte
// case passes its length, 21, because a string built from the bare literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, IniParse,
    ::testing::Values(
        ParseCase{"CommentsBlanksAndLineEnds", "; c\r\n# c\r\n\r\n [ S ] tail\rk = v \r\n",
                  u"[S]\nk=v\n"},
        ParseCase{"KeysOutsideSectionsAreSkipped", "k=1\n[S]\nj=2\n", u"[S]\nj=2\n"},
        ParseCase{"MalformedHeaderDropsItsKeys", "[A]\na=1\n[B\nb=2\n[]\nc=3\n[C]\nd=4\n",
                  u"[A]\na=1\n\n[C]\nd=4\n"},
        ParseCase{"LinesWithoutKeysAreSkipped", "[S]\njunk\n=novalue\nk=a=b\n", u"[S]\nk=a=b\n"},
        ParseCase{"FirstOfRepeatedKeysAndSectionsWins", "[S]\nk=1\nK=2\n[T]\n[s]\nk=3\nj=4\n",
                  u"[S]\nk=1\nj=4\n\n[T]\n"},
        ParseCase{"QuotesAroundValuesGo", "[S]\na=\" x \"\nb='q'\nc=\"open\n",
                  u"[S]\na=\" x \"\nb=q\nc=\"open\n"},
        ParseCase{"MismatchedQuotesStay", "[S]\nk='x\"\n", u"[S]\nk='x\"\n"},
        ParseCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF[S]\nk=\xC3\xA9\n", u"[S]\nk=\u00e9\n"},
        ParseCase{"NulCutsItsLine", std::string("[S]\na=1\nb=2\0junk\nc=3\n", 21), u"[S]\na=1\n"},
        ParseCase{"BadUtf8CutsItsLine", "[S]\na=1\nb=\xC3\x28\nc=3\n", u"[S]\na=1\n"},
        ParseCase{"SurrogateInUtf8CutsItsLine", "[S]\na=1\nb=\xED\xA0\x80\n", u"[S]\na=1\n"},
        ParseCase{"TruncatedSequenceAtTheEnd", "[S]\na=1\nb=\xE2\x82", u"[S]\na=1\n"},
        ParseCase{"GarbageFromTheFirstByte", "\xFF[S]\na=1\n", u""},
        ParseCase{"LastLineWithoutLineEnd", "[S]\na=1", u"[S]\na=1\n"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(MemIniFile, ValuesThatReadingWouldChangeRoundTripInQuotes) {
  // Plain reading trims blanks and strips matching quotes, so these values survive only if the
  // writer quotes them where needed.
  const rtl::String values[] = {u" lead", u"trail\t", u"'q'", u"\"dq\"",
                                u"a=b",   u"\"",      u"",    u"\u00e9\u4e2d"};
  TMemIniFile ini;
  for (size_t i = 0; i < std::size(values); ++i)
    ini.WriteString(u"S", u"k" + rtl::IntToStr(static_cast<int32_t>(i)), values[i]);
  TMemIniFile back;
  back.SetText(ini.Text());
  // The default "?" is none of the values, so a lost key cannot pass for the stored empty string.
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(back.ReadString(u"S", u"k" + rtl::IntToStr(static_cast<int32_t>(i)), u"?"), values[i])
        << i;
}

TEST(MemIniFile, NamesAndValuesTheTextCannotHoldAreRefused) {
  // Each pair has one bad half: an empty name, a blank at an edge, a line break, a zero character,
  // or a character that would make the line read as something else, such as = or a leading ; in a
  // key.
  const std::pair<rtl::String, rtl::String> badNames[] = {
      {u"", u"k"},   {u" S", u"k"}, {u"S]", u"k"},   {u"S\n", u"k"},
      {u"S", u""},   {u"S", u"k "}, {u"S", u"a=b"},  {u"S", u";k"},
      {u"S", u"#k"}, {u"S", u"[k"}, {u"S", u"k\rj"}, {rtl::String(u"S\0", 2), u"k"}};
  TMemIniFile ini;
  for (const auto& [section, key] : badNames)
    EXPECT_THROW(ini.WriteString(section, key, u"v"), rtl::EIniFileException)
        << rtl::StringToUtf8(section) << "/" << rtl::StringToUtf8(key);
  EXPECT_THROW(ini.WriteString(u"S", u"k", u"two\nlines"), rtl::EIniFileException);
  // A keyless section would show its header here, so empty text proves that a refused write does
  // not leave even its section behind.
  EXPECT_EQ(ini.Text(), u"");
}

TEST(MemIniFile, RandomBytesNeverBreakTheReader) {
  // The fixed seed gives the same 300 inputs on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  const char alphabet[] = "[]=;#\r\n \"'ab\0\xC3\xA9\xFF\xED";
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 200);
    // The subtraction leaves out only the literal's closing zero; the zero byte inside the
    // alphabet is still drawn.
    for (int i = 0; i < length; ++i) bytes += alphabet[random() % (sizeof alphabet - 1)];
    TMemIniFile ini;
    ini.LoadFromBytes(bytes);
    // Whatever was read is a valid store: its text reads back to the same store.
    TMemIniFile again;
    again.SetText(ini.Text());
    ASSERT_EQ(again.Text(), ini.Text()) << round;
  }
}

class IniFileOnDisk : public ::testing::Test {
 protected:
  kttest::TempDir FDir;
  rtl::String Path(const char* name) const {
    return rtl::Utf8ToString((FDir.Path() / name).string());
  }
};

TEST_F(IniFileOnDisk, EveryWriteReachesTheFileAtOnce) {
  const rtl::String file = Path("prefs.ini");
  TIniFile ini(file);  // missing: empty, made on the first write
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "prefs.ini"));
  ini.WriteInteger(u"Form5.TFoo", u"Width", 300);
  ini.WriteBool(u"Form5.TFoo", u"Visible", true);
  EXPECT_EQ(kttest::ReadFile(FDir.Path() / "prefs.ini"), "[Form5.TFoo]\nWidth=300\nVisible=1\n");
  // A second store on the same path sees the value only if it is already in the file, as the first
  // store is still open.
  TIniFile other(file);
  EXPECT_EQ(other.ReadInteger(u"Form5.TFoo", u"Width", 0), 300);

  ini.DeleteKey(u"Form5.TFoo", u"Width");
  ini.EraseSection(u"nope");
  EXPECT_EQ(kttest::ReadFile(FDir.Path() / "prefs.ini"), "[Form5.TFoo]\nVisible=1\n");
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "prefs.ini.tmp"));
}

TEST_F(IniFileOnDisk, AFailedWriteRaisesAndChangesNothing) {
  // Opening a path in a missing folder succeeds; the first write is what raises.
  TIniFile ini(Path("no-such-folder/prefs.ini"));
  EXPECT_THROW(ini.WriteInteger(u"S", u"k", 1), rtl::EFCreateError);
  // The value must not stay in memory when saving it failed, or the store and its file would
  // disagree.
  EXPECT_FALSE(ini.ValueExists(u"S", u"k"));
  // The folder is still missing, yet the error is the one for a bad name: names are checked before
  // the file is touched.
  EXPECT_THROW(ini.WriteString(u"S", u"k=", u"v"), rtl::EIniFileException);
}

TEST_F(IniFileOnDisk, MemoryStoreReadsItsFileAndWritesOnUpdate) {
  const auto path = FDir.Path() / "mem.ini";
  kttest::WriteFile(path, "[S]\r\nk=1\r\nbad\xFF line\r\nj=2\r\n");
  TMemIniFile ini(rtl::Utf8ToString(path.string()));
  EXPECT_EQ(ini.ReadInteger(u"S", u"k", 0), 1);
  EXPECT_FALSE(ini.ValueExists(u"S", u"j"));  // behind the damage
  ini.WriteInteger(u"S", u"j", 5);
  EXPECT_EQ(kttest::ReadFile(path), "[S]\r\nk=1\r\nbad\xFF line\r\nj=2\r\n");  // not yet
  ini.UpdateFile();
  // The whole file is rewritten from the store, so the damaged line and the old j=2 behind it are
  // gone and the line ends become plain line feeds.
  EXPECT_EQ(kttest::ReadFile(path), "[S]\nk=1\nj=5\n");
  TMemIniFile memoryOnly;
  memoryOnly.WriteInteger(u"S", u"k", 1);
  memoryOnly.UpdateFile();  // no file: nothing to do
  EXPECT_EQ(memoryOnly.FileName(), u"");
}

TEST_F(IniFileOnDisk, AFolderReadsAsNoFileAndCannotBeReplaced) {
  const auto dir = FDir.Path() / "folder.ini";
  std::filesystem::create_directory(dir);
  TIniFile ini(rtl::Utf8ToString(dir.string()));
  EXPECT_FALSE(ini.SectionExists(u"S"));
  EXPECT_THROW(ini.WriteInteger(u"S", u"k", 1), rtl::EFCreateError);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The failed write must not leave its temporary file beside the folder either.
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "folder.ini.tmp"));
}

}  // namespace
