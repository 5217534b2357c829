/*
 * Implements a variant value and its conversions. The tag in FType says which field counts: FInt
 * for integers, booleans, error codes and currency in units of 1/10000, FFloat for floating point
 * and dates, FText or FAnsi for text, FIntf for interfaces and FRef for references. The
 * conversions first follow references through Target and then choose by tag. A kind that cannot be
 * converted ends in CastError and a value out of range in Overflow.
 */
#include <doZeraDazivod23/platform/rtl/Variants.h>

#include <cmath>
#include <limits>
#include <utility>

#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/winapi/CodePages.h>

namespace rtl {

namespace {

[[noreturn]] void Overflow() {
  throw EVariantOverflowError(u"Variant overflow");
}

String AnsiToText(const AnsiString& bytes) {
  if (bytes.empty()) return String();
  int count = static_cast<int>(bytes.size());
  // The first call only measures the length; the second fills the buffer sized from it.
  int n = winapi::MultiByteToWideChar(winapi::CP_ACP, 0, bytes.data(), count, nullptr, 0);
  String out(static_cast<size_t>(n), u'\0');
  if (n > 0) winapi::MultiByteToWideChar(winapi::CP_ACP, 0, bytes.data(), count, out.data(), n);
  return out;
}

bool IsIntegral(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    // Booleans count as integers because their value is kept in FInt too.
    case varBoolean:
      return true;
    default:
      return false;
  }
}

bool IsText(TVarType t) {
  return t == varOleStr || t == varString || t == varUString;
}

bool IsNumeric(TVarType t) {
  return IsIntegral(t) || t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

// Rounds halves to even; false when the result does not fit 64 bits.
bool RoundToInt64(double v, int64_t& out) {
  // Halves go to even under the default floating-point rounding mode, which nearbyint follows: 2.5
  // gives 2 and 3.5 gives 4.
  double r = std::nearbyint(v);
  // The upper bound is 2^63 and excluded, because the largest int64_t has no exact double. Writing
  // the test as a negation also refuses NaN, for which both comparisons are false.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
  out = static_cast<int64_t>(r);
  return true;
}

}  // namespace

Currency Currency::FromDouble(double value) {
  int64_t scaled;
  // The amount is kept as a whole number of ten-thousandths: 1.23456 is scaled to 12345.6 and
  // stored as 12346, which reads back as 1.2346.
  if (!RoundToInt64(value * 10000.0, scaled)) Overflow();
  return Currency{scaled};
}

String CurrToStr(Currency value) {
  return CurrToStr(value, FormatSettings());
}

String CurrToStr(Currency value, const TFormatSettings& settings) {
  // The magnitude is taken as unsigned so that the lowest int64_t can be printed too.
  uint64_t magnitude =
      value.Value < 0 ? 0 - static_cast<uint64_t>(value.Value) : static_cast<uint64_t>(value.Value);
  String out = value.Value < 0 ? u"-" : u"";
  out += UIntToStr(magnitude / 10000);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    String decimals = UIntToStr(fraction);
    // The leading zeros lost by UIntToStr are put back before the trailing ones are dropped. A
    // Value of 120500 has the fraction 500, which becomes "0500" and then "05", so the result is
    // 12.05 with a point as separator.
    decimals.insert(0, 4 - decimals.size(), u'0');
    while (decimals.back() == u'0') decimals.pop_back();
    if (settings.DecimalSeparator) out += settings.DecimalSeparator;
    out += decimals;
  }
  return out;
}

String VarTypeAsText(TVarType type) {
  // The mask drops the by-reference flag, so a variant made by Ref is reported as "Variant".
  switch (type & varTypeMask) {
    case varEmpty:
      return u"Empty";
    case varNull:
      return u"Null";
    case varSmallint:
      return u"Smallint";
    case varInteger:
      return u"Integer";
    case varSingle:
      return u"Single";
    case varDouble:
      return u"Double";
    case varCurrency:
      return u"Currency";
    case varDate:
      return u"Date";
    case varOleStr:
      return u"OleStr";
    case varDispatch:
      return u"Dispatch";
    case varError:
      return u"Error";
    case varBoolean:
      return u"Boolean";
    case varVariant:
      return u"Variant";
    case varUnknown:
      return u"Unknown";
    case varShortInt:
      return u"ShortInt";
    case varByte:
      return u"Byte";
    case varWord:
      return u"Word";
    case varLongWord:
      return u"LongWord";
    case varInt64:
      return u"Int64";
    case varUInt64:
      return u"UInt64";
    case varString:
      return u"String";
    case varUString:
      return u"UnicodeString";
    default:
      return u"Unknown";
  }
}

