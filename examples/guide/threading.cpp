// A worker thread runs a method on the GUI thread and waits for it; an exception raised
// there comes back to the worker.
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include <doZeraDazivod23/threading/ktThreading.h>

int main() {
  Initialize();
  uint32_t ranOn = 0;
  bool errorCameBack = false;
  std::thread worker([&] {
    // No application window here: the first call starts the module's private GUI thread.
    ktThreadSynchronize([&] { ranOn = winapi::GetCurrentThreadId(); });
    try {
      ktThreadSynchronize([] { throw std::runtime_error("raised on the GUI thread"); });
    } catch (const std::runtime_error& error) {
      errorCameBack = true;
      std::printf("worker caught: %s\n", error.what());
    }
  });
  worker.join();
  std::printf("ran on thread %u, the GUI thread is %u\n", ranOn, ktGUIThreadID.load());

  const bool ok =
      ranOn == ktGUIThreadID.load() && ranOn != winapi::GetCurrentThreadId() && errorCameBack;
  Finalize();  // stops the GUI thread
  return ok ? 0 : 1;
}
