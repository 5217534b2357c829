#include <doZeraDazivod23/platform/winapi/User32.h>

#include <atomic>

#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>

namespace winapi {

namespace {

// 0 means not set, here and in tThreadContext; IsValid accepts only -5 to -1, so no real context
// collides with it.
std::atomic<intptr_t> gProcessContext{0};
thread_local intptr_t tThreadContext = 0;

bool IsValid(DPI_AWARENESS_CONTEXT value) {
  auto v = reinterpret_cast<intptr_t>(value);
  return v <= -1 && v >= -5;
}

intptr_t CurrentThreadContext() {
  if (tThreadContext != 0) return tThreadContext;
  intptr_t process = gProcessContext.load();
  return process != 0 ? process : -1;
}

UINT StandInGetDpiForWindow(HWND window) {
  if (window == 0) return 0;
  intptr_t context = CurrentThreadContext();
  // Contexts -1 and -5 report a fixed 96 whatever the display settings say; the others report the
  // configured value.
  if (context == -1 || context == -5) return 96;
  return static_cast<UINT>(DisplaySettings().PixelsPerInch);
}

BOOL StandInSetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value) {
  if (!IsValid(value)) return FALSE;
  // The process context can be set once: the exchange succeeds only while it is still 0, so a
  // second call returns FALSE until ResetUser32.
  intptr_t expected = 0;
  return gProcessContext.compare_exchange_strong(expected, reinterpret_cast<intptr_t>(value))
             ? TRUE
             : FALSE;
}

BOOL StandInSetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT value) {
  if (!IsValid(value)) return 0;
  intptr_t previous = CurrentThreadContext();
  tThreadContext = reinterpret_cast<intptr_t>(value);
  // Success returns the context in force before, not TRUE: -1 if neither thread nor process had
  // set one.
  return static_cast<BOOL>(previous);
}

DPI_AWARENESS_CONTEXT StandInGetThreadDpiAwarenessContext() {
  return DpiAwarenessContext(CurrentThreadContext());
}

template <class F>
void AddProc(TModuleInfo& info, const char* name, F proc) {
  // A null entry is left out, so looking that name up gives null, as on a system that lacks the
  // function.
  if (proc != nullptr) info.Procs.emplace_back(name, reinterpret_cast<FARPROC>(proc));
}

// The module is there from the start, as on a current system.
[[maybe_unused]] const HMODULE kAtLoad = OfferUser32(User32DpiDefaults());

}  // namespace

TUser32DpiEntries User32DpiDefaults() {
  return {&StandInGetDpiForWindow, &StandInSetProcessDpiAwarenessContext,
          &StandInSetThreadDpiAwarenessContext, &StandInGetThreadDpiAwarenessContext};
}

HMODULE OfferUser32(const TUser32DpiEntries& entries) {
  TModuleInfo info;
  info.Name = u"user32.dll";
  info.FileName = u"user32.dll";
  AddProc(info, "GetDpiForWindow", entries.GetDpiForWindow);
  AddProc(info, "SetProcessDpiAwarenessContext", entries.SetProcessDpiAwarenessContext);
  AddProc(info, "SetThreadDpiAwarenessContext", entries.SetThreadDpiAwarenessContext);
  AddProc(info, "GetThreadDpiAwarenessContext", entries.GetThreadDpiAwarenessContext);
  // If user32.dll is already registered, this replaces its procedures and keeps its handle.
  return RegisterModule(std::move(info));
}

void WithholdUser32() {
  HMODULE module = GetModuleHandleW(u"user32.dll");
  if (module != 0) UnregisterModule(module);
}

void ResetUser32() {
  OfferUser32(User32DpiDefaults());
  gProcessContext.store(0);
  // Clears the calling thread's context only; other threads keep theirs.
  tThreadContext = 0;
}

}  // namespace winapi
