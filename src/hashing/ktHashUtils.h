// The unit ktHashUtils: MD5, Base64, the ELF hash and the picture digest map.
#pragma once

#include <cstdint>

#include "core/ktExport.h"
#include "platform/rtl/Strings.h"

// ELF symbol hash over UTF-16 code units (each unit added whole); always in [0, 2^28).
// The empty text, and a count of 0 or less, give 0.
KT_API int32_t ktElfHash(const String& AText);
KT_API int32_t ktElfHash(const char16_t* AText, int32_t ACount);
