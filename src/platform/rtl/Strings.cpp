/*
 * Converts text between UTF-8 and UTF-16 and changes or compares its case. The conversions walk
 * the input one code point at a time, with a short path for ASCII. Case work comes in two kinds:
 * the Ascii functions touch only the letters A to Z and keep the length, while the others use
 * ICU's Unicode rules, under which the length may change.
 */
#include <doZeraDazivod23/platform/rtl/Strings.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace rtl {

String Utf8ToString(std::string_view utf8) {
  String out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    const TUtf8Step step = Utf8Step(utf8.substr(i));
    if (step.CodePoint >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair. For U+1F600, v is 0xF600, which gives
      // 0xD83D and 0xDE00.
      const char32_t v = step.CodePoint - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(step.CodePoint));
    }
    i += step.Length;
  }
  return out;
}

std::string StringToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x80) {
      out.push_back(static_cast<char>(text[i]));
      continue;
    }
    const TUtf16Step step = Utf16Step(text.substr(i));
    // An unpaired surrogate has no UTF-8 form, so it is written as U+FFFD, the bytes EF BF BD.
    const char32_t cp = step.Valid ? step.CodePoint : 0xFFFD;
    // The loop adds one itself, so only the further units of this step are skipped here.
    i += step.Length - 1;
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}
char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c + 32 : c;
}

String AsciiUpperCase(std::u16string_view text) {
  String out(text);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}

String AsciiLowerCase(std::u16string_view text) {
  String out(text);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

bool AsciiSameText(std::u16string_view a, std::u16string_view b) {
  // ASCII case changes keep the length, so texts of different length cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

namespace {

using CaseFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

String MapCase(std::u16string_view text, CaseFn fn) {
  if (text.empty()) return {};
  String out(text.size(), u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n =
      fn(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
         reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &err);
  // The first try assumes an unchanged length. When the result is longer, ICU reports the length
  // needed in n: upper-casing "ß" needs 2 units for "SS". The error must be cleared before the
  // second call, because ICU functions do nothing when handed a failure.
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    n = fn(reinterpret_cast<UChar*>(out.data()), n, reinterpret_cast<const UChar*>(text.data()),
           static_cast<int32_t>(text.size()), "", &err);
  }
  // If the mapping fails, the caller gets the text unchanged rather than an error.
  if (U_FAILURE(err)) return String(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

String UpperCase(std::u16string_view text) {
  return MapCase(text, u_strToUpper);
}
String LowerCase(std::u16string_view text) {
  return MapCase(text, u_strToLower);
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  UErrorCode err = U_ZERO_ERROR;
  int r = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                           reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                           U_FOLD_CASE_DEFAULT, &err);
  // Compares by full case folding, so "ß" equals "ss" and equal texts may differ in length. If ICU
  // fails, the order falls back to plain code units, where case counts.
  return U_FAILURE(err) ? a.compare(b) : r;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  return CompareText(a, b) == 0;
}

}  // namespace rtl
