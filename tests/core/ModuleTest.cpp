/*
 * Checks the library's life cycle as a module: its registration with the platform layer, the
 * symbols it exports, and the set-up and tear-down of its units. Tests call Initialize and
 * Finalize, or one unit's own pair, and then read the nesting counters or gTrace, which an
 * observer fills while units work. Counters and observer outlive a single test, so the tests that
 * move the counters bring them back to 0, and UnitTrace removes the observer.
 */
#include <doZeraDazivod23/core/ktModule.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>

namespace {

// The units' work as the observer sees it: "+unit" for set-up, "-unit" for tear-down.
std::vector<std::string> gTrace;

// Starts with an empty trace and records unit work for as long as the object lives. The observer
// captures nothing, so its results go to the global gTrace.
class UnitTrace {
 public:
  UnitTrace() {
    gTrace.clear();
    ktSetUnitObserver([](const char* unit, bool setUp) {
      gTrace.push_back((setUp ? "+" : "-") + std::string(unit));
    });
  }
  // Runs on an early return too, so later tests are not traced.
  ~UnitTrace() { ktSetUnitObserver(nullptr); }
};

TEST(Module, RegistersItselfWithThePlatform) {
  auto handle = ktModuleHandle();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(winapi::GetModuleHandleW(u"doZeraDazivod23"), handle);
  rtl::String file = winapi::GetModuleFileNameW(handle);
  EXPECT_NE(file.find(u"libdoZeraDazivod23.so"), rtl::String::npos);
}

TEST(Module, EntryPointsAreExportedAsCSymbols) {
  // A null name opens the main program, and lookups through that handle also search the shared
  // libraries loaded with it. Finding the plain names shows that they are not C++-mangled.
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
  // UnitInfo follows set-up order, with the two platform units first: ktThreading is the sixth
  // library unit, so its index is 2 + 5 = 7. UnitNames has an order of its own: its entry 18 is
  // ktThreading, while UnitInfo[18] is ktAbout.
  EXPECT_EQ(table->UnitInfo[2].Init, &ktUnicodeUtils::initialization);
  EXPECT_EQ(table->UnitInfo[7].Init, &ktThreading::initialization);
  EXPECT_EQ(table->UnitInfo[18].FInit, &ktAbout::Finalization);
  ASSERT_EQ(table->UnitNameCount, 19);
  EXPECT_STREQ(table->UnitNames[0], "doZeraDazivod23");
  EXPECT_STREQ(table->UnitNames[18], "ktThreading");
}

TEST(Module, EveryUnitsEntryPointsAreExportedInTableOrder) {
  // The library's 17 units in set-up order, after the platform's two.
  const char* const units[] = {
      "ktUnicodeUtils", "ktCore",  "ktHashUtils",   "ktCoreClasses",   "ktGraphics",
      "ktThreading",    "ktGZip",  "ktXML",         "ktResources",     "ktUtils",
      "ktZip",          "ktTypes", "ktDPIAwareInt", "ktDPIAwareUtils", "ktDPIAwareControls",
      "ktBaseForm",     "ktAbout"};
  // RTLD_NOLOAD only finds a library that is already loaded, so no second copy can come in; null
  // means that it was not loaded.
  void* library = dlopen("libdoZeraDazivod23.so.1", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  const TktPackageInfoTable* table = GetPackageInfoTable();
  ASSERT_EQ(table->UnitCount, 2 + 17);
  for (size_t i = 0; i < std::size(units); ++i) {
    // UNIT::initialization() and UNIT::Finalization() as a host's loader would look them up.
    std::string prefix = "_ZN" + std::to_string(std::strlen(units[i])) + units[i];
    // The mangled form puts each name's length before it: for ktCore the symbol is
    // "_ZN6ktCore14initializationEv". 14 and 12 are the lengths of the two function names.
    void* init = dlsym(library, (prefix + "14initializationEv").c_str());
    void* fini = dlsym(library, (prefix + "12FinalizationEv").c_str());
    EXPECT_NE(init, nullptr) << units[i];
    EXPECT_NE(fini, nullptr) << units[i];
    EXPECT_EQ(reinterpret_cast<void*>(table->UnitInfo[i + 2].Init), init) << units[i];
    EXPECT_EQ(reinterpret_cast<void*>(table->UnitInfo[i + 2].FInit), fini) << units[i];
  }
  dlclose(library);
}

TEST(Module, NestingCounterRule) {
  // Set-up decrements and works at 0 -> -1; tear-down increments and works at -1 -> 0.
  EXPECT_EQ(ktTypes::NestingCounter(), 0);
  ktTypes::Finalization();  // without set-up: no work, counter 1
  EXPECT_EQ(ktTypes::NestingCounter(), 1);
  // The counter goes 1 -> 0, which is not the step that works, so this set-up only cancels the
  // stray tear-down.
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

TEST(Module, SetUpRunsInTableOrderAndTearDownInReverse) {
  const std::vector<std::string> order = {"PlatformRtl",
                                          "PlatformVcl",
                                          "ktUnicodeUtils",
                                          "ktCore",
                                          "ktHashUtils",
                                          "ktCoreClasses",
                                          "ktGraphics",
                                          "ktThreading",
                                          "ktGZip",
                                          "ktXML",
                                          "ktResources",
                                          "ktUtils",
                                          "ktZip",
                                          "ktTypes",
                                          "ktDPIAwareInt",
                                          "ktDPIAwareUtils",
                                          "ktDPIAwareControls",
                                          "ktBaseForm",
                                          "ktAbout"};
  std::vector<std::string> expected;
  for (const auto& unit : order) expected.push_back("+" + unit);
  for (auto it = order.rbegin(); it != order.rend(); ++it) expected.push_back("-" + *it);

  UnitTrace trace;
  Initialize();
  Initialize();  // nested: no work
  Finalize();
  // The inner Finalize only takes the counters from -2 to -1, so the trace still holds just the 19
  // set-ups.
  EXPECT_EQ(gTrace.size(), order.size());  // still set up
  Finalize();
  EXPECT_EQ(gTrace, expected);
}

TEST(Module, UnitWorkRunsOnceForBalancedCalls) {
  UnitTrace trace;
  ktXML::Finalization();  // without a set-up: no work
  ktXML::initialization();
  EXPECT_TRUE(gTrace.empty());
  // The two calls above moved the counter 0 -> 1 -> 0. This one makes 0 -> -1 and works; the next
  // only deepens the nesting to -2, so two tear-downs are needed before the work is undone.
  ktXML::initialization();
  ktXML::initialization();
  EXPECT_EQ(gTrace, std::vector<std::string>{"+ktXML"});
  ktXML::Finalization();
  EXPECT_EQ(gTrace.size(), 1u);
  ktXML::Finalization();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"+ktXML", "-ktXML"}));
  EXPECT_EQ(ktXML::NestingCounter(), 0);
}

