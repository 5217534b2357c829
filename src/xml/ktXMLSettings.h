// The XML format settings record and its lifetime (not exported).
#pragma once

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace ktxml {

// The record's values: '.' decimals, ' ' thousands, '.' and ':' separators, "DD.MM.YYYY",
// "hh:mm:ss:zzz", a 50-year window; everything else empty or zero.
rtl::TFormatSettings MakeXMLFormatSettings();

// The process-wide record while the unit is set up; otherwise a constant with the same
// values, so that the accessors never depend on the set-up having run.
const rtl::TFormatSettings& XMLFormatSettings();

void CreateXMLFormatSettings();
void FreeXMLFormatSettings();

}  // namespace ktxml
