// Process-wide platform settings that the system would read from the operating system:
// code pages, the thread locale, the main thread, the host kind, the application window.
// Plain settings with sound defaults that tests and hosts may change.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

// Where top-level forms appear: on the X display that DISPLAY names when it is set (Auto),
// nowhere (Headless), or on the X display always (X11; headless when it cannot be reached).
enum class TWindowSystem : uint8_t { Auto, Headless, X11 };

struct KT_PLATFORM_API TPlatformSettings {
  UINT AnsiCodePage = 1252;
  UINT OemCodePage = 437;
  UINT MacCodePage = 10000;
  LCID ThreadLocale = 1033;
  // True when the module runs inside a library host (a module loaded by another program),
  // false when it is linked into an executable that has its own application object.
  bool IsLibrary = true;
  // The application's main window; 0 when the host has none.
  HWND ApplicationHandle = 0;
  // The program that the shell's "open" runs with the file or address as its argument.
  rtl::String OpenCommand = u"xdg-open";
  // The window system, and the X display to use (empty: the one DISPLAY names). Read when a
  // form is made or shown; a change takes effect for the forms shown after it.
  TWindowSystem WindowSystem = TWindowSystem::Auto;
  rtl::AnsiString DisplayName;
};

// The settings; read and changed by the host's thread before other threads start.
KT_PLATFORM_API TPlatformSettings& Settings();

KT_PLATFORM_API UINT GetACP();
KT_PLATFORM_API UINT GetOEMCP();
KT_PLATFORM_API LCID GetThreadLocale();

// The calling thread's identifier (never 0) and the process's main thread: the thread that
// loaded the platform, unless changed with SetMainThreadId.
KT_PLATFORM_API DWORD GetCurrentThreadId();
KT_PLATFORM_API DWORD MainThreadId();
KT_PLATFORM_API void SetMainThreadId(DWORD id);

}  // namespace winapi
