// A point inside winapi::GetTempFileNameW where a test may fix the random part of the
// names it tries.
#pragma once

#include <cstdint>
#include <functional>

#include <doZeraDazivod23/platform/Export.h>

namespace winapi::files {

// When set, GetTempFileNameW takes the numbers it tries from here instead of its random
// engine (a 0 is skipped as the engine's is).
KT_PLATFORM_API std::function<uint32_t()>& TempNameNumbers();

}  // namespace winapi::files
