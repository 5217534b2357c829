// Text to the system's 8-bit (ANSI) code page for gzip and ZIP names (internal).
#pragma once

#include "platform/rtl/Strings.h"

namespace ktzip_internal {

// The text in the ANSI code page; characters it cannot hold become its default character.
AnsiString ToAnsi(const String& text);

}  // namespace ktzip_internal
