/*
 * Converts between calendar fields, text and TDateTime, a floating-point number whose whole part
 * counts days from 30 December 1899 and whose fraction is the time of day. Encoding goes through
 * DaysFromCivil and Compose, decoding through Split and CivilFromDays. Formatting walks a pattern
 * with DateFormatter, while parsing reads text with DateScanner, which hands its numbers to the
 * same range-checked encoders. The Try forms report bad input by returning false, the plain ones
 * throw EConvertError, and the Def ones return the caller's default.
 */
#include <doZeraDazivod23/platform/rtl/DateUtils.h>

#include <time.h>

#include <cmath>
#include <string>

namespace rtl {

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// Days between 30 December 1899 and 1 January 1970.
constexpr int64_t kUnixDelta = 25569;

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so a leap day falls at the end and January and February belong
  // to the year before.
  y -= m <= 2;
  // One era is 400 years or 146097 days; subtracting 399 first makes the division round down for
  // negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // (153 * k + 2) / 5 is the number of days before the k-th month after March: 31 for April (k =
  // 1), 61 for May.
  int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count from 1 March of year 0 to 1 January 1970, which therefore gives 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Taking the leap days out first keeps the year in 0 to 399: the era's last day, 146096, gives
  // 145999 / 365 = 399, where a plain division would give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// The calendar day (days since 30 December 1899) and the milliseconds into it.
void Split(TDateTime value, int64_t& day, int64_t& msec) {
  // Day -693593 is 1 January 0001, with its times running down towards -693594, and 2958465 is 31
  // December 9999. NaN and infinities are refused before the cast, which could not represent them.
  if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
    throw EConvertError(u"Invalid argument to date decode");
  double whole = std::trunc(value);
  day = static_cast<int64_t>(whole);
  // The fraction counts forward from midnight whatever the sign of the day: -1.25 is day -1 at
  // 06:00.
  msec = std::llround(std::fabs(value - whole) * kMSecsPerDay);
  // Rounding can reach a full day: 1.9999999999 gives 86400000 ms and becomes day 2 at 00:00.
  if (msec >= kMSecsPerDay) {
    ++day;
    msec -= kMSecsPerDay;
  }
}

TDateTime Compose(TDateTime date, TDateTime time) {
  return date < 0 ? date - time : date + time;
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // date is left untouched on failure. The month is tested before DaysInMonth is asked, and 29
  // February 1900 fails since 1900 is no leap year.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  date = static_cast<double>(DaysFromCivil(year, month, day) + kUnixDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError(u"Invalid argument to date encode");
  return d;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The largest count, 86399999, fits an int, and the result stays below 1: 06:00 is 21600000 /
  // 86400000 = 0.25.
  time = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, minute, second, msec, t))
    throw EConvertError(u"Invalid argument to time encode");
  return t;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time))
    return false;
  value = Compose(date, time);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return Compose(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t d, ms;
  Split(value, d, ms);
  CivilFromDays(d - kUnixDelta, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int64_t d, ms;
  Split(value, d, ms);
  msec = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60000 % 60);
  hour = static_cast<int>(ms / 3600000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
  int64_t d, ms;
  Split(value, d, ms);
  int64_t z = d - kUnixDelta;  // 1 January 1970 was a Thursday
  // Gives 1 for Sunday to 7 for Saturday: z = 0 is (0 + 7 + 4) % 7 + 1 = 5, Thursday. The added 7
  // keeps days before 1970 from a negative remainder.
  return static_cast<int>(((z % 7) + 7 + 4) % 7) + 1;
}

TDateTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  time_t t = ts.tv_sec;
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0. A leap second of 60 is held at 59, because the
  // encoder would throw on it.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                        static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() {
  return std::trunc(Now());
}

TDateTime Time() {
  // One reading serves both terms, since a second one could fall after midnight and mix two days.
  TDateTime now = Now();
  return now - std::trunc(now);
}

