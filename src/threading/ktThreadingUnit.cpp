// Set-up and tear-down of the unit ktThreading.
#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/platform/winapi/Atomics.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "threading/ktThreadingState.h"

namespace {

using namespace ktThreadingState;

void Setup() {
  ktGUIThreadID.store(winapi::MainThreadId());
  ktDisableThreadSynchronizer.store(false);
  if (winapi::Settings().IsLibrary) {
    auto synchronizer = rtl::New<TktThreadSynchronizer>();
    TktThreadingAccess::SetIsMain(*synchronizer, true);
    winapi::InterlockedExchangePointer(gSynchronizer, synchronizer.release());
  }
  {
    std::lock_guard lock(gStartLock);
    gGuiThread = nullptr;
  }
  gActive.store(true);
}

void Teardown() {
  // No GUI thread starts from here on; one being started finishes starting first.
  gActive.store(false);
  TktGuiThread* guiThread;
  {
    std::lock_guard lock(gStartLock);
    guiThread = gGuiThread;
    gGuiThread = nullptr;
  }
  // Stops and joins the thread, which clears the current synchronizer itself.
  if (guiThread != nullptr) rtl::Free(guiThread);
  if (TktThreadSynchronizer* loadTime = winapi::InterlockedExchangePointer(
          gSynchronizer, static_cast<TktThreadSynchronizer*>(nullptr)))
    Retire(loadTime);
}

}  // namespace

KT_DEFINE_UNIT(ktThreading, Setup, Teardown)
