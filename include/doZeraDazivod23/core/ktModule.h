// The module's entry points for its host: set-up and tear-down of all units in their fixed
// order, and the unit table. A host calls Initialize once after loading the module (with
// dlopen or by linking) and Finalize once before unloading it.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

extern "C" {

struct TktUnitEntry {
  void (*Init)();   // set-up entry point, or null
  void (*FInit)();  // tear-down entry point, or null
};

struct TktPackageInfoTable {
  int32_t UnitCount;
  const TktUnitEntry* UnitInfo;  // UnitCount entries, in set-up order
  int32_t UnitNameCount;
  const char* const* UnitNames;  // the package's catalogue of unit names
};

// Runs every set-up entry point of the unit table in table order. A set-up that raises
// aborts Initialize with that exception after the units already set up by this call have
// been torn down again in reverse order, so that the module is as before the call.
KT_API void Initialize();
// Runs every tear-down entry point in reverse table order.
KT_API void Finalize();
// The unit table: the platform's two units first, then the library's 17 in set-up order.
KT_API const TktPackageInfoTable* GetPackageInfoTable();
}

// The module's own handle in the platform's module registry ("HInstance").
KT_API winapi::HMODULE ktModuleHandle();

// The module's file and product version, "1.0.0.0".
KT_API const char* ktModuleVersion();
