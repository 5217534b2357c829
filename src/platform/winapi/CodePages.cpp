/*
 * Converts text between byte code pages and UTF-16, and tells callers which code pages it can
 * convert. A call resolves its code page to an index into one constant table, converts the whole
 * input into a string through Decode or Encode, and copies that to the caller's buffer through
 * Deliver. Single-byte pages use lookup tables built once and shared by the threads, the symbol
 * page is plain arithmetic, and the other pages use ICU converters cached per thread, though UTF-8
 * is decoded by the rtl functions.
 */
#include <doZeraDazivod23/platform/winapi/CodePages.h>

#include <doZeraDazivod23/platform/rtl/Strings.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Errors.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace winapi {

namespace {

// Corrections to ICU's tables where the platform's own table differs. IBM's PC tables map
// the bytes 0x1A, 0x1C and 0x7F to each other's controls; the platform maps each to itself.
enum Fix : uint8_t {
  kNoFix = 0,
  kPcControls = 1,  // 0x1A, 0x1C, 0x7F map to themselves
  kMicroSign = 2,   // 0xE6 is U+00B5 MICRO SIGN, not U+03BC
  kNotSign = 4,     // 0xAA is U+00AC NOT SIGN (852)
};

// SingleByte picks the lookup tables over a direct ICU conversion. Fixes is read only by
// BuildTable, so it matters on single-byte rows alone; 437 holds 1 | 2 = 3, both corrections at
// once.
struct PageInfo {
  UINT CodePage;
  const char* IcuName;
  bool SingleByte;
  uint8_t Fixes;
};

// The code pages the stand-in converts, with the ICU converter whose table matches the
// platform's. 932 is "windows-31j" in ICU's naming (Shift_JIS with the NEC and IBM rows).
constexpr PageInfo kPages[] = {
    {437, "ibm-437_P100-1995", true, kPcControls | kMicroSign},
    {737, "ibm-737_P100-1997", true, kPcControls},
    {775, "ibm-775_P100-1996", true, kPcControls},
    {850, "ibm-850_P100-1995", true, kPcControls},
    {852, "ibm-852_P100-1995", true, kPcControls | kNotSign},
    {855, "ibm-855_P100-1995", true, kPcControls},
    {857, "ibm-857_P100-1995", true, kPcControls},
    {858, "ibm-858_P100-1997", true, kPcControls},
    {860, "ibm-860_P100-1995", true, kPcControls | kMicroSign},
    {861, "ibm-861_P100-1995", true, kPcControls | kMicroSign},
    {862, "ibm-862_P100-1995", true, kPcControls | kMicroSign},
    {863, "ibm-863_P100-1995", true, kPcControls | kMicroSign},
    {865, "ibm-865_P100-1995", true, kPcControls | kMicroSign},
    {866, "ibm-866_P100-1995", true, kPcControls},
    {874, "windows-874-2000", true, kNoFix},
    {932, "windows-31j", false, kNoFix},
    {936, "windows-936-2000", false, kNoFix},
    {949, "windows-949-2000", false, kNoFix},
    {950, "windows-950-2000", false, kNoFix},
    {1250, "windows-1250", true, kNoFix},
    {1251, "windows-1251", true, kNoFix},
    {1252, "windows-1252", true, kNoFix},
    {1253, "windows-1253", true, kNoFix},
    {1254, "windows-1254", true, kNoFix},
    {1255, "windows-1255", true, kNoFix},
    {1256, "windows-1256", true, kNoFix},
    {1257, "windows-1257", true, kNoFix},
    {1258, "windows-1258", true, kNoFix},
    {10000, "macos-0_2-10.2", true, kNoFix},
    {10006, "x-mac-greek", true, kNoFix},
    {10007, "x-mac-cyrillic", true, kNoFix},
    {10029, "x-mac-centraleurroman", true, kNoFix},
    {10081, "x-mac-turkish", true, kNoFix},
    {20866, "KOI8-R", true, kNoFix},
    {21866, "KOI8-U", true, kNoFix},
    {28591, "ISO-8859-1", true, kNoFix},
    {28592, "ISO-8859-2", true, kNoFix},
    {28593, "ISO-8859-3", true, kNoFix},
    {28594, "ISO-8859-4", true, kNoFix},
    {28595, "ISO-8859-5", true, kNoFix},
    {28596, "ISO-8859-6", true, kNoFix},
    {28597, "ISO-8859-7", true, kNoFix},
    {28598, "ISO-8859-8", true, kNoFix},
    {28599, "ISO-8859-9", true, kNoFix},
    {28603, "ISO-8859-13", true, kNoFix},
    {28605, "ISO-8859-15", true, kNoFix},
    {54936, "GB18030", false, kNoFix},
    {CP_UTF7, "UTF-7", false, kNoFix},
    {CP_UTF8, "UTF-8", false, kNoFix},
};
constexpr size_t kPageCount = std::size(kPages);
// Lies one past the last row, so this index must be tested for before it is used on kPages, the
// converter slots or the tables.
constexpr size_t kSymbolPage = kPageCount;  // CP_SYMBOL, converted without ICU
constexpr char16_t kReplacement = 0xFFFD;

// The code page after resolving the special values, as an index into kPages (kSymbolPage
// for the symbol page), or -1 when it is not available.
long Resolve(UINT codePage) {
  // The settings are read at each lookup of a special value, so a change applies from the next
  // call. The switch runs once: a setting that itself held CP_ACP would end at -1.
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      codePage = Settings().AnsiCodePage;
      break;
    case CP_OEMCP:
      codePage = Settings().OemCodePage;
      break;
    case CP_MACCP:
      codePage = Settings().MacCodePage;
      break;
    default:
      break;
  }
  if (codePage == CP_SYMBOL) return static_cast<long>(kSymbolPage);
  for (size_t i = 0; i < kPageCount; ++i)
    if (kPages[i].CodePage == codePage) return static_cast<long>(i);
  return -1;
}

