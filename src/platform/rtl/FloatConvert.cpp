// Floating-point text: the platform's general, exponent, fixed, number and currency forms,
// and parsing with the settings' decimal separator. Locale-independent throughout.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

namespace {

// value = 0.D1D2D3... * 10^Exponent, Digits without leading or trailing zeros (empty for 0).
// Digits are either the exact expansion or the value correctly rounded to 25 digits.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
  bool Negative = false;
  bool Exact = false;
  // The original signed value, kept so that RoundTo can compute the exact expansion later.
  double Source = 0;
};

// significant - 1 digits after the point; 800 gives the exact expansion of any double (at most
// 767 significant digits).
TDecimal ToDecimal(double value, int significant) {
  TDecimal d;
  d.Negative = std::signbit(value);
  d.Source = value;
  d.Exact = significant > 767;
  value = std::fabs(value);
  if (value == 0) {
    // Zero leaves Digits empty, which the formatting code tests for; Negative still records the
    // sign of -0.0.
    d.Exact = true;
    return d;
  }
  char buf[1100];
  auto r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = text.find('e');
  // The text has the form d.ddde+xx, so index 1 is the point and the remaining digits start at 2.
  d.Digits.push_back(text[0]);
  for (size_t i = 2; i < e; ++i) d.Digits.push_back(text[i]);
  int exp10 = 0;
  // from_chars accepts a leading '-' but not '+', so a plus sign is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp10);
  // One more than the scientific exponent, because the point stands before the first digit: 123.45
  // prints as 1.2345e+02 and is held as "12345" with Exponent 3.
  d.Exponent = exp10 + 1;
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  return d;
}

TDecimal Decimal(double value) {
  // 25 digits exceed the 18 that FloatToText keeps at most, so the costly exact expansion is
  // needed only for apparent ties.
  return ToDecimal(value, 25);
}

// Keeps the first count digits, rounding half away from zero; count <= 0 may round up to 1.
void RoundTo(TDecimal& d, int count) {
  if (count >= static_cast<int>(d.Digits.size())) return;
  // The first digit lies at least one place below the rounding position, so the value is under
  // half a unit and becomes zero.
  if (count < 0) {
    d.Digits.clear();
    return;
  }
  // A rounded expansion that looks like an exact half may come from just below or above it:
  // only the exact expansion decides.
  if (!d.Exact && d.Digits[static_cast<size_t>(count)] == '5' &&
      static_cast<int>(d.Digits.size()) == count + 1) {
    TDecimal exact = ToDecimal(d.Source, 800);
    // count is relative to Exponent, so the difference keeps the same decimal place. The repeated
    // call ends here because Exact is now set. For 2.5 and count 1 the exact digits are again
    // "25", a true half, giving 3.
    count += exact.Exponent - d.Exponent;
    d = std::move(exact);
    RoundTo(d, count);
    return;
  }
  bool up = d.Digits[static_cast<size_t>(count)] >= '5';
  d.Digits.resize(static_cast<size_t>(count));
  if (up) {
    // Nines that overflow become trailing zeros and are simply dropped. If the carry passes the
    // first digit, a single '1' remains one power higher: 9.96 to two digits goes from "996" with
    // Exponent 1 to "1" with Exponent 2, which is 10. With count 0 the loop does not run, and 0.6
    // becomes 1 the same way.
    int i = count - 1;
    for (; i >= 0; --i) {
      if (d.Digits[static_cast<size_t>(i)] != '9') {
        ++d.Digits[static_cast<size_t>(i)];
        break;
      }
      d.Digits.pop_back();
    }
    if (i < 0) {
      d.Digits.assign(1, '1');
      ++d.Exponent;
    }
  }
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
}

// Positions outside the stored digits read as '0', which restores trimmed trailing zeros and the
// zeros between the point and the first digit.
char16_t DigitAt(const TDecimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.Digits.size())
             ? static_cast<char16_t>(d.Digits[static_cast<size_t>(i)])
             : u'0';
}

