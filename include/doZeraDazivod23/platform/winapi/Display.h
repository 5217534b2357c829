// The display: the screen's density and monitors as settings, and the screen's device
// context with GetDeviceCaps. Headless: every device context describes the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

// The display as the system would report it. Defaults: 96 pixels per inch on both axes and
// one 1920 x 1080 monitor at the origin. Changed by tests and hosts before other threads run.
// With a window system (vcl/WindowBackend.h) the settings are read from the display server
// when the first form is made, unless the program has changed them from the defaults or
// called ResetDisplaySettings; TWindowBackend::ReadDisplaySettings reads them at any time.
struct KT_PLATFORM_API TDisplaySettings {
  int32_t PixelsPerInch = 96;
  // Each monitor's bounds in virtual-screen coordinates; the first is the primary monitor.
  std::vector<TRect> Monitors{TRect{0, 0, 1920, 1080}};
  // Each monitor's density and work area, by the index of Monitors; a monitor without an
  // entry here (or with a density of 0) has PixelsPerInch and its bounds as work area.
  std::vector<int32_t> MonitorPixelsPerInch;
  std::vector<TRect> WorkAreas;

  int32_t MonitorPPI(size_t index) const;
  TRect MonitorWorkArea(size_t index) const;
  // The index of the monitor that holds the point, else of the one nearest to it (by the
  // distance to its bounds); -1 without monitors.
  int32_t MonitorAt(const TPoint& point) const;
  bool operator==(const TDisplaySettings&) const = default;
};

KT_PLATFORM_API TDisplaySettings& DisplaySettings();
// Puts the defaults back; a window system that connects later keeps them.
KT_PLATFORM_API void ResetDisplaySettings();
// True once ResetDisplaySettings has run in this process.
KT_PLATFORM_API bool DisplaySettingsWereReset();

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// A device context for a window's client area, or for the whole screen when window is 0.
// Headless, both describe the screen. Never 0. Each one is released with ReleaseDC.
KT_PLATFORM_API HDC GetDC(HWND window);
// Releases a device context from GetDC: 1 when released, 0 for an unknown or released one.
KT_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
// A device capability: the densities, the primary monitor's size in pixels and 32 bits per
// pixel. 0 for an unknown device context or index.
KT_PLATFORM_API int GetDeviceCaps(HDC dc, int index);
// How many device contexts are taken and not yet released, and how many GetDC has handed
// out in all (for tests).
KT_PLATFORM_API int OpenDCCount();
KT_PLATFORM_API int DCsTaken();

}  // namespace winapi
