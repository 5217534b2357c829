/*
 * Checks TVariant and Currency: the type code of each kind of value, conversions between kinds,
 * the errors of failed conversions, equality, and the ownership of interfaces. A conversion has
 * three outcomes: a value, a cast error if the content has no meaning in the target type, or an
 * overflow error if it is a number out of range. Currency is an integer counting ten-thousandths,
 * so 15000 stands for 1.5 throughout. Tests with interfaces keep one reference of their own, so
 * the objects outlive the variants under test.
 */
#include <doZeraDazivod23/platform/rtl/Variants.h>

#include <gtest/gtest.h>

#include <cmath>

#include <doZeraDazivod23/platform/rtl/DateUtils.h>

namespace {

using rtl::TVariant;

// Only exceptions of type E are turned into text, so an overflow raised where a cast error is
// expected escapes and fails the test.
template <class E, class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "no error";
}

class Probe : public rtl::TInterfacedObject {};

TEST(Variant, TypeCodesOfEachKind) {
  auto probe = rtl::New<Probe>().release();
  // Holds one reference for the whole test, so the object isn't destroyed when the variants in the
  // table release theirs.
  rtl::IntfPtr<rtl::IInterface> keep(probe);
  // Declared before the table, because a variant made with Ref points at this one and must not
  // outlive it.
  TVariant target(int32_t{1});
  struct {
    TVariant Value;
    // Text given as UTF-16 or as a plain char literal is stored as 0x102, while only
    // FromAnsiString gives 0x100. The reference row combines the flag 0x4000 with the variant code
    // 0x0C, which makes 0x400C.
    rtl::TVarType Type;
    const char16_t* Name;
  } cases[] = {
      {TVariant(), 0, u"Empty"},
      {TVariant::Null(), 1, u"Null"},
      {TVariant(int16_t{-2}), 2, u"Smallint"},
      {TVariant(7), 3, u"Integer"},
      {TVariant(1.5f), 4, u"Single"},
      {TVariant(1.5), 5, u"Double"},
      {TVariant(rtl::Currency{15000}), 6, u"Currency"},
      {TVariant::FromDateTime(1.5), 7, u"Date"},
      {TVariant::FromOleStr(u"w"), 8, u"OleStr"},
      {TVariant::FromDispatch(probe), 9, u"Dispatch"},
      {TVariant::FromError(5), 10, u"Error"},
      {TVariant(true), 11, u"Boolean"},
      {TVariant(static_cast<rtl::IInterface*>(probe)), 13, u"Unknown"},
      {TVariant(int8_t{-1}), 16, u"ShortInt"},
      {TVariant(uint8_t{200}), 17, u"Byte"},
      {TVariant(uint16_t{60000}), 18, u"Word"},
      {TVariant(uint32_t{4000000000u}), 19, u"LongWord"},
      {TVariant(int64_t{1} << 40), 20, u"Int64"},
      {TVariant(~uint64_t{0}), 21, u"UInt64"},
      {TVariant::FromAnsiString("a"), 0x100, u"String"},
      {TVariant(u"text"), 0x102, u"UnicodeString"},
      {TVariant("utf8"), 0x102, u"UnicodeString"},
      {TVariant::Ref(target), 0x400C, u"Variant"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(rtl::VarType(c.Value), c.Type) << rtl::StringToUtf8(c.Name);
    EXPECT_EQ(rtl::VarTypeAsText(c.Type), c.Name);
  }
  // A code without a name gives the same text as code 13, so the text can't be mapped back to one
  // code.
  EXPECT_EQ(rtl::VarTypeAsText(0x7F), u"Unknown");
}

TEST(Variant, ConversionTable) {
  struct Row {
    const char* Name;
    TVariant Value;
    // A Single is written with fewer digits than a Double: 0.1f gives 0.1, although as a double it
    // is about 0.1000000015.
    const char16_t* Text;
    // Fractions round to the nearest integer with halves going to the even one, so 2.5 gives 2 and
    // 3.5 gives 4, also when read from text. True is -1, as a number and from the word.
    int64_t Integer;
    double Double;
    bool Boolean;
  };
  const Row rows[] = {
      {"empty", TVariant(), u"", 0, 0, false},
      {"integer", TVariant(-42), u"-42", -42, -42, true},
      {"zero", TVariant(0), u"0", 0, 0, false},
      {"byte", TVariant(uint8_t{255}), u"255", 255, 255, true},
      {"uint64", TVariant(uint64_t{1} << 63), u"9223372036854775808", 0, 9223372036854775808.0,
       true},
      {"double", TVariant(2.5), u"2.5", 2, 2.5, true},  // halves round to even
      {"double_up", TVariant(3.5), u"3.5", 4, 3.5, true},
      {"negative_half", TVariant(-2.5), u"-2.5", -2, -2.5, true},
      {"single", TVariant(0.1f), u"0.1", 0, static_cast<double>(0.1f), true},
      {"currency", TVariant(rtl::Currency{12345}), u"1.2345", 1, 1.2345, true},
      {"true", TVariant(true), u"True", -1, -1, true},
      {"false", TVariant(false), u"False", 0, 0, false},
      {"numeric_text", TVariant(u" 12"), u" 12", 12, 12, true},
      {"hex_text", TVariant(u"$1F"), u"$1F", 31, 0, false},
      {"float_text", TVariant(u"1.5"), u"1.5", 2, 1.5, true},
      {"bool_text", TVariant(u"true"), u"true", -1, -1, true},
      {"ansi", TVariant::FromAnsiString("7"), u"7", 7, 7, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Value.AsString(), r.Text);
    // 2 to the power 63 is one more than the largest int64_t, so AsInt64 raises for this row; the
    // overflow test covers that.
    if (std::string(r.Name) != "uint64") {
      EXPECT_EQ(r.Value.AsInt64(), r.Integer);
    }
    // The hex row is only checked as text and as an integer; its 0 and false are not compared.
    if (std::string(r.Name) != "hex_text") {
      EXPECT_EQ(r.Value.AsDouble(), r.Double);
      EXPECT_EQ(r.Value.AsBoolean(), r.Boolean);
    }
  }
  TVariant date = TVariant::FromDateTime(rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  // Written with the default US date and time formats.
  EXPECT_EQ(date.AsString(), u"3/5/2024 2:07:09 PM");
  EXPECT_EQ(date.AsInteger(), 45357);  // 45356.59 rounds up
  EXPECT_EQ(TVariant(u"3/5/2024").AsDateTime(), rtl::EncodeDate(2024, 3, 5));
  // A text that is just a number is taken as a day count, with the fraction as the time of day.
  EXPECT_EQ(TVariant(u"2.25").AsDateTime(), 2.25);
  EXPECT_EQ(TVariant(2.5).AsCurrency(), rtl::Currency{25000});
  // Rounds to four decimals: 1.23456 is 12345.6 ten-thousandths, which becomes 12346.
  EXPECT_EQ(TVariant(u"1.23456").AsCurrency(), rtl::Currency{12346});
  EXPECT_EQ(TVariant(3).AsCurrency(), rtl::Currency{30000});
  // 8-bit text is decoded with the ANSI code page (1252 by default).
  EXPECT_EQ(TVariant::FromAnsiString("\xE9\x80").AsString(), u"\u00E9\u20AC");
}

TEST(Variant, BadCastsAndOverflowsRaise) {
  auto probe = rtl::New<Probe>().release();
  rtl::IntfPtr<rtl::IInterface> keep(probe);
  using Cast = rtl::EVariantTypeCastError;
  using Over = rtl::EVariantOverflowError;
  // The message names the source and the target type, but not the value that failed.
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant::Null().AsString(); }),
            "Could not convert variant of type (Null) into type (UnicodeString)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant::Null().AsInteger(); }),
            "Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant(u"abc").AsInteger(); }),
            "Could not convert variant of type (UnicodeString) into type (Integer)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant(u"abc").AsDouble(); }),
            "Could not convert variant of type (UnicodeString) into type (Double)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant(u"maybe").AsBoolean(); }),
            "Could not convert variant of type (UnicodeString) into type (Boolean)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant::FromAnsiString("x").AsDateTime(); }),
            "Could not convert variant of type (String) into type (Date)");
  EXPECT_EQ(ErrorOf<Cast>([&] { TVariant(static_cast<rtl::IInterface*>(probe)).AsDouble(); }),
            "Could not convert variant of type (Unknown) into type (Double)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant::FromError(3).AsString(); }),
            "Could not convert variant of type (Error) into type (UnicodeString)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant(1).AsInterface(); }),
            "Could not convert variant of type (Integer) into type (Unknown)");
  EXPECT_EQ(ErrorOf<Cast>([] { TVariant(u"x").AsCurrency(); }),
            "Could not convert variant of type (UnicodeString) into type (Currency)");
  EXPECT_EQ(ErrorOf<Over>([] { TVariant(int64_t{1} << 40).AsInteger(); }), "Variant overflow");
  EXPECT_EQ(ErrorOf<Over>([] { TVariant(uint64_t{1} << 63).AsInt64(); }), "Variant overflow");
  EXPECT_EQ(ErrorOf<Over>([] { TVariant(1e30).AsInt64(); }), "Variant overflow");
  // NaN is a number without an integer value, so it counts as an overflow and not as a bad cast.
  EXPECT_EQ(ErrorOf<Over>([] { TVariant(std::nan("")).AsInteger(); }), "Variant overflow");
  // 1e20 fits a double, but scaled by 10000 it is 1e24, far beyond 64 bits.
  EXPECT_EQ(ErrorOf<Over>([] { TVariant(1e20).AsCurrency(); }), "Variant overflow");
  // The text is a readable integer above 2147483647, so the error is an overflow, unlike the text
  // abc above.
  EXPECT_EQ(ErrorOf<Over>([] { TVariant(u"3000000000").AsInteger(); }), "Variant overflow");
  // Unlike AsString, these two accept Null and give an empty text or the caller's default.
  EXPECT_EQ(rtl::VarToStr(TVariant::Null()), u"");
  EXPECT_EQ(rtl::VarToStrDef(TVariant::Null(), u"none"), u"none");
  EXPECT_EQ(TVariant::FromError(-7).ErrorCode(), -7);
}

