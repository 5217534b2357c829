/*
 * Checks the arithmetic, formatting and parsing of TDateTime, a number whose whole part counts
 * days from 30 December 1899 and whose fraction is the time of day. Tables of cases are run
 * through the functions and the results compared exactly, without a tolerance. Three sets of
 * settings are used: US English, a day-first one with dots and milliseconds, and a year-first one
 * derived from the US set. Bad input shows as false from the Try functions and as an EConvertError
 * with a fixed text from the others.
 */
#include <doZeraDazivod23/platform/rtl/DateUtils.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs f and gives back the text of the EConvertError it throws. A call that does not throw yields
// "no error", which matches none of the expected messages, so the comparison fails; an exception
// of another type passes through and fails the test.
template <class F>
std::string ConvertErrorOf(F&& f) {
  try {
    f();
  } catch (const rtl::EConvertError& e) {
    return e.what();
  }
  return "no error";
}

// The record the XML code fills: dates as DD.MM.YYYY, times as hh:mm:ss:zzz.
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

TEST(DateTime, EncodeDecodeAndTheNegativeRule) {
  // Below zero the fraction does not follow the sign: -1.25 is day -1, 29 December 1899, plus a
  // quarter of a day, so 06:00. Read as a plain sum it would be 18:00 on 28 December.
  struct {
    int Y, M, D, H, N, S, Z;
    double Value;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},   {1899, 12, 31, 6, 0, 0, 0, 1.25},
      {1899, 12, 29, 6, 0, 0, 0, -1.25},  // the fraction counts forwards from midnight
      {1899, 12, 30, 12, 0, 0, 0, 0.5},  {1900, 1, 1, 0, 0, 0, 0, 2.0},
      {1970, 1, 1, 0, 0, 0, 0, 25569.0}, {2000, 2, 29, 18, 0, 0, 0, 36585.75},
      {1, 1, 1, 0, 0, 0, 0, -693593.0},  {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Value);
    // Doubles can be compared for equality here because the times are quarters and halves of a
    // day, which binary fractions hold exactly.
    EXPECT_EQ(rtl::EncodeDateTime(c.Y, c.M, c.D, c.H, c.N, c.S, c.Z), c.Value);
    int y, m, d, h, n, s, z;
    rtl::DecodeDateTime(c.Value, y, m, d, h, n, s, z);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}),
              (std::vector<int>{c.Y, c.M, c.D, c.H, c.N, c.S, c.Z}));
  }
  // Decoding rounds to the millisecond, carrying into the next day.
  int y, m, d, h, n, s, z;
  // The value lies about 0.009 ms before midnight, so rounding lifts it to 24:00 and the carry has
  // to run through day, month and year.
  rtl::DecodeDateTime(rtl::EncodeDate(2024, 12, 31) + 0.9999999999, y, m, d, h, n, s, z);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{2025, 1, 1, 0, 0, 0, 0}));
  // The last millisecond of the day must survive encoding and decoding without being rounded up to
  // midnight.
  rtl::DecodeTime(rtl::EncodeTime(23, 59, 59, 999), h, n, s, z);
  EXPECT_EQ((std::vector<int>{h, n, s, z}), (std::vector<int>{23, 59, 59, 999}));
  // Days are numbered from Sunday as 1, which makes Tuesday 3 and Friday 6. The second case checks
  // that the count also holds for days before the zero date.
  EXPECT_EQ(rtl::DayOfWeek(rtl::EncodeDate(2024, 3, 5)), 3);  // a Tuesday
  EXPECT_EQ(rtl::DayOfWeek(-1), 6);                           // 29 December 1899, a Friday
}

