#include <doZeraDazivod23/platform/winapi/CodePages.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/winapi/Errors.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using namespace winapi;

// Whole-string helpers over the two-call protocol (size query, then conversion).
std::u16string Decode(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(
        MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n),
        n);
  }
  return out;
}

std::string Encode(UINT cp, const std::u16string& text, BOOL* used = nullptr,
                   const char* defaultChar = nullptr, DWORD flags = 0) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              defaultChar, used);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(),
                                  n, defaultChar, used),
              n);
  }
  return out;
}

// Restores the process-wide settings that a test changes.
class CodePages : public testing::Test {
 protected:
  void TearDown() override { Settings() = FSaved; }
  TPlatformSettings FSaved = Settings();
};

// Every byte of a single-byte page against the fixture tables in tests/data/codepages,
// generated with Python's codecs. Bytes that Python leaves undefined are where the platform
// has a table of its own: most map to the C1 control of the same value (0x81 -> U+0081 in
// 1252), 874's 0xDB-0xDE and 0xFC-0xFF to private-use characters, 1253's 0xAA to U+00AA;
// the rest are undefined here too and decode to U+FFFD. So the check for them is: one
// character, which encodes back to the same byte unless it is U+FFFD, and which the strict
// flag rejects exactly when it is U+FFFD.
class SingleBytePage : public testing::TestWithParam<UINT> {};

TEST_P(SingleBytePage, EveryByteMatchesTheTable) {
  UINT cp = GetParam();
  std::ifstream file(std::string(KT_TEST_DATA) + "/codepages/cp" + std::to_string(cp) + ".txt");
  ASSERT_TRUE(file) << "fixture for " << cp;
  std::string line;
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string byteText, unitText;
    fields >> byteText >> unitText;
    int byte = std::stoi(byteText, nullptr, 16);
    std::string in(1, static_cast<char>(byte));
    std::u16string decoded = Decode(cp, in);
    ASSERT_EQ(decoded.size(), 1u) << "byte " << byteText;
    if (unitText != "-") {
      EXPECT_EQ(static_cast<int>(decoded[0]), std::stoi(unitText, nullptr, 16))
          << "cp" << cp << " byte " << byteText;
      EXPECT_EQ(Encode(cp, decoded), in) << "cp" << cp << " byte " << byteText;
    } else {
      char16_t strictOut[2];
      int strict = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), 1, strictOut, 2);
      if (decoded[0] == 0xFFFD) {
        EXPECT_EQ(strict, 0) << "cp" << cp << " byte " << byteText;
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
      } else {
        EXPECT_EQ(strict, 1) << "cp" << cp << " byte " << byteText;
        EXPECT_EQ(Encode(cp, decoded), in) << "cp" << cp << " byte " << byteText;
      }
    }
    ++rows;
  }
  EXPECT_EQ(rows, 256);
}

INSTANTIATE_TEST_SUITE_P(Tables, SingleBytePage,
                         testing::Values(874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u,
                                         1257u, 1258u, 437u),
                         [](const auto& row) { return "cp" + std::to_string(row.param); });

struct MultiByteSample {
  UINT CodePage;
  std::string Bytes;
  std::u16string Text;
};

class MultiBytePage : public testing::TestWithParam<MultiByteSample> {};

TEST_P(MultiBytePage, SampleConvertsBothWays) {
  const auto& s = GetParam();
  EXPECT_EQ(Decode(s.CodePage, s.Bytes), s.Text);
  if (s.CodePage == CP_UTF8) {
    EXPECT_EQ(Encode(s.CodePage, s.Text), s.Bytes);
  } else {
    BOOL used = TRUE;
    EXPECT_EQ(Encode(s.CodePage, s.Text, &used), s.Bytes);
    EXPECT_FALSE(used);
  }
}

TEST(MultiBytePage, DuplicateKanjiEncodeToTheIbmRow) {
  // 932 has some kanji twice, in the NEC-selected rows (0xED, 0xEE) and the IBM rows
  // (0xFA-0xFC). Both decode; encoding picks the IBM row, as the platform does (Python's
  // codec picks the NEC row).
  EXPECT_EQ(Decode(932, "\xEE\xE0\xFB\xFC"), u"髙髙");
  EXPECT_EQ(Encode(932, u"髙"), "\xFB\xFC");
}

