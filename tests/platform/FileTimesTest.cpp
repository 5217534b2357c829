/*
 * Checks the winapi time calls against values worked out by hand, the C library and a real file.
 * Civil turns a calendar date into a FILETIME, and Ticks joins its two halves into one count of
 * 100 ns units since 1601, so that instants can be subtracted and compared. WithTimeZone changes
 * TZ for the whole process, which is why it puts the old value back after the body.
 */
#include <doZeraDazivod23/platform/winapi/FileTimes.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace winapi;

FILETIME Civil(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0) {
  // The third field is the day of the week; 0 is passed whatever the date, so the conversion must
  // not depend on it.
  SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return ft;
}

BOOL Dos(const FILETIME& ft, WORD* date, WORD* time) {
  return FileTimeToDosDateTime(&ft, date, time);
}

uint64_t Ticks(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// Runs the body with TZ set to zone, restoring the previous value.
template <class F>
void WithTimeZone(const char* zone, F body) {
  const char* old = getenv("TZ");
  // The value is copied because setenv may overwrite or move the string getenv returned; old then
  // serves only to tell whether TZ was set.
  const std::string saved = old ? old : "";
  setenv("TZ", zone, 1);
  tzset();
  body();
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(FileTimes, SystemTimeToFileTimeKnownInstants) {
  // 1970-01-01 is 11644473600 seconds after 1601-01-01.
  EXPECT_EQ(Ticks(Civil(1970, 1, 1, 0, 0, 0)), 116444736000000000ull);
  EXPECT_EQ(Ticks(Civil(1601, 1, 1, 0, 0, 0)), 0ull);
  EXPECT_EQ(Ticks(Civil(2000, 2, 29, 12, 30, 15, 250)) - Ticks(Civil(2000, 2, 29, 0, 0, 0)),
            (12 * 3600 + 30 * 60 + 15) * 10000000ull + 2500000ull);
  SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};  // not a leap year
  FILETIME ft{};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(FileTimes, DosDateTimeFieldsAndRange) {
  WORD date = 0, time = 0;
  ASSERT_TRUE(Dos(Civil(2024, 7, 15, 13, 45, 59), &date, &time));
  EXPECT_EQ(date, ((2024 - 1980) << 9) | (7 << 5) | 15);
  // DOS time counts seconds in steps of two: 59 is stored as 29.
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | (59 / 2));
  ASSERT_TRUE(Dos(Civil(1980, 1, 1, 0, 0, 0), &date, &time));
  EXPECT_EQ(date, (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  EXPECT_TRUE(Dos(Civil(2107, 12, 31, 23, 59, 59), &date, &time));
  EXPECT_FALSE(Dos(Civil(1979, 12, 31, 23, 59, 59), &date, &time));
  EXPECT_FALSE(Dos(Civil(2108, 1, 1, 0, 0, 0), &date, &time));
}

TEST(FileTimes, LocalTimeUsesTheOffsetAtThatInstant) {
  // POSIX zones count west as positive, so CET-1 is one hour ahead of UTC; summer time adds
  // another from March to October.
  WithTimeZone("CET-1CEST,M3.5.0,M10.5.0/3", [] {
    FILETIME local{};
    const FILETIME winter = Civil(2023, 1, 10, 12, 0, 0);
    ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
    EXPECT_EQ(Ticks(local) - Ticks(winter), 3600ull * 10000000);
    const FILETIME summer = Civil(2023, 7, 10, 12, 0, 0);
    ASSERT_TRUE(FileTimeToLocalFileTime(&summer, &local));
    EXPECT_EQ(Ticks(local) - Ticks(summer), 7200ull * 10000000);
  });
}

TEST(FileTimes, GetFileTimeOfAnOpenFile) {
  char path[] = "/tmp/ktftXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Modification time set in the past; the birth time (where recorded) is about now.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(futimens(fd, times), 0);
  FILETIME creation{}, access{}, write{};
  ASSERT_TRUE(GetFileTime(static_cast<HANDLE>(fd), &creation, &access, &write));
  EXPECT_EQ(Ticks(write), (1000000000ull + 11644473600ull) * 10000000ull);
  const uint64_t now = (static_cast<uint64_t>(::time(nullptr)) + 11644473600ull) * 10000000ull;
  struct statx stx {};
  ASSERT_EQ(statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx), 0);
  if (stx.stx_mask & STATX_BTIME) {
    // 600e7 ticks of 100 ns are ten minutes, a wide margin for the clock and the file system.
    EXPECT_NEAR(static_cast<double>(Ticks(creation)), static_cast<double>(now), 600e7);
  } else {
    EXPECT_EQ(Ticks(creation), Ticks(write));  // no birth time: the modification time
  }
  close(fd);
  std::remove(path);
  // The descriptor is closed by now, so the call must fail.
  EXPECT_FALSE(GetFileTime(static_cast<HANDLE>(fd), &creation, nullptr, nullptr));
}

TEST(FileTimes, GetLocalTimeIsNow) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const time_t now = ::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  EXPECT_EQ(st.wYear, local.tm_year + 1900);
  EXPECT_EQ(st.wMonth, local.tm_mon + 1);
  EXPECT_GE(st.wDay, 1);
  EXPECT_LE(st.wMilliseconds, 999);
}

}  // namespace
