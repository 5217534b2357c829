/*
 * Checks the small general helpers: hex text to stream bytes, spacing of signs, clamping, scaled
 * division, two-way choice, list splitting and number formatting. The helpers are tested apart
 * from each other, mostly by tables of cases whose loop prints the failing input. Only the number
 * formatting test touches shared state, the global format settings, and it restores them.
 */
#include <doZeraDazivod23/core/ktUtils.h>

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <string>

namespace {

// Copies the whole content whatever the position is; the explicit length keeps zero bytes.
std::string Bytes(rtl::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(ktStringToStream, WritesPairsAtTheStartWithoutTruncating) {
  struct Case {
    const char16_t* hex;
    std::string expected;  // stream content after writing over "WXYZ"
    // The position ends at half the digit count, even after a bad pair: "41zz42" has three pairs,
    // so it writes 'A' and two zeros, leaves the old 'Z' and ends at 3.
    int64_t position;
  } cases[] = {
      {u"41aF",
       std::string("A\xaf"
                   "YZ"),
       2},
      {u"41aF7",
       std::string("A\xaf"
                   "YZ"),
       2},                                       // odd last digit ignored
      {u"", "WXYZ", 0},                          // nothing written, position still 0
      {u"41zz42", std::string("A\0\0Z", 4), 3},  // stops at the bad pair, zeros after it
      {u"4142434445", "ABCDE", 5},               // grows past the old end
  };
  for (const auto& c : cases) {
    rtl::TMemoryStream s;
    // Leaves the position at 4, so the results also show that ktStringToStream goes back to the
    // start itself.
    s.WriteBuffer("WXYZ", 4);
    ktStringToStream(c.hex, s);
    EXPECT_EQ(Bytes(s), c.expected) << rtl::StringToUtf8(c.hex);
    EXPECT_EQ(s.Position(), c.position) << rtl::StringToUtf8(c.hex);
  }
}

// A sign gets a space before it unless the character before it is an e, which is written in lower
// case. In "1E-5-2" the first minus follows E and stays attached, giving "1e-5", and the second
// follows 5 and becomes " -2". No digit is required before the e, which is why "name-x" stays as
// it is.
TEST(ktNormalizeScientificNotation, SpacesSignsButKeepsExponents) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"1E-5-2", u"1e-5 -2"},
      {u"a+b", u"a +b"},
      {u"-1", u" -1"},
      {u"2 - 3", u"2  - 3"},  // a space already there still gets one more
      {u"1e+3+x", u"1e+3 +x"},
      {u"name-x", u"name-x"},    // a name ending in e keeps its sign attached
      {u"pe<q E>", u"pe-q E>"},  // "e<" turns into "e-"; "E>" is left alone
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ktNormalizeScientificNotation(c.in), c.out) << rtl::StringToUtf8(c.in);
}

TEST(ktLimit, UpperBoundAppliesFirst) {
  // Arguments are value, lower bound, upper bound. With crossed bounds the lower one has the last
  // word: 5 is first cut to 1 and then raised to 10. The other order would give 1.
  EXPECT_EQ(ktLimit(5, 10, 1), 10);
  EXPECT_EQ(ktLimit(5, 1, 10), 5);
  EXPECT_EQ(ktLimit(15, 1, 10), 10);
  EXPECT_EQ(ktLimit(-3, 1, 10), 1);
  EXPECT_DOUBLE_EQ(ktLimit(5.5, 10.0, 1.0), 10.0);
  EXPECT_DOUBLE_EQ(ktLimit(0.25, 0.0, 1.0), 0.25);
  EXPECT_FLOAT_EQ(ktLimit(15.f, 1.f, 10.f), 10.f);
}

