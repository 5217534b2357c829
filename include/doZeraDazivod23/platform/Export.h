// The platform library's export macro: marks what it exports from its shared object. Every
// public header includes it, or ktExport.h which includes it, ahead of its own code, so that a
// translation unit below C++20 stops at its one #error rather than deep in a header.
#pragma once

#if __cplusplus < 202002L
#error "doZeraDazivod23 needs C++20: compile with -std=c++20 or later"
// A missing header is fatal to the compiler: nothing after the line above is read, so that it
// stays the one complaint.
#include <doZeraDazivod23/needs-c++20>
#endif

#define KT_PLATFORM_API __attribute__((visibility("default")))
