// Format settings, text and number conversion, Format, string helpers, and file and folder
// operations (UTF-16 names, UTF-8 on disk, '/' as the separator).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

// Days since 30 December 1899; the fraction is the time of day (see DateUtils.h).
using TDateTime = double;

// Number, currency and date-time formatting rules. A zero separator character is left out
// where it would be written.
struct KT_PLATFORM_API TFormatSettings {
  String CurrencyString;
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  uint8_t CurrencyDecimals = 0;
  char16_t DateSeparator = 0;
  char16_t TimeSeparator = 0;
  char16_t ListSeparator = 0;
  String ShortDateFormat;
  String LongDateFormat;
  String TimeAMString;
  String TimePMString;
  String ShortTimeFormat;
  String LongTimeFormat;
  String ShortMonthNames[12];
  String LongMonthNames[12];
  String ShortDayNames[7];  // Sunday first
  String LongDayNames[7];
  char16_t ThousandSeparator = 0;
  char16_t DecimalSeparator = 0;
  uint16_t TwoDigitYearCenturyWindow = 0;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $",
  // 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 0;

  // United States English: "$", 2 decimals, '/', ':', ',', "M/d/yyyy", "dddd, MMMM d, yyyy",
  // "AM"/"PM", "h:mm AMPM", "h:mm:ss AMPM", English names, ',' thousands, '.' decimals,
  // two-digit years within 50 years of the current year.
  static TFormatSettings EnglishUS();
};

// The process-wide default settings (EnglishUS at start), used by the forms without a
// settings argument. Change it from one thread before others read it.
KT_PLATFORM_API TFormatSettings& FormatSettings();

// Integers.
KT_PLATFORM_API String IntToStr(int32_t value);
KT_PLATFORM_API String IntToStr(int64_t value);
KT_PLATFORM_API String UIntToStr(uint64_t value);
// Upper-case hexadecimal with at least digits digits; negative values in two's complement of
// the argument's width (8 or 16 digits).
KT_PLATFORM_API String IntToHex(int32_t value, int digits);
KT_PLATFORM_API String IntToHex(int64_t value, int digits);
KT_PLATFORM_API String IntToHex(uint64_t value, int digits);

// Leading blanks, an optional sign, then decimal digits, or hexadecimal ones after "$", "0x"
// or "0X". Hexadecimal takes the full unsigned width (so "$FFFFFFFF" is -1); decimal must fit.
// Anything else, an empty text included, raises EConvertError "'TEXT' is not a valid integer
// value".
KT_PLATFORM_API int32_t StrToInt(std::u16string_view text);
KT_PLATFORM_API int64_t StrToInt64(std::u16string_view text);
KT_PLATFORM_API int32_t StrToIntDef(std::u16string_view text, int32_t def);
KT_PLATFORM_API int64_t StrToInt64Def(std::u16string_view text, int64_t def);
KT_PLATFORM_API bool TryStrToInt(std::u16string_view text, int32_t& value);
KT_PLATFORM_API bool TryStrToInt64(std::u16string_view text, int64_t& value);

// Floating point. NaN and the infinities are written "NAN", "INF" and "-INF" by every form.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The general format with 15 significant digits, no trailing zeros: fixed notation while the
// value has at most 15 integer digits and is not below 0.0001, else "1.5E20", "1E-7".
KT_PLATFORM_API String FloatToStr(double value);
KT_PLATFORM_API String FloatToStr(double value, const TFormatSettings& settings);
// precision: significant digits (1 to 18). digits: for ffGeneral and ffExponent the least
// number of exponent digits (0 to 4), for the others the decimals (0 to 18). Halves round
// away from zero. ffFixed, ffNumber and ffCurrency turn to the general exponent form when the
// value has more integer digits than precision.
KT_PLATFORM_API String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
KT_PLATFORM_API String FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                   const TFormatSettings& settings);

// Blanks around, an optional sign, digits with the settings' decimal separator, an optional
// exponent ("E" or "e", optional sign, digits); "NAN", "INF", "+INF", "-INF" in any case.
// Values too small become 0; too large ones and anything else raise EConvertError
// "'TEXT' is not a valid floating point value".
KT_PLATFORM_API double StrToFloat(std::u16string_view text);
KT_PLATFORM_API double StrToFloat(std::u16string_view text, const TFormatSettings& settings);
KT_PLATFORM_API double StrToFloatDef(std::u16string_view text, double def);
KT_PLATFORM_API double StrToFloatDef(std::u16string_view text, double def,
                                     const TFormatSettings& settings);
KT_PLATFORM_API bool TryStrToFloat(std::u16string_view text, double& value);
KT_PLATFORM_API bool TryStrToFloat(std::u16string_view text, double& value,
                                   const TFormatSettings& settings);

