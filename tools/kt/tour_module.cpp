// Tour step: the module's set-up order.
#include <cstdio>

#include "Commands.h"
#include "core/ktModule.h"

namespace {

const kt::Register kModuleStep{kt::TourStep{
    10, "module set-up and tear-down", [] {
      const TktPackageInfoTable* table = GetPackageInfoTable();
      std::printf("   %d units in set-up order; package catalogue:", table->UnitCount);
      for (int i = 0; i < table->UnitNameCount; ++i) std::printf(" %s", table->UnitNames[i]);
      std::printf("\n");
    }}};

}  // namespace
