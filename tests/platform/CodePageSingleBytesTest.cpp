// The single bytes of the multi-byte pages that the platform's tables map outside the
// double-byte rows: read as their one character, strictly as well, and written back.
#include <doZeraDazivod23/platform/winapi/CodePages.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace winapi;

std::u16string Decode(UINT cp, const std::string& bytes, DWORD flags) {
  char16_t out[16] = {};
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out,
                                    static_cast<int>(std::size(out)));
  return std::u16string(out, static_cast<size_t>(n));
}

std::string Encode(UINT cp, const std::u16string& text, BOOL* used) {
  char out[16] = {};
  const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out,
                                    static_cast<int>(std::size(out)), nullptr, used);
  return std::string(out, static_cast<size_t>(n));
}

TEST(CodePageSingleBytes, ReadAndWrittenAsThePlatformsTables) {
  const struct Case {
    UINT CodePage;
    const char* Byte;
    char16_t Char;
  } cases[] = {
      {932, "\x80", u'\u0080'}, {932, "\xA0", u'\uF8F0'}, {932, "\xFD", u'\uF8F1'},
      {932, "\xFE", u'\uF8F2'}, {932, "\xFF", u'\uF8F3'}, {936, "\x80", u'\u20AC'},
      {936, "\xFF", u'\uF8F5'}, {949, "\x80", u'\u0080'}, {949, "\xFF", u'\uF8F7'},
      {950, "\x80", u'\u0080'}, {950, "\xFF", u'\uF8F8'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.CodePage) + " byte " +
                 std::to_string(static_cast<unsigned char>(c.Byte[0])));
    // Between ASCII letters, so that the byte is read on its own and the letter after it is
    // not taken with it.
    const std::string bytes = std::string("a") + c.Byte + "b";
    const std::u16string text = std::u16string(u"a") + c.Char + u"b";
    EXPECT_EQ(Decode(c.CodePage, bytes, 0), text);
    EXPECT_EQ(Decode(c.CodePage, bytes, MB_ERR_INVALID_CHARS), text);
    BOOL used = TRUE;
    EXPECT_EQ(Encode(c.CodePage, text, &used), bytes);
    EXPECT_FALSE(used);
  }
  // What the page leaves undefined is still U+FFFD, and rejected strictly.
  EXPECT_EQ(Decode(932, "\x85\x40", 0), u"\uFFFD");
  EXPECT_EQ(Decode(932, "\x85\x40", MB_ERR_INVALID_CHARS), u"");
}

}  // namespace
