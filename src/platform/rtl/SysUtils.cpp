// Format settings, integer conversion and the string helpers.
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

#include <cstring>
#include <limits>

namespace rtl {

// Everything comes from constants, so the result does not depend on the machine's locale. The name
// arrays count from 0: LongMonthNames[0] is January and LongDayNames[0] is Sunday.
TFormatSettings TFormatSettings::EnglishUS() {
  TFormatSettings s;
  s.CurrencyString = u"$";
  s.CurrencyFormat = 0;
  s.CurrencyDecimals = 2;
  s.DateSeparator = u'/';
  s.TimeSeparator = u':';
  s.ListSeparator = u',';
  s.ShortDateFormat = u"M/d/yyyy";
  s.LongDateFormat = u"dddd, MMMM d, yyyy";
  s.TimeAMString = u"AM";
  s.TimePMString = u"PM";
  s.ShortTimeFormat = u"h:mm AMPM";
  s.LongTimeFormat = u"h:mm:ss AMPM";
  static const char16_t* const longMonths[12] = {
      u"January", u"February", u"March",     u"April",   u"May",      u"June",
      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  static const char16_t* const longDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday"};
  for (int i = 0; i < 12; ++i) {
    s.LongMonthNames[i] = longMonths[i];
    // The short name is the first three letters, so "September" gives "Sep", and "May" is the same
    // in both lists.
    s.ShortMonthNames[i] = s.LongMonthNames[i].substr(0, 3);
  }
  for (int i = 0; i < 7; ++i) {
    s.LongDayNames[i] = longDays[i];
    s.ShortDayNames[i] = s.LongDayNames[i].substr(0, 3);
  }
  s.ThousandSeparator = u',';
  s.DecimalSeparator = u'.';
  s.TwoDigitYearCenturyWindow = 50;
  s.NegCurrFormat = 0;
  return s;
}

// The settings are built on the first call and handed out by reference, so a caller that changes
// them changes them for every later caller.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::EnglishUS();
  return settings;
}

// ---------------------------------------------------------------------------------------------
// Integers

namespace {

// Fills the buffer from its end, lowest digit first: 255 in base 16 writes F, then F again. The
// loop tests at the bottom so that 0 still yields "0". The 24 places hold the 20 digits that a
// 64-bit value can need in base 10 and the 16 it can need in base 16; base 2 could need 64 and
// must not be passed.
String Digits(uint64_t value, unsigned base) {
  char16_t buf[24];
  char16_t* end = buf + 24;
  char16_t* p = end;
  do {
    unsigned d = static_cast<unsigned>(value % base);
    *--p = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10);
    value /= base;
  } while (value != 0);
  return String(p, end);
}

// Only adds zeros and never cuts: "FF" at width 4 becomes "00FF", at width 1 it stays "FF". Sizes
// are compared as signed numbers so that a negative width adds nothing.
String Padded(String digits, int width) {
  if (width > 32) width = 32;
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), u'0');
  return digits;
}

// Parses as the platform's integer conversion: blanks, sign, "$"/"0x"/"0X" hex or decimal.
// bits is 32 or 64. The result is the value's two's complement in 64 bits.
bool ParseInteger(std::u16string_view s, int bits, int64_t& out) {
  // Blanks are skipped only in front; one after the digits reaches the digit loop and fails the
  // parse. out is written only when the result is true.
  size_t i = 0, n = s.size();
  while (i < n && s[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < n && s[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Catches an empty text and a sign or prefix without digits, such as "-", "$" or "0x".
  if (i == n) return false;
  const uint64_t unsignedMax = bits == 32 ? 0xFFFFFFFFull : ~0ull;
  uint64_t value = 0;
  for (; i < n; ++i) {
    char16_t c = s[i];
    unsigned d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    unsigned base = hex ? 16 : 10;
    // Tests before multiplying, since the product could wrap unnoticed. With 32 bits and value
    // 429496729, a next digit 5 passes because (4294967295 - 5) / 10 is 429496729; a 6 gives
    // 429496728 and is refused.
    if (value > (unsignedMax - d) / base) return false;
    value = value * base + d;
  }
  if (hex) {
    // The full unsigned width, reinterpreted; a sign negates the reinterpreted value.
    int64_t v = bits == 32
                    ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)))
                    : static_cast<int64_t>(value);
    if (negative) v = static_cast<int64_t>(0 - static_cast<uint64_t>(v));
    // Negating can leave the 32-bit range: "-$80000000" becomes +2147483648 here, and the cut
    // brings it back to -2147483648.
    if (bits == 32) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    out = v;
    return true;
  }
  const uint64_t positiveMax = bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
  // The negative side reaches one further: "-2147483648" parses as 32 bits, "2147483648" does not.
  if (value > positiveMax + (negative ? 1 : 0)) return false;
  out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
  return true;
}

// Never returns, so StrToInt and StrToInt64 cannot go on to read a result that was not set.
[[noreturn]] void InvalidInteger(std::u16string_view text) {
  throw EConvertError(u"'" + String(text) + u"' is not a valid integer value");
}

}  // namespace

String IntToStr(int32_t value) {
  return IntToStr(static_cast<int64_t>(value));
}

