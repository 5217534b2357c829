#include <doZeraDazivod23/platform/winapi/Settings.h>

#include <atomic>

namespace winapi {

TPlatformSettings& Settings() {
  static TPlatformSettings settings;
  return settings;
}

UINT GetACP() {
  return Settings().AnsiCodePage;
}
UINT GetOEMCP() {
  return Settings().OemCodePage;
}
LCID GetThreadLocale() {
  return Settings().ThreadLocale;
}

namespace {
std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;

DWORD& MainId() {
  // The first thread to ask is the one that loaded the platform (static initialisation).
  static DWORD id = GetCurrentThreadId();
  return id;
}

[[maybe_unused]] const DWORD kMainAtLoad = MainId();
}  // namespace

DWORD GetCurrentThreadId() {
  if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1);
  return tThreadId;
}

DWORD MainThreadId() {
  return MainId();
}
void SetMainThreadId(DWORD id) {
  MainId() = id;
}

}  // namespace winapi