// Samples encoded with Python's codecs; 936's 0x80 is the euro sign on the platform, which
// Python's codec (plain GBK) lacks.
INSTANTIATE_TEST_SUITE_P(
    Samples, MultiBytePage,
    testing::Values(
        MultiByteSample{932,
                        "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x81\x41"
                        "\xB1\xB2\xB3\x87\x40",
                        u"日本語のテキスト、ｱｲｳ①"},
        MultiByteSample{936, "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xA3\xBA\xBA\xBA\xD7\xD6\x80",
                        u"简体中文：汉字€"},
        MultiByteSample{949,
                        "\xC7\xD1\xB1\xB9\xBE\xEE\x20\xC5\xD8\xBD\xBA\xC6\xAE\x20\x8C\x63\xB9\xE6"
                        "\xB0\xA2\xC7\xCF",
                        u"한국어 텍스트 똠방각하"},
        MultiByteSample{950, "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xA1\x41\xB4\xFA\xB8\xD5",
                        u"繁體中文，測試"},
        MultiByteSample{65001, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"é€\U0001F600"}),
    [](const auto& row) { return "cp" + std::to_string(row.param.CodePage); });

TEST_F(CodePages, InvalidMultiByteInputBecomesReplacementOrFailsWhenStrict) {
  struct Case {
    UINT CodePage;
    std::string Bytes;
    std::u16string Lenient;
  };
  const Case cases[] = {
      // A lead byte before an ASCII byte stands alone: the ASCII byte is not swallowed.
      {932, "\x93<", u"\uFFFD<"},
      {932, "a\x93", u"a\uFFFD"},  // truncated at the end
      {950, "\xA4", u"\uFFFD"},
      {65001, "a\xC3", u"a\uFFFD"},
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {65001, "\xEF\xBB\xBFx", u"\uFEFFx"},            // a byte-order mark is text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.CodePage, c.Bytes), c.Lenient) << c.CodePage << " " << c.Bytes;
    bool valid = c.Lenient.find(u'\uFFFD') == std::u16string::npos;
    char16_t out[8];
    int n = MultiByteToWideChar(c.CodePage, MB_ERR_INVALID_CHARS, c.Bytes.data(),
                                static_cast<int>(c.Bytes.size()), out, 8);
    EXPECT_EQ(n == 0, !valid) << c.CodePage << " " << c.Bytes;
  }
}

TEST_F(CodePages, MissingCharactersBecomeTheDefaultCharacter) {
  BOOL used = FALSE;
  // No best fit: ā is not turned into a.
  EXPECT_EQ(Encode(1252, u"a\u0101\u4E2D", &used), "a??");
  EXPECT_TRUE(used);
  EXPECT_EQ(Encode(1252, u"x\U0001F600y", &used), "x?y");              // one per code point
  EXPECT_EQ(Encode(1252, std::u16string{0xD800, u'z'}, &used), "?z");  // unpaired surrogate
  EXPECT_EQ(Encode(1251, u"é", &used, "*"), "*");
  EXPECT_EQ(Encode(932, u"é中", &used, "*"), "*\x92\x86");
  EXPECT_TRUE(used);
  EXPECT_EQ(Encode(932, u"ascii", &used), "ascii");
  EXPECT_FALSE(used);
  // UTF-8: an unpaired surrogate becomes U+FFFD; strictly it fails.
  std::u16string lone = {u'a', 0xDC00};
  EXPECT_EQ(Encode(CP_UTF8, lone), "a\xEF\xBF\xBD");
  char out[8];
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 2, out, 8, nullptr, nullptr),
      0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(CodePages, ArgumentsAndBuffersFollowThePlatformRules) {
  const char bytes[] = "abc";
  char16_t wide[8];
  // -1 counts up to and including the terminating zero.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, -1, wide, 8), 4);
  EXPECT_EQ(wide[3], u'\0');
  // Too small a buffer writes nothing and fails.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  struct Bad {
    UINT CodePage;
    DWORD Flags;
    int Count;
    DWORD Error;
  };
  for (const Bad& b :
       {Bad{1252, 0, 0, ERROR_INVALID_PARAMETER},
        Bad{1361, 0, 3, ERROR_INVALID_PARAMETER},  // no Johab converter
        Bad{12345, 0, 3, ERROR_INVALID_PARAMETER}, Bad{1252, 0x1, 3, ERROR_INVALID_FLAGS}}) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(b.CodePage, b.Flags, bytes, b.Count, wide, 8), 0);
    EXPECT_EQ(GetLastError(), b.Error) << b.CodePage;
    SetLastError(0);
    EXPECT_EQ(
        WideCharToMultiByte(b.CodePage, b.Flags, u"abc", b.Count, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), b.Error) << b.CodePage;
  }
  // UTF-8 takes no default character.
  BOOL used;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(IsValidCodePage(936));
  EXPECT_FALSE(IsValidCodePage(1361));
}