// Pads with zeros on the left: exponent 5 with minDigits 2 and plus set gives "+05".
String ExponentText(int exponent, int minDigits, bool plus) {
  String out;
  if (exponent < 0)
    out += u'-';
  else if (plus)
    out += u'+';
  String digits = Utf8ToString(std::to_string(exponent < 0 ? -exponent : exponent));
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), u'0');
  return out + digits;
}

// d.ddd with all kept digits and "E": the general exponent form.
String GeneralExponent(const TDecimal& d, int minExpDigits, char16_t decimal) {
  String out;
  out += DigitAt(d, 0);
  if (d.Digits.size() > 1) {
    if (decimal) out += decimal;
    for (size_t i = 1; i < d.Digits.size(); ++i) out += static_cast<char16_t>(d.Digits[i]);
  }
  // One digit stands before the point here, against none in TDecimal, hence the minus one.
  return out + u'E' + ExponentText(d.Exponent - 1, minExpDigits, false);
}

// The integer part with thousands separators (when given) and decimals digits after the
// decimal separator.
String FixedText(const TDecimal& d, int decimals, char16_t decimal, char16_t thousands) {
  String out;
  if (d.Exponent <= 0) {
    out += u'0';
  } else {
    for (int i = 0; i < d.Exponent; ++i) {
      // A separator goes before a digit when a multiple of three digits is still to come: with
      // Exponent 7 that is at i = 1 and i = 4, as in 1,234,567.
      if (thousands && i > 0 && (d.Exponent - i) % 3 == 0) out += thousands;
      out += DigitAt(d, i);
    }
  }
  if (decimals > 0) {
    if (decimal) out += decimal;
    // A negative Exponent starts the index below zero and so yields the leading zeros: 0.05 is "5"
    // with Exponent -1, read at -1 and 0 as '0' and '5'.
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.Exponent + i);
  }
  return out;
}

// amount carries no sign; the negative layouts add the minus or the parentheses themselves. Format
// values without a case use the layout in default.
String CurrencyText(const String& amount, bool negative, const TFormatSettings& s) {
  const String& c = s.CurrencyString;
  if (!negative) {
    switch (s.CurrencyFormat) {
      case 1:
        return amount + c;
      case 2:
        return c + u' ' + amount;
      case 3:
        return amount + u' ' + c;
      default:
        return c + amount;
    }
  }
  switch (s.NegCurrFormat) {
    case 1:
      return u'-' + c + amount;
    case 2:
      return c + u'-' + amount;
    case 3:
      return c + amount + u'-';
    case 4:
      return u'(' + amount + c + u')';
    case 5:
      return u'-' + amount + c;
    case 6:
      return amount + u'-' + c;
    case 7:
      return amount + c + u'-';
    case 8:
      return u'-' + amount + u' ' + c;
    case 9:
      return u'-' + c + u' ' + amount;
    case 10:
      return amount + u' ' + c + u'-';
    case 11:
      return c + u' ' + amount + u'-';
    case 12:
      return c + u' ' + u'-' + amount;
    case 13:
      return amount + u'-' + u' ' + c;
    case 14:
      return u'(' + c + u' ' + amount + u')';
    case 15:
      return u'(' + amount + u' ' + c + u')';
    default:
      return u'(' + c + amount + u')';
  }
}

}  // namespace

