// File times: the creation, access and write times of an open file, local-time conversion,
// MS-DOS date and time, and the system's local time.
#pragma once

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

// 100-nanosecond intervals since 1 January 1601, in two 32-bit halves.
struct KT_PLATFORM_API FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct KT_PLATFORM_API SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 to 12
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The times of the open file descriptor hFile, in universal time; any pointer may be null.
// The creation time is the file's birth time where the file system records one (statx),
// else its modification time. FALSE when the descriptor cannot be queried.
KT_PLATFORM_API BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                                 FILETIME* lpLastWriteTime);

// Universal time to local time, with the time zone's offset at that instant (daylight
// saving included).
KT_PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);

// MS-DOS date (year-1980 in bits 15-9, month 8-5, day 4-0) and time (hour 15-11, minute
// 10-5, second/2 4-0) of a time taken as it stands. FALSE outside 1980 to 2107.
KT_PLATFORM_API BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, WORD* lpFatDate,
                                           WORD* lpFatTime);

// The current local date and time.
KT_PLATFORM_API void GetLocalTime(SYSTEMTIME* lpSystemTime);

// A calendar date and time to a FILETIME; FALSE for fields out of range.
KT_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);

}  // namespace winapi
