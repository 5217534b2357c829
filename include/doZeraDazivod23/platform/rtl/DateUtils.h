// Date-time values: encoding, decoding, the clock, formatting and parsing with format settings.
//
// A TDateTime counts days since 30 December 1899; its fraction is the time of day. Before that
// day the value is negative and the fraction still counts forwards from midnight: -1.25 is
// 29 December 1899, 06:00. Decoding rounds to the millisecond.
#pragma once

#include <cstdint>
#include <string_view>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

// Years 1 to 9999. Invalid parts give false / raise EConvertError "Invalid argument to date
// encode".
KT_PLATFORM_API bool TryEncodeDate(int year, int month, int day, TDateTime& date);
KT_PLATFORM_API TDateTime EncodeDate(int year, int month, int day);
// Hours 0 to 23, minutes and seconds 0 to 59, milliseconds 0 to 999. Invalid parts give false /
// raise EConvertError "Invalid argument to time encode".
KT_PLATFORM_API bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
KT_PLATFORM_API TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Date plus time, by the sign rule above. Invalid parts raise EConvertError as above.
KT_PLATFORM_API bool TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                                       int second, int msec, TDateTime& value);
KT_PLATFORM_API TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute,
                                         int second, int msec);

// A value that is not finite or lies outside the years 1 to 9999 raises EConvertError
// "Invalid argument to date decode".
KT_PLATFORM_API void DecodeDate(TDateTime value, int& year, int& month, int& day);
KT_PLATFORM_API void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
KT_PLATFORM_API void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour,
                                    int& minute, int& second, int& msec);
// 1 for Sunday to 7 for Saturday.
KT_PLATFORM_API int DayOfWeek(TDateTime value);
KT_PLATFORM_API bool IsLeapYear(int year);
KT_PLATFORM_API int DaysInMonth(int year, int month);

// The local clock: Now (date and time, milliseconds included), Date (midnight today), Time
// (the time of day alone).
KT_PLATFORM_API TDateTime Now();
KT_PLATFORM_API TDateTime Date();
KT_PLATFORM_API TDateTime Time();

// Formats by the tokens: c (short date, then a blank and the long time unless the time is
// midnight), d dd ddd dddd (day, two-digit day, short and long day name), ddddd (short date),
// dddddd (long date), m mm mmm mmmm (month, or minutes right after an h token), yy yyyy, h hh,
// n nn, s ss, z zzz, t (short time), tt (long time), am/pm and a/p (12-hour clock, letters as
// written), ampm (the settings' AM/PM strings), '/' and ':' (the settings' separators), and
// "..." or '...' literals. Letters of either case work alike; other characters are copied.
// An empty format means "c".
KT_PLATFORM_API String FormatDateTime(std::u16string_view format, TDateTime value);
KT_PLATFORM_API String FormatDateTime(std::u16string_view format, TDateTime value,
                                      const TFormatSettings& settings);
// FormatDateTime with "c", ShortDateFormat, and LongTimeFormat.
KT_PLATFORM_API String DateTimeToStr(TDateTime value);
KT_PLATFORM_API String DateTimeToStr(TDateTime value, const TFormatSettings& settings);
KT_PLATFORM_API String DateToStr(TDateTime value);
KT_PLATFORM_API String DateToStr(TDateTime value, const TFormatSettings& settings);
KT_PLATFORM_API String TimeToStr(TDateTime value);
KT_PLATFORM_API String TimeToStr(TDateTime value, const TFormatSettings& settings);

// Dates: two or three numbers joined by DateSeparator, in the order of ShortDateFormat (the
// first of its d, m or y letters decides: day-month-year, month-day-year or year-month-day);
// without a year the current one; a year of up to two digits lies within
// TwoDigitYearCenturyWindow years before the current year (or in the current century when the
// window is 0). Blanks may stand around the parts, and one '.' after the date.
// Times: hours, optional minutes, optional seconds joined by TimeSeparator, then optional
// milliseconds after DecimalSeparator or TimeSeparator; AM/PM (or the settings' strings)
// before or after make a 12-hour time.
// A date and time: a date, then optionally blanks and a time; or a time alone (day 0).
// Other text raises EConvertError "'TEXT' is not a valid date" / "... time" /
// "... date and time".
KT_PLATFORM_API bool TryStrToDate(std::u16string_view text, TDateTime& value);
KT_PLATFORM_API bool TryStrToDate(std::u16string_view text, TDateTime& value,
                                  const TFormatSettings& settings);
KT_PLATFORM_API TDateTime StrToDate(std::u16string_view text);
KT_PLATFORM_API TDateTime StrToDate(std::u16string_view text, const TFormatSettings& settings);
KT_PLATFORM_API TDateTime StrToDateDef(std::u16string_view text, TDateTime def);
KT_PLATFORM_API TDateTime StrToDateDef(std::u16string_view text, TDateTime def,
                                       const TFormatSettings& settings);
KT_PLATFORM_API bool TryStrToTime(std::u16string_view text, TDateTime& value);
KT_PLATFORM_API bool TryStrToTime(std::u16string_view text, TDateTime& value,
                                  const TFormatSettings& settings);
KT_PLATFORM_API TDateTime StrToTime(std::u16string_view text);
KT_PLATFORM_API TDateTime StrToTime(std::u16string_view text, const TFormatSettings& settings);
KT_PLATFORM_API TDateTime StrToTimeDef(std::u16string_view text, TDateTime def);
KT_PLATFORM_API TDateTime StrToTimeDef(std::u16string_view text, TDateTime def,
                                       const TFormatSettings& settings);
KT_PLATFORM_API bool TryStrToDateTime(std::u16string_view text, TDateTime& value);
KT_PLATFORM_API bool TryStrToDateTime(std::u16string_view text, TDateTime& value,
                                      const TFormatSettings& settings);
KT_PLATFORM_API TDateTime StrToDateTime(std::u16string_view text);
KT_PLATFORM_API TDateTime StrToDateTime(std::u16string_view text, const TFormatSettings& settings);
KT_PLATFORM_API TDateTime StrToDateTimeDef(std::u16string_view text, TDateTime def);
KT_PLATFORM_API TDateTime StrToDateTimeDef(std::u16string_view text, TDateTime def,
                                           const TFormatSettings& settings);

}  // namespace rtl