TEST(Variant, Equality) {
  auto a = rtl::New<Probe>().release();
  auto b = rtl::New<Probe>().release();
  rtl::IntfPtr<rtl::IInterface> keepA(a), keepB(b);
  // Numbers compare by value across types, and numeric text equals its number. Empty, Null and 0
  // all differ from each other. Text that isn't a number is merely unequal to 0 and doesn't raise.
  // The largest uint64_t and -1 share their bits, but are different numbers. Interfaces are equal
  // if they are the same object.
  struct {
    TVariant X, Y;
    bool Equal;
  } cases[] = {
      {TVariant(), TVariant(), true},
      {TVariant::Null(), TVariant::Null(), true},
      {TVariant::Null(), TVariant(), false},
      {TVariant(), TVariant(0), false},
      {TVariant(1), TVariant(int64_t{1}), true},
      {TVariant(1), TVariant(1.0), true},
      {TVariant(true), TVariant(-1), true},
      {TVariant(u"a"), TVariant::FromOleStr(u"a"), true},
      {TVariant(u"a"), TVariant(u"A"), false},
      {TVariant(u"12"), TVariant(12), true},
      {TVariant(u"x"), TVariant(0), false},
      {TVariant(~uint64_t{0}), TVariant(int64_t{-1}), false},
      {TVariant(rtl::Currency{15000}), TVariant(1.5), true},
      {TVariant(static_cast<rtl::IInterface*>(a)), TVariant(static_cast<rtl::IInterface*>(a)),
       true},
      {TVariant(static_cast<rtl::IInterface*>(a)), TVariant(static_cast<rtl::IInterface*>(b)),
       false},
      {TVariant::FromError(1), TVariant(1), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].X == cases[i].Y, cases[i].Equal) << i;
    // Repeats the row with the sides swapped, since the result must not depend on which type
    // stands on the left.
    EXPECT_EQ(cases[i].Y == cases[i].X, cases[i].Equal) << i;
  }
}

