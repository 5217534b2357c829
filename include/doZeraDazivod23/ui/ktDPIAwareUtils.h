// The unit ktDPIAwareUtils: per-window DPI and DPI-awareness calls that only newer systems
// offer (with fallbacks), the system DPI, integer scaling between two pixel densities, and
// font heights. Densities are pixels per inch; 96 is the design density, 72 points make an
// inch. Every scaling goes through ktMulDiv (halves away from zero; -1 for a zero divisor
// or an overflow, which the routines pass on unchecked).
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>
#include <doZeraDazivod23/platform/winapi/Types.h>
#include <doZeraDazivod23/platform/winapi/User32.h>

// An opaque DPI-awareness context: a pointer to the opaque record DPI_AWARENESS_CONTEXT_.
using KTX_DPI_AWARENESS_CONTEXT = winapi::DPI_AWARENESS_CONTEXT;

// The five predefined contexts, -1 to -5; variables, so callers may read and change them.
extern KT_API KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_UNAWARE;
extern KT_API KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_SYSTEM_AWARE;
extern KT_API KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
extern KT_API KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2;
extern KT_API KTX_DPI_AWARENESS_CONTEXT KTX_DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED;

// The optional entry points of "user32.dll".
using TktxGetDpiForWindow = uint32_t (*)(winapi::HWND hwnd);
using TktxSetProcessDpiAwarenessContext = winapi::BOOL (*)(KTX_DPI_AWARENESS_CONTEXT value);
using TktxSetThreadDpiAwarenessContext = winapi::BOOL (*)(KTX_DPI_AWARENESS_CONTEXT value);
using TktxGetThreadDpiAwarenessContext = KTX_DPI_AWARENESS_CONTEXT (*)();

// The system's DPI for the window; the screen's PixelsPerInch without the entry point.
KT_API int32_t ktxGetDpiForWindow(winapi::HWND hwnd);
// The system call's result; false without the entry point.
KT_API winapi::BOOL ktxSetProcessDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT value);
// The system call's 32-bit result, unchanged; 0 without the entry point.
KT_API winapi::BOOL ktxSetThreadDpiAwarenessContext(KTX_DPI_AWARENESS_CONTEXT value);
// The system call's result; without the entry point, the current value of
// KTX_DPI_AWARENESS_CONTEXT_UNAWARE.
KT_API KTX_DPI_AWARENESS_CONTEXT ktxGetThreadDpiAwarenessContext();

// The screen's logical pixels per inch along the vertical axis, read from a screen device
// context on each call (released also when the read raises). No fallback, no caching.
KT_API int32_t ktGetSystemDPI();

// A value right at from-PPI made right for to-PPI: ktMulDiv(v, to, from) for each field, in
// declared order. Equal densities give the input back.
KT_API int32_t ktApplyPPI(int32_t AValue, int32_t AToPPI, int32_t AFromPPI);
KT_API winapi::TSize ktApplyPPI(const winapi::TSize& AValue, int32_t AToPPI, int32_t AFromPPI);
KT_API winapi::TPoint ktApplyPPI(const winapi::TPoint& AValue, int32_t AToPPI, int32_t AFromPPI);
KT_API winapi::TRect ktApplyPPI(const winapi::TRect& AValue, int32_t AToPPI, int32_t AFromPPI);

// ktApplyPPI undone: ktMulDiv(v, from, to) for each field (exact up to rounding).
KT_API int32_t ktRevertPPI(int32_t AValue, int32_t AToPPI, int32_t AFromPPI);
KT_API winapi::TSize ktRevertPPI(const winapi::TSize& AValue, int32_t AToPPI, int32_t AFromPPI);
KT_API winapi::TPoint ktRevertPPI(const winapi::TPoint& AValue, int32_t AToPPI, int32_t AFromPPI);
KT_API winapi::TRect ktRevertPPI(const winapi::TRect& AValue, int32_t AToPPI, int32_t AFromPPI);

// ktApplyPPI(v, PPI, system DPI) and ktRevertPPI(v, PPI, system DPI); the system DPI is read
// once per call, also for the records.
KT_API int32_t ktApplyPPIBySystemDPI(int32_t AValue, int32_t APPI);
KT_API winapi::TSize ktApplyPPIBySystemDPI(const winapi::TSize& AValue, int32_t APPI);
KT_API winapi::TPoint ktApplyPPIBySystemDPI(const winapi::TPoint& AValue, int32_t APPI);
KT_API winapi::TRect ktApplyPPIBySystemDPI(const winapi::TRect& AValue, int32_t APPI);
KT_API int32_t ktRevertPPIBySystemDPI(int32_t AValue, int32_t APPI);
KT_API winapi::TSize ktRevertPPIBySystemDPI(const winapi::TSize& AValue, int32_t APPI);
KT_API winapi::TPoint ktRevertPPIBySystemDPI(const winapi::TPoint& AValue, int32_t APPI);
KT_API winapi::TRect ktRevertPPIBySystemDPI(const winapi::TRect& AValue, int32_t APPI);

// The pixel height of a point size at APPI: -ktMulDiv(ASize, APPI, 72); 8 points at 96 give -11.
KT_API int32_t ktGetFontHeightForDefaultDPI(int32_t ASize, int32_t APPI);
// The height at 96 PPI scaled from from-PPI to to-PPI: 8 points from 96 to 120 give -14.
KT_API int32_t ktGetFontHeight(int32_t ASize, int32_t AToPPI, int32_t AFromPPI);
// A new font (the caller owns it) whose Height is the height at 96 PPI of its own Size, or
// of ASize.
KT_API rtl::Owned<vcl::TFont> ktCreateFontForDefaultDPI();
KT_API rtl::Owned<vcl::TFont> ktCreateFontForDefaultDPI(int32_t ASize);
// The font's Height becomes ktMulDiv(Height, to-PPI, from-PPI).
KT_API void ktScaleFont(vcl::TFont& AFont, int32_t AToPPI, int32_t AFromPPI);