TVariant::TVariant(IInterface* v) : FType(varUnknown), FIntf(v) {
  // Each variant holding an interface owns one reference, which the destructor releases.
  if (FIntf != nullptr) FIntf->_AddRef();
}

TVariant TVariant::Null() {
  TVariant v;
  v.FType = varNull;
  return v;
}

TVariant TVariant::FromDateTime(TDateTime value) {
  TVariant v;
  v.FType = varDate;
  v.FFloat = value;
  return v;
}

TVariant TVariant::FromOleStr(const WideString& value) {
  TVariant v(value);
  // Only the tag differs from other wide text; the characters stay in FText.
  v.FType = varOleStr;
  return v;
}

TVariant TVariant::FromAnsiString(const AnsiString& value) {
  TVariant v;
  v.FType = varString;
  v.FAnsi = value;
  return v;
}

TVariant TVariant::FromError(int32_t code) {
  TVariant v;
  v.FType = varError;
  v.FInt = code;
  return v;
}

TVariant TVariant::FromDispatch(IInterface* value) {
  // The interface constructor already takes the reference, so only the tag is changed here.
  TVariant v(value);
  v.FType = varDispatch;
  return v;
}

TVariant TVariant::Ref(TVariant& target) {
  TVariant v;
  v.FType = varVariant | varByRef;
  // Only the address is kept, so target must outlive this variant and every copy of it.
  v.FRef = &target;
  return v;
}

TVariant::TVariant(const TVariant& other)
    : FType(other.FType),
      FInt(other.FInt),
      FFloat(other.FFloat),
      FIntf(other.FIntf),
      FRef(other.FRef),
      FText(other.FText),
      FAnsi(other.FAnsi) {
  // The copy shares the interface and needs a reference of its own, or the two destructors would
  // release it twice.
  if (FIntf != nullptr) FIntf->_AddRef();
}

// The source is left Empty with no interface, so its destructor releases nothing. Its numbers may
// stay behind, because the Empty tag makes them meaningless.
TVariant::TVariant(TVariant&& other) noexcept
    : FType(std::exchange(other.FType, varEmpty)),
      FInt(other.FInt),
      FFloat(other.FFloat),
      FIntf(std::exchange(other.FIntf, nullptr)),
      FRef(std::exchange(other.FRef, nullptr)),
      FText(std::move(other.FText)),
      FAnsi(std::move(other.FAnsi)) {}

// The argument is already a copy or a moved value, so swapping suffices and the old content is
// released when other is destroyed. Assigning to a reference replaces the reference itself, not
// the variant it points to.
TVariant& TVariant::operator=(TVariant other) noexcept {
  std::swap(FType, other.FType);
  std::swap(FInt, other.FInt);
  std::swap(FFloat, other.FFloat);
  std::swap(FIntf, other.FIntf);
  std::swap(FRef, other.FRef);
  std::swap(FText, other.FText);
  std::swap(FAnsi, other.FAnsi);
  return *this;
}

TVariant::~TVariant() {
  if (FIntf != nullptr) FIntf->_Release();
}

const TVariant& TVariant::Target() const {
  // A reference to a reference reads through both; the walk is bounded against cycles.
  const TVariant* v = this;
  // A reference without a target ends the walk and is returned as it is; its tag fits none of the
  // conversions, which then fail. Sixteen links are followed, and a seventeenth throws.
  for (int depth = 0; v->FType == (varVariant | varByRef) && v->FRef != nullptr; ++depth) {
    if (depth == 16) throw EVariantError(u"Variant reference chain too long");
    v = v->FRef;
  }
  return *v;
}

void TVariant::CastError(TVarType to) const {
  throw EVariantTypeCastError(u"Could not convert variant of type (" +
                              VarTypeAsText(Target().FType) + u") into type (" + VarTypeAsText(to) +
                              u")");
}

// Meant for text variants only, so callers check the tag first. Numbers are tried before the
// words, and "True" counts as -1.
bool TVariant::TextNumber(double& value) const {
  const TVariant& v = Target();
  String text = v.FType == varString ? AnsiToText(v.FAnsi) : v.FText;
  if (TryStrToFloat(text, value)) return true;
  if (AsciiSameText(text, u"True")) {
    value = -1;
    return true;
  }
  if (AsciiSameText(text, u"False")) {
    value = 0;
    return true;
  }
  return false;
}

