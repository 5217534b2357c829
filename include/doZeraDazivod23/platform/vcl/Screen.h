// The screen object: the display's density and monitors, read from the display settings
// (winapi/Display.h) each time they are asked for.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>

namespace vcl {

struct KT_PLATFORM_API TMonitor {
  int32_t MonitorNum = 0;
  winapi::TRect BoundsRect;
  bool Primary = false;
  winapi::TRect WorkareaRect;
  int32_t PixelsPerInch = 96;
};

class KT_PLATFORM_API TScreen {
 public:
  // The screen's logical pixels per inch.
  int32_t PixelsPerInch() const;
  int32_t MonitorCount() const;
  // The monitor at index (0 is the primary one); EListError for an index out of range.
  TMonitor Monitors(int32_t index) const;
  // The primary monitor's size in pixels; 0 x 0 without monitors.
  int32_t Width() const;
  int32_t Height() const;
};

// The process's screen object.
KT_PLATFORM_API TScreen& Screen();

}  // namespace vcl
