// Tour step: a call from a worker thread run on the GUI thread.
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <doZeraDazivod23/platform/winapi/Settings.h>
#include <doZeraDazivod23/threading/ktThreading.h>
#include "Commands.h"

namespace {

// A short-lived worker thread hands a lambda to ktThreadSynchronize, and the step compares the
// thread ids recorded on both sides. It throws if the lambda ran on the worker or off the GUI
// thread.
const kt::Register kThreadingStep{kt::TourStep{
    70, "a worker's call marshalled to the GUI thread", [] {
      // Taken before the call, to tell afterwards whether the GUI thread's id changed.
      const uint32_t before = ktGUIThreadID.load();
      uint32_t worker = 0, ranOn = 0;
      std::thread([&] {
        worker = winapi::GetCurrentThreadId();
        ktThreadSynchronize([&] { ranOn = winapi::GetCurrentThreadId(); });
      }).join();
      // Reading worker and ranOn is sound only after the join above.
      std::printf("   worker thread %u called; the method ran on thread %u", worker, ranOn);
      if (ranOn != before && ranOn == ktGUIThreadID.load())
        std::printf(" (the private GUI thread, started by that call)");
      std::printf("\n");
      if (ranOn == worker || ranOn != ktGUIThreadID.load())
        throw std::runtime_error("the call did not run on the GUI thread");
    }}};

}  // namespace
