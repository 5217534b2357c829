// The calling thread's last-error value, as the platform's functions leave it when they fail.
// It stays inside the stand-in: platform code reads it to build EOSError; the library itself
// keeps no error state.
#pragma once

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// The last error set on this thread; 0 until a function fails.
KT_PLATFORM_API DWORD GetLastError();
KT_PLATFORM_API void SetLastError(DWORD error);

}  // namespace winapi
