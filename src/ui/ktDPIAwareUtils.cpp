/*
 * Wraps the optional DPI functions of "user32.dll" and converts lengths, points, rectangles and
 * font heights between densities. LoadEntryPoints must run before the ktx wrappers can reach the
 * system; until then, and after ForgetEntryPoints, they return fallback values. The conversions
 * share one rounding rule through MulDivPPI: the Revert functions are the Apply functions with the
 * two densities swapped, and the BySystemDPI forms take the system density as the one converted
 * from.
 */
#include <doZeraDazivod23/ui/ktDPIAwareUtils.h>

#include <atomic>

#include <doZeraDazivod23/core/ktUtils.h>
#include <doZeraDazivod23/platform/vcl/Screen.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include "ui/ktDPIAwareUtilsEntryPoints.h"
#include "ui/ktDPIRounding.h"

// These contexts are small negative pseudo-handles that Windows defines, so they are compared or
// passed on and never dereferenced.
KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_UNAWARE = winapi::DpiAwarenessContext(-1);
KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_SYSTEM_AWARE = winapi::DpiAwarenessContext(-2);
KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE =
    winapi::DpiAwarenessContext(-3);
KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 =
    winapi::DpiAwarenessContext(-4);
KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED =
    winapi::DpiAwarenessContext(-5);

namespace {

// Written only at set-up and tear-down, read from any thread.
winapi::HMODULE gUser32 = 0;
std::atomic<TktxGetDpiForWindow> gGetDpiForWindow{nullptr};
std::atomic<TktxSetProcessDpiAwarenessContext> gSetProcessDpiAwarenessContext{nullptr};
std::atomic<TktxSetThreadDpiAwarenessContext> gSetThreadDpiAwarenessContext{nullptr};
std::atomic<TktxGetThreadDpiAwarenessContext> gGetThreadDpiAwarenessContext{nullptr};

// Needs gUser32 to be set first. GetProcAddress gives null for a name the library lacks, and that
// null is what the wrappers below test for.
template <class F>
F Lookup(const char* name) {
  return reinterpret_cast<F>(winapi::GetProcAddress(gUser32, name));
}

// Releases the screen's device context when the read is done, also when it raises.
class TScreenDC {
 public:
  TScreenDC() : FDC(winapi::GetDC(0)) {}
  ~TScreenDC() { winapi::ReleaseDC(0, FDC); }
  // Copying is ruled out because two owners of one handle would release it twice.
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  winapi::HDC Handle() const { return FDC; }

 private:
  winapi::HDC FDC;
};

}  // namespace

namespace ktDPIAwareUtils_Impl {

void LoadEntryPoints() {
  gUser32 = winapi::LoadLibraryW(u"user32.dll");
  gGetDpiForWindow = nullptr;
  gSetProcessDpiAwarenessContext = nullptr;
  if (gUser32 != 0) {
    gGetDpiForWindow = Lookup<TktxGetDpiForWindow>("GetDpiForWindow");
    gSetProcessDpiAwarenessContext =
        Lookup<TktxSetProcessDpiAwarenessContext>("SetProcessDpiAwarenessContext");
    gGetThreadDpiAwarenessContext =
        Lookup<TktxGetThreadDpiAwarenessContext>("GetThreadDpiAwarenessContext");
    gSetThreadDpiAwarenessContext =
        Lookup<TktxSetThreadDpiAwarenessContext>("SetThreadDpiAwarenessContext");
  }
}

void ForgetEntryPoints() {
  // The library stays loaded, as the system keeps it loaded for the process anyway.
  gGetDpiForWindow = nullptr;
  gSetProcessDpiAwarenessContext = nullptr;
  gGetThreadDpiAwarenessContext = nullptr;
  gSetThreadDpiAwarenessContext = nullptr;
}

}  // namespace ktDPIAwareUtils_Impl

// The pointer is loaded once into f, so the test and the call use the same value even if
// ForgetEntryPoints runs between them. Without the entry point every window gets the screen's
// density, whichever monitor it is on.
int32_t ktxGetDpiForWindow(winapi::HWND hwnd) {
  if (auto f = gGetDpiForWindow.load()) return static_cast<int32_t>(f(hwnd));
  return vcl::Screen().PixelsPerInch();
}

// FALSE also stands for a missing entry point, so a caller can't tell that case from a refusal by
// the system.
winapi::BOOL ktxSetProcessDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT value) {
  if (auto f = gSetProcessDpiAwarenessContext.load()) return f(value);
  return winapi::FALSE;
}

winapi::BOOL ktxSetThreadDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT value) {
  if (auto f = gSetThreadDpiAwarenessContext.load()) return f(value);
  return 0;
}

KTX_DPI_AWARENESS_CONTEXT ktxGetThreadDpiAwarenessContext() {
  if (auto f = gGetThreadDpiAwarenessContext.load()) return f();
  // Without the entry point the thread is reported as unaware, which is a fallback and not a
  // measured state.
  return KTX_DPI_AWARENESS_CONTEXT_UNAWARE;
}

// Opens and releases a screen device context on each call, so a loop over many values does better
// to read the density once and call ktApplyPPI. The vertical density is the one read.
int32_t ktGetSystemDPI() {
  TScreenDC dc;
  return winapi::GetDeviceCaps(dc.Handle(), winapi::LOGPIXELSY);
}

// Computes AValue * AToPPI / AFromPPI, with halves away from zero: 10 from 96 to 120 is 12.5 and
// gives 13. A zero AFromPPI gives -1, which looks like an ordinary length to the caller.
int32_t ktApplyPPI(int32_t AValue, int32_t AToPPI, int32_t AFromPPI) {
  return ktui::MulDivPPI(AValue, AToPPI, AFromPPI);
}

