// The platform's handle and integer types. Handles are pointer-sized, as on 64-bit builds.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>

namespace winapi {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using HANDLE = uintptr_t;
using HWND = uintptr_t;
using HMODULE = uintptr_t;
using HINSTANCE = uintptr_t;
using HDC = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LCID = uint32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

}  // namespace winapi
