// TktGuiThread: the private GUI thread and its message loop.
#include <doZeraDazivod23/platform/winapi/Atomics.h>
#include <doZeraDazivod23/platform/winapi/Events.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "threading/ktThreadingState.h"

namespace {

using namespace ktThreadingState;

void SignalStart() {
  // The starter created the event under this name; opening it by name reaches the same one.
  winapi::HANDLE started =
      winapi::CreateEventW(nullptr, winapi::TRUE, winapi::FALSE, kStartEventName);
  winapi::SetEvent(started);
  winapi::CloseHandle(started);
}

// Leaving Execute in any way: the starter is released if it still waits, and the thread's
// synchronizer is unpublished and freed here, on the thread that owns its window.
struct TExecuteExit {
  TktThreadSynchronizer* Synchronizer = nullptr;
  bool Signalled = false;
  ~TExecuteExit() {
    if (!Signalled) SignalStart();
    if (Synchronizer == nullptr) return;
    TktThreadSynchronizer* expected = Synchronizer;
    gSynchronizer.compare_exchange_strong(expected, nullptr);
    Retire(Synchronizer);
  }
};

}  // namespace

TktGuiThread::TktGuiThread() : TThread(true) {}

void TktGuiThread::Execute() {
  using namespace winapi;
  TExecuteExit exit;
  exit.Synchronizer = rtl::New<TktThreadSynchronizer>().release();
  InterlockedExchangePointer(gSynchronizer, exit.Synchronizer);
  InterlockedExchange(ktGUIThreadID, GetCurrentThreadId());
  SignalStart();
  exit.Signalled = true;

  MSG msg;
  while (!Terminated() && exit.Synchronizer->WindowHandle() != 0) {
    if (PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE)) {
      const bool unicode = msg.hwnd == 0 || IsWindowUnicode(msg.hwnd);
      const BOOL removed =
          unicode ? PeekMessageW(&msg, 0, 0, 0, PM_REMOVE) : PeekMessageA(&msg, 0, 0, 0, PM_REMOVE);
      if (!removed) continue;
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      if (unicode)
        DispatchMessageW(&msg);
      else
        DispatchMessageA(&msg);
    } else if (!Terminated()) {
      WaitMessage();
    }
  }
}

void TktGuiThread::BeforeDestruction() {
  Terminate();
  // A sent message wakes the loop from WaitMessage; it then sees the terminated flag.
  const TCurrent current = ReadCurrent();
  if (current.Exists && current.Window != 0)
    winapi::SendMessageW(current.Window, winapi::WM_QUIT, 0, 0);
  TThread::BeforeDestruction();
}