TEST(Variant, InterfaceReferencesAndVariantReferences) {
  auto probe = rtl::New<Probe>().release();
  rtl::IntfPtr<rtl::IInterface> keep(probe);
  {
    TVariant v(static_cast<rtl::IInterface*>(probe));
    // One reference belongs to keep and one to the variant.
    EXPECT_EQ(probe->RefCount(), 2);
    TVariant copy = v;
    EXPECT_EQ(probe->RefCount(), 3);
    TVariant moved = std::move(copy);
    // Moving hands the reference over, so the count stays at 3 where a copy would make it 4.
    EXPECT_EQ(probe->RefCount(), 3);
    // Assigning a number over an interface has to release it first, which brings the count back to
    // 2.
    moved = TVariant(5);
    EXPECT_EQ(probe->RefCount(), 2);
    EXPECT_EQ(v.AsInterface(), static_cast<rtl::IInterface*>(probe));
  }
  // The variants of the block are gone, and just the reference in keep is left.
  EXPECT_EQ(probe->RefCount(), 1);

  TVariant target(u"42");
  TVariant ref = TVariant::Ref(target);
  // A reference to a reference is followed through to the target when it is read.
  TVariant refRef = TVariant::Ref(ref);
  EXPECT_EQ(ref.AsInteger(), 42);
  EXPECT_EQ(refRef.AsString(), u"42");
  // References read the target at the time of use, so this change shows through both of them.
  target = TVariant::Null();
  EXPECT_TRUE(refRef.IsNull());
  EXPECT_TRUE(ref == TVariant::Null());
}

TEST(Currency, TextAndRounding) {
  EXPECT_EQ(rtl::CurrToStr(rtl::Currency{30000}), u"3");
  // The smallest step of the type; the zeros after the point and the sign must both be kept.
  EXPECT_EQ(rtl::CurrToStr(rtl::Currency{-1}), u"-0.0001");
  // The magnitude of this value has no positive int64_t, so negating it before formatting would
  // overflow.
  EXPECT_EQ(rtl::CurrToStr(rtl::Currency{INT64_MIN}), u"-922337203685477.5808");
  rtl::TFormatSettings comma = rtl::TFormatSettings::EnglishUS();
  comma.DecimalSeparator = u',';
  EXPECT_EQ(rtl::CurrToStr(rtl::Currency{15000}, comma), u"1,5");
  // 1.23454 is 12345.4 ten-thousandths, so it rounds down to 12345.
  EXPECT_EQ(rtl::Currency::FromDouble(1.23454).Value, 12345);
  EXPECT_EQ(rtl::Currency::FromDouble(-1.5).Value, -15000);
}

}  // namespace
