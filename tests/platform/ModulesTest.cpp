/*
 * Registers made-up modules with the emulated Windows loader, finds them again by name, loads and
 * frees them, and then checks the settings and thread ids. The handle from RegisterModule ties the
 * steps together: lookups must give it back, and procedures, file names and load counts are asked
 * for through it. A test that registers a module also unregisters it, so that the name is gone for
 * later tests.
 */
#include <doZeraDazivod23/platform/winapi/Modules.h>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/winapi/Settings.h>

#include <thread>

namespace {

int Answer() {
  return 42;
}

TEST(Modules, LoadLibraryFindsRegisteredModulesOnly) {
  winapi::TModuleInfo info;
  info.Name = u"viewer.ocx";
  info.FileName = u"/opt/viewer/viewer.ocx";
  info.Procs.push_back({"Answer", reinterpret_cast<void*>(&Answer)});
  auto handle = winapi::RegisterModule(info);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(winapi::LoadLibraryW(u"no-such-module"), 0u);
  EXPECT_EQ(winapi::LoadLibraryW(u"VIEWER.OCX"), handle);
  // Registering counts as no load, so the one successful LoadLibraryW gives 1.
  EXPECT_EQ(winapi::LoadCount(handle), 1);
  auto* fn = reinterpret_cast<int (*)()>(winapi::GetProcAddress(handle, "Answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  // Module names match in any case, procedure names only in their exact case.
  EXPECT_EQ(winapi::GetProcAddress(handle, "answer"), nullptr);
  EXPECT_EQ(winapi::GetModuleFileNameW(handle), u"/opt/viewer/viewer.ocx");
  EXPECT_EQ(winapi::GetModuleFileNameW(handle, 4), u"/opt");
  EXPECT_TRUE(winapi::FreeLibrary(handle));
  // The single load is already given back, so a second free is refused.
  EXPECT_FALSE(winapi::FreeLibrary(handle));
  winapi::UnregisterModule(handle);
  EXPECT_EQ(winapi::GetModuleHandleW(u"viewer.ocx"), 0u);
  EXPECT_EQ(winapi::GetModuleFileNameW(handle), u"");
}

TEST(Modules, DllSuffixIsOptional) {
  winapi::TModuleInfo info;
  info.Name = u"user32-test.dll";
  auto handle = winapi::RegisterModule(info);
  EXPECT_EQ(winapi::GetModuleHandleW(u"User32-Test"), handle);
  winapi::UnregisterModule(handle);
}

TEST(Modules, HandleZeroNamesTheRunningProgram) {
  rtl::String exe = winapi::GetModuleFileNameW(0, 4096);
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), u'/');
  EXPECT_NE(exe.find(u"test_platform"), rtl::String::npos);
  EXPECT_EQ(winapi::GetModuleFileNameW(0, 3), exe.substr(0, 3));
}

TEST(Settings, DefaultsAndThreadIds) {
  EXPECT_EQ(winapi::GetACP(), 1252u);
  EXPECT_EQ(winapi::GetOEMCP(), 437u);
  EXPECT_EQ(winapi::GetThreadLocale(), 1033u);
  EXPECT_TRUE(winapi::Settings().IsLibrary);
  EXPECT_EQ(winapi::Settings().ApplicationHandle, 0u);
  auto self = winapi::GetCurrentThreadId();
  EXPECT_NE(self, 0u);
  EXPECT_EQ(self, winapi::GetCurrentThreadId());
  winapi::DWORD other = 0;
  // join() comes before the checks, so other is written by then.
  std::thread([&] { other = winapi::GetCurrentThreadId(); }).join();
  EXPECT_NE(other, self);
  EXPECT_NE(other, 0u);
}

}  // namespace