TEST_F(CodePages, SpecialCodePagesFollowTheSettings) {
  Settings().AnsiCodePage = 1251;
  Settings().OemCodePage = 866;
  Settings().MacCodePage = 10000;
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(GetOEMCP(), 866u);
  EXPECT_EQ(Decode(CP_ACP, "\xC0"), u"А");
  EXPECT_EQ(Decode(CP_THREAD_ACP, "\xC0"), u"А");
  EXPECT_EQ(Decode(CP_OEMCP, "\x80"), u"А");
  EXPECT_EQ(Decode(CP_MACCP, "\x8E"), u"é");
  EXPECT_EQ(Encode(CP_ACP, u"Яé"), "\xDF?");
}

TEST_F(CodePages, SymbolPageMapsToThePrivateUseRow) {
  EXPECT_EQ(Decode(CP_SYMBOL, std::string("\x01\x20\x41\xFF", 4)), u"\u0001\uF020\uF041\uF0FF");
  EXPECT_EQ(Encode(CP_SYMBOL, u"\u0001\uF041A"), "\x01\x41?");
}

TEST_F(CodePages, OemToCharConvertsThroughUnicode) {
  Settings().OemCodePage = 437;
  Settings().AnsiCodePage = 1252;
  // é and ü exist in both pages; the box corner does not exist in 1252.
  char buffer[] = "\x82\x81\xC9z";
  ASSERT_TRUE(OemToCharBuffA(buffer, buffer, 4));  // in place
  EXPECT_EQ(std::string(buffer, 4), "\xE9\xFC?z");
  // Double-byte OEM text gets shorter in a single-byte ANSI page: the rest is zero.
  Settings().OemCodePage = 932;
  char out[4] = {1, 1, 1, 1};
  ASSERT_TRUE(
      OemToCharBuffA("\x82\xA0"
                     "b",
                     out, 3));
  EXPECT_EQ(std::string(out, 3), std::string("?b\0", 3));
  EXPECT_FALSE(OemToCharBuffA(nullptr, out, 1));
}

TEST_F(CodePages, CharacterSetTable) {
  const std::pair<UINT, UINT> table[] = {{0, 1252},   {2, 42},     {128, 932},  {129, 949},
                                         {130, 1361}, {134, 936},  {136, 950},  {161, 1253},
                                         {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                                         {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
  for (auto [charset, cp] : table) {
    CHARSETINFO info{};
    ASSERT_TRUE(TranslateCharsetInfo(charset, info, TCI_SRCCHARSET)) << charset;
    EXPECT_EQ(info.ciCharset, charset);
    EXPECT_EQ(info.ciACP, cp);
  }
  for (UINT charset : {1u, 3u, 77u, 255u, 200u}) {
    CHARSETINFO info{};
    SetLastError(0);
    EXPECT_FALSE(TranslateCharsetInfo(charset, info, TCI_SRCCHARSET)) << charset;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  CHARSETINFO info{};
  EXPECT_FALSE(TranslateCharsetInfo(0, info, 2));
}

}  // namespace
