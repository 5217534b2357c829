// The one export macro: marks what the library exports from its shared object. Through
// platform/Export.h, a translation unit below C++20 stops at one #error naming the standard.
#pragma once

#include <doZeraDazivod23/platform/Export.h>

#define KT_API __attribute__((visibility("default")))