static String FloatToText(double value, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& s) {
  // NaN and infinities must leave here, since ToDecimal relies on finding digits and an 'e' in the
  // text.
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  precision = precision < 1 ? 1 : precision > 18 ? 18 : precision;
  TDecimal d = Decimal(value);
  const char16_t decimal = s.DecimalSeparator;
  switch (format) {
    case TFloatFormat::ffGeneral: {
      // In the general and exponent forms digits is the minimum length of the exponent; in the
      // fixed forms below it is the number of decimals.
      digits = digits < 0 ? 0 : digits > 4 ? 4 : digits;
      RoundTo(d, precision);
      // Covers negative zero too, so no "-0" appears.
      if (d.Digits.empty()) return u"0";
      String sign = d.Negative ? u"-" : u"";
      // Plain notation is kept while the integer part fits the precision and at most three zeros
      // follow the point: 0.0001 has Exponent -3 and stays, 0.00001 has -4 and becomes 1E-5.
      if (d.Exponent > precision || d.Exponent < -3)
        return sign + GeneralExponent(d, digits, decimal);
      // Counts the digits that fall behind the point: 1234.5 has 5 - 4 = 1. It is negative for
      // 1200, held as "12" with Exponent 4, where FixedText fills in the zeros.
      int decimals = static_cast<int>(d.Digits.size()) - d.Exponent;
      return sign + FixedText(d, decimals > 0 ? decimals : 0, decimal, 0);
    }
    case TFloatFormat::ffExponent: {
      digits = digits < 0 ? 0 : digits > 4 ? 4 : digits;
      RoundTo(d, precision);
      bool zero = d.Digits.empty();
      // With precision 3 and digits 2, 1234.5 gives "1.23E+03".
      String out = d.Negative && !zero ? u"-" : u"";
      out += DigitAt(d, 0);
      if (precision > 1 && decimal) out += decimal;
      for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
      return out + u'E' + ExponentText(zero ? 0 : d.Exponent - 1, digits, true);
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      digits = digits < 0 ? 0 : digits > 18 ? 18 : digits;
      // The size test rounds a copy, because rounding d here and again below could round twice.
      // The test needs the rounded value: with precision 2, 99.6 becomes 100, which has three
      // integer digits and is written as 1E2.
      TDecimal probe = d;
      RoundTo(probe, precision);
      if (probe.Exponent > precision)
        return (probe.Negative ? u"-" : u"") + GeneralExponent(probe, 0, decimal);
      // Stops at the requested decimal place or at the precision, whichever comes first: 3.14159
      // with two decimals keeps 1 + 2 = 3 digits.
      int keep = std::min(precision, d.Exponent + digits);
      RoundTo(d, keep);
      // Decided after rounding, so -0.004 with two decimals shows as 0.00 without a sign.
      bool negative = d.Negative && !d.Digits.empty();
      char16_t thousands = format == TFloatFormat::ffFixed ? char16_t(0) : s.ThousandSeparator;
      String amount = FixedText(d, digits, decimal, thousands);
      if (format == TFloatFormat::ffCurrency) return CurrencyText(amount, negative, s);
      return negative ? u"-" + amount : amount;
    }
  }
  return String();
}

