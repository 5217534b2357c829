/*
 * Checks the display as programs see it through the screen object, through device contexts and
 * through the DPI functions looked up in user32. A test first changes the shared display settings
 * or the offered user32 entries and then reads the effect through the public calls. As that state
 * is shared by the whole process, the fixture resets it after each test.
 */
#include <doZeraDazivod23/platform/winapi/Display.h>

#include <gtest/gtest.h>

#include <thread>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/vcl/Screen.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/User32.h>

namespace {

class Display : public ::testing::Test {
 protected:
  // GoogleTest runs this even after a failed ASSERT, so a changed density or a withheld library
  // does not leak into the next test.
  void TearDown() override {
    winapi::ResetDisplaySettings();
    winapi::ResetUser32();
  }
};

TEST_F(Display, DefaultsAreOneFullHdMonitorAt96) {
  vcl::TScreen& screen = vcl::Screen();
  EXPECT_EQ(screen.PixelsPerInch(), 96);
  ASSERT_EQ(screen.MonitorCount(), 1);
  EXPECT_EQ(screen.Monitors(0).BoundsRect, winapi::Rect(0, 0, 1920, 1080));
  EXPECT_TRUE(screen.Monitors(0).Primary);
  // Indexes start at 0, so with one monitor index 1 is already out of range and must throw.
  EXPECT_THROW(screen.Monitors(1), rtl::EListError);
  EXPECT_EQ(screen.Width(), 1920);
  EXPECT_EQ(screen.Height(), 1080);
}

TEST_F(Display, ScreenFollowsTheSettings) {
  winapi::DisplaySettings().PixelsPerInch = 144;
  // The edges are left, top, right and bottom: a monitor of 2560 by 1440 to the right of the first
  // one, starting 200 pixels higher. Negative coordinates must come through unchanged.
  winapi::DisplaySettings().Monitors.push_back(winapi::Rect(1920, -200, 4480, 1240));
  // Had the screen kept values from an earlier use, it would still report 96 and a single monitor.
  vcl::TScreen& screen = vcl::Screen();
  EXPECT_EQ(screen.PixelsPerInch(), 144);
  ASSERT_EQ(screen.MonitorCount(), 2);
  EXPECT_EQ(screen.Monitors(1).BoundsRect.Top, -200);
  EXPECT_FALSE(screen.Monitors(1).Primary);
}

TEST_F(Display, DeviceContextReportsDensityUntilReleased) {
  winapi::DisplaySettings().PixelsPerInch = 120;
  // Counting from the present number instead of 0 keeps the test independent of contexts opened
  // elsewhere.
  const int before = winapi::OpenDCCount();
  winapi::HDC dc = winapi::GetDC(0);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(winapi::OpenDCCount(), before + 1);
  EXPECT_EQ(winapi::GetDeviceCaps(dc, winapi::LOGPIXELSY), 120);
  EXPECT_EQ(winapi::GetDeviceCaps(dc, winapi::LOGPIXELSX), 120);
  EXPECT_EQ(winapi::GetDeviceCaps(dc, winapi::HORZRES), 1920);
  // An index that is not known yields 0, not an error.
  EXPECT_EQ(winapi::GetDeviceCaps(dc, 12345), 0);
  EXPECT_EQ(winapi::ReleaseDC(0, dc), 1);
  // A second release of the same context is refused with 0 and must not lower the count again.
  EXPECT_EQ(winapi::ReleaseDC(0, dc), 0);
  EXPECT_EQ(winapi::OpenDCCount(), before);
  EXPECT_EQ(winapi::GetDeviceCaps(dc, winapi::LOGPIXELSY), 0);
}

// F has to be the exact function pointer type of the named entry, since the cast checks nothing. A
// null address stays null, so callers can test the result.
template <class F>
F Proc(winapi::HMODULE module, const char* name) {
  return reinterpret_cast<F>(winapi::GetProcAddress(module, name));
}

TEST_F(Display, User32OffersTheFourEntryPointsByDefault) {
  winapi::HMODULE user32 = winapi::LoadLibraryW(u"user32.dll");
  ASSERT_NE(user32, 0u);
  auto getDpi = Proc<winapi::GetDpiForWindowProc>(user32, "GetDpiForWindow");
  auto setProcess =
      Proc<winapi::SetProcessDpiAwarenessContextProc>(user32, "SetProcessDpiAwarenessContext");
  auto setThread =
      Proc<winapi::SetThreadDpiAwarenessContextProc>(user32, "SetThreadDpiAwarenessContext");
  auto getThread =
      Proc<winapi::GetThreadDpiAwarenessContextProc>(user32, "GetThreadDpiAwarenessContext");
  // Stops the test here if an entry is absent, because calling a null pointer below would crash.
  ASSERT_TRUE(getDpi && setProcess && setThread && getThread);

  winapi::DisplaySettings().PixelsPerInch = 144;
  // An unaware thread sees 96; window 0 is no window.
  EXPECT_EQ(getThread(), winapi::DPI_AWARENESS_CONTEXT_UNAWARE);
  EXPECT_EQ(getDpi(0x1234), 96u);
  EXPECT_EQ(getDpi(0), 0u);

  // The process context can be set once. The unknown value -7 is refused without using up that one
  // chance, so the next call succeeds and the one after it fails.
  EXPECT_EQ(setProcess(winapi::DpiAwarenessContext(-7)), winapi::FALSE);
  EXPECT_EQ(setProcess(winapi::DPI_AWARENESS_CONTEXT_SYSTEM_AWARE), winapi::TRUE);
  EXPECT_EQ(setProcess(winapi::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), winapi::FALSE);
  EXPECT_EQ(getThread(), winapi::DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
  EXPECT_EQ(getDpi(0x1234), 144u);

  // The thread setter returns the previous context; other threads keep the process's.
  EXPECT_EQ(setThread(winapi::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), -2);
  // 0 is not a valid context: the setter answers 0 and leaves the thread with the context it had.
  EXPECT_EQ(setThread(winapi::DpiAwarenessContext(0)), 0);
  EXPECT_EQ(getThread(), winapi::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  winapi::DPI_AWARENESS_CONTEXT other = nullptr;
  // A new thread has set nothing of its own and so falls back to the process's context. The join
  // makes it valid to read the result afterwards.
  std::thread([&] { other = getThread(); }).join();
  EXPECT_EQ(other, winapi::DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
  winapi::FreeLibrary(user32);
}

TEST_F(Display, User32CanWithholdEntryPointsOrBeMissing) {
  winapi::TUser32DpiEntries older;
  // Just one of the four entries is filled in; the lookups of the DPI and process functions must
  // then give null, as on a system that lacks them.
  older.GetThreadDpiAwarenessContext = winapi::User32DpiDefaults().GetThreadDpiAwarenessContext;
  winapi::HMODULE user32 = winapi::OfferUser32(older);
  EXPECT_EQ(winapi::GetProcAddress(user32, "GetDpiForWindow"), nullptr);
  EXPECT_EQ(winapi::GetProcAddress(user32, "SetProcessDpiAwarenessContext"), nullptr);
  EXPECT_NE(winapi::GetProcAddress(user32, "GetThreadDpiAwarenessContext"), nullptr);

  winapi::WithholdUser32();
  EXPECT_EQ(winapi::LoadLibraryW(u"user32.dll"), 0u);
  winapi::ResetUser32();
  // After the reset the module is found again, here by its name without the extension.
  EXPECT_NE(winapi::GetProcAddress(winapi::GetModuleHandleW(u"user32"), "GetDpiForWindow"),
            nullptr);
}

}  // namespace