bool Utf(size_t index) {
  return index < kPageCount &&
         (kPages[index].CodePage == CP_UTF8 || kPages[index].CodePage == CP_UTF7);
}

// ICU converters are not thread-safe; each thread keeps its own, opened on first use.
struct ConverterCache {
  std::array<UConverter*, kPageCount> Slots{};
  ConverterCache() = default;
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (UConverter* c : Slots)
      if (c != nullptr) ucnv_close(c);
  }
};

// Takes an index below kPageCount. The thread's cache owns the result, so callers must not close
// it or pass it to another thread. Callbacks set on a converter stay set afterwards, which is why
// Decode and Encode install their own before converting. A failed open is tried again on the next
// call.
UConverter* ConverterFor(size_t index) {
  thread_local ConverterCache cache;
  UConverter*& slot = cache.Slots[index];
  if (slot == nullptr) {
    UErrorCode error = U_ZERO_ERROR;
    slot = ucnv_open(kPages[index].IcuName, &error);
    if (U_FAILURE(error)) slot = nullptr;
  }
  return slot;
}

// A single-byte page as two tables: byte to UTF-16 (U+FFFD for an undefined byte) and the
// sorted inverse. Built once per page from ICU's table plus the corrections above.
struct SingleByteTable {
  std::array<char16_t, 256> ToUnicode{};
  // Holds one pair per character, ordered by character, and none for U+FFFD; the binary search in
  // Encode depends on that order.
  std::vector<std::pair<char16_t, uint8_t>> FromUnicode;

  bool Encode(char16_t c, uint8_t& byte) const {
    if (c < 0x80 && ToUnicode[c] == c) {
      byte = static_cast<uint8_t>(c);
      return true;
    }
    // Byte 0 makes this the smallest pair for c, so the search lands on c's own entry if there is
    // one. In page 1252, U+20AC finds (0x20AC, 0x80) and gives 0x80.
    auto it = std::lower_bound(FromUnicode.begin(), FromUnicode.end(),
                               std::pair<char16_t, uint8_t>(c, 0));
    if (it == FromUnicode.end() || it->first != c) return false;
    byte = it->second;
    return true;
  }
};