int64_t TVariant::AsInt64() const {
  const TVariant& v = Target();
  switch (v.FType) {
    case varEmpty:
      return 0;
    case varUInt64:
      // FInt holds the bits of the unsigned value, so a negative FInt means a number above the
      // int64_t range.
      if (v.FInt < 0) Overflow();
      return v.FInt;
    case varSingle:
    case varDouble:
    case varDate: {
      int64_t r;
      if (!RoundToInt64(v.FFloat, r)) Overflow();
      return r;
    }
    case varCurrency: {
      // Whole units, the remainder rounded halves to even.
      int64_t units = v.FInt / 10000, rest = v.FInt % 10000;
      if (rest > 5000 || (rest == 5000 && (units & 1))) ++units;
      if (rest < -5000 || (rest == -5000 && (units & 1))) --units;
      return units;
    }
    case varOleStr:
    case varString:
    case varUString: {
      String text = v.FType == varString ? AnsiToText(v.FAnsi) : v.FText;
      int64_t r;
      // Whole numbers are tried first because a double would lose digits of large ones:
      // 9007199254740993 would turn into 9007199254740992. Other text goes through TextNumber and
      // is rounded.
      if (TryStrToInt64(text, r)) return r;
      double d;
      if (!TextNumber(d)) CastError(varInt64);
      if (!RoundToInt64(d, r)) Overflow();
      return r;
    }
    default:
      if (IsIntegral(v.FType)) return v.FInt;
      CastError(varInt64);
  }
}

int32_t TVariant::AsInteger() const {
  const TVariant& v = Target();
  if (!IsNumeric(v.FType) && !IsText(v.FType) && v.FType != varEmpty) CastError(varInteger);
  int64_t r;
  try {
    // AsInt64 names Int64 in its cast error, so the error is caught and raised again with Integer
    // as the type asked for. An overflow passes through unchanged.
    r = AsInt64();
  } catch (const EVariantTypeCastError&) {
    CastError(varInteger);
  }
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
    Overflow();
  return static_cast<int32_t>(r);
}

double TVariant::AsDouble() const {
  const TVariant& v = Target();
  switch (v.FType) {
    case varEmpty:
      return 0;
    case varSingle:
    case varDouble:
    case varDate:
      return v.FFloat;
    case varCurrency:
      return static_cast<double>(v.FInt) / 10000.0;
    case varUInt64:
      // Without the cast to unsigned, values above the int64_t range would come out negative.
      return static_cast<double>(static_cast<uint64_t>(v.FInt));
    case varOleStr:
    case varString:
    case varUString: {
      double d;
      if (!TextNumber(d)) CastError(varDouble);
      return d;
    }
    default:
      // Integers beyond 2^53 may be rounded here, since a double cannot hold them all.
      if (IsIntegral(v.FType)) return static_cast<double>(v.FInt);
      CastError(varDouble);
  }
}

bool TVariant::AsBoolean() const {
  const TVariant& v = Target();
  switch (v.FType) {
    case varEmpty:
      return false;
    case varSingle:
    case varDouble:
    case varDate:
      return v.FFloat != 0;
    case varOleStr:
    case varString:
    case varUString: {
      bool b;
      // Text follows the rules of TryStrToBool, so "2" is true as well as "True".
      if (!TryStrToBool(v.FType == varString ? AnsiToText(v.FAnsi) : v.FText, b))
        CastError(varBoolean);
      return b;
    }
    default:
      // Currency is tested in its scaled form, so even 0.0001 counts as true instead of being
      // rounded away.
      if (IsIntegral(v.FType) || v.FType == varCurrency) return v.FInt != 0;
      CastError(varBoolean);
  }
}

TDateTime TVariant::AsDateTime() const {
  const TVariant& v = Target();
  if (IsText(v.FType)) {
    String text = v.FType == varString ? AnsiToText(v.FAnsi) : v.FText;
    TDateTime d;
    // Text that is not a date is tried as a plain number, which is then used as the date value
    // itself.
    if (TryStrToDateTime(text, d) || TryStrToFloat(text, d)) return d;
    CastError(varDate);
  }
  if (!IsNumeric(v.FType) && v.FType != varEmpty) CastError(varDate);
  return AsDouble();
}

