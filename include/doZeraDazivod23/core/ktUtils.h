// The unit ktUtils: small numeric and text helpers with no state.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Components.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>

// Writes the bytes of a hex text (pairs of 0-9, a-f, A-F; high digit first) at position 0 of
// AStream, which is not truncated. Length/2 bytes are written whatever the text holds: an odd
// last digit is ignored, and from the first pair that is not hex on the bytes are zero.
// The position ends after the bytes (0 for an empty text).
KT_API void ktStringToStream(const rtl::String& AText, rtl::TStream& AStream);

// A new list of the items of AText split at ADelimiter, the platform's non-strict way
// (blanks split too, double quotes group), each trimmed; items left empty are dropped.
KT_API rtl::Owned<rtl::TStringList> ktToStringList(const rtl::String& AText, char16_t ADelimiter);

// Puts a space before every '+' and '-' except one that follows 'e' or 'E' (which becomes
// 'e'), even at the start and where a space stands already. "e<" and "e>" already in the
// text come back as "e-" and "e+".
KT_API rtl::String ktNormalizeScientificNotation(const rtl::String& AText);

// max(ALow, min(AHigh, AValue)): the upper bound applies first, so ALow wins when it exceeds
// AHigh.
KT_API double ktLimit(double AValue, double ALow, double AHigh);
KT_API float ktLimit(float AValue, float ALow, float AHigh);
KT_API int32_t ktLimit(int32_t AValue, int32_t ALow, int32_t AHigh);

// ANumber * ANumerator / ADenominator over a 64-bit product, rounded to nearest with halves
// away from zero. -1 when ADenominator is 0 or the result does not fit in 32 bits.
KT_API int32_t ktMulDiv(int32_t ANumber, int32_t ANumerator, int32_t ADenominator);

// A whole number as FloatToStr writes it ("3"), anything else as Format("%2.2f") ("2.57"),
// both with the settings' decimal separator. NaN, the infinities and magnitudes from 2^63
// on (all whole) take the FloatToStr form.
KT_API rtl::String ktFloatToStr(long double AValue);

// The first value when ACondition holds, otherwise the second.
KT_API vcl::TColor ktIfColor(bool ACondition, vcl::TColor ATrue, vcl::TColor AFalse);
KT_API int32_t ktIfInt(bool ACondition, int32_t ATrue, int32_t AFalse);
KT_API rtl::String ktIfStr(bool ACondition, const rtl::String& ATrue, const rtl::String& AFalse);
KT_API long double ktIfReal(bool ACondition, long double ATrue, long double AFalse);

// A component by name or dotted path. A plain name is looked up among AOwner's own
// components (ignoring ASCII case), then, when AOwner is a TktCustomComponent, among its
// owner's; null without AOwner. "Top.Name" and "Top.Middle.Name" start at the top-level
// component that FindGlobalComponent finds (AOwner is not used); each part after a '.' is
// cut to 255 characters, so four or more parts find nothing. Null when a step fails; a
// platform exception on the way becomes EClassNotFound "Missing " + AName.
// (Implemented with the containers, which know TktCustomComponent.)
KT_API rtl::TComponent* ktFindComponent(rtl::TComponent* AOwner, const rtl::String& AName);
