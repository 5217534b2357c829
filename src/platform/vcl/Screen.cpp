/*
 * Answers questions about the display by asking winapi::DisplaySettings anew on each call, keeping
 * no copy here.
 */
#include <doZeraDazivod23/platform/vcl/Screen.h>

#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/winapi/Display.h>

namespace vcl {

int32_t TScreen::PixelsPerInch() const {
  return winapi::DisplaySettings().PixelsPerInch;
}

int32_t TScreen::MonitorCount() const {
  return static_cast<int32_t>(winapi::DisplaySettings().Monitors.size());
}

TMonitor TScreen::Monitors(int32_t index) const {
  const winapi::TDisplaySettings& settings = winapi::DisplaySettings();
  // The negative test comes first because the cast would turn -1 into a huge unsigned value.
  if (index < 0 || static_cast<size_t>(index) >= settings.Monitors.size())
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  const auto at = static_cast<size_t>(index);
  // The first monitor in the list counts as the primary one, and Width and Height measure that
  // same one.
  return {index, settings.Monitors[at], index == 0, settings.MonitorWorkArea(at),
          settings.MonitorPPI(at)};
}

int32_t TScreen::Width() const {
  const auto& monitors = winapi::DisplaySettings().Monitors;
  return monitors.empty() ? 0 : monitors.front().Width();
}

int32_t TScreen::Height() const {
  const auto& monitors = winapi::DisplaySettings().Monitors;
  return monitors.empty() ? 0 : monitors.front().Height();
}

TScreen& Screen() {
  // Built on the first call and shared by all callers afterwards.
  static TScreen screen;
  return screen;
}

}  // namespace vcl