// Null when the converter cannot be opened. The converter belongs to the calling thread, but the
// finished table keeps no reference to it, so other threads can read the table.
std::unique_ptr<SingleByteTable> BuildTable(size_t index) {
  UConverter* cnv = ConverterFor(index);
  if (cnv == nullptr) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  // Stop at undefined bytes rather than substitute: ICU substitutes U+001A for some tables.
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    UChar out[4];
    error = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &error);
    table->ToUnicode[b] = (U_SUCCESS(error) && n == 1) ? out[0] : kReplacement;
  }
  uint8_t fixes = kPages[index].Fixes;
  // The corrections must come before the inverse is built, or the two directions would disagree:
  // with kMicroSign, 0xE6 reads as U+00B5 and U+00B5 must write 0xE6.
  if (fixes & kPcControls) {
    table->ToUnicode[0x1A] = 0x1A;
    table->ToUnicode[0x1C] = 0x1C;
    table->ToUnicode[0x7F] = 0x7F;
  }
  if (fixes & kMicroSign) table->ToUnicode[0xE6] = 0x00B5;
  if (fixes & kNotSign) table->ToUnicode[0xAA] = 0x00AC;
  for (int b = 0; b < 256; ++b)
    if (table->ToUnicode[b] != kReplacement)
      table->FromUnicode.emplace_back(table->ToUnicode[b], static_cast<uint8_t>(b));
  // Pairs sort by character and then by byte, which puts the lowest byte first among equals;
  // std::unique keeps that first one.
  std::sort(table->FromUnicode.begin(), table->FromUnicode.end());
  // A character reached from two bytes encodes to the lower byte.
  table->FromUnicode.erase(
      std::unique(table->FromUnicode.begin(), table->FromUnicode.end(),
                  [](const auto& a, const auto& b) { return a.first == b.first; }),
      table->FromUnicode.end());
  return table;
}

// Concurrent first callers wait for one build, and nothing changes a table afterwards, so the
// result is read without a lock. A build that returned null also counts as done: that page keeps
// giving null.
const SingleByteTable* TableFor(size_t index) {
  static std::array<std::once_flag, kPageCount> once;
  static std::array<std::unique_ptr<SingleByteTable>, kPageCount> tables;
  std::call_once(once[index], [index] { tables[index] = BuildTable(index); });
  return tables[index].get();
}

// Single bytes of multi-byte pages that the platform's table maps and ICU's leaves
// undefined: each is read as, and written from, its one character. (ICU's 936, 949 and 950
// tables already hold the platform's 0x80 and 0xFF.)
struct ExtraByte {
  UINT CodePage;
  uint8_t Byte;
  char16_t Char;
};
// Both callbacks search this list, so a byte survives a round trip: on 932, 0xA0 reads as U+F8F0
// and U+F8F0 writes 0xA0. An entry takes effect only where ICU itself finds no mapping.
constexpr ExtraByte kExtraBytes[] = {
    {932, 0x80, 0x0080}, {932, 0xA0, 0xF8F0}, {932, 0xFD, 0xF8F1},
    {932, 0xFE, 0xF8F2}, {932, 0xFF, 0xF8F3},
};

struct ConversionContext {
  UINT CodePage;
  bool Strict;
  bool UsedDefault = false;
};

