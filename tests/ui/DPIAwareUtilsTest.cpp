/*
 * Tests the density functions that call user32 entry points when these exist and fall back to the
 * screen's density or a default answer when they don't. Fakes with recognisable results take the
 * place of user32, and SetUpUnitWith offers or withholds them before running the unit's set-up,
 * which is when the entry points are looked up. TearDown undoes the unit, user32 and the display
 * in that order. The remaining tests trace the arithmetic of scaling numbers, rectangles, sizes,
 * points and font heights.
 */
#include <doZeraDazivod23/ui/ktDPIAwareUtils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/platform/winapi/Display.h>

namespace {

using winapi::DpiAwarenessContext;

// Test doubles for the entry points: they record what they were given.
std::atomic<winapi::HWND> gWindowAsked{0};
std::atomic<KTX_DPI_AWARENESS_CONTEXT> gContextGiven{nullptr};

// Returns 168, unlike the fixture's 120, so a result tells whether the entry point or the fallback
// answered. One test calls this from four threads, hence the atomic store.
uint32_t FakeGetDpiForWindow(winapi::HWND hwnd) {
  gWindowAsked = hwnd;
  return 168;
}
winapi::BOOL FakeSetProcess(KTX_DPI_AWARENESS_CONTEXT value) {
  gContextGiven = value;
  return winapi::TRUE;
}
winapi::BOOL FakeSetThread(KTX_DPI_AWARENESS_CONTEXT value) {
  gContextGiven = value;
  // Neither TRUE nor small enough for 16 bits, so a result turned into a plain yes or cut short
  // would be noticed.
  return 0x12345;
}
KTX_DPI_AWARENESS_CONTEXT FakeGetThread() {
  return DpiAwarenessContext(-4);
}

const winapi::TUser32DpiEntries kFakes{&FakeGetDpiForWindow, &FakeSetProcess, &FakeSetThread,
                                       &FakeGetThread};

class DPIAwareUtils : public ::testing::Test {
 protected:
  void SetUp() override { winapi::DisplaySettings().PixelsPerInch = 120; }
  void TearDown() override {
    // A test that has already torn the unit down clears FUnitUp, so that Finalization is not run
    // twice.
    if (FUnitUp) ktDPIAwareUtils::Finalization();
    winapi::ResetUser32();
    winapi::ResetDisplaySettings();
  }
  // The unit's set-up with user32 offering the given entry points (none: no module at all).
  void SetUpUnitWith(const winapi::TUser32DpiEntries* entries) {
    if (entries != nullptr)
      winapi::OfferUser32(*entries);
    else
      winapi::WithholdUser32();
    ktDPIAwareUtils::initialization();
    FUnitUp = true;
  }
  bool FUnitUp = false;
  // Both window values, 0 included, get the screen's 120; the setters report failure and the
  // thread getter answers with the unaware context.
  static void ExpectFallbacks() {
    EXPECT_EQ(ktxGetDpiForWindow(0), 120);
    EXPECT_EQ(ktxGetDpiForWindow(0x4242), 120);
    EXPECT_EQ(ktxSetProcessDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT_SYSTEM_AWARE),
              winapi::FALSE);
    EXPECT_EQ(ktxSetThreadDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT_SYSTEM_AWARE), 0);
    EXPECT_EQ(ktxGetThreadDpiAwarenessContext(), DpiAwarenessContext(-1));
  }
};

TEST_F(DPIAwareUtils, CallsTheEntryPointsAndPassesTheirResultsOn) {
  SetUpUnitWith(&kFakes);
  EXPECT_EQ(ktxGetDpiForWindow(0x4242), 168);
  EXPECT_EQ(gWindowAsked, 0x4242u);
  EXPECT_EQ(ktxSetProcessDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE),
            winapi::TRUE);
  EXPECT_EQ(gContextGiven, DpiAwarenessContext(-3));
  EXPECT_EQ(ktxSetThreadDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED), 0x12345);
  EXPECT_EQ(gContextGiven, DpiAwarenessContext(-5));
  EXPECT_EQ(ktxGetThreadDpiAwarenessContext(), DpiAwarenessContext(-4));
}

