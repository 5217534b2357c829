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

}  // namespace ktzip_internal