TEST(DateTime, InvalidPartsAndValues) {
  rtl::TDateTime v = 7;
  EXPECT_FALSE(rtl::TryEncodeDate(2023, 2, 29, v));
  EXPECT_TRUE(rtl::TryEncodeDate(2024, 2, 29, v));
  EXPECT_FALSE(rtl::TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(rtl::TryEncodeDate(10000, 1, 1, v));
  EXPECT_FALSE(rtl::TryEncodeDate(2024, 13, 1, v));
  EXPECT_FALSE(rtl::TryEncodeDate(2024, 4, 31, v));
  EXPECT_FALSE(rtl::TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(rtl::TryEncodeTime(0, 60, 0, 0, v));
  EXPECT_FALSE(rtl::TryEncodeTime(0, 0, 0, 1000, v));
  EXPECT_FALSE(rtl::TryEncodeDateTime(2024, 1, 1, 0, 0, -1, 0, v));
  EXPECT_EQ(ConvertErrorOf([] { rtl::EncodeDate(2024, 2, 30); }),
            "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { rtl::EncodeTime(1, 2, 60, 0); }),
            "Invalid argument to time encode");
  int y, m, d;
  // Neither NaN nor infinity is a date, and the two numbers lie one day outside the range: 2958465
  // is 31 December 9999 and -693593 is 1 January of year 1.
  for (double bad : {std::nan(""), HUGE_VAL, 2958466.0, -693594.0})
    EXPECT_EQ(ConvertErrorOf([&] { rtl::DecodeDate(bad, y, m, d); }),
              "Invalid argument to date decode")
        << bad;
  EXPECT_TRUE(rtl::IsLeapYear(2000));
  // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 is one.
  EXPECT_FALSE(rtl::IsLeapYear(1900));
  EXPECT_TRUE(rtl::IsLeapYear(2024));
  EXPECT_EQ(rtl::DaysInMonth(2023, 2), 28);
}

TEST(DateTime, ClockIsLocalAndConsistent) {
  // The two outer readings bracket the others. Date and Time are each checked alone and never
  // added up, so midnight passing between them does no harm.
  rtl::TDateTime before = rtl::Now();
  rtl::TDateTime date = rtl::Date();
  rtl::TDateTime time = rtl::Time();
  rtl::TDateTime after = rtl::Now();
  EXPECT_GT(before, 45000);  // after 2023
  EXPECT_LE(before, after);
  EXPECT_EQ(date, std::trunc(date));
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 1);
  EXPECT_LE(after - before, 1.0 / 86400);  // well within a second
}

TEST(FormatDateTime, Tokens) {
  // The expected texts need the global settings to be US English; the calls further down that take
  // no settings rest on the same state.
  const rtl::TFormatSettings& us = rtl::FormatSettings();
  rtl::TDateTime t = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 25);  // a Tuesday
  rtl::TDateTime morning = rtl::EncodeDateTime(2009, 11, 1, 0, 5, 0, 0);
  // An am/pm token puts the whole format on the 12-hour clock, even an h that stands before it:
  // 14:07 becomes 2:07 and 00:05 becomes 12:05. The output follows the token's case, whereas ampm
  // takes the text of the settings. A quote left open runs to the end of the format. The format c
  // leaves the time out when it is midnight, and an empty format acts like c.
  struct {
    const char16_t* Format;
    rtl::TDateTime Value;
    const char16_t* Text;
  } cases[] = {
      {u"d dd ddd dddd", t, u"5 05 Tue Tuesday"},
      {u"m mm mmm mmmm", t, u"3 03 Mar March"},
      {u"yy yyyy y", t, u"24 2024 24"},
      {u"h hh n nn s ss z zzz", t, u"14 14 7 07 9 09 25 025"},
      {u"hh:mm", t, u"14:07"},              // m after h is minutes
      {u"hh:mm:ss mm", t, u"14:07:09 03"},  // after s it is the month again
      {u"h:nn am/pm", t, u"2:07 pm"},
      {u"h:nn AM/PM", morning, u"12:05 AM"},
      {u"h:nn a/p", t, u"2:07 p"},
      {u"h:nn ampm", t, u"2:07 PM"},
      {u"hh 'am/pm'", t, u"14 am/pm"},  // quoted: no 12-hour clock
      {u"aaa aaaa", t, u"Tue Tuesday"},
      {u"ddddd", t, u"3/5/2024"},
      {u"dddddd", t, u"Tuesday, March 5, 2024"},
      {u"t", t, u"2:07 PM"},
      {u"tt", t, u"2:07:09 PM"},
      {u"c", t, u"3/5/2024 2:07:09 PM"},
      {u"c", rtl::EncodeDate(2024, 3, 5), u"3/5/2024"},
      {u"", t, u"3/5/2024 2:07:09 PM"},
      {u"yyyy/mm/dd", t, u"2024/03/05"},
      {u"\"Day\" d 'of' mmmm", t, u"Day 5 of March"},
      {u"x 'open", t, u"x open"},
      {u"DD.MM.YYYY HH:NN", t, u"05.03.2024 14:07"},
      {u"dd/mm/yyyy", -1.25, u"29/12/1899"},
  };
  for (auto& c : cases)
    EXPECT_EQ(rtl::FormatDateTime(c.Format, c.Value, us), c.Text) << rtl::StringToUtf8(c.Format);
  EXPECT_EQ(rtl::DateTimeToStr(t), u"3/5/2024 2:07:09 PM");
  EXPECT_EQ(rtl::DateToStr(t), u"3/5/2024");
  EXPECT_EQ(rtl::TimeToStr(t), u"2:07:09 PM");
  rtl::TFormatSettings noSep = us;
  // A separator of 0 means none: the slash in the format then writes nothing, and 5 and 3 stand
  // side by side.
  noSep.DateSeparator = 0;
  EXPECT_EQ(rtl::FormatDateTime(u"d/m", t, noSep), u"53");
  // Settings whose formats refer to each other stop nesting instead of recursing for ever.
  rtl::TFormatSettings loop = us;
  // Each c writes a date part, a space and a time part, and here both parts are again c. The outer
  // one gives one space, the two inner ones give one each, and the next level gives nothing, hence
  // three spaces.
  loop.ShortDateFormat = u"c";
  loop.LongTimeFormat = u"c";
  EXPECT_EQ(rtl::FormatDateTime(u"c", t, loop), u"   ");
}