TEST_F(DPIAwareUtils, MissingEntryPointsGiveTheFallbacks) {
  // All members are null here: the module exists but lacks each function, unlike the next test,
  // which has no module.
  const winapi::TUser32DpiEntries none{};
  SetUpUnitWith(&none);
  ExpectFallbacks();
  // The thread getter's fallback is the variable's current value.
  KTX_DPI_AWARENESS_CONTEXT_UNAWARE = DpiAwarenessContext(-9);
  EXPECT_EQ(ktxGetThreadDpiAwarenessContext(), DpiAwarenessContext(-9));
  // The variable is global, so it goes back to -1 for the tests that follow.
  KTX_DPI_AWARENESS_CONTEXT_UNAWARE = DpiAwarenessContext(-1);
}

TEST_F(DPIAwareUtils, MissingLibraryGivesTheFallbacks) {
  SetUpUnitWith(nullptr);
  ExpectFallbacks();
}

TEST_F(DPIAwareUtils, EachEntryPointIsResolvedOnItsOwn) {
  winapi::TUser32DpiEntries some{};
  some.GetThreadDpiAwarenessContext = &FakeGetThread;
  SetUpUnitWith(&some);
  EXPECT_EQ(ktxGetDpiForWindow(7), 120);
  EXPECT_EQ(ktxGetThreadDpiAwarenessContext(), DpiAwarenessContext(-4));
}

TEST_F(DPIAwareUtils, EntryPointsAreResolvedAtSetUpAndForgottenAtTearDown) {
  const winapi::TUser32DpiEntries none{};
  SetUpUnitWith(&none);
  winapi::OfferUser32(kFakes);  // too late for this set-up
  EXPECT_EQ(ktxGetDpiForWindow(1), 120);
  ktDPIAwareUtils::Finalization();
  ktDPIAwareUtils::initialization();
  EXPECT_EQ(ktxGetDpiForWindow(1), 168);
  ktDPIAwareUtils::Finalization();
  FUnitUp = false;
  ExpectFallbacks();
}

TEST_F(DPIAwareUtils, TheModulesSetUpAndTearDownResolveAndForget) {
  winapi::OfferUser32(kFakes);
  Initialize();
  EXPECT_EQ(ktxGetDpiForWindow(5), 168);
  Finalize();
  ExpectFallbacks();
}

TEST_F(DPIAwareUtils, SystemDPIIsReadFromAScreenDCEachTime) {
  // Equal counts before and after show that each DC taken is released again.
  const int open = winapi::OpenDCCount();
  EXPECT_EQ(ktGetSystemDPI(), 120);
  winapi::DisplaySettings().PixelsPerInch = 144;
  EXPECT_EQ(ktGetSystemDPI(), 144);
  EXPECT_EQ(winapi::OpenDCCount(), open);
}

