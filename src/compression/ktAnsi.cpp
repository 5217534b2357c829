#include "compression/ktAnsi.h"

namespace ktzip_internal {

AnsiString ToAnsi(const String& text) {
  // Stand-in until the platform's code-page conversion is in place: ASCII passes, the rest
  // becomes '?'.
  AnsiString out;
  out.reserve(text.size());
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

String FromAnsi(const AnsiString& text) {
  String out;
  out.reserve(text.size());
  for (unsigned char c : text) out += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
  return out;
}

}  // namespace ktzip_internal