// Decoding: the page's extra bytes, then for any other invalid or unassigned sequence
// U+FFFD, or a stop when strict. (ICU's own substitution writes U+001A for tables whose
// substitution byte is 0x1A.)
void DecodeCallback(const void* context, UConverterToUnicodeArgs* args, const char* units,
                    int32_t length, UConverterCallbackReason reason, UErrorCode* error) {
  // Reset and close notices must leave before the context is read: the cached converter outlives
  // the Decode call whose local context it was given.
  if (reason > UCNV_IRREGULAR) return;
  const auto& c = *static_cast<const ConversionContext*>(context);
  // Only a lone byte can be an extra byte. The cast matters where char is signed and 0xA0 would
  // compare as -96.
  if (length == 1) {
    for (const ExtraByte& e : kExtraBytes) {
      if (e.CodePage == c.CodePage && e.Byte == static_cast<uint8_t>(units[0])) {
        *error = U_ZERO_ERROR;
        const UChar ch = e.Char;
        ucnv_cbToUWriteUChars(args, &ch, 1, 0, error);
        return;
      }
    }
  }
  if (c.Strict) return;  // the error stands and ends the conversion
  *error = U_ZERO_ERROR;
  static const UChar kFFFD = kReplacement;
  ucnv_cbToUWriteUChars(args, &kFFFD, 1, 0, error);
}

// Decoding: false when strict and the input holds an invalid or unassigned sequence.
bool Decode(size_t index, bool strict, std::string_view in, std::u16string& out) {
  out.clear();
  if (index == kSymbolPage) {
    out.reserve(in.size());
    // Bytes below 0x20 keep their value and the others move to the private use range: 0x41 becomes
    // U+F041. No byte is invalid, so strict changes nothing.
    for (unsigned char b : in) out.push_back(b < 0x20 ? b : static_cast<char16_t>(0xF000 + b));
    return true;
  }
  if (kPages[index].SingleByte) {
    const SingleByteTable* table = TableFor(index);
    if (table == nullptr) return false;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      char16_t c = table->ToUnicode[static_cast<unsigned char>(in[i])];
      if (c == kReplacement && strict) return false;
      out[i] = c;
    }
    return true;
  }
  if (kPages[index].CodePage == CP_UTF8) {
    // The platform's one UTF-8 decoder and its rule for malformed bytes.
    if (strict) {
      // Utf8ToString returns only the text, with no sign of malformed bytes, so strict mode walks
      // the input first and stops at the first invalid step.
      for (size_t i = 0; i < in.size();) {
        const rtl::TUtf8Step step = rtl::Utf8Step(in.substr(i));
        if (!step.Valid) return false;
        i += step.Length;
      }
    }
    out = rtl::Utf8ToString(in);
    return true;
  }
  UConverter* cnv = ConverterFor(index);
  if (cnv == nullptr) return false;
  UErrorCode error = U_ZERO_ERROR;
  const ConversionContext context{kPages[index].CodePage, strict};
  ucnv_setToUCallBack(cnv, DecodeCallback, &context, nullptr, nullptr, &error);
  // Every decoder here gives at most one UTF-16 unit per input byte; retry if not.
  out.resize(in.size() + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    error = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), in.data(),
                              static_cast<int32_t>(in.size()), &error);
    // On overflow ICU still returns the full length needed, so the second attempt has room for the
    // text and a terminator.
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n) + 1);
      continue;
    }
    if (U_FAILURE(error)) return false;
    out.resize(static_cast<size_t>(n));
    return true;
  }
  return false;
}

// Encoding: the page's extra bytes, then for any other character the page lacks a stop
// when strict, else the substitution of ICU's own callback, noted.
void EncodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                    int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                    UErrorCode* error) {
  auto& c = *static_cast<ConversionContext*>(const_cast<void*>(context));
  if (reason == UCNV_UNASSIGNED) {
    for (const ExtraByte& e : kExtraBytes) {
      if (e.CodePage == c.CodePage && static_cast<UChar32>(e.Char) == codePoint) {
        *error = U_ZERO_ERROR;
        const char byte = static_cast<char>(e.Byte);
        ucnv_cbFromUWriteBytes(args, &byte, 1, 0, error);
        return;
      }
    }
  }
  if (reason <= UCNV_IRREGULAR) {
    if (c.Strict) return;  // the error stands and ends the conversion
    c.UsedDefault = true;
  }
  // The null context makes ICU substitute for unassigned, illegal and irregular input alike. Reset
  // and close notices also get here, and ICU's callback ignores them.
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, error);
}

