/*
 * Converts between Unix times, FILETIME values (100 ns ticks since 1601), calendar dates and
 * packed DOS stamps. The conversions meet in signed 64-bit seconds or ticks, with kEpochDelta
 * shifting between the 1601 and 1970 origins. The calendar helpers count whole days from 1970 and
 * accept earlier dates as negative numbers.
 */
#include <doZeraDazivod23/platform/winapi/FileTimes.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace winapi {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

int64_t Ticks(const FILETIME& ft) {
  return static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks) {
  const auto u = static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

// Unix time 0 becomes 116444736000000000 ticks; a remainder below 100 ns is dropped.
FILETIME FromUnix(int64_t seconds, int64_t nanoseconds) {
  return FromTicks((seconds + kEpochDelta) * kTicksPerSecond + nanoseconds / 100);
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // For 1970-01-01 the year is 1969, era 4, yoe 369 and doy 306. That makes doe 135080, and 4 *
  // 146097 + 135080 - 719468 is 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March. Day 0 gives doy 306 and mp 10, which is January, and the year
  // then goes up by one to 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Rounds down where C++ division rounds toward zero: -1 by 86400 gives -1, not 0. This puts times
// before 1970 on the right day and keeps the time of day from going negative.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime) {
  struct statx stx {};
  // The handle value is used directly as a file descriptor; the empty path with AT_EMPTY_PATH
  // makes statx examine that descriptor.
  const int fd = static_cast<int>(hFile);
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME | STATX_ATIME, &stx) != 0) {
    return FALSE;
  }
  // Where no birth time is reported, the modification time stands in for it.
  const auto& birth = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
  if (lpCreationTime) *lpCreationTime = FromUnix(birth.tv_sec, birth.tv_nsec);
  if (lpLastAccessTime) *lpLastAccessTime = FromUnix(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
  if (lpLastWriteTime) *lpLastWriteTime = FromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
  const int64_t ticks = Ticks(*lpFileTime);
  // The local offset is the one in force at the given instant, not today's. It is added to the
  // full tick count, so fractions of a second survive.
  const time_t seconds = static_cast<time_t>(FloorDiv(ticks, kTicksPerSecond) - kEpochDelta);
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return FALSE;
  *lpLocalFileTime = FromTicks(ticks + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond);
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, WORD* lpFatDate, WORD* lpFatTime) {
  const int64_t seconds = FloorDiv(Ticks(*lpFileTime), kTicksPerSecond) - kEpochDelta;
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t inDay = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  // The year has seven bits, counted from 1980. For 2024-03-15 13:45:30 the date is 44, 3 and 15
  // packed as 0x586F, and the time 0x6DAF; seconds are stored halved, so an odd one is lost.
  if (year < 1980 || year > 2107) return FALSE;
  *lpFatDate = static_cast<WORD>(((year - 1980) << 9) | (month << 5) | day);
  *lpFatTime =
      static_cast<WORD>(((inDay / 3600) << 11) | ((inDay / 60 % 60) << 5) | (inDay % 60 / 2));
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* lpSystemTime) {
  // Date and milliseconds come from one clock reading, so they belong to the same instant.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
  lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime) {
  const SYSTEMTIME& t = *lpSystemTime;
  // February is listed with 29 days; the check below refuses the 29th outside leap years.
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  // The fields are checked before anything is written, so a refused date leaves the output
  // unchanged. wDayOfWeek is not looked at.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > kDays[t.wMonth - 1] || (t.wMonth == 2 && !leap && t.wDay > 28) || t.wHour > 23 ||
      t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
    return FALSE;
  }
  const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  const int64_t seconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
  *lpFileTime = FromTicks((seconds + kEpochDelta) * kTicksPerSecond + t.wMilliseconds * 10000LL);
  return TRUE;
}

}  // namespace winapi
