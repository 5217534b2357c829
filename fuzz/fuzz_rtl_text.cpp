// The run-time library's text parsers: integers, floats, dates and times, delimited and
// line-broken lists, and Format and FormatDateTime with the input as the format. Parsed
// values are written back and read again, and must come back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Day-first dates with four-digit years and times down to milliseconds, so a date written with
// these settings loses neither its century nor its fraction of a second.
rtl::TFormatSettings XmlSettings() {
  rtl::TFormatSettings s;
  s.DecimalSeparator = u'.';
  s.ThousandSeparator = u' ';
  s.DateSeparator = u'.';
  s.TimeSeparator = u':';
  s.ShortDateFormat = s.LongDateFormat = u"DD.MM.YYYY";
  s.ShortTimeFormat = s.LongTimeFormat = u"hh:mm:ss:zzz";
  s.TwoDigitYearCenturyWindow = 50;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The selector byte must exist before it is read, and size - 1 would wrap around on an empty
  // input.
  if (size == 0) return 0;
  const rtl::String text =
      rtl::Utf8ToString(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  static const rtl::TFormatSettings xml = XmlSettings();
  const rtl::TFormatSettings& us = rtl::FormatSettings();
  switch (data[0] % 6) {
    case 0: {
      int64_t v;
      if (rtl::TryStrToInt64(text, v)) Check(rtl::StrToInt64(rtl::IntToStr(v)) == v);
      break;
    }
    case 1: {
      double v;
      // Infinities and NaN are left out because their difference is NaN, which fails the
      // comparison below.
      if (rtl::TryStrToFloat(text, v) && std::isfinite(v)) {
        double back = rtl::StrToFloat(rtl::FloatToStr(v));
        // The tolerance is relative, so zero has to come back as exactly zero.
        Check(std::fabs(back - v) <= std::fabs(v) * 1e-14);
      }
      break;
    }
    case 2: {
      for (const rtl::TFormatSettings* s : {&xml, &us}) {
        rtl::TDateTime v;
        // Text refused under one set of settings may still parse under the other.
        if (!rtl::TryStrToDateTime(text, v, *s)) continue;
        rtl::String written = rtl::FormatDateTime(u"DD.MM.YYYY hh:mm:ss:zzz", v, xml);
        Check(rtl::StrToDateTime(written, xml) == v);
      }
      break;
    }
    case 3: {
      rtl::TStringList first, second;
      // Both lists need the same mode, since the second parses what the first wrote. The top bit
      // varies within this case: 3 gives false, 0x81 (129 % 6 = 3) gives true.
      first.SetStrictDelimiter(data[0] & 0x80);
      second.SetStrictDelimiter(data[0] & 0x80);
      first.SetDelimitedText(text);
      second.SetDelimitedText(first.DelimitedText());
      Check(second.Equals(first));
      first.SetText(text);
      second.SetText(first.Text());
      Check(second.Equals(first));
      break;
    }
    case 4:
      try {
        // The arguments mix integers, a float, a string and a null pointer, so a specifier may
        // meet an unsuitable one; only EConvertError is accepted.
        rtl::Format(text, {42, int64_t{-7}, 2.5, u"s", static_cast<const void*>(nullptr), 3});
      } catch (const rtl::EConvertError&) {
      }
      break;
    default:
      // Remainder 5 lands here; the result is discarded, so only a crash or an escaping exception
      // counts.
      if (text.size() < 4096)
        rtl::FormatDateTime(text, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250), us);
      break;
  }
  return 0;
}