// False covers both a missing table or converter and a strict stop. strict is looked at only on
// the ICU path, which is enough because WideCharToMultiByte sets it for UTF-8 alone.
bool Encode(size_t index, bool strict, std::u16string_view in, char defaultChar, std::string& out,
            bool& usedDefault) {
  out.clear();
  usedDefault = false;
  if (index == kSymbolPage || kPages[index].SingleByte) {
    const SingleByteTable* table = index == kSymbolPage ? nullptr : TableFor(index);
    if (index != kSymbolPage && table == nullptr) return false;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      char16_t c = in[i];
      uint8_t byte = 0;
      bool ok;
      // A null table means the symbol page here. This reverses Decode: U+F041 is cut to 0x41,
      // while a plain U+0041 is refused, since Decode does not produce it.
      if (table == nullptr)
        ok = c < 0x20
                 ? (byte = static_cast<uint8_t>(c), true)
                 : (c >= 0xF020 && c <= 0xF0FF ? (byte = static_cast<uint8_t>(c), true) : false);
      else
        ok = table->Encode(c, byte);
      // For the pair D83D DE00 the step below moves i onto the second unit and the loop's own
      // increment passes it, so one byte is written for two units.
      if (!ok) {
        // A surrogate pair is one character and gets one default character.
        i += rtl::Utf16Step(in.substr(i)).Length - 1;
        usedDefault = true;
        byte = static_cast<uint8_t>(defaultChar);
      }
      out.push_back(static_cast<char>(byte));
    }
    return true;
  }
  UConverter* cnv = ConverterFor(index);
  if (cnv == nullptr) return false;
  UErrorCode error = U_ZERO_ERROR;
  ConversionContext context{kPages[index].CodePage, strict};
  ucnv_setFromUCallBack(cnv, EncodeCallback, &context, nullptr, nullptr, &error);
  error = U_ZERO_ERROR;
  // The UTF pages replace an unpaired surrogate with U+FFFD and ignore defaultChar; the other
  // pages take defaultChar as a one-byte substitute.
  if (Utf(index)) {
    static const UChar kFFFD = kReplacement;
    ucnv_setSubstString(cnv, &kFFFD, 1, &error);
  } else {
    ucnv_setSubstChars(cnv, &defaultChar, 1, &error);
  }
  // Two bytes per unit is a first guess. Three U+20AC in UTF-8 get 2 * 3 + 1 = 7 bytes but need 9,
  // so the second attempt runs with 10.
  size_t capacity = in.size() * 2 + 1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(capacity);
    error = U_ZERO_ERROR;
    // An attempt that overflowed may have set this already; the flag has to describe the output
    // that is kept.
    context.UsedDefault = false;
    int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                static_cast<int32_t>(in.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      capacity = static_cast<size_t>(n) + 1;
      continue;
    }
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) return false;
    out.resize(static_cast<size_t>(n));
    usedDefault = context.UsedDefault;
    return true;
  }
  return false;
}

