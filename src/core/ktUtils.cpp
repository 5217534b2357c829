#include <doZeraDazivod23/core/ktUtils.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Replaces every occurrence of find, scanning left to right without rescanning the
// replacement. With ignoreCase, ASCII letters of find match either case.
rtl::String ReplaceAll(const rtl::String& text, std::u16string_view find, std::u16string_view by,
                       bool ignoreCase) {
  rtl::String out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool match = i + find.size() <= text.size();
    for (size_t k = 0; match && k < find.size(); ++k) {
      char16_t a = text[i + k], b = find[k];
      match = ignoreCase ? rtl::AsciiUpper(a) == rtl::AsciiUpper(b) : a == b;
    }
    if (match) {
      out.append(by);
      i += find.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

template <class T>
T Limit(T value, T low, T high) {
  return std::max(low, std::min(high, value));
}

}  // namespace

rtl::Owned<rtl::TStringList> ktToStringList(const rtl::String& AText, char16_t ADelimiter) {
  auto list = rtl::New<rtl::TStringList>();
  list->SetDelimiter(ADelimiter);
  list->SetDelimitedText(AText);
  for (int i = list->Count() - 1; i >= 0; --i) {
    rtl::String item = rtl::Trim(list->Get(i));
    if (item.empty())
      list->Delete(i);
    else
      list->Put(i, item);
  }
  return list;
}

void ktStringToStream(const rtl::String& AText, rtl::TStream& AStream) {
  const size_t n = AText.size() / 2;
  std::vector<uint8_t> buffer(n, 0);
  for (size_t i = 0; i < n; ++i) {
    int hi = HexValue(AText[2 * i]);
    int lo = HexValue(AText[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    buffer[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  AStream.SetPosition(0);
  if (n > 0) AStream.WriteBuffer(buffer.data(), static_cast<int64_t>(n));
}

rtl::String ktNormalizeScientificNotation(const rtl::String& AText) {
  rtl::String s = ReplaceAll(AText, u"e-", u"e<", true);
  s = ReplaceAll(s, u"e+", u"e>", true);
  s = ReplaceAll(s, u"-", u" -", false);
  s = ReplaceAll(s, u"+", u" +", false);
  s = ReplaceAll(s, u"e<", u"e-", false);
  return ReplaceAll(s, u"e>", u"e+", false);
}

double ktLimit(double AValue, double ALow, double AHigh) {
  return Limit(AValue, ALow, AHigh);
}
float ktLimit(float AValue, float ALow, float AHigh) {
  return Limit(AValue, ALow, AHigh);
}
int32_t ktLimit(int32_t AValue, int32_t ALow, int32_t AHigh) {
  return Limit(AValue, ALow, AHigh);
}

int32_t ktMulDiv(int32_t ANumber, int32_t ANumerator, int32_t ADenominator) {
  return winapi::MulDiv(ANumber, ANumerator, ADenominator);
}

namespace {

// Two decimals of a value that a double cannot hold (|value| at least 0.005 and below 2^63),
// rounded from all of its digits, halves away from zero.
rtl::String TwoDecimals(long double value) {
  char text[48];
  // Nearest from the exact value; only an exact half (a multiple of 1/8 ending in 5 at the
  // third decimal) is left to a tie rule, which is ours below.
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr;
  std::string digits(text, end);
  if (digits.back() == '5' && std::floor(value * 8) == value * 8) {
    // .125, .375, .625 or .875: away from zero is one up in the second decimal, no carry.
    digits.pop_back();
    ++digits.back();
  } else {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    digits.assign(text, end);
  }
  rtl::String out = rtl::Utf8ToString(digits);
  for (char16_t& c : out)
    if (c == u'.') c = rtl::FormatSettings().DecimalSeparator;
  return out;
}

}  // namespace

rtl::String ktFloatToStr(long double AValue) {
  const double value = static_cast<double>(AValue);
  // Beyond 2^63 (and for NaN and the infinities) there is no 64-bit truncation; such values
  // have no fraction anyway.
  if (!std::isfinite(AValue) || std::fabs(AValue) >= 0x1p63L) return rtl::FloatToStr(value);
  if (static_cast<long double>(static_cast<int64_t>(AValue)) == AValue)
    return rtl::FloatToStr(value);
  // The double's digits are the value's unless the value has more bits than a double.
  if (static_cast<long double>(value) != AValue && std::fabs(AValue) >= 0.005L)
    return TwoDecimals(AValue);
  return rtl::Format(u"%2.2f", {value});
}

vcl::TColor ktIfColor(bool ACondition, vcl::TColor ATrue, vcl::TColor AFalse) {
  return ACondition ? ATrue : AFalse;
}

int32_t ktIfInt(bool ACondition, int32_t ATrue, int32_t AFalse) {
  return ACondition ? ATrue : AFalse;
}

rtl::String ktIfStr(bool ACondition, const rtl::String& ATrue, const rtl::String& AFalse) {
  return ACondition ? ATrue : AFalse;
}

long double ktIfReal(bool ACondition, long double ATrue, long double AFalse) {
  return ACondition ? ATrue : AFalse;
}
