// Code pages: decode arbitrary bytes in a code page chosen by the first byte, encode the
// text again and decode that: the second round must give the same text.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include <doZeraDazivod23/core/ktUnicodeUtils.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t kPages[] = {874,  932, 936, 949,   950, 1250,  1252,  1253, 1255,
                                   1258, 437, 866, 10000, 42,  65001, 54936, 65000};
  if (size == 0) return 0;
  int32_t cp = kPages[data[0] % std::size(kPages)];
  rtl::AnsiString bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  rtl::WideString text = AnsiToUnicode(bytes, 0, cp);
  rtl::AnsiString again = _UnicodeToAnsi(text, 0, cp);
  rtl::WideString text2 = AnsiToUnicode(again, 0, cp);
  // Characters that did not survive became U+FFFD and then "?": decoding once more is stable.
  if (_UnicodeToAnsi(text2, 0, cp) != again) std::abort();
  return 0;
}
