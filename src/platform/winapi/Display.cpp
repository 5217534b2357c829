/*
 * Answers display questions from one process-wide settings object instead of real hardware, and
 * hands out device context handles that are mere numbers. GetDeviceCaps reads the settings only
 * for a handle that GetDC issued and ReleaseDC has not yet taken back. The handle table and its
 * counters share one lock.
 */
#include <doZeraDazivod23/platform/winapi/Display.h>

#include <atomic>
#include <mutex>
#include <set>

namespace winapi {

TDisplaySettings& DisplaySettings() {
  static TDisplaySettings settings;
  return settings;
}

namespace {
// Goes from false to true at the first reset and is not cleared again.
std::atomic<bool> gReset{false};
}  // namespace

void ResetDisplaySettings() {
  DisplaySettings() = TDisplaySettings{};
  gReset = true;
}

bool DisplaySettingsWereReset() {
  return gReset;
}

// A missing or non-positive entry falls back to the general PixelsPerInch.
int32_t TDisplaySettings::MonitorPPI(size_t index) const {
  if (index < MonitorPixelsPerInch.size() && MonitorPixelsPerInch[index] > 0)
    return MonitorPixelsPerInch[index];
  return PixelsPerInch;
}

// Without a work area of its own a monitor gives its full bounds; an unknown index gives a default
// TRect.
TRect TDisplaySettings::MonitorWorkArea(size_t index) const {
  if (index < WorkAreas.size()) return WorkAreas[index];
  return index < Monitors.size() ? Monitors[index] : TRect{};
}

// Gives the monitor containing the point, else the nearest one, and -1 only when there are no
// monitors. On equal distance the lower index wins.
int32_t TDisplaySettings::MonitorAt(const TPoint& point) const {
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (size_t i = 0; i < Monitors.size(); ++i) {
    const TRect& r = Monitors[i];
    // Distance along each axis to the half-open bounds; 0 inside.
    const auto axis = [](int64_t v, int64_t lo, int64_t hi) -> int64_t {
      // The high bound is already outside: for 0 to 1920, 1919 gives 0 and 1920 gives 1.
      if (v < lo) return lo - v;
      if (v >= hi) return v - hi + 1;
      return 0;
    };
    const int64_t dx = axis(point.X, r.Left, r.Right), dy = axis(point.Y, r.Top, r.Bottom);
    const int64_t distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

namespace {

// Next only grows, so a released handle is not soon given out again.
struct DCTable {
  std::mutex Lock;
  std::set<HDC> Open;
  HDC Next = 0x7100;
  int Taken = 0;
};

DCTable& DCs() {
  static DCTable table;
  return table;
}

bool IsOpen(HDC dc) {
  auto& t = DCs();
  std::lock_guard guard(t.Lock);
  return t.Open.count(dc) != 0;
}

}  // namespace

HDC GetDC(HWND /*window*/) {
  auto& t = DCs();
  std::lock_guard guard(t.Lock);
  HDC dc = t.Next++;
  t.Open.insert(dc);
  ++t.Taken;
  return dc;
}

int ReleaseDC(HWND /*window*/, HDC dc) {
  auto& t = DCs();
  std::lock_guard guard(t.Lock);
  return t.Open.erase(dc) != 0 ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!IsOpen(dc)) return 0;
  const TDisplaySettings& s = DisplaySettings();
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return s.PixelsPerInch;
    case HORZRES:
      return s.Monitors.empty() ? 0 : s.Monitors.front().Width();
    case VERTRES:
      return s.Monitors.empty() ? 0 : s.Monitors.front().Height();
    case BITSPIXEL:
      return 32;
    default:
      return 0;
  }
}

int OpenDCCount() {
  auto& t = DCs();
  std::lock_guard guard(t.Lock);
  return static_cast<int>(t.Open.size());
}

}  // namespace winapi

namespace winapi {

// Counts released contexts too, unlike OpenDCCount.
int DCsTaken() {
  auto& t = DCs();
  std::lock_guard guard(t.Lock);
  return t.Taken;
}

}  // namespace winapi
