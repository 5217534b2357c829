/*
 * Fixes the exact text and values that the rtl conversions give for integers, booleans,
 * floating-point numbers, quoted strings, system errors and Format. The larger tests walk a local
 * array of rows and add the row's input to a failure, so a new case is usually one more line.
 * Conversions expected to throw go through ErrorOf, which turns the exception into its message so
 * that the wording is compared as well. Tests that need other separators change a local settings
 * object and pass it in, which leaves the shared defaults alone for the tests that rely on them.
 */
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {

// E is named by the caller and F deduced from the lambda. An exception that is not an E passes
// through and fails the test, so the type is checked along with the message.
template <class E, class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    // The message is copied into the returned string before the exception object is destroyed at
    // the end of the handler.
    return e.what();
  }
  // Returned when nothing was thrown; it matches no expected message, so the comparison fails with
  // a readable text.
  return "no error";
}

// ---------------------------------------------------------------------------------------------
// Integers

struct IntCase {
  const char16_t* Text;
  bool Ok32;
  // Kept apart from the 64-bit value because the same text can differ by width: $FFFFFFFF is -1 in
  // 32 bits and 4294967295 in 64. Values are ignored where the matching Ok flag is false.
  int32_t Value32;
  bool Ok64;
  int64_t Value64;
};