// One argument of Format: an integer (32 or 64 bits, signed or not), a float, a character, a
// string (8-bit strings are taken as UTF-8) or a pointer.
class KT_PLATFORM_API TVarRec {
 public:
  enum class Kind { Integer, Int64, UInt64, Extended, Boolean, Char, String, Pointer };
  TVarRec(int v) : FKind(Kind::Integer), FInt(v) {}
  TVarRec(unsigned v) : FKind(Kind::Int64), FInt(v) {}
  TVarRec(long v) : FKind(Kind::Int64), FInt(v) {}
  TVarRec(long long v) : FKind(Kind::Int64), FInt(v) {}
  TVarRec(unsigned long v) : FKind(Kind::UInt64), FInt(static_cast<int64_t>(v)) {}
  TVarRec(unsigned long long v) : FKind(Kind::UInt64), FInt(static_cast<int64_t>(v)) {}
  TVarRec(double v) : FKind(Kind::Extended), FFloat(v) {}
  TVarRec(float v) : FKind(Kind::Extended), FFloat(v) {}
  TVarRec(bool v) : FKind(Kind::Boolean), FInt(v) {}
  TVarRec(char16_t v) : FKind(Kind::Char), FText(1, v) {}
  TVarRec(const char16_t* v) : FKind(Kind::String), FText(v ? v : u"") {}
  TVarRec(std::u16string_view v) : FKind(Kind::String), FText(v) {}
  TVarRec(const String& v) : FKind(Kind::String), FText(v) {}
  TVarRec(const char* v) : FKind(Kind::String), FText(Utf8ToString(v ? v : "")) {}
  TVarRec(const std::string& v) : FKind(Kind::String), FText(Utf8ToString(v)) {}
  TVarRec(const void* v) : FKind(Kind::Pointer), FPointer(v) {}
  TVarRec(std::nullptr_t) : FKind(Kind::Pointer), FPointer(nullptr) {}

  Kind VType() const { return FKind; }
  int64_t AsInt64() const { return FInt; }
  double AsDouble() const { return FFloat; }
  const String& AsString() const { return FText; }
  const void* AsPointer() const { return FPointer; }

 private:
  Kind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  String FText;
  const void* FPointer = nullptr;
};

// Formats like the platform: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" (taken from the next argument); "%%" is one "%". Types:
// d (integer; precision = least digits), u (unsigned), x (upper-case hexadecimal), e
// (ffExponent, precision 15, 3 exponent digits), f (ffFixed, 2 decimals), g (ffGeneral,
// precision 15, 3 exponent digits), n (ffNumber, 2 decimals), m (ffCurrency, CurrencyDecimals),
// p (pointer, 16 hexadecimal digits), s (string; precision = most characters). Width pads with
// blanks, on the left unless "-". A bad format (a width, precision or index above 2^20
// included) or an argument of the wrong kind raises
// EConvertError "Format 'FORMAT' invalid or incompatible with argument"; a missing argument
// "No argument for format 'FORMAT'".
KT_PLATFORM_API String Format(std::u16string_view format, std::initializer_list<TVarRec> args);
KT_PLATFORM_API String Format(std::u16string_view format, std::initializer_list<TVarRec> args,
                              const TFormatSettings& settings);
KT_PLATFORM_API String Format(std::u16string_view format, std::span<const TVarRec> args,
                              const TFormatSettings& settings);

// Strings.
// Removes characters up to ' ' (control characters included) from both ends, or one end.
KT_PLATFORM_API String Trim(std::u16string_view text);
KT_PLATFORM_API String TrimLeft(std::u16string_view text);
KT_PLATFORM_API String TrimRight(std::u16string_view text);
// "-1" and "0", or with useBoolStrs "True" and "False".
KT_PLATFORM_API String BoolToStr(bool value, bool useBoolStrs = false);
// A number (through TryStrToFloat: true unless zero), or "True"/"False" in any case; anything
// else raises EConvertError "'TEXT' is not a valid boolean value".
KT_PLATFORM_API bool StrToBool(std::u16string_view text);
KT_PLATFORM_API bool StrToBoolDef(std::u16string_view text, bool def);
KT_PLATFORM_API bool TryStrToBool(std::u16string_view text, bool& value);
// The text between quote characters, each inner quote doubled.
KT_PLATFORM_API String AnsiQuotedStr(std::u16string_view text, char16_t quote);
KT_PLATFORM_API String QuotedStr(std::u16string_view text);
// Reads a quoted text starting at pos (which must be at a quote character): the text up to the
// closing quote, doubled quotes read as one; an unclosed quote runs to the end. Moves pos past
// what was read. Returns empty and leaves pos when text[pos] is not the quote.
KT_PLATFORM_API String AnsiExtractQuotedStr(std::u16string_view text, size_t& pos, char16_t quote);
// The unquoted text when text starts and ends with the quote; text unchanged when it does
// not (a quoted start followed by more text gives the quoted start).
KT_PLATFORM_API String AnsiDequotedStr(std::u16string_view text, char16_t quote);
// Code-unit comparison: <0, 0, >0.
KT_PLATFORM_API int CompareStr(std::u16string_view a, std::u16string_view b);
KT_PLATFORM_API bool SameStr(std::u16string_view a, std::u16string_view b);

