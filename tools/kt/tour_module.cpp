// Tour step: the module's set-up and tear-down, in the order the units do their work.
#include <cstdio>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktUnits.h>
#include "Commands.h"

namespace {

std::vector<std::string> gSetUp;
std::vector<std::string> gTearDown;

void Observe(const char* unit, bool setUp) {
  (setUp ? gSetUp : gTearDown).push_back(unit);
}

// Watch from the start, so that the tour's own Initialize is seen.
const bool kObserving = (ktSetUnitObserver(Observe), true);

void PrintUnits(const char* what, const std::vector<std::string>& units) {
  std::printf("   %s (%zu units):", what, units.size());
  for (const auto& u : units) std::printf(" %s", u.c_str());
  std::printf("\n");
}

const kt::Register kModuleStep{
    kt::TourStep{10, "module set-up and tear-down", [] {
                   std::printf("   module version %s; %d entries in the unit table\n",
                               ktModuleVersion(), GetPackageInfoTable()->UnitCount);
                   PrintUnits("set-up, in table order", gSetUp);
                   // Tear everything down and set it up again for the steps that follow.
                   gTearDown.clear();
                   Finalize();
                   PrintUnits("tear-down, in reverse", gTearDown);
                   gSetUp.clear();
                   Initialize();
                   std::printf("   set up again: %zu units\n", gSetUp.size());
                 }}};

}  // namespace