// Accepts optional outer spaces, a sign, digits with at most one decimal separator and an
// exponent. The whole text must be used up, thousands separators are refused, and value is written
// only on success.
static bool TextToFloat(std::u16string_view text, double& value, char16_t decimal) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == u' ') ++i;
  while (n > i && text[n - 1] == u' ') --n;
  std::u16string_view body = text.substr(i, n - i);
  auto special = [&](std::u16string_view word) { return AsciiSameText(body, word); };
  if (special(u"NAN")) {
    value = std::nan("");
    return true;
  }
  if (special(u"INF") || special(u"+INF")) {
    value = HUGE_VAL;
    return true;
  }
  if (special(u"-INF")) {
    value = -HUGE_VAL;
    return true;
  }
  // Copy the accepted characters into an ASCII number with '.' for from_chars.
  std::string ascii;
  ascii.reserve(body.size() + 1);
  size_t p = 0, m = body.size();
  bool negative = false;
  // The sign is kept apart and applied at the end, since from_chars does not take a leading '+'.
  if (p < m && (body[p] == u'+' || body[p] == u'-')) negative = body[p++] == u'-';
  int mantissaDigits = 0;
  int leadExponent = 0;  // position of the first non-zero digit relative to the point
  bool seenNonZero = false;
  int intDigits = 0;
  while (p < m && body[p] >= u'0' && body[p] <= u'9') {
    if (body[p] != u'0' && !seenNonZero) seenNonZero = true;
    if (seenNonZero) ++intDigits;
    ascii += static_cast<char>(body[p++]);
    ++mantissaDigits;
  }
  // Same scale as TDecimal's Exponent: "123" gives 3 and "0.001" gives -2. It is needed only to
  // tell overflow from underflow.
  if (seenNonZero) leadExponent = intDigits;
  if (p < m && decimal != 0 && body[p] == decimal) {
    ascii += '.';
    ++p;
    int zeros = 0;
    while (p < m && body[p] >= u'0' && body[p] <= u'9') {
      if (!seenNonZero) {
        if (body[p] != u'0') {
          seenNonZero = true;
          leadExponent = -zeros;
        } else {
          ++zeros;
        }
      }
      ascii += static_cast<char>(body[p++]);
      ++mantissaDigits;
    }
  }
  // Refuses an empty text, a lone sign or a lone separator; digits on one side of the separator
  // are enough.
  if (mantissaDigits == 0) return false;
  int64_t explicitExponent = 0;
  if (p < m && (body[p] == u'e' || body[p] == u'E')) {
    ascii += 'e';
    ++p;
    if (p < m && (body[p] == u'+' || body[p] == u'-')) ascii += static_cast<char>(body[p++]);
    // The mantissa's sign was not copied, so a '-' at the end of ascii can only be the exponent's.
    bool expNegative = !ascii.empty() && ascii.back() == '-';
    size_t start = p;
    while (p < m && body[p] >= u'0' && body[p] <= u'9') {
      // Stops the sum before it can overflow; the digits themselves are still copied for
      // from_chars.
      if (explicitExponent < 1000000000)
        explicitExponent = explicitExponent * 10 + (body[p] - u'0');
      ascii += static_cast<char>(body[p++]);
    }
    if (p == start) return false;
    if (expNegative) explicitExponent = -explicitExponent;
  }
  if (p != m) return false;
  double result = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
  if (r.ptr != ascii.data() + ascii.size()) return false;
  // from_chars reports both directions with the same code, so the decimal magnitude decides:
  // "1e-400" gives 1 - 400 and reads as zero, "1e400" gives 401 and fails.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small to represent reads as zero; too large is an error.
    if (!seenNonZero || leadExponent + explicitExponent <= 0)
      result = 0;
    else
      return false;
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = negative ? -result : result;
  return true;
}

String FloatToStr(double value) {
  // The overloads without settings fetch FormatSettings() on each call.
  return FloatToStr(value, FormatSettings());
}

String FloatToStr(double value, const TFormatSettings& settings) {
  // Fifteen digits hide binary noise, so 0.1 + 0.2 prints as 0.3, but the text need not read back
  // as the identical double.
  return FloatToText(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToText(value, format, precision, digits, FormatSettings());
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                   const TFormatSettings& settings) {
  return FloatToText(value, format, precision, digits, settings);
}

bool TryStrToFloat(std::u16string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

bool TryStrToFloat(std::u16string_view text, double& value, const TFormatSettings& settings) {
  return TextToFloat(text, value, settings.DecimalSeparator);
}

double StrToFloat(std::u16string_view text) {
  return StrToFloat(text, FormatSettings());
}

double StrToFloat(std::u16string_view text, const TFormatSettings& settings) {
  // Left unset on purpose: it is read only after a successful parse.
  double value;
  if (!TryStrToFloat(text, value, settings))
    throw EConvertError(u"'" + String(text) + u"' is not a valid floating point value");
  return value;
}

double StrToFloatDef(std::u16string_view text, double def) {
  return StrToFloatDef(text, def, FormatSettings());
}

double StrToFloatDef(std::u16string_view text, double def, const TFormatSettings& settings) {
  double value;
  // def stands in for malformed and too large input; a number too small to represent still gives
  // zero.
  return TryStrToFloat(text, value, settings) ? value : def;
}

}  // namespace rtl