TEST_F(DPIAwareUtils, QueriesMayRunOnSeveralThreadsAtOnce) {
  SetUpUnitWith(&kFakes);
  // The threads only count wrong answers; the count is checked after all have been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i)
        if (ktGetSystemDPI() != 120 || ktxGetDpiForWindow(0) != 168 ||
            ktApplyPPIBySystemDPI(12, 240) != 24)
          ++wrong;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(DPIAwareUtils, ScalingGoesThroughMulDivFieldByField) {
  EXPECT_EQ(ktApplyPPI(10, 144, 96), 15);
  EXPECT_EQ(ktRevertPPI(15, 144, 96), 10);
  EXPECT_EQ(ktApplyPPI(5, 3, 2), 8);  // halves away from zero
  EXPECT_EQ(ktApplyPPI(-5, 3, 2), -8);
  // A zero divisor gives -1, which is how MulDiv reports failure.
  EXPECT_EQ(ktApplyPPI(10, 144, 0), -1);
  EXPECT_EQ(ktApplyPPI(123, 96, 96), 123);
  EXPECT_EQ(ktApplyPPI(winapi::Rect(1, 2, 3, 4), 192, 96), winapi::Rect(2, 4, 6, 8));
  EXPECT_EQ(ktRevertPPI(winapi::Rect(2, 4, 6, 8), 192, 96), winapi::Rect(1, 2, 3, 4));
  EXPECT_EQ(ktApplyPPI(winapi::Rect(-3, 1, 7, 9), 120, 120), winapi::Rect(-3, 1, 7, 9));
  // Height 5 becomes 7.5 and rounds to 8; on the way back 8 * 96 / 144 = 5.33 gives 5 again.
  EXPECT_EQ(ktApplyPPI(winapi::TSize{16, 5}, 144, 96), (winapi::TSize{24, 8}));
  EXPECT_EQ(ktRevertPPI(winapi::TSize{24, 8}, 144, 96), (winapi::TSize{16, 5}));
  EXPECT_EQ(ktApplyPPI(winapi::Point(-16, 3), 120, 96), winapi::Point(-20, 4));
  EXPECT_EQ(ktRevertPPI(winapi::Point(-20, 4), 120, 96), winapi::Point(-16, 3));
}

TEST_F(DPIAwareUtils, BySystemFormsReadTheSystemDPIOncePerCall) {
  const int taken = winapi::DCsTaken();
  EXPECT_EQ(ktApplyPPIBySystemDPI(10, 240), 20);
  EXPECT_EQ(ktRevertPPIBySystemDPI(20, 240), 10);
  EXPECT_EQ(ktApplyPPIBySystemDPI(winapi::Rect(12, 24, 36, 48), 60), winapi::Rect(6, 12, 18, 24));
  EXPECT_EQ(ktRevertPPIBySystemDPI(winapi::TSize{6, 12}, 60), (winapi::TSize{12, 24}));
  EXPECT_EQ(ktApplyPPIBySystemDPI(winapi::Point(12, -24), 180), winapi::Point(18, -36));
  // One DC per call makes five, although the rectangle alone has four fields to scale.
  EXPECT_EQ(winapi::DCsTaken(), taken + 5);
}

TEST_F(DPIAwareUtils, FontHeights) {
  winapi::DisplaySettings().PixelsPerInch = 96;
  EXPECT_EQ(ktGetFontHeightForDefaultDPI(8, 96), -11);
  EXPECT_EQ(ktGetFontHeightForDefaultDPI(10, 96), -13);
  EXPECT_EQ(ktGetFontHeight(8, 96, 96), -11);
  // The height matches rounding to 11 at 96 PPI first, then 11 * 120 / 96 = 13.75, which gives 14;
  // straight from the points, 8 * 120 / 72 = 13.33 would give 13.
  EXPECT_EQ(ktGetFontHeight(8, 120, 96), -14);
  EXPECT_EQ(ktCreateFontForDefaultDPI()->Height(), -11);
  EXPECT_EQ(ktCreateFontForDefaultDPI(12)->Height(), -16);
  // On a 144 PPI screen a new font is 8 points too, and still gets the 96 PPI height.
  winapi::DisplaySettings().PixelsPerInch = 144;
  EXPECT_EQ(ktCreateFontForDefaultDPI()->Height(), -11);

  vcl::TFont font;
  font.SetHeight(-11);
  ktScaleFont(font, 120, 120);
  EXPECT_EQ(font.Height(), -11);
  ktScaleFont(font, 144, 96);
  // 11 * 144 / 96 = 16.5, and halves go away from zero, so the height is -17.
  EXPECT_EQ(font.Height(), -17);
}

}  // namespace