// ---------------------------------------------------------------------------------------------
// Formatting

namespace {

// Splits the value into fields once, then Append adds to FOut, calling itself for patterns taken
// from the settings. The settings are held by reference and must outlive the formatter.
class DateFormatter {
 public:
  DateFormatter(TDateTime value, const TFormatSettings& settings)
      : FValue(value), FSettings(settings) {
    DecodeDateTime(value, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec);
  }

  // level is the nesting depth: tokens that pull in another pattern add nothing at level 2, so a
  // ShortDateFormat that contains c cannot recurse without end.
  void Append(std::u16string_view format, int level) {
    char16_t lastToken = 0;
    size_t i = 0, n = format.size();
    while (i < n) {
      char16_t c = format[i];
      char16_t token = AsciiUpper(c);
      bool letter = token >= u'A' && token <= u'Z';
      if (letter) {
        // An m whose preceding letter token is h means minutes: in "m/d h:mm" the first m is the
        // month and the later pair the minutes. Separators do not reset lastToken.
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      // Consumes equal characters and returns their number. Case counts here, so "Mm" is two
      // tokens of one letter each.
      auto run = [&] {
        size_t start = i;
        while (i < n && format[i] == c) ++i;
        return static_cast<int>(i - start);
      };
      switch (token) {
        case u'Y': {
          int count = run();
          if (count <= 2)
            Number(FYear % 100, 2);
          else
            Number(FYear, 4);
          break;
        }
        case u'M': {
          int count = run();
          if (count <= 2)
            Number(FMonth, count);
          else
            FOut += count == 3 ? FSettings.ShortMonthNames[FMonth - 1]
                               : FSettings.LongMonthNames[FMonth - 1];
          break;
        }
        case u'D': {
          // One or two letters give the number, three or four a day name, five the short date
          // pattern and six or more the long one.
          int count = run();
          int dow = DayOfWeek(FValue) - 1;
          if (count <= 2)
            Number(FDay, count);
          else if (count == 3)
            FOut += FSettings.ShortDayNames[dow];
          else if (count == 4)
            FOut += FSettings.LongDayNames[dow];
          else if (level < 2)
            Append(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, level + 1);
          break;
        }
        case u'H': {
          int count = run();
          int h = FHour;
          // i is already past this token, so the search covers what follows it. Hour 0 shows as
          // 12, 13 as 1, and 12 stays.
          if (TwelveHourClock(format.substr(i))) h = h == 0 ? 12 : h > 12 ? h - 12 : h;
          Number(h, count > 2 ? 2 : count);
          break;
        }
        case u'N': {
          int count = run();
          Number(FMinute, count > 2 ? 2 : count);
          break;
        }
        case u'S': {
          int count = run();
          Number(FSecond, count > 2 ? 2 : count);
          break;
        }
        case u'Z': {
          int count = run();
          Number(FMSec, count > 1 ? 3 : 1);
          break;
        }
        case u'T': {
          int count = run();
          if (level < 2)
            Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
          break;
        }
        case u'C': {
          run();
          if (level < 2) {
            Append(FSettings.ShortDateFormat, level + 1);
            if (FHour != 0 || FMinute != 0 || FSecond != 0 || FMSec != 0) {
              FOut += u' ';
              Append(FSettings.LongTimeFormat, level + 1);
            }
          }
          break;
        }
        case u'A': {
          // The length taken depends on which marker matches, so run() is not used, and "aaaa"
          // must be tried before "aaa", its own prefix.
          std::u16string_view rest = format.substr(i);
          bool pm = FHour >= 12;
          if (StartsWithText(rest, u"am/pm")) {
            // The marker is cut from the pattern itself, so its case is kept: "AM/PM" gives "PM"
            // and "am/pm" gives "pm".
            FOut.append(rest.substr(pm ? 3 : 0, 2));
            i += 5;
          } else if (StartsWithText(rest, u"a/p")) {
            FOut += rest[pm ? 2 : 0];
            i += 3;
          } else if (StartsWithText(rest, u"ampm")) {
            FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
            i += 4;
          } else if (StartsWithText(rest, u"aaaa")) {
            FOut += FSettings.LongDayNames[DayOfWeek(FValue) - 1];
            i += 4;
          } else if (StartsWithText(rest, u"aaa")) {
            FOut += FSettings.ShortDayNames[DayOfWeek(FValue) - 1];
            i += 3;
          } else {
            FOut += c;
            ++i;
          }
          break;
        }
        case u'/':
          if (FSettings.DateSeparator) FOut += FSettings.DateSeparator;
          ++i;
          break;
        case u':':
          if (FSettings.TimeSeparator) FOut += FSettings.TimeSeparator;
          ++i;
          break;
        case u'\'':
        case u'"': {
          // The same kind of quote closes the text, so the other kind can stand inside it; without
          // a closing one the text runs to the end.
          size_t close = format.find(c, i + 1);
          if (close == std::u16string_view::npos) close = n;
          FOut.append(format.substr(i + 1, close - i - 1));
          i = close < n ? close + 1 : n;
          break;
        }
        default:
          FOut += c;
          ++i;
      }
    }
  }

  String Result() const { return FOut; }

 private:
  static bool StartsWithText(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
  }

  // An hour token shows the 12-hour clock when, before the next hour token, the format has an
  // am/pm, a/p or ampm outside quotes.
  static bool TwelveHourClock(std::u16string_view rest) {
    bool quoted = false;
    for (size_t i = 0; i < rest.size(); ++i) {
      char16_t c = rest[i];
      if (c == u'\'' || c == u'"') {
        quoted = !quoted;
      } else if (!quoted && (c == u'h' || c == u'H')) {
        return false;
      } else if (!quoted && (c == u'a' || c == u'A')) {
        std::u16string_view at = rest.substr(i);
        return StartsWithText(at, u"am/pm") || StartsWithText(at, u"a/p") ||
               StartsWithText(at, u"ampm");
      }
    }
    return false;
  }

  void Number(int value, int digits) {
    String s = Utf8ToString(std::to_string(value));
    if (static_cast<int>(s.size()) < digits)
      s.insert(0, static_cast<size_t>(digits) - s.size(), u'0');
    FOut += s;
  }

  TDateTime FValue;
  const TFormatSettings& FSettings;
  int FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec;
  String FOut;
};

}  // namespace

String FormatDateTime(std::u16string_view format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

String FormatDateTime(std::u16string_view format, TDateTime value,
                      const TFormatSettings& settings) {
  DateFormatter f(value, settings);
  f.Append(format.empty() ? std::u16string_view(u"c") : format, 0);
  return f.Result();
}

String DateTimeToStr(TDateTime value) {
  return DateTimeToStr(value, FormatSettings());
}
String DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(u"c", value, settings);
}
String DateToStr(TDateTime value) {
  return DateToStr(value, FormatSettings());
}
String DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value, settings);
}
String TimeToStr(TDateTime value) {
  return TimeToStr(value, FormatSettings());
}
String TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.LongTimeFormat, value, settings);
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Reads the text from FPos onwards. A failed Date or Time may already have moved FPos, so another
// attempt needs a new scanner. Text and settings are not copied and must outlive it.
class DateScanner {
 public:
  DateScanner(std::u16string_view text, const TFormatSettings& settings)
      : FText(text), FSettings(settings) {}

