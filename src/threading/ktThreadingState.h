// The unit's process-wide state, shared by its source files (not exported).
#pragma once

#include <atomic>
#include <mutex>

#include <doZeraDazivod23/threading/ktThreading.h>

struct TktThreadingAccess {
  static void SetIsMain(TktThreadSynchronizer& synchronizer, bool isMain) {
    synchronizer.FIsMain = isMain;
  }
};

namespace ktThreadingState {

// Name of the manual-reset event the GUI thread signals once it has started.
inline constexpr const char16_t* kStartEventName = u"KTX_GUI_THREAD_R";
// How long a starter waits for that signal, in milliseconds.
inline constexpr uint32_t kStartTimeout = 100000;

// The current synchronizer, published and cleared by atomic exchange.
extern std::atomic<TktThreadSynchronizer*> gSynchronizer;

// What routing needs of the current synchronizer, read so that it cannot be freed meanwhile.
struct TCurrent {
  bool Exists = false;
  bool IsMain = false;
  winapi::HWND Window = 0;
};
TCurrent ReadCurrent();

// Frees a synchronizer that is no longer published, once no reader still looks at it.
void Retire(TktThreadSynchronizer* synchronizer);

// Guards the GUI thread's start and stop.
extern std::mutex gStartLock;
// The GUI thread, or null (under gStartLock).
extern TktGuiThread* gGuiThread;
// True between the unit's set-up and tear-down: only then may a GUI thread be started.
extern std::atomic<bool> gActive;

}  // namespace ktThreadingState