// The result is n * num / den, with the product kept wider than 32 bits: INT32_MAX * INT32_MAX /
// INT32_MAX is still exact. A zero denominator or a result outside int32_t gives -1, which a
// caller can't tell from a true -1.
TEST(ktMulDiv, RoundsHalvesAwayFromZeroOverTheFullRange) {
  struct Case {
    int32_t n, num, den, expected;
  } cases[] = {
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {5, -1, 2, -3},
      {-5, -1, 2, 3},
      {5, 1, -2, -3},
      {7, 1, 3, 2},  // 2.33 down
      {8, 1, 3, 3},  // 2.67 up
      {-8, 1, 3, -3},
      {144, 96, 96, 144},
      {10, 144, 96, 15},
      {1, 1, 0, -1},  // zero denominator
      {0, 0, 0, -1},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {INT32_MIN, 1, -1, -1},  // 2^31 does not fit
      {INT32_MAX, 2, 1, -1},
      {INT32_MAX, INT32_MAX, 1, -1},
      {INT32_MIN, INT32_MIN, INT32_MAX, -1},
      {INT32_MIN, 1, 1, INT32_MIN},
      {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
      {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
      {1, 1, INT32_MIN, 0},
      {1 << 30, 2, 2, 1 << 30},
      {3, 1, INT32_MIN, 0},
      {INT32_MIN / 2, 1, INT32_MIN, 1},  // exactly one half rounds away from zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(ktMulDiv(c.n, c.num, c.den), c.expected) << c.n << " * " << c.num << " / " << c.den;
}

TEST(ktIf, ChoosesByCondition) {
  EXPECT_EQ(ktIfInt(true, 1, 2), 1);
  EXPECT_EQ(ktIfInt(false, 1, 2), 2);
  EXPECT_EQ(ktIfColor(false, 0x0000FF, -16), -16);
  EXPECT_EQ(ktIfStr(true, u"yes", u"no"), u"yes");
  EXPECT_EQ(ktIfReal(false, 1.5L, 2.5L), 2.5L);
}

}  // namespace

namespace {

// Copies the list into a vector, so that one comparison covers both count and order.
std::vector<rtl::String> Items(const rtl::TStringList& list) {
  std::vector<rtl::String> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
  return items;
}

// Blanks inside an item do not split it, so "a b" stays whole. Trimming comes after the quotes are
// removed, and a doubled quote inside quotes stands for one.
TEST(ktToStringList, SplitsTrimsAndDropsEmptyItems) {
  struct Case {
    const char16_t* text;
    char16_t delimiter;
    std::vector<rtl::String> expected;
  } cases[] = {
      {u"a b,,c", u',', {u"a", u"b", u"c"}},
      {u"\"  x y  \",z", u',', {u"x y", u"z"}},  // quotes keep inner blanks only
      {u"one;\"say \"\"hi\"\"\";;", u';', {u"one", u"say \"hi\""}},
      {u"\t a\r\n", u',', {u"a"}},
      {u"", u',', {}},
      {u",,,", u',', {}},
  };
  for (const auto& c : cases) {
    auto list = ktToStringList(c.text, c.delimiter);
    EXPECT_EQ(Items(*list), c.expected) << rtl::StringToUtf8(c.text);
  }
}

// "Whole" is judged by the value, not by the rounded text: 0.001 is not whole and so gives "0.00",
// while 3 gives "3". Very large values such as 1e20 switch to exponent form.
TEST(ktFloatToStr, WholeNumbersPlainOthersWithTwoDecimals) {
  struct Case {
    long double value;
    const char16_t* expected;
  } cases[] = {
      {3.0L, u"3"},
      {2.5L, u"2.50"},
      {2.567L, u"2.57"},
      {-2.567L, u"-2.57"},
      {0.001L, u"0.00"},
      {-7.0L, u"-7"},
      {1e14L, u"100000000000000"},
      {1e20L, u"1E20"},
      {123456.789L, u"123456.79"},
      // Rounded from all 64 bits: as doubles these lie below the half and would give 2.56
      // and -1.11.
      {2.565L, u"2.57"},
      {-1.115L, u"-1.12"},
      // Exact halves that need more bits than a double: away from zero.
      {0x1p52L + 0.125L, u"4503599627370496.13"},
      {-(0x1p55L + 0.875L), u"-36028797018963968.88"},
  };
  // The cast to double serves only the failure message; the conversion gets the full long double.
  for (const auto& c : cases)
    EXPECT_EQ(ktFloatToStr(c.value), c.expected) << static_cast<double>(c.value);
  EXPECT_EQ(ktFloatToStr(std::numeric_limits<long double>::quiet_NaN()), u"NAN");
  EXPECT_EQ(ktFloatToStr(-std::numeric_limits<long double>::infinity()), u"-INF");

  rtl::TFormatSettings& settings = rtl::FormatSettings();
  // The separator is global, so it is put back for the tests that follow.
  const char16_t saved = settings.DecimalSeparator;
  settings.DecimalSeparator = u',';
  EXPECT_EQ(ktFloatToStr(2.5L), u"2,50");
  settings.DecimalSeparator = saved;
}

}  // namespace
