#pragma once
// Calendar and clock increments of day-count dates, and their order on the
// time line. Day counts before 0 follow rtl/DateTime.h: the integral part
// counts the days back and the fraction's absolute value is the time of day,
// so the double values themselves do not sort by time there.
#include <cstdint>

#include "rtl/DateTime.h"

namespace rtl {

// The value as milliseconds on a continuous time line, 0 being 1899-12-30
// 00:00:00.000 (rounded to the nearest millisecond), and back.
int64_t DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(int64_t milliseconds);

// Time-line order to the millisecond: < 0, 0 or > 0.
int CompareDateTime(TDateTime a, TDateTime b);

// Add a count of the unit. The Try forms give False, and leave the value
// alone, when the result would fall outside 0001-01-01 00:00:00.000 ..
// 9999-12-31 23:59:59.999 (or the value already lies outside it); the plain
// forms raise ERangeError then. The milliseconds, seconds, minutes, hours and
// days are elapsed time; months and years follow the calendar and keep the
// time of day, the day of month cut to the length of the target month
// (31 January plus one month is the last day of February).
bool TryIncMilliSecond(TDateTime& value, int64_t count);
bool TryIncSecond(TDateTime& value, int64_t count);
bool TryIncMinute(TDateTime& value, int64_t count);
bool TryIncHour(TDateTime& value, int64_t count);
bool TryIncDay(TDateTime& value, int64_t count);
bool TryIncWeek(TDateTime& value, int64_t count);
bool TryIncMonth(TDateTime& value, int64_t count);
bool TryIncYear(TDateTime& value, int64_t count);

TDateTime IncMilliSecond(TDateTime value, int64_t count);
TDateTime IncSecond(TDateTime value, int64_t count);
TDateTime IncMinute(TDateTime value, int64_t count);
TDateTime IncHour(TDateTime value, int64_t count);
TDateTime IncDay(TDateTime value, int64_t count);
TDateTime IncWeek(TDateTime value, int64_t count);
TDateTime IncMonth(TDateTime value, int64_t count);
TDateTime IncYear(TDateTime value, int64_t count);

}  // namespace rtl