template <class Char>
int Deliver(const std::basic_string<Char>& result, Char* dest, int destCount) {
  if (result.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  int size = static_cast<int>(result.size());
  // A zero count asks for the size, so dest may be null and the last error stays as it was.
  if (destCount == 0) return size;
  // Nothing is copied unless the whole text fits. No terminator is added; the output has one only
  // if the input did.
  if (size > destCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(result.begin(), result.end(), dest);
  return size;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

// Opens the ICU converter as part of the test, since a row in kPages does not prove that the ICU
// data in use has that table. FALSE leaves the last error alone.
BOOL IsValidCodePage(UINT codePage) {
  long index = Resolve(codePage);
  if (index < 0) return FALSE;
  if (static_cast<size_t>(index) == kSymbolPage) return TRUE;
  return ConverterFor(static_cast<size_t>(index)) != nullptr ? TRUE : FALSE;
}

// The arguments are checked before the flags and the flags before the code page, so a call wrong
// in several ways reports the first. A size query converts the whole text too.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int count,
                        char16_t* wide, int wideCount) {
  if (multiByte == nullptr || count == 0 || count < -1 || wideCount < 0 ||
      (wide == nullptr && wideCount > 0))
    return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
  long index = Resolve(codePage);
  if (index < 0) return Fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminator is converted and counted, so "abc" has length 4. An explicit count is
  // used as given, zeros included.
  size_t length = count == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(count);
  std::u16string result;
  if (!Decode(static_cast<size_t>(index), (flags & MB_ERR_INVALID_CHARS) != 0,
              std::string_view(multiByte, length), result))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return Deliver(result, wide, wideCount);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int count,
                        char* multiByte, int multiByteCount, const char* defaultChar,
                        BOOL* usedDefaultChar) {
  if (wide == nullptr || count == 0 || count < -1 || multiByteCount < 0 ||
      (multiByte == nullptr && multiByteCount > 0))
    return Fail(ERROR_INVALID_PARAMETER);
  long index = Resolve(codePage);
  if (index < 0) return Fail(ERROR_INVALID_PARAMETER);
  size_t page = static_cast<size_t>(index);
  bool utf = Utf(page);
  if (utf && (defaultChar != nullptr || usedDefaultChar != nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  bool strict = false;
  // Strict encoding is offered for UTF-8 only; on another page the same flag is an error. The
  // bound check keeps the symbol page's index out of kPages.
  if (flags == WC_ERR_INVALID_CHARS && page < kPageCount && kPages[page].CodePage == CP_UTF8)
    strict = true;
  else if (flags != 0)
    return Fail(ERROR_INVALID_FLAGS);
  size_t length;
  if (count == -1) {
    length = 0;
    while (wide[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(count);
  }
  std::string result;
  bool used = false;
  char fallback = (defaultChar != nullptr && *defaultChar != 0) ? *defaultChar : '?';
  if (!Encode(page, strict, std::u16string_view(wide, length), fallback, result, used))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  int written = Deliver(result, multiByte, multiByteCount);
  // Also set by a size query. A 0 with a non-empty result means Deliver refused, and the caller's
  // flag is then left alone.
  if (usedDefaultChar != nullptr && (written != 0 || result.empty()))
    *usedDefaultChar = used ? TRUE : FALSE;
  return written;
}

// Goes through UTF-16 without strictness, so a character missing from a single-byte ANSI page
// becomes '?'. The source is fully converted before dest is written, so both may be the same
// buffer.
BOOL OemToCharBuffA(const char* source, char* dest, DWORD length) {
  if (source == nullptr || dest == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return TRUE;
  long oem = Resolve(CP_OEMCP);
  long ansi = Resolve(CP_ACP);
  std::u16string text;
  std::string bytes;
  bool used = false;
  if (oem < 0 || ansi < 0 ||
      !Decode(static_cast<size_t>(oem), false, std::string_view(source, length), text) ||
      !Encode(static_cast<size_t>(ansi), false, text, '?', bytes, used))
    return Fail(ERROR_INVALID_PARAMETER);
  // A multi-byte page can change the byte count; padding or cutting here gives memcpy exactly
  // length bytes to read.
  bytes.resize(length, '\0');
  std::memcpy(dest, bytes.data(), length);
  return TRUE;
}

// source is compared as a charset number, not followed as a pointer: 204 gives page 1251. Only
// ciCharset and ciACP are written, and nothing on failure.
BOOL TranslateCharsetInfo(uintptr_t source, CHARSETINFO& info, DWORD flags) {
  struct Row {
    UINT Charset;
    UINT CodePage;
  };
  static constexpr Row kCharsets[] = {
      {0, 1252},   {2, 42},     {128, 932},  {129, 949},  {130, 1361}, {134, 936},
      {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
  };
  if (flags != TCI_SRCCHARSET) return Fail(ERROR_INVALID_PARAMETER);
  for (const Row& row : kCharsets) {
    if (row.Charset == source) {
      info.ciCharset = row.Charset;
      info.ciACP = row.CodePage;
      return TRUE;
    }
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

}  // namespace winapi