  bool AtEnd() {
    Blanks();
    return FPos >= FText.size();
  }

  bool Date(TDateTime& value) {
    enum { MDY, DMY, YMD } order = MDY;
    // The first year, month or day letter decides the order: "dd/mm/yyyy" gives DMY. A pattern
    // with none of them stays MDY.
    for (char16_t c : FSettings.ShortDateFormat) {
      char16_t u = AsciiUpper(c);
      if (u == u'E' || u == u'Y') {
        order = YMD;
        break;
      }
      if (u == u'M') {
        order = MDY;
        break;
      }
      if (u == u'D') {
        order = DMY;
        break;
      }
    }
    int n1, n2, n3, l1, l2, l3;
    if (!Number(n1, l1) || !Char(FSettings.DateSeparator) || !Number(n2, l2)) return false;
    int y, m, d;
    if (Char(FSettings.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      int yearLength;
      switch (order) {
        case MDY:
          y = n3, yearLength = l3, m = n1, d = n2;
          break;
        case DMY:
          y = n3, yearLength = l3, m = n2, d = n1;
          break;
        default:
          y = n1, yearLength = l1, m = n2, d = n3;
          break;
      }
      // The digits typed decide, not the value: "0050" stays year 50.
      if (yearLength <= 2) {
        // With the current year 2024 and a window of 50, years start at 1974: "80" becomes 1980,
        // while "30" becomes 1930 and then 2030. A window of 0 keeps the current century.
        int windowStart = CurrentYear() - FSettings.TwoDigitYearCenturyWindow;
        y += windowStart / 100 * 100;
        if (FSettings.TwoDigitYearCenturyWindow > 0 && y < windowStart) y += 100;
      }
    } else {
      y = CurrentYear();
      if (order == DMY)
        d = n1, m = n2;
      else
        m = n1, d = n2;
    }
    Char(u'.');
    Blanks();
    return TryEncodeDate(y, m, d, value);
  }

  bool Time(TDateTime& value) {
    // -1 means no marker was read, so the hour is on the 24-hour clock.
    int baseHour = -1;
    if (Word(FSettings.TimeAMString) || Word(u"AM"))
      baseHour = 0;
    else if (Word(FSettings.TimePMString) || Word(u"PM"))
      baseHour = 12;
    if (baseHour >= 0) Blanks();
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!Number(hour, length)) return false;
    if (Char(FSettings.TimeSeparator)) {
      if (!Number(minute, length)) return false;
      if (Char(FSettings.TimeSeparator)) {
        if (!Number(second, length)) return false;
        // Milliseconds after the decimal separator, or after a third time separator.
        if (Char(FSettings.DecimalSeparator) || Char(FSettings.TimeSeparator))
          if (!Number(msec, length)) return false;
      }
    }
    // A marker after the time counts if none came before it; in "AM 5 PM" the PM stays unread and
    // fails the caller's AtEnd.
    if (baseHour < 0) {
      if (Word(FSettings.TimeAMString) || Word(u"AM"))
        baseHour = 0;
      else if (Word(FSettings.TimePMString) || Word(u"PM"))
        baseHour = 12;
    }
    if (baseHour >= 0) {
      // The 12-hour clock has no 0: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += baseHour;
    }
    Blanks();
    return TryEncodeTime(hour, minute, second, msec, value);
  }