TEST(Module, AFailingSetUpUndoesTheSetUpsBeforeIt) {
  UnitTrace trace;
  // The observer runs inside a unit's set-up, so raising there is a failing set-up.
  ktSetUnitObserver([](const char* unit, bool setUp) {
    // The entry is recorded before the throw, so "+ktHashUtils" is in the trace although that
    // set-up fails. It gets no "-ktHashUtils", as only completed set-ups are undone.
    gTrace.push_back((setUp ? "+" : "-") + std::string(unit));
    if (setUp && std::string(unit) == "ktHashUtils") throw rtl::EOSError(u"no window", 8);
  });
  EXPECT_THROW(Initialize(), rtl::EOSError);
  const std::vector<std::string> expected = {"+PlatformRtl",    "+PlatformVcl", "+ktUnicodeUtils",
                                             "+ktCore",         "+ktHashUtils", "-ktCore",
                                             "-ktUnicodeUtils", "-PlatformVcl", "-PlatformRtl"};
  EXPECT_EQ(gTrace, expected);
  // The failed unit, one set up before it and one never reached must all stand at 0.
  EXPECT_EQ(ktHashUtils::NestingCounter(), 0);
  EXPECT_EQ(ktCore::NestingCounter(), 0);
  EXPECT_EQ(ktAbout::NestingCounter(), 0);
  // Nothing is left half set up: a later Initialize does the whole work.
  ktSetUnitObserver(nullptr);
  Initialize();
  // ktAbout is last in the table, so -1 here shows that the set-up reached the end.
  EXPECT_EQ(ktAbout::NestingCounter(), -1);
  Finalize();
  EXPECT_EQ(ktUnicodeUtils::NestingCounter(), 0);
}

TEST(Module, VersionAndExceptionClasses) {
  EXPECT_STREQ(ktModuleVersion(), "1.0.0.0");
  try {
    throw EktException(u"caller's error");
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), u"caller's error");
    EXPECT_NE(dynamic_cast<const EktException*>(&e), nullptr);
  }
  TktInvalidXMLException invalid(u"Invalid file format");
  EXPECT_STREQ(invalid.what(), "Invalid file format");
  // The library itself holds the type information of its exported exception base.
  void* library = dlopen("libdoZeraDazivod23.so.1", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(dlsym(library, "_ZTI12EktException"), nullptr);
  dlclose(library);
}

}  // namespace
