// Variants: a value of one of the platform's variant types, with its type code, and the
// platform's conversions between the types.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Interfaces.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

using TVarType = uint16_t;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;
constexpr TVarType varUString = 0x0102;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varByRef = 0x4000;

// A fixed-point amount with four decimals, held as the amount times 10000.
struct KT_PLATFORM_API Currency {
  int64_t Value = 0;
  // Rounds to the nearest ten-thousandth (halves to even); out of range raises
  // EVariantOverflowError.
  static Currency FromDouble(double value);
  double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
  friend bool operator==(Currency, Currency) = default;
};

// The amount with up to four decimals, trailing zeros dropped ("1.5", "-0.0001", "3").
KT_PLATFORM_API String CurrToStr(Currency value);
KT_PLATFORM_API String CurrToStr(Currency value, const TFormatSettings& settings);

// The name of a type code: "Empty", "Null", "Smallint", "Integer", "Single", "Double",
// "Currency", "Date", "OleStr", "Dispatch", "Error", "Boolean", "Variant", "Unknown",
// "ShortInt", "Byte", "Word", "LongWord", "Int64", "UInt64", "String", "UnicodeString";
// "Unknown" for others. A by-reference code gets no mark.
KT_PLATFORM_API String VarTypeAsText(TVarType type);

// A variant value. Interface values hold one reference; a variant reference (varVariant with
// varByRef) points at another variant that must outlive it, and reads through to it.
class KT_PLATFORM_API TVariant {
 public:
  TVariant() = default;
  TVariant(int16_t v) : FType(varSmallint) { FInt = v; }
  TVariant(int32_t v) : FType(varInteger) { FInt = v; }
  TVariant(float v) : FType(varSingle) { FFloat = v; }
  TVariant(double v) : FType(varDouble) { FFloat = v; }
  TVariant(Currency v) : FType(varCurrency) { FInt = v.Value; }
  TVariant(bool v) : FType(varBoolean) { FInt = v ? -1 : 0; }
  TVariant(int8_t v) : FType(varShortInt) { FInt = v; }
  TVariant(uint8_t v) : FType(varByte) { FInt = v; }
  TVariant(uint16_t v) : FType(varWord) { FInt = v; }
  TVariant(uint32_t v) : FType(varLongWord) { FInt = v; }
  TVariant(int64_t v) : FType(varInt64) { FInt = v; }
  TVariant(uint64_t v) : FType(varUInt64) { FInt = static_cast<int64_t>(v); }
  TVariant(long long v) : TVariant(static_cast<int64_t>(v)) {}
  TVariant(unsigned long long v) : TVariant(static_cast<uint64_t>(v)) {}
  // UTF-16 text: varUString.
  TVariant(const String& v) : FType(varUString), FText(v) {}
  TVariant(const char16_t* v) : FType(varUString), FText(v ? v : u"") {}
  // A C++ literal, taken as UTF-8: varUString.
  TVariant(const char* v) : FType(varUString), FText(Utf8ToString(v ? v : "")) {}
  // An interface: varUnknown, holding a reference (null gives an empty interface value).
  TVariant(IInterface* v);
  // Other pointers would silently become Booleans.
  TVariant(const void*) = delete;

  // The other kinds, which share a C++ type with the ones above.
  static TVariant Null();
  static TVariant FromDateTime(TDateTime v);        // varDate
  static TVariant FromOleStr(const WideString& v);  // varOleStr
  // 8-bit text in the ANSI code page: varString.
  static TVariant FromAnsiString(const AnsiString& v);
  static TVariant FromError(int32_t code);  // varError
  static TVariant FromDispatch(IInterface* v);
  // varVariant | varByRef: reads through to target.
  static TVariant Ref(TVariant& target);

  TVariant(const TVariant& other);
  TVariant(TVariant&& other) noexcept;
  TVariant& operator=(TVariant other) noexcept;
  ~TVariant();

  // The type code, varByRef included for a variant reference.
  TVarType VType() const { return FType; }
  bool IsEmpty() const { return Target().FType == varEmpty; }
  bool IsNull() const { return Target().FType == varNull; }

  // Conversions by the platform's rules. Empty reads as 0, "" and false; Null, errors,
  // interfaces and text that is no such value raise EVariantTypeCastError "Could not convert
  // variant of type (X) into type (Y)"; a value out of the target's range raises
  // EVariantOverflowError. Floats round to integers halves to even; true is -1.
  // Text reads as an integer, a float (default settings) or "True"/"False".
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  Currency AsCurrency() const;
  // Numbers by IntToStr and FloatToStr, Booleans as "True"/"False", dates by DateTimeToStr,
  // currency by CurrToStr (default settings); Empty gives "".
  String AsString() const;
  // The interface held by varUnknown or varDispatch (no reference added); null for Empty.
  IInterface* AsInterface() const;
  int32_t ErrorCode() const;

  // Null equals only Null, Empty only Empty; texts compare exactly; numbers, Booleans and
  // dates by value; a text and a number compare by the text's number (false when it has
  // none); interfaces by identity.
  friend KT_PLATFORM_API bool operator==(const TVariant& a, const TVariant& b);

 private:
  const TVariant& Target() const;
  [[noreturn]] void CastError(TVarType to) const;
  bool TextNumber(double& value) const;

  TVarType FType = varEmpty;
  int64_t FInt = 0;
  double FFloat = 0;
  IInterface* FIntf = nullptr;
  TVariant* FRef = nullptr;
  String FText;
  AnsiString FAnsi;
};

using Variant = TVariant;

// The variant's type code (varByRef included).
inline TVarType VarType(const TVariant& v) {
  return v.VType();
}
inline bool VarIsEmpty(const TVariant& v) {
  return v.IsEmpty();
}
inline bool VarIsNull(const TVariant& v) {
  return v.IsNull();
}
// The text of the value; Null gives "" instead of an error.
KT_PLATFORM_API String VarToStr(const TVariant& v);
KT_PLATFORM_API String VarToStrDef(const TVariant& v, const String& def);

}  // namespace rtl