 private:
  void Blanks() {
    while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
  }

  // Up to the point where the value reaches 1000 (so at most four significant digits).
  bool Number(int& value, int& length) {
    Blanks();
    size_t start = FPos;
    int v = 0;
    // "20245" reads as 2024 and leaves the 5, which then fails the next separator or AtEnd test.
    // The limit also rules out overflow.
    while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9' && v < 1000)
      v = v * 10 + (FText[FPos++] - u'0');
    if (FPos == start) return false;
    value = v;
    length = static_cast<int>(FPos - start);
    return true;
  }

  bool Char(char16_t c) {
    Blanks();
    if (c == 0 || FPos >= FText.size() || FText[FPos] != c) return false;
    ++FPos;
    return true;
  }

  bool Word(std::u16string_view word) {
    // An empty marker would match anywhere and turn every time into a morning one.
    if (word.empty()) return false;
    Blanks();
    if (FText.size() - FPos < word.size() || !SameText(FText.substr(FPos, word.size()), word))
      return false;
    FPos += word.size();
    return true;
  }

  static int CurrentYear() {
    int y, m, d;
    // The qualified name is needed because the member Date hides the function.
    DecodeDate(rtl::Date(), y, m, d);
    return y;
  }

  std::u16string_view FText;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
};

[[noreturn]] void Invalid(std::u16string_view text, const char16_t* what) {
  throw EConvertError(u"'" + String(text) + u"' is not a valid " + what);
}

}  // namespace

