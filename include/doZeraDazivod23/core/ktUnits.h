// The library's units: each has a set-up entry point `initialization` and a tear-down entry
// point `Finalization` with a nesting counter, so that balanced calls from several modules
// do each side's work once (the first set-up, the last tear-down).
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>

#define KT_DECLARE_UNIT(Unit)                                      \
  namespace Unit {                                                 \
  KT_API void initialization();                                    \
  KT_API void Finalization();                                      \
  /* The unit's nesting counter: 0 when loaded, -1 once set up. */ \
  KT_API int32_t NestingCounter();                                 \
  }

// Watches the units' work as it runs: called with the unit's name and true just before its
// set-up work, false just before its tear-down work (not for calls that the nesting counter
// turns into no work). One observer at a time; null removes it. For the tour and tests.
using TktUnitObserver = void (*)(const char* unit, bool setUp);
KT_API void ktSetUnitObserver(TktUnitObserver observer);
// Tells the observer, if any (used by KT_DEFINE_UNIT).
KT_API void ktNotifyUnitObserver(const char* unit, bool setUp);

// Defines a unit's entry points around its set-up and tear-down work (callables).
// Set-up decrements the counter and works only if it was 0; tear-down increments it and
// works only if it is 0 afterwards. A set-up that raises puts the counter back, so the unit
// counts as not set up.
#define KT_DEFINE_UNIT(Unit, SetupWork, TeardownWork) \
  namespace Unit {                                    \
  namespace {                                         \
  int32_t gNestingCounter = 0;                        \
  }                                                   \
  void initialization() {                             \
    if (gNestingCounter-- == 0) {                     \
      try {                                           \
        ktNotifyUnitObserver(#Unit, true);            \
        (SetupWork)();                                \
      } catch (...) {                                 \
        ++gNestingCounter;                            \
        throw;                                        \
      }                                               \
    }                                                 \
  }                                                   \
  void Finalization() {                               \
    if (++gNestingCounter == 0) {                     \
      ktNotifyUnitObserver(#Unit, false);             \
      (TeardownWork)();                               \
    }                                                 \
  }                                                   \
  [[maybe_unused]] int32_t NestingCounter() {         \
    return gNestingCounter;                           \
  }                                                   \
  }

KT_DECLARE_UNIT(ktUnicodeUtils)
KT_DECLARE_UNIT(ktCore)
KT_DECLARE_UNIT(ktHashUtils)
KT_DECLARE_UNIT(ktCoreClasses)
KT_DECLARE_UNIT(ktGraphics)
KT_DECLARE_UNIT(ktThreading)
KT_DECLARE_UNIT(ktGZip)
KT_DECLARE_UNIT(ktXML)
KT_DECLARE_UNIT(ktResources)
KT_DECLARE_UNIT(ktUtils)
KT_DECLARE_UNIT(ktZip)
KT_DECLARE_UNIT(ktTypes)
KT_DECLARE_UNIT(ktDPIAwareInt)
KT_DECLARE_UNIT(ktDPIAwareUtils)
KT_DECLARE_UNIT(ktDPIAwareControls)
KT_DECLARE_UNIT(ktBaseForm)
KT_DECLARE_UNIT(ktAbout)