Currency TVariant::AsCurrency() const {
  const TVariant& v = Target();
  if (v.FType == varCurrency) return Currency{v.FInt};
  // UInt64 is left out because its FInt may be negative for large values; it takes the way through
  // double below.
  if (IsIntegral(v.FType) && v.FType != varUInt64) {
    // Checked before multiplying, since signed overflow is undefined. The largest whole amount
    // accepted is 922337203685477.
    if (v.FInt > INT64_MAX / 10000 || v.FInt < INT64_MIN / 10000) Overflow();
    return Currency{v.FInt * 10000};
  }
  if (!IsNumeric(v.FType) && !IsText(v.FType) && v.FType != varEmpty) CastError(varCurrency);
  double d;
  try {
    d = AsDouble();
  } catch (const EVariantTypeCastError&) {
    CastError(varCurrency);
  }
  // Everything that reaches this point went through a double and is rounded to four decimals.
  return Currency::FromDouble(d);
}

String TVariant::AsString() const {
  const TVariant& v = Target();
  switch (v.FType) {
    case varEmpty:
      return String();
    case varOleStr:
    case varUString:
      return v.FText;
    case varString:
      return AnsiToText(v.FAnsi);
    case varBoolean:
      return v.FInt != 0 ? u"True" : u"False";
    case varUInt64:
      return UIntToStr(static_cast<uint64_t>(v.FInt));
    case varSingle:
      // FFloat is a double, so a single such as 0.1 would show digits beyond its own precision;
      // seven significant digits hide them.
      return FloatToStrF(v.FFloat, TFloatFormat::ffGeneral, 7, 0);
    case varDouble:
      return FloatToStr(v.FFloat);
    case varCurrency:
      return CurrToStr(Currency{v.FInt});
    case varDate:
      return DateTimeToStr(v.FFloat);
    default:
      if (IsIntegral(v.FType)) return IntToStr(v.FInt);
      CastError(varUString);
  }
}

IInterface* TVariant::AsInterface() const {
  const TVariant& v = Target();
  // No reference is added for the caller, who must call _AddRef to keep the pointer longer than
  // the variant does.
  if (v.FType == varUnknown || v.FType == varDispatch) return v.FIntf;
  if (v.FType == varEmpty) return nullptr;
  CastError(varUnknown);
}

int32_t TVariant::ErrorCode() const {
  const TVariant& v = Target();
  // Nothing is converted here: even Empty, which other conversions accept, is refused.
  if (v.FType != varError) CastError(varError);
  return static_cast<int32_t>(v.FInt);
}

bool operator==(const TVariant& a, const TVariant& b) {
  const TVariant& x = a.Target();
  const TVariant& y = b.Target();
  TVarType tx = x.FType, ty = y.FType;
  // Null equals only Null, and Empty only Empty. These tests come first, so Empty does not equal 0
  // although it converts to 0.
  if (tx == varNull || ty == varNull) return tx == ty;
  if (tx == varEmpty || ty == varEmpty) return tx == ty;
  if (IsText(tx) && IsText(ty)) return x.AsString() == y.AsString();
  bool ix = tx == varUnknown || tx == varDispatch, iy = ty == varUnknown || ty == varDispatch;
  // Interfaces are equal when the pointers are, whether tagged Unknown or Dispatch; an interface
  // never equals another kind.
  if (ix || iy) return ix && iy && x.FIntf == y.FIntf;
  if (tx == varError || ty == varError) return tx == ty && x.FInt == y.FInt;
  if (IsText(tx) || IsText(ty)) {
    const TVariant& text = IsText(tx) ? x : y;
    const TVariant& number = IsText(tx) ? y : x;
    double d;
    // Text that is not a number makes the two unequal instead of throwing.
    return text.TextNumber(d) && d == number.AsDouble();
  }
  if (IsIntegral(tx) && IsIntegral(ty)) {
    // A UInt64 of 2^64 - 1 and an Int64 of -1 have the same bits in FInt; these flags keep them
    // apart.
    bool ux = tx == varUInt64 && x.FInt < 0, uy = ty == varUInt64 && y.FInt < 0;
    return ux == uy && x.FInt == y.FInt;
  }
  // Comparing the scaled integers is exact, while a double could merge large amounts that differ
  // slightly.
  if (tx == varCurrency && ty == varCurrency) return x.FInt == y.FInt;
  return x.AsDouble() == y.AsDouble();
}

String VarToStr(const TVariant& v) {
  // AsString throws on Null, so Null is handled before it is called.
  return v.IsNull() ? String() : v.AsString();
}

String VarToStrDef(const TVariant& v, const String& def) {
  return v.IsNull() ? def : v.AsString();
}

}  // namespace rtl