bool TryStrToDate(std::u16string_view text, TDateTime& value) {
  return TryStrToDate(text, value, FormatSettings());
}

bool TryStrToDate(std::u16string_view text, TDateTime& value, const TFormatSettings& settings) {
  DateScanner s(text, settings);
  TDateTime date;
  // Text left after the date makes the whole string invalid, and value keeps its old content.
  if (!s.Date(date) || !s.AtEnd()) return false;
  value = date;
  return true;
}

TDateTime StrToDate(std::u16string_view text) {
  return StrToDate(text, FormatSettings());
}

TDateTime StrToDate(std::u16string_view text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDate(text, v, settings)) Invalid(text, u"date");
  return v;
}

TDateTime StrToDateDef(std::u16string_view text, TDateTime def) {
  return StrToDateDef(text, def, FormatSettings());
}

TDateTime StrToDateDef(std::u16string_view text, TDateTime def, const TFormatSettings& settings) {
  TDateTime v;
  return TryStrToDate(text, v, settings) ? v : def;
}

bool TryStrToTime(std::u16string_view text, TDateTime& value) {
  return TryStrToTime(text, value, FormatSettings());
}

bool TryStrToTime(std::u16string_view text, TDateTime& value, const TFormatSettings& settings) {
  DateScanner s(text, settings);
  TDateTime time;
  if (!s.Time(time) || !s.AtEnd()) return false;
  value = time;
  return true;
}

TDateTime StrToTime(std::u16string_view text) {
  return StrToTime(text, FormatSettings());
}

TDateTime StrToTime(std::u16string_view text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToTime(text, v, settings)) Invalid(text, u"time");
  return v;
}

TDateTime StrToTimeDef(std::u16string_view text, TDateTime def) {
  return StrToTimeDef(text, def, FormatSettings());
}

TDateTime StrToTimeDef(std::u16string_view text, TDateTime def, const TFormatSettings& settings) {
  TDateTime v;
  return TryStrToTime(text, v, settings) ? v : def;
}

bool TryStrToDateTime(std::u16string_view text, TDateTime& value) {
  return TryStrToDateTime(text, value, FormatSettings());
}

bool TryStrToDateTime(std::u16string_view text, TDateTime& value, const TFormatSettings& settings) {
  DateScanner s(text, settings);
  TDateTime date;
  // With a slash as date separator, "10:30" fails as a date, and the time is then read from the
  // start by a new scanner, as this one has moved on.
  if (!s.Date(date)) return TryStrToTime(text, value, settings);
  if (s.AtEnd()) {
    value = date;
    return true;
  }
  TDateTime time;
  if (!s.Time(time) || !s.AtEnd()) return false;
  // Compose rather than a plain sum, as times on days before the base date run downwards.
  value = Compose(date, time);
  return true;
}

TDateTime StrToDateTime(std::u16string_view text) {
  return StrToDateTime(text, FormatSettings());
}

TDateTime StrToDateTime(std::u16string_view text, const TFormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDateTime(text, v, settings)) Invalid(text, u"date and time");
  return v;
}

TDateTime StrToDateTimeDef(std::u16string_view text, TDateTime def) {
  return StrToDateTimeDef(text, def, FormatSettings());
}

TDateTime StrToDateTimeDef(std::u16string_view text, TDateTime def,
                           const TFormatSettings& settings) {
  TDateTime v;
  return TryStrToDateTime(text, v, settings) ? v : def;
}

}  // namespace rtl