TEST(StrToInt, Table) {
  // Decimal text must fit the signed range, while hexadecimal text may fill all the bits of the
  // type. So 2147483648 is refused for 32 bits though $FFFFFFFF is accepted, and $100000000, which
  // needs a 33rd bit, is refused again. A prefix or sign without digits is an error, and so is a
  // trailing blank.
  const IntCase cases[] = {
      {u"0", true, 0, true, 0},
      {u"-17", true, -17, true, -17},
      {u"+42", true, 42, true, 42},
      {u"  12", true, 12, true, 12},  // leading blanks are skipped
      {u"$1F", true, 31, true, 31},
      {u"0x1f", true, 31, true, 31},
      {u"0X10", true, 16, true, 16},
      {u"-$10", true, -16, true, -16},
      {u"2147483647", true, 2147483647, true, 2147483647},
      {u"-2147483648", true, INT32_MIN, true, -2147483648LL},
      {u"2147483648", false, 0, true, 2147483648LL},
      {u"$FFFFFFFF", true, -1, true, 0xFFFFFFFFLL},
      {u"$100000000", false, 0, true, 0x100000000LL},
      {u"9223372036854775807", false, 0, true, INT64_MAX},
      {u"-9223372036854775808", false, 0, true, INT64_MIN},
      {u"9223372036854775808", false, 0, false, 0},
      {u"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
      {u"", false, 0, false, 0},
      {u"-", false, 0, false, 0},
      {u"$", false, 0, false, 0},
      {u"0x", false, 0, false, 0},
      {u"12 ", false, 0, false, 0},
      {u"1.0", false, 0, false, 0},
      {u"1e3", false, 0, false, 0},
      {u"$1G", false, 0, false, 0},
      {u"--1", false, 0, false, 0},
      {u"\uFF11", false, 0, false, 0},  // a full-width digit is no digit
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(rtl::StringToUtf8(c.Text));
    // No row expects 99, so a conversion that reports success without storing a value is caught.
    int32_t v32 = 99;
    int64_t v64 = 99;
    EXPECT_EQ(rtl::TryStrToInt(c.Text, v32), c.Ok32);
    EXPECT_EQ(rtl::TryStrToInt64(c.Text, v64), c.Ok64);
    if (c.Ok32) {
      EXPECT_EQ(v32, c.Value32);
    }
    if (c.Ok64) {
      EXPECT_EQ(v64, c.Value64);
    }
    // No row holds -5 either, so this tells a returned default from a parsed number.
    EXPECT_EQ(rtl::StrToIntDef(c.Text, -5), c.Ok32 ? c.Value32 : -5);
  }
}

TEST(StrToInt, ErrorNamesTheText) {
  EXPECT_EQ(ErrorOf<rtl::EConvertError>([] { rtl::StrToInt(u"12x"); }),
            "'12x' is not a valid integer value");
  EXPECT_EQ(ErrorOf<rtl::EConvertError>([] { rtl::StrToInt64(u""); }),
            "'' is not a valid integer value");
  EXPECT_EQ(rtl::StrToInt64Def(u"x", 7), 7);
}

TEST(IntToStr, DecimalAndHex) {
  EXPECT_EQ(rtl::IntToStr(0), u"0");
  // The smallest value has no positive counterpart in its type, so simply negating it before
  // writing the digits would overflow.
  EXPECT_EQ(rtl::IntToStr(INT32_MIN), u"-2147483648");
  EXPECT_EQ(rtl::IntToStr(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(rtl::UIntToStr(UINT64_MAX), u"18446744073709551615");
  EXPECT_EQ(rtl::IntToHex(255, 4), u"00FF");
  // The second argument is a least number of digits: 255 is padded to 00FF, but 12345 is not cut
  // to two.
  EXPECT_EQ(rtl::IntToHex(0x12345, 2), u"12345");
  // A negative number shows the bits of its own type, eight digits for an int and sixteen for the
  // int64_t below.
  EXPECT_EQ(rtl::IntToHex(-1, 2), u"FFFFFFFF");
  EXPECT_EQ(rtl::IntToHex(int64_t{-1}, 0), u"FFFFFFFFFFFFFFFF");
}

// ---------------------------------------------------------------------------------------------
// Strings

TEST(StringHelpers, TrimQuoteCompare) {
  EXPECT_EQ(rtl::Trim(u" \t\r\n a b \x01"), u"a b");
  EXPECT_EQ(rtl::TrimLeft(u"  a "), u"a ");
  EXPECT_EQ(rtl::TrimRight(u"  a "), u"  a");
  EXPECT_EQ(rtl::Trim(u"   "), u"");
  EXPECT_EQ(rtl::Trim(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");  // only characters up to ' '
  EXPECT_EQ(rtl::QuotedStr(u"it's"), u"'it''s'");
  EXPECT_EQ(rtl::AnsiQuotedStr(u"a\"b", u'"'), u"\"a\"\"b\"");
  // Text without an opening quote, or with one that is not closed, comes back unchanged. A doubled
  // quote stands for one, and what follows the closing quote is dropped, so 'ab'cd gives ab.
  struct {
    const char16_t* In;
    const char16_t* Out;
  } dequote[] = {{u"'it''s'", u"it's"}, {u"'open", u"'open"}, {u"plain", u"plain"},
                 {u"''", u""},          {u"", u""},           {u"'ab'cd", u"ab"}};
  for (auto& c : dequote)
    EXPECT_EQ(rtl::AnsiDequotedStr(c.In, u'\''), c.Out) << rtl::StringToUtf8(c.In);
  // The position must be on the opening quote, index 1 here. The doubled quote at 3 and 4 does not
  // end the text, the one at 6 does, and the position is left at 7, on the y.
  size_t pos = 1;
  EXPECT_EQ(rtl::AnsiExtractQuotedStr(u"x\"a\"\"b\"y", pos, u'"'), u"a\"b");
  EXPECT_EQ(pos, 7u);
  // Ordered by code unit, so B (0x42) comes before a (0x61); CompareText ignores case instead.
  EXPECT_LT(rtl::CompareStr(u"B", u"a"), 0);
  EXPECT_GT(rtl::CompareStr(u"ab", u"a"), 0);
  EXPECT_FALSE(rtl::SameStr(u"a", u"A"));
}

TEST(StringHelpers, Booleans) {
  // True is written as -1 unless the second argument asks for words.
  EXPECT_EQ(rtl::BoolToStr(true), u"-1");
  EXPECT_EQ(rtl::BoolToStr(false), u"0");
  EXPECT_EQ(rtl::BoolToStr(true, true), u"True");
  // Numbers are read as floating point, with zero false and other values true, so 2.5 is true. The
  // words true and false match in any case; other words are refused.
  struct {
    const char16_t* Text;
    bool Ok, Value;
  } cases[] = {{u"0", true, false},    {u"-1", true, true},   {u"2.5", true, true},
               {u"0.0", true, false},  {u"TRUE", true, true}, {u"false", true, false},
               {u"yes", false, false}, {u"", false, false}};
  for (auto& c : cases) {
    // Starts as the opposite of the expected value, so a result that is never stored shows up.
    bool v = !c.Value;
    EXPECT_EQ(rtl::TryStrToBool(c.Text, v), c.Ok) << rtl::StringToUtf8(c.Text);
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << rtl::StringToUtf8(c.Text);
    }
  }
  EXPECT_EQ(ErrorOf<rtl::EConvertError>([] { rtl::StrToBool(u"yes"); }),
            "'yes' is not a valid boolean value");
  EXPECT_TRUE(rtl::StrToBoolDef(u"?", true));
}

TEST(SysErrorMessage, TheSystemsTextForAnErrorNumber) {
  // The numbers are errno values, so the expected texts are the C library's English ones.
  EXPECT_EQ(rtl::SysErrorMessage(ENOENT), u"No such file or directory");
  EXPECT_EQ(rtl::SysErrorMessage(EACCES), u"Permission denied");
  // A number the system gives no text names itself.
  EXPECT_EQ(rtl::SysErrorMessage(123456), u"Unknown error 123456");
}

// ---------------------------------------------------------------------------------------------
// Floating point

TEST(FloatToStr, GeneralFormFifteenDigits) {
  // Values are rounded to fifteen significant digits and trailing zeros dropped: 0.1 + 0.2 is
  // slightly above 0.3 and prints as 0.3, and 0.9999999999999999 carries over to 1. Plain notation
  // runs from 0.0001 up to fifteen integer digits; 1e15 and 0.00001 take an exponent. Negative
  // zero loses its sign.
  struct {
    double Value;
    const char16_t* Text;
  } cases[] = {
      {0, u"0"},
      {-0.0, u"0"},
      {3, u"3"},
      {-2.5, u"-2.5"},
      {0.1, u"0.1"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {123456789012345.0, u"123456789012345"},
      {999999999999999.0, u"999999999999999"},
      {1e15, u"1E15"},
      {1.5e20, u"1.5E20"},
      {0.0001, u"0.0001"},
      {0.00012345, u"0.00012345"},
      {0.00001, u"1E-5"},
      {1e-7, u"1E-7"},
      {-1.25e-10, u"-1.25E-10"},
      {1.7976931348623157e308, u"1.79769313486232E308"},
      {4.9406564584124654e-324, u"4.94065645841247E-324"},
      {9.9999999999999999e22, u"1E23"},
      {0.9999999999999999, u"1"},
      {std::nan(""), u"NAN"},
      {HUGE_VAL, u"INF"},
      {-HUGE_VAL, u"-INF"},
  };
  for (auto& c : cases) EXPECT_EQ(rtl::FloatToStr(c.Value), c.Text) << c.Value;
  rtl::TFormatSettings comma = rtl::TFormatSettings::EnglishUS();
  comma.DecimalSeparator = u',';
  EXPECT_EQ(rtl::FloatToStr(2.5, comma), u"2,5");
  EXPECT_EQ(rtl::FloatToStr(1.5e20, comma), u"1,5E20");
}

TEST(FloatToStr, ReadsBackToFifteenDigits) {
  for (double v :
       {0.1, 1.0 / 7, 6.02214076e23, -1.602176634e-19, 123.456, 1e300, 5e-324, 0.000123}) {
    double back = rtl::StrToFloat(rtl::FloatToStr(v));
    // Rounding to fifteen digits moves a value by at most 5e-15 of its size, within the 1e-14
    // allowed. For 5e-324 the tolerance underflows to zero, so that value must come back exactly.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
}

TEST(FloatToStrF, Forms) {
  using F = rtl::TFloatFormat;
  // The rows below need the English settings; they are changed only after the loop has run.
  rtl::TFormatSettings s = rtl::TFormatSettings::EnglishUS();
  // Precision is applied before the decimals: 1.23456789 with precision 4 becomes 1.235 and is
  // then padded to 1.235000. Rounding can carry, so -999.5 without decimals gains a separator as
  // -1,000, and a negative value that rounds to zero loses its sign. In the fixed form 1e20 has
  // too many integer digits for precision 15 and falls back to an exponent.
  struct {
    double Value;
    F Format;
    // Precision counts significant digits. Digits counts decimals for ffFixed, ffNumber and
    // ffCurrency, but is the least number of exponent digits for ffExponent and ffGeneral: 1e20
    // with 3 gives 1E020.
    int Precision, Digits;
    const char16_t* Text;
  } cases[] = {
      {3.14159, F::ffFixed, 15, 2, u"3.14"},
      {2.5, F::ffFixed, 15, 2, u"2.50"},
      {2.567, F::ffFixed, 15, 2, u"2.57"},
      {0.125, F::ffFixed, 15, 2, u"0.13"},  // an exact half rounds away from zero
      {-0.125, F::ffFixed, 15, 2, u"-0.13"},
      {-0.001, F::ffFixed, 15, 2, u"0.00"},
      {0.005, F::ffFixed, 15, 2, u"0.01"},
      {999.999, F::ffFixed, 15, 2, u"1000.00"},
      {1.23456789, F::ffFixed, 4, 6, u"1.235000"},
      {12345.0, F::ffFixed, 15, 0, u"12345"},
      {1e20, F::ffFixed, 15, 2, u"1E20"},
      {1234567.891, F::ffNumber, 15, 2, u"1,234,567.89"},
      {-999.5, F::ffNumber, 15, 0, u"-1,000"},
      {123.0, F::ffNumber, 15, 1, u"123.0"},
      {1234.5, F::ffCurrency, 15, 2, u"$1,234.50"},
      {-1234.5, F::ffCurrency, 15, 2, u"($1,234.50)"},
      {1.0, F::ffExponent, 15, 3, u"1.00000000000000E+000"},
      {-12345.678, F::ffExponent, 4, 2, u"-1.235E+04"},
      {0.00012, F::ffExponent, 3, 0, u"1.20E-4"},
      {0.0, F::ffExponent, 3, 1, u"0.00E+0"},
      {1e20, F::ffGeneral, 15, 3, u"1E020"},
      {123.456, F::ffGeneral, 4, 0, u"123.5"},
      {123456.0, F::ffGeneral, 4, 0, u"1.235E5"},
      {std::nan(""), F::ffFixed, 15, 2, u"NAN"},
  };
  for (auto& c : cases)
    EXPECT_EQ(rtl::FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, s), c.Text)
        << c.Value << " " << static_cast<int>(c.Format);
  s.CurrencyString = u"EUR";
  // Puts the currency string after the amount with a blank between them.
  s.CurrencyFormat = 3;
  // Negative amounts have a layout of their own: this one writes a leading minus where the default
  // uses parentheses.
  s.NegCurrFormat = 8;
  s.ThousandSeparator = u'.';
  s.DecimalSeparator = u',';
  EXPECT_EQ(rtl::FloatToStrF(1234.5, F::ffCurrency, 15, 2, s), u"1.234,50 EUR");
  EXPECT_EQ(rtl::FloatToStrF(-1234.5, F::ffCurrency, 15, 2, s), u"-1.234,50 EUR");
}

TEST(StrToFloat, Table) {
  // A value too small for a double is accepted as zero, while one too large is refused: 1e-400
  // passes and 1e400 fails. The long fraction with e-300 underflows only when mantissa and
  // exponent are taken together. Blanks are allowed at both ends, unlike for integers, but not
  // inside the number.
  struct {
    const char16_t* Text;
    bool Ok;
    double Value;
  } cases[] = {
      {u"0", true, 0},
      {u"1.5", true, 1.5},
      {u"-1.5", true, -1.5},
      {u"+2", true, 2},
      {u"  3.25  ", true, 3.25},
      {u".5", true, 0.5},
      {u"5.", true, 5},
      {u"1E3", true, 1000},
      {u"1.5e-3", true, 0.0015},
      {u"2E+2", true, 200},
      {u"1e-400", true, 0},
      {u"-1e-400", true, -0.0},
      {u"0.000000000000000000000000000001e-300", true, 0},
      {u"1e400", false, 0},
      {u"", false, 0},
      {u" ", false, 0},
      {u".", false, 0},
      {u"1e", false, 0},
      {u"1e+", false, 0},
      {u"1,5", false, 0},
      {u"1.5.2", false, 0},
      {u"0x10", false, 0},
      {u"1 000", false, 0},
      {u"abc", false, 0},
  };
  for (auto& c : cases) {
    // No row expects -99, so a success that stores nothing is noticed.
    double v = -99;
    EXPECT_EQ(rtl::TryStrToFloat(c.Text, v), c.Ok) << rtl::StringToUtf8(c.Text);
    if (c.Ok) {
      // Compared exactly, so the parser must arrive at the same double as the compiler does for
      // the literal.
      EXPECT_EQ(v, c.Value) << rtl::StringToUtf8(c.Text);
    }
  }
  double v = 0;
  EXPECT_TRUE(rtl::TryStrToFloat(u"nan", v));
  // NaN is unequal even to itself, so it cannot go through the table's EXPECT_EQ.
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(rtl::StrToFloat(u"-INF"), -HUGE_VAL);
  EXPECT_EQ(rtl::StrToFloat(u"Inf"), HUGE_VAL);
}

TEST(StrToFloat, DecimalSeparatorFromSettingsAndErrors) {
  rtl::TFormatSettings s = rtl::TFormatSettings::EnglishUS();
  s.DecimalSeparator = u',';
  EXPECT_EQ(rtl::StrToFloat(u"1,25", s), 1.25);
  // With a comma as the separator the point is no longer accepted, so the default comes back.
  EXPECT_EQ(rtl::StrToFloatDef(u"1.25", -1, s), -1);
  EXPECT_EQ(ErrorOf<rtl::EConvertError>([] { rtl::StrToFloat(u"1.2x"); }),
            "'1.2x' is not a valid floating point value");
  EXPECT_EQ(rtl::StrToFloatDef(u"", 4.5), 4.5);
}

// ---------------------------------------------------------------------------------------------
// Format

TEST(Format, Directives) {
  int anchor = 0;
  // Width pads with blanks, on the right after a minus sign. Precision means least digits for %d
  // (-42 with .4 gives -0042), decimals for %f, significant digits for %e and greatest length for
  // %s. An index also moves the position for later directives: after %1:s and %0:s, a plain %s
  // takes argument 1, giving b a b. Each star takes its number from the arguments first, so 4, 5,
  // 6, 1, 2.25 read as width 4 for 5, then width 6 and precision 1 for 2.25.
  struct {
    const char16_t* Format;
    // Each argument keeps its type and width, which is why -1 prints eight F digits with %x and
    // int64_t{-1} sixteen.
    std::vector<rtl::TVarRec> Args;
    const char16_t* Text;
  } cases[] = {
      {u"%2.2f", {3.14159}, u"3.14"},
      {u"%2.2f", {2.5}, u"2.50"},
      {u"%f", {-1.0}, u"-1.00"},
      {u"%.0f", {2.5}, u"3"},
      {u"%8.3f|", {3.14159}, u"   3.142|"},
      {u"%-8.1f|", {3.14159}, u"3.1     |"},
      {u"%d", {-42}, u"-42"},
      {u"%.4d", {-42}, u"-0042"},
      {u"%5d|%-5d|", {7, 7}, u"    7|7    |"},
      {u"%d", {int64_t{1} << 40}, u"1099511627776"},
      {u"%u", {-1}, u"4294967295"},
      {u"%x", {255}, u"FF"},
      {u"%.4x", {255}, u"00FF"},
      {u"%x", {-1}, u"FFFFFFFF"},
      {u"%x", {int64_t{-1}}, u"FFFFFFFFFFFFFFFF"},
      {u"%e", {1234.5}, u"1.23450000000000E+003"},
      {u"%.3e", {-0.00012}, u"-1.20E-004"},
      {u"%g", {0.5}, u"0.5"},
      {u"%g", {1e20}, u"1E020"},
      {u"%n", {1234567.891}, u"1,234,567.89"},
      {u"%m", {-5.0}, u"($5.00)"},
      {u"%s and %s", {u"this", rtl::String(u"that")}, u"this and that"},
      {u"%s", {"caf\xC3\xA9"}, u"caf\u00E9"},
      {u"%.2s|%5s|%-5s|", {u"abc", u"ab", u"ab"}, u"ab|   ab|ab   |"},
      {u"%s", {u'x'}, u"x"},
      {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},
      {u"%*d|%-*.*f|", {4, 5, 6, 1, 2.25}, u"   5|2.3   |"},
      {u"100%%", {}, u"100%"},
      {u"%p", {nullptr}, u"0000000000000000"},
      {u"no directives", {}, u"no directives"},
      {u"%D %S", {1, u"upper"}, u"1 upper"},
  };
  for (auto& c : cases)
    EXPECT_EQ(rtl::Format(c.Format, std::span<const rtl::TVarRec>(c.Args), rtl::FormatSettings()),
              c.Text)
        << rtl::StringToUtf8(c.Format);
  // The address varies between runs, so only its length is compared: sixteen digits, as for the
  // null pointer above.
  EXPECT_EQ(rtl::Format(u"%p", {static_cast<const void*>(&anchor)}).size(), 16u);
  rtl::TFormatSettings comma = rtl::TFormatSettings::EnglishUS();
  comma.DecimalSeparator = u',';
  EXPECT_EQ(rtl::Format(u"%2.2f", {2.567}, comma), u"2,57");
}

TEST(Format, BadFormatsAndArguments) {
  // Arguments are not converted to suit a directive: %d refuses 1.5 and %f refuses the integer 3.
  // Oversized widths and precisions are refused whether written in the format or passed for a
  // star, as 2000000 is. A missing argument has a message of its own, and both messages quote the
  // whole format rather than the failing directive.
  struct {
    const char16_t* Format;
    std::vector<rtl::TVarRec> Args;
    const char* Error;
  } cases[] = {
      {u"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {u"%f", {3}, "Format '%f' invalid or incompatible with argument"},
      {u"%s", {3}, "Format '%s' invalid or incompatible with argument"},
      {u"%p", {3}, "Format '%p' invalid or incompatible with argument"},
      {u"%k", {3}, "Format '%k' invalid or incompatible with argument"},
      {u"abc %", {}, "Format 'abc %' invalid or incompatible with argument"},
      {u"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {u"%99999999999d", {1}, "Format '%99999999999d' invalid or incompatible with argument"},
      {u"%.2000000d", {1}, "Format '%.2000000d' invalid or incompatible with argument"},
      {u"%*s", {2000000, u"x"}, "Format '%*s' invalid or incompatible with argument"},
      {u"%*d", {1.0, 2}, "Format '%*d' invalid or incompatible with argument"},
      {u"%d %d", {1}, "No argument for format '%d %d'"},
      {u"%3:d", {1}, "No argument for format '%3:d'"},
  };
  for (auto& c : cases)
    EXPECT_EQ(ErrorOf<rtl::EConvertError>([&] {
                // The result is dropped, since only the exception matters to ErrorOf.
                rtl::Format(c.Format, std::span<const rtl::TVarRec>(c.Args), rtl::FormatSettings());
              }),
              c.Error);
}

TEST(FormatSettings, DefaultsAreEnglishUS) {
  // The Format tables above pass these same settings, so their expected points, commas and dollar
  // signs rest on the defaults.
  const rtl::TFormatSettings& s = rtl::FormatSettings();
  EXPECT_EQ(s.DecimalSeparator, u'.');
  EXPECT_EQ(s.ThousandSeparator, u',');
  EXPECT_EQ(s.DateSeparator, u'/');
  EXPECT_EQ(s.TimeSeparator, u':');
  EXPECT_EQ(s.ShortDateFormat, u"M/d/yyyy");
  // The name arrays count from zero, so December is at 11, and the week begins with Sunday at 0.
  EXPECT_EQ(s.LongMonthNames[11], u"December");
  EXPECT_EQ(s.ShortDayNames[0], u"Sun");
  EXPECT_EQ(s.TwoDigitYearCenturyWindow, 50);
}

}  // namespace