TEST(FormatDateTime, XmlSettingsRoundTripToTheMillisecond) {
  rtl::TFormatSettings xml = XmlSettings();
  // The same letters are read in two ways: MM after DD is the month, mm after hh the minutes.
  const char16_t* format = u"DD.MM.YYYY hh:mm:ss:zzz";
  EXPECT_EQ(rtl::FormatDateTime(format, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250), xml),
            u"05.03.2024 14:07:09:250");
  // The values cover a plain one, the first and last milliseconds of the range, a date before 1899
  // whose number is negative, and a bare midnight. The parser must arrive at the very same double
  // as EncodeDateTime.
  for (rtl::TDateTime v :
       {rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250), rtl::EncodeDateTime(1, 1, 1, 0, 0, 0, 1),
        rtl::EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        rtl::EncodeDateTime(1850, 6, 1, 6, 0, 0, 5), rtl::EncodeDateTime(1970, 1, 1, 0, 0, 0, 0)}) {
    rtl::String text = rtl::FormatDateTime(format, v, xml);
    EXPECT_EQ(rtl::StrToDateTime(text, xml), v) << rtl::StringToUtf8(text);
  }
  // Missing parts count as zero: no time means midnight, no milliseconds means :000, and a year of
  // two digits is completed to 2024.
  EXPECT_EQ(rtl::StrToDateTime(u"05.03.2024", xml), rtl::EncodeDate(2024, 3, 5));
  EXPECT_EQ(rtl::StrToDateTime(u"05.03.2024 14:07:09", xml),
            rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_EQ(rtl::StrToDateTime(u"05.03.24 14:07", xml),
            rtl::EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
}

TEST(StrToDateTime, Parsing) {
  rtl::TFormatSettings us = rtl::TFormatSettings::EnglishUS();
  rtl::TFormatSettings ymd = us;
  // Order and separator both come from the settings, so the year-first text is only understood
  // once both are changed.
  ymd.ShortDateFormat = u"yyyy-mm-dd";
  ymd.DateSeparator = u'-';
  rtl::TFormatSettings dmy = XmlSettings();
  // Some rows need care. The 5 in 14:07:09.5 is a number of milliseconds, not half a second. The
  // row for 1850 subtracts 0.25, because on a negative day the fraction is taken away although
  // 06:00 comes after midnight. A time alone falls on day 0. 13:00 PM fails since the hour exceeds
  // 12, and 3-5-2024 fails since the US separator is a slash.
  struct {
    const char16_t* Text;
    const rtl::TFormatSettings* Settings;
    bool Ok;
    rtl::TDateTime Value;
  } cases[] = {
      {u"3/5/2024", &us, true, rtl::EncodeDate(2024, 3, 5)},
      {u" 3 / 5 / 2024 ", &us, true, rtl::EncodeDate(2024, 3, 5)},
      {u"12/31/99", &us, true, rtl::EncodeDate(1999, 12, 31)},  // two-digit years, window 50
      {u"1/1/24", &us, true, rtl::EncodeDate(2024, 1, 1)},
      {u"2024-03-05", &ymd, true, rtl::EncodeDate(2024, 3, 5)},
      {u"05.03.2024.", &dmy, true, rtl::EncodeDate(2024, 3, 5)},
      {u"3/5/2024 2:07 PM", &us, true, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
      {u"3/5/2024 12:00 am", &us, true, rtl::EncodeDate(2024, 3, 5)},
      {u"3/5/2024 14:07:09.5", &us, true, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 5)},
      {u"3/5/1850 6:00", &us, true, rtl::EncodeDate(1850, 3, 5) - 0.25},
      {u"14:30", &us, true, rtl::EncodeTime(14, 30, 0, 0)},
      {u"2/30/2024", &us, false, 0},
      {u"3/5/2024 x", &us, false, 0},
      {u"3/5/2024 25:00", &us, false, 0},
      {u"3/5/2024 13:00 PM", &us, false, 0},
      {u"3-5-2024", &us, false, 0},
      {u"", &us, false, 0},
      {u"3/", &us, false, 0},
      {u"99999/1/1", &us, false, 0},
  };
  for (auto& c : cases) {
    // None of the expected values is -42, so a parse that reports success without storing a result
    // is caught.
    rtl::TDateTime v = -42;
    EXPECT_EQ(rtl::TryStrToDateTime(c.Text, v, *c.Settings), c.Ok) << rtl::StringToUtf8(c.Text);
    // In rows that must fail the 0 is only filler and is not compared.
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << rtl::StringToUtf8(c.Text);
    }
  }
  int y, m, d;
  rtl::DecodeDate(rtl::StrToDate(u"7/4", us), y, m, d);
  int year, mm, dd;
  rtl::DecodeDate(rtl::Date(), year, mm, dd);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{year, 7, 4}));  // the current year

  // The marker may also stand before the time, and a lone number is taken as the hour.
  EXPECT_EQ(rtl::StrToTime(u"PM 1:15", us), rtl::EncodeTime(13, 15, 0, 0));
  EXPECT_EQ(rtl::StrToTime(u"8", us), rtl::EncodeTime(8, 0, 0, 0));
  rtl::TDateTime v;
  // The narrow parsers refuse text of the other kind: no date where a time is wanted, and no time
  // after a date.
  EXPECT_FALSE(rtl::TryStrToTime(u"3/5/2024", v, us));
  EXPECT_FALSE(rtl::TryStrToDate(u"3/5/2024 10:00", v, us));
  // The message quotes the input as given, and each of the three functions names its own kind of
  // value.
  EXPECT_EQ(ConvertErrorOf([&] { rtl::StrToDate(u"x", us); }), "'x' is not a valid date");
  EXPECT_EQ(ConvertErrorOf([&] { rtl::StrToTime(u"1:2:", us); }), "'1:2:' is not a valid time");
  EXPECT_EQ(ConvertErrorOf([&] { rtl::StrToDateTime(u"3/5/2024 x", us); }),
            "'3/5/2024 x' is not a valid date and time");
  // The Def variants hand back the caller's default where the plain ones throw.
  EXPECT_EQ(rtl::StrToDateDef(u"x", 3.0, us), 3.0);
  EXPECT_EQ(rtl::StrToTimeDef(u"x", 0.5, us), 0.5);
  EXPECT_EQ(rtl::StrToDateTimeDef(u"x", 1.0, us), 1.0);
}

}  // namespace
