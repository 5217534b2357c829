#include <doZeraDazivod23/platform/winapi/Display.h>

#include <mutex>
#include <set>

namespace winapi {

TDisplaySettings& DisplaySettings() {
  static TDisplaySettings settings;
  return settings;
}

void ResetDisplaySettings() {
  DisplaySettings() = TDisplaySettings{};
}

namespace {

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

int DCsTaken() {
  auto& t = DCs();
  std::lock_guard guard(t.Lock);
  return t.Taken;
}

}  // namespace winapi