String IntToStr(int64_t value) {
  // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it as
  // signed would overflow.
  if (value < 0) return u"-" + Digits(0 - static_cast<uint64_t>(value), 10);
  return Digits(static_cast<uint64_t>(value), 10);
}

String UIntToStr(uint64_t value) {
  return Digits(value, 10);
}

String IntToHex(int32_t value, int digits) {
  // Narrowed to 32 unsigned bits before widening, so -1 gives "FFFFFFFF" and not sixteen digits.
  return Padded(Digits(static_cast<uint32_t>(value), 16), digits);
}
String IntToHex(int64_t value, int digits) {
  return Padded(Digits(static_cast<uint64_t>(value), 16), digits);
}
String IntToHex(uint64_t value, int digits) {
  return Padded(Digits(value, 16), digits);
}

// Parsing with 32 bits keeps v in the int32_t range, so the cast loses nothing. On failure value
// keeps what it held.
bool TryStrToInt(std::u16string_view text, int32_t& value) {
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(std::u16string_view text, int64_t& value) {
  return ParseInteger(text, 64, value);
}

int32_t StrToInt(std::u16string_view text) {
  int32_t v;
  if (!TryStrToInt(text, v)) InvalidInteger(text);
  return v;
}

int64_t StrToInt64(std::u16string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) InvalidInteger(text);
  return v;
}

// def is returned for a number out of range as well as for text that is no number.
int32_t StrToIntDef(std::u16string_view text, int32_t def) {
  int32_t v;
  return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64Def(std::u16string_view text, int64_t def) {
  int64_t v;
  return TryStrToInt64(text, v) ? v : def;
}

// ---------------------------------------------------------------------------------------------
// Strings

String Trim(std::u16string_view text) {
  // The temporary from TrimLeft lives until the whole expression ends, so the view that TrimRight
  // takes of it stays valid.
  return TrimRight(TrimLeft(text));
}

String TrimLeft(std::u16string_view text) {
  // Everything up to U+0020 goes, tabs and line breaks included; a no-break space (U+00A0) stays.
  size_t i = 0;
  while (i < text.size() && text[i] <= u' ') ++i;
  return String(text.substr(i));
}

String TrimRight(std::u16string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] <= u' ') --n;
  return String(text.substr(0, n));
}

String BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? u"True" : u"False";
  return value ? u"-1" : u"0";
}

// A number is tried before the words, and any number other than 0 counts as true. value is left
// alone when the result is false.
bool TryStrToBool(std::u16string_view text, bool& value) {
  double number;
  if (TryStrToFloat(text, number)) {
    value = number != 0;
    return true;
  }
  if (AsciiSameText(text, u"True")) {
    value = true;
    return true;
  }
  if (AsciiSameText(text, u"False")) {
    value = false;
    return true;
  }
  return false;
}

bool StrToBool(std::u16string_view text) {
  bool value;
  if (!TryStrToBool(text, value))
    throw EConvertError(u"'" + String(text) + u"' is not a valid boolean value");
  return value;
}

bool StrToBoolDef(std::u16string_view text, bool def) {
  bool value;
  return TryStrToBool(text, value) ? value : def;
}

// A quote inside the text is doubled so that AnsiExtractQuotedStr can tell it from the closing
// one: it's becomes 'it''s'.
String AnsiQuotedStr(std::u16string_view text, char16_t quote) {
  String out;
  out.reserve(text.size() + 2);
  out += quote;
  for (char16_t c : text) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

String QuotedStr(std::u16string_view text) {
  return AnsiQuotedStr(text, u'\'');
}

// Reads one quoted part at pos and moves pos just past it: 'a''b'c yields a'b and leaves pos at 6,
// on the c. An empty result is ambiguous by itself: pos stays put when there was no quote, but
// moves by 2 for ''. Without a closing quote the part runs to the end of the text.
String AnsiExtractQuotedStr(std::u16string_view text, size_t& pos, char16_t quote) {
  if (pos >= text.size() || text[pos] != quote) return String();
  String out;
  size_t p = pos + 1;
  while (p < text.size()) {
    if (text[p] == quote) {
      if (p + 1 < text.size() && text[p + 1] == quote) {
        out += quote;
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    out += text[p++];
  }
  pos = p;
  return out;
}

String AnsiDequotedStr(std::u16string_view text, char16_t quote) {
  size_t pos = 0;
  String out = AnsiExtractQuotedStr(text, pos, quote);
  // A text that does not both start and end with the quote comes back unchanged, unless a
  // quoted part at its start was followed by more text.
  bool atEnd = pos >= text.size();
  // With a single quote as the mark, 'ab' gives ab, 'ab without its end comes back as it was, and
  // 'ab'c gives ab because the quoted part closed before the end.
  if ((out.empty() || atEnd) && !text.empty() && (text.front() != quote || text.back() != quote))
    return String(text);
  return out;
}

int CompareStr(std::u16string_view a, std::u16string_view b) {
  // Compares code units, so "B" sorts before "a"; only the sign of the result has a meaning.
  return a.compare(b);
}

bool SameStr(std::u16string_view a, std::u16string_view b) {
  return a == b;
}

String SysErrorMessage(int errorCode) {
  // The GNU form: the returned text is either a constant or written into buffer.
  char buffer[256];
  return Utf8ToString(::strerror_r(errorCode, buffer, sizeof buffer));
}

}  // namespace rtl
