// Text in the system's 8-bit (ANSI) code page, for gzip and ZIP names (internal).
#pragma once

#include "platform/rtl/Strings.h"

namespace ktzip_internal {

// The text in the ANSI code page; characters it lacks become its default character ("?").
AnsiString ToAnsi(const String& text);
// ANSI-code-page text to UTF-16; invalid bytes become U+FFFD.
String FromAnsi(const AnsiString& text);

}  // namespace ktzip_internal
