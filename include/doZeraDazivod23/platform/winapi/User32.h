// The "user32.dll" stand-in: a module in the registry that offers the four optional
// per-window DPI entry points by name. Tests offer other implementations or withhold some
// (an older system) or the whole module.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

// A DPI-awareness context: an opaque handle. The five predefined ones are -1 to -5.
struct DPI_AWARENESS_CONTEXT_;
using DPI_AWARENESS_CONTEXT = DPI_AWARENESS_CONTEXT_*;

inline DPI_AWARENESS_CONTEXT DpiAwarenessContext(intptr_t value) {
  return reinterpret_cast<DPI_AWARENESS_CONTEXT>(value);
}
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE = DpiAwarenessContext(-1);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_SYSTEM_AWARE = DpiAwarenessContext(-2);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE =
    DpiAwarenessContext(-3);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 =
    DpiAwarenessContext(-4);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED =
    DpiAwarenessContext(-5);

// The entry points' types, as GetProcAddress's result is cast by callers. The thread
// setter's result is 32 bits wide: the previous context's value cut to 32 bits, 0 on failure.
using GetDpiForWindowProc = UINT (*)(HWND window);
using SetProcessDpiAwarenessContextProc = BOOL (*)(DPI_AWARENESS_CONTEXT value);
using SetThreadDpiAwarenessContextProc = BOOL (*)(DPI_AWARENESS_CONTEXT value);
using GetThreadDpiAwarenessContextProc = DPI_AWARENESS_CONTEXT (*)();

// Which entry points the module offers; a null one is missing from it.
struct KT_PLATFORM_API TUser32DpiEntries {
  GetDpiForWindowProc GetDpiForWindow = nullptr;
  SetProcessDpiAwarenessContextProc SetProcessDpiAwarenessContext = nullptr;
  SetThreadDpiAwarenessContextProc SetThreadDpiAwarenessContext = nullptr;
  GetThreadDpiAwarenessContextProc GetThreadDpiAwarenessContext = nullptr;
};

// The stand-in's own implementations:
// - GetDpiForWindow: 0 for window 0; otherwise 96 while the calling thread is unaware
//   (UNAWARE or UNAWARE_GDISCALED), else the display's PixelsPerInch.
// - SetProcessDpiAwarenessContext: TRUE for the first valid context, FALSE for an invalid one
//   or once the process context is set.
// - SetThreadDpiAwarenessContext: for a valid context, sets the calling thread's and returns
//   the previous one; 0 for an invalid one.
// - GetThreadDpiAwarenessContext: the thread's context, else the process's, else UNAWARE.
KT_PLATFORM_API TUser32DpiEntries User32DpiDefaults();

// Registers "user32.dll" (again) offering the given entry points. The platform does this
// with User32DpiDefaults() when it is loaded. Returns the module's handle.
KT_PLATFORM_API HMODULE OfferUser32(const TUser32DpiEntries& entries);
// Removes "user32.dll" from the registry, as on a system that lacks it.
KT_PLATFORM_API void WithholdUser32();
// Offers the defaults again and clears the process's and the calling thread's contexts.
KT_PLATFORM_API void ResetUser32();

}  // namespace winapi