// The system's text for an error number (an errno value), as every message of the platform
// and the library words it: "No such file or directory"; "Unknown error N" for a number the
// system does not know. Safe to call from any thread.
KT_PLATFORM_API String SysErrorMessage(int errorCode);

// Files and folders.
constexpr char16_t PathDelim = u'/';
constexpr char16_t PathSep = u':';

// A regular file (links followed).
KT_PLATFORM_API bool FileExists(const String& fileName);
// A directory (links followed).
KT_PLATFORM_API bool DirectoryExists(const String& directory);
// Removes a file (not a directory); false when it cannot.
KT_PLATFORM_API bool DeleteFile(const String& fileName);
// Renames atomically, refusing to replace an existing target (false then, and on any error).
KT_PLATFORM_API bool RenameFile(const String& oldName, const String& newName);
// Renames atomically, replacing an existing target file; false on error.
KT_PLATFORM_API bool ReplaceFile(const String& source, const String& target);
// Makes one directory (its parent must exist); false when it cannot.
KT_PLATFORM_API bool CreateDir(const String& directory);
// Makes the directory and any missing parents; true when it exists afterwards. An empty name
// raises EInOutError "Unable to create directory".
KT_PLATFORM_API bool ForceDirectories(const String& directory);
// Removes an empty directory; false when it cannot.
KT_PLATFORM_API bool RemoveDir(const String& directory);

// Name parts: path = up to and including the last '/'; dir = path without its final '/'
// (unless that leaves nothing or ends in another '/'); name = after the last '/'; ext = from
// the last '.' of the name part, with the dot (empty when the name has no dot).
KT_PLATFORM_API String ExtractFilePath(std::u16string_view fileName);
KT_PLATFORM_API String ExtractFileDir(std::u16string_view fileName);
KT_PLATFORM_API String ExtractFileName(std::u16string_view fileName);
KT_PLATFORM_API String ExtractFileExt(std::u16string_view fileName);
// Replaces the extension (or appends ext when there is none); ext includes its dot.
KT_PLATFORM_API String ChangeFileExt(std::u16string_view fileName, std::u16string_view ext);
KT_PLATFORM_API String IncludeTrailingPathDelimiter(std::u16string_view path);
// Removes one trailing '/' (so "/" becomes empty).
KT_PLATFORM_API String ExcludeTrailingPathDelimiter(std::u16string_view path);
// The absolute name: relative names are taken from the current directory; "." and ".."
// parts and repeated '/' are resolved by text, links are not.
KT_PLATFORM_API String ExpandFileName(std::u16string_view fileName);
// The current directory, without a trailing '/' (except "/").
KT_PLATFORM_API String GetCurrentDir();
KT_PLATFORM_API bool SetCurrentDir(const String& directory);
// The file's last modification time as local date-time; false when the file does not exist.
KT_PLATFORM_API bool FileAge(const String& fileName, TDateTime& age);

// File attributes of directory enumeration.
constexpr int32_t faReadOnly = 0x01;  // no write permission bit is set
constexpr int32_t faHidden = 0x02;    // the name starts with "." (other than "." and "..")
constexpr int32_t faSysFile = 0x04;   // neither a regular file nor a directory
constexpr int32_t faVolumeID = 0x08;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;  // a regular file
constexpr int32_t faNormal = 0x80;
constexpr int32_t faSymLink = 0x400;  // a symbolic link (its target's attributes are given)
constexpr int32_t faAnyFile = 0x1FF;

struct TSearchState;

// One entry found by FindFirst/FindNext. Copies share the enumeration.
struct KT_PLATFORM_API TSearchRec {
  String Name;  // the entry's name, without the folder
  int64_t Size = 0;
  int32_t Attr = 0;
  int32_t Time = 0;         // last modification, local time, packed as an MS-DOS date and time
  TDateTime TimeStamp = 0;  // last modification, local time
  int32_t ExcludeAttr = 0;
  std::shared_ptr<TSearchState> FindHandle;
};

// Enumerates the folder of path (the part up to the last '/', or the current folder) for names
// that match its last part: '*' any run, '?' one character, and "*.*" every name; letter case
// counts. An entry with faHidden, faSysFile, faVolumeID or faDirectory is given only when attr
// holds that attribute. Entries come in the file system's order, which is no particular one.
// Returns 0 with the first entry, or an error code (2 when nothing matches) after closing.
KT_PLATFORM_API int FindFirst(const String& path, int32_t attr, TSearchRec& rec);
// The next entry: 0, or 2 at the end.
KT_PLATFORM_API int FindNext(TSearchRec& rec);
// Ends the enumeration; harmless when already ended.
KT_PLATFORM_API void FindClose(TSearchRec& rec);

}  // namespace rtl
