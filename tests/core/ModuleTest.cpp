#include "core/ktModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "core/ktUnits.h"
#include "platform/winapi/Modules.h"

namespace {

TEST(Module, RegistersItselfWithThePlatform) {
  auto handle = ktModuleHandle();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(winapi::GetModuleHandleW(u"doZeraDazivod23"), handle);
  String file = winapi::GetModuleFileNameW(handle);
  EXPECT_NE(file.find(u"libdoZeraDazivod23.so"), String::npos);
}

TEST(Module, EntryPointsAreExportedAsCSymbols) {
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(dlsym(self, "Initialize"), reinterpret_cast<void*>(&Initialize));
  EXPECT_EQ(dlsym(self, "Finalize"), reinterpret_cast<void*>(&Finalize));
  EXPECT_EQ(dlsym(self, "GetPackageInfoTable"), reinterpret_cast<void*>(&GetPackageInfoTable));
  dlclose(self);
}

TEST(Module, UnitTableListsPlatformUnitsThenTheSeventeen) {
  const TktPackageInfoTable* table = GetPackageInfoTable();
  ASSERT_EQ(table->UnitCount, 19);
  EXPECT_EQ(table->UnitInfo[2].Init, &ktUnicodeUtils::initialization);
  EXPECT_EQ(table->UnitInfo[7].Init, &ktThreading::initialization);
  EXPECT_EQ(table->UnitInfo[18].FInit, &ktAbout::Finalization);
  ASSERT_EQ(table->UnitNameCount, 19);
  EXPECT_STREQ(table->UnitNames[0], "doZeraDazivod23");
  EXPECT_STREQ(table->UnitNames[18], "ktThreading");
}

TEST(Module, NestingCounterRule) {
  // Set-up decrements and works at 0 -> -1; tear-down increments and works at -1 -> 0.
  EXPECT_EQ(ktTypes::NestingCounter(), 0);
  ktTypes::Finalization();  // without set-up: no work, counter 1
  EXPECT_EQ(ktTypes::NestingCounter(), 1);
  ktTypes::initialization();
  EXPECT_EQ(ktTypes::NestingCounter(), 0);
  Initialize();
  Initialize();
  EXPECT_EQ(ktTypes::NestingCounter(), -2);
  Finalize();
  EXPECT_EQ(ktTypes::NestingCounter(), -1);
  Finalize();
  EXPECT_EQ(ktTypes::NestingCounter(), 0);
}

}  // namespace
