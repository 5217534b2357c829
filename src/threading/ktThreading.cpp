// The unit's routines: routing a call to the GUI thread, and starting that thread.
#include <doZeraDazivod23/threading/ktThreading.h>

#include <shared_mutex>

#include <doZeraDazivod23/platform/winapi/Atomics.h>
#include <doZeraDazivod23/platform/winapi/Events.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "threading/ktThreadingState.h"

std::atomic<bool> ktDisableThreadSynchronizer{false};
std::atomic<uint32_t> ktGUIThreadID{0};

namespace ktThreadingState {

std::atomic<TktThreadSynchronizer*> gSynchronizer{nullptr};
std::mutex gStartLock;
TktGuiThread* gGuiThread = nullptr;
std::atomic<bool> gActive{false};

namespace {
// Readers hold it shared while they look at the current synchronizer; Retire takes it
// exclusively once, so that no reader still holds a synchronizer it is about to free.
std::shared_mutex gReaders;
}  // namespace

TCurrent ReadCurrent() {
  std::shared_lock lock(gReaders);
  const TktThreadSynchronizer* synchronizer = gSynchronizer.load();
  if (synchronizer == nullptr) return {};
  return {true, synchronizer->IsMain(), synchronizer->WindowHandle()};
}

void Retire(TktThreadSynchronizer* synchronizer) {
  { std::unique_lock lock(gReaders); }
  rtl::Free(synchronizer);
}

}  // namespace ktThreadingState

namespace {

using namespace ktThreadingState;

// Set while this thread starts the GUI thread: a message that it runs meanwhile (while it
// waits for the loading thread's synchronizer to finish a call) must not start it again.
thread_local bool tStarting = false;

bool NoApplicationWindow() {
  return winapi::Settings().ApplicationHandle == 0;
}

bool OnGuiThread() {
  return winapi::GetCurrentThreadId() == ktGUIThreadID.load();
}

// The conditions under which a call replaces the loading thread's synchronizer with the
// private GUI thread, in the order they are tested.
bool GuiThreadWanted() {
  const TCurrent current = ReadCurrent();
  if (current.Exists && !current.IsMain) return false;
  return NoApplicationWindow() && winapi::Settings().IsLibrary && !OnGuiThread();
}

void EnsureGuiThread() {
  if (!GuiThreadWanted() || tStarting) return;
  // Test and start once: workers making their first call together wait here, and find the
  // thread running when they get the lock.
  std::lock_guard lock(gStartLock);
  if (!gActive.load() || gGuiThread != nullptr || !GuiThreadWanted()) return;
  tStarting = true;
  struct TReset {
    ~TReset() { tStarting = false; }
  } reset;

  if (TktThreadSynchronizer* loadTime = winapi::InterlockedExchangePointer(
          gSynchronizer, static_cast<TktThreadSynchronizer*>(nullptr)))
    Retire(loadTime);
  gGuiThread = rtl::New<TktGuiThread>().release();
  const winapi::HANDLE started =
      winapi::CreateEventW(nullptr, winapi::TRUE, winapi::FALSE, kStartEventName);
  gGuiThread->Resume();
  // A time-out goes unreported: the call then takes whatever route the state gives.
  winapi::WaitForSingleObject(started, kStartTimeout);
  winapi::CloseHandle(started);
}

}  // namespace

void ktThreadSynchronize(const rtl::TThreadMethod& method) {
  if (ktDisableThreadSynchronizer.load() && method) {
    method();
    return;
  }
  EnsureGuiThread();
  if (!method) return;

  winapi::HWND tried = 0;
  for (;;) {
    const TCurrent current = ReadCurrent();
    if (current.Exists && current.Window != 0 && current.Window != tried) {
      // The flag tells a call that ran from one that never reached the window because the
      // synchronizer went away meanwhile; the latter is routed again.
      bool ran = false;
      const rtl::TThreadMethod call = [&] {
        ran = true;
        method();
      };
      winapi::SendMessageW(current.Window, WM_SYNCH_METHOD, reinterpret_cast<winapi::WPARAM>(&call),
                           0);
      if (ran) return;
      tried = current.Window;
      continue;
    }
    if (NoApplicationWindow() || OnGuiThread())
      method();
    else
      rtl::TThread::Synchronize(nullptr, method);
    return;
  }
}

int32_t ktSynchSendMessage(winapi::HWND wnd, uint32_t msg, uint32_t wParam, int32_t lParam) {
  TSynchMessage forward{msg, wParam, lParam, 0};
  const TCurrent current = ReadCurrent();
  if (current.Exists)
    winapi::SendMessageW(current.Window, WM_SYNCH_SENDMESSAGE,
                         reinterpret_cast<winapi::WPARAM>(&forward),
                         static_cast<winapi::LPARAM>(wnd));
  return forward.Result;
}

TktThreadSynchronizer* ktGetThreadSynchronizer() {
  return gSynchronizer.load();
}

bool ktIsThreadSynchronizerActive() {
  return gSynchronizer.load() != nullptr;
}