winapi::TSize ktApplyPPI(const winapi::TSize& AValue, int32_t AToPPI, int32_t AFromPPI) {
  winapi::TSize r;
  r.cx = ktui::MulDivPPI(AValue.cx, AToPPI, AFromPPI);
  r.cy = ktui::MulDivPPI(AValue.cy, AToPPI, AFromPPI);
  return r;
}

winapi::TPoint ktApplyPPI(const winapi::TPoint& AValue, int32_t AToPPI, int32_t AFromPPI) {
  winapi::TPoint r;
  r.X = ktui::MulDivPPI(AValue.X, AToPPI, AFromPPI);
  r.Y = ktui::MulDivPPI(AValue.Y, AToPPI, AFromPPI);
  return r;
}

// Each edge is rounded by itself, so the scaled width can differ from the width scaled alone.
// Edges 1 and 3 from 96 to 120 become 1 and 4, a width of 3, while a width of 2 scales to 3 and
// edges 2 and 4 become 3 and 5, a width of 2.
winapi::TRect ktApplyPPI(const winapi::TRect& AValue, int32_t AToPPI, int32_t AFromPPI) {
  winapi::TRect r;
  r.Left = ktui::MulDivPPI(AValue.Left, AToPPI, AFromPPI);
  r.Top = ktui::MulDivPPI(AValue.Top, AToPPI, AFromPPI);
  r.Right = ktui::MulDivPPI(AValue.Right, AToPPI, AFromPPI);
  r.Bottom = ktui::MulDivPPI(AValue.Bottom, AToPPI, AFromPPI);
  return r;
}

// Takes the densities in the same order as the ktApplyPPI call it undoes. Rounding can keep it
// from restoring the start value: 5 from 192 to 96 gives 3, and reverting that gives 6.
int32_t ktRevertPPI(int32_t AValue, int32_t AToPPI, int32_t AFromPPI) {
  return ktApplyPPI(AValue, AFromPPI, AToPPI);
}

winapi::TSize ktRevertPPI(const winapi::TSize& AValue, int32_t AToPPI, int32_t AFromPPI) {
  return ktApplyPPI(AValue, AFromPPI, AToPPI);
}

winapi::TPoint ktRevertPPI(const winapi::TPoint& AValue, int32_t AToPPI, int32_t AFromPPI) {
  return ktApplyPPI(AValue, AFromPPI, AToPPI);
}

winapi::TRect ktRevertPPI(const winapi::TRect& AValue, int32_t AToPPI, int32_t AFromPPI) {
  return ktApplyPPI(AValue, AFromPPI, AToPPI);
}

int32_t ktApplyPPIBySystemDPI(int32_t AValue, int32_t APPI) {
  return ktApplyPPI(AValue, APPI, ktGetSystemDPI());
}

winapi::TSize ktApplyPPIBySystemDPI(const winapi::TSize& AValue, int32_t APPI) {
  return ktApplyPPI(AValue, APPI, ktGetSystemDPI());
}

winapi::TPoint ktApplyPPIBySystemDPI(const winapi::TPoint& AValue, int32_t APPI) {
  return ktApplyPPI(AValue, APPI, ktGetSystemDPI());
}

winapi::TRect ktApplyPPIBySystemDPI(const winapi::TRect& AValue, int32_t APPI) {
  return ktApplyPPI(AValue, APPI, ktGetSystemDPI());
}

// Goes from APPI back to the system density: with a system density of 96, 30 at 144 gives 20.
int32_t ktRevertPPIBySystemDPI(int32_t AValue, int32_t APPI) {
  return ktRevertPPI(AValue, APPI, ktGetSystemDPI());
}

winapi::TSize ktRevertPPIBySystemDPI(const winapi::TSize& AValue, int32_t APPI) {
  return ktRevertPPI(AValue, APPI, ktGetSystemDPI());
}

winapi::TPoint ktRevertPPIBySystemDPI(const winapi::TPoint& AValue, int32_t APPI) {
  return ktRevertPPI(AValue, APPI, ktGetSystemDPI());
}

winapi::TRect ktRevertPPIBySystemDPI(const winapi::TRect& AValue, int32_t APPI) {
  return ktRevertPPI(AValue, APPI, ktGetSystemDPI());
}

// A point is 1/72 inch, so size 9 at 96 gives 9 * 96 / 72 = 12, returned as -12. In Windows fonts
// a negative height means the character height without internal leading.
int32_t ktGetFontHeightForDefaultDPI(int32_t ASize, int32_t APPI) {
  return -ktui::MulDivPPI(ASize, APPI, 72);
}

int32_t ktGetFontHeight(int32_t ASize, int32_t AToPPI, int32_t AFromPPI) {
  return ktApplyPPI(ktGetFontHeightForDefaultDPI(ASize, ktui::kDesignPPI), AToPPI, AFromPPI);
}

rtl::Owned<vcl::TFont> ktCreateFontForDefaultDPI() {
  auto font = rtl::New<vcl::TFont>();
  // The height is recomputed from the font's own default size, so it no longer depends on the
  // density the font was created for.
  font->SetHeight(ktGetFontHeightForDefaultDPI(font->Size(), ktui::kDesignPPI));
  return font;
}

rtl::Owned<vcl::TFont> ktCreateFontForDefaultDPI(int32_t ASize) {
  auto font = rtl::New<vcl::TFont>();
  font->SetHeight(ktGetFontHeightForDefaultDPI(ASize, ktui::kDesignPPI));
  return font;
}

void ktScaleFont(vcl::TFont& AFont, int32_t AToPPI, int32_t AFromPPI) {
  AFont.SetHeight(ktui::MulDivPPI(AFont.Height(), AToPPI, AFromPPI));
}
