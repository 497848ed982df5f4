/*
 * Moves day-count dates by elapsed time or by calendar months within a fixed range. Each step
 * converts the value to whole milliseconds on a continuous line, calculates in integers and
 * converts back, so the sign rule for days before 0 stays out of the arithmetic. The elapsed units
 * share one routine and differ only in unit length, while years are stepped as twelve months each.
 * The raising forms run the matching Try form and throw when it refuses.
 */
#include "rtl/DateIncrement.h"

#include <algorithm>

#include "rtl/Exceptions.h"

namespace rtl {
namespace {

// 0001-01-01 00:00:00.000 and 9999-12-31 23:59:59.999 on the time line.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;
constexpr int64_t kLowest = kFirstDay * MSecsPerDay;
// The last millisecond of the last day, so both ends of the range are inclusive.
constexpr int64_t kHighest = kLastDay * MSecsPerDay + MSecsPerDay - 1;
constexpr int64_t kSpan = kHighest - kLowest;

// C++ division truncates toward zero, but a moment before day 0 belongs to the day below it. One
// millisecond before day 0 has to give day -1 with the rest of that day as its time, not day 0
// with a negative time.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool InRange(int64_t ms) { return ms >= kLowest && ms <= kHighest; }

// Elapsed-time step of `count` units of `unitMs` milliseconds.
bool TryIncElapsed(TDateTime& value, int64_t count, int64_t unitMs) {
    const int64_t start = DateTimeToMilliseconds(value);
    if (!InRange(start)) return false;
    // No valid step is longer than the whole range. Refusing such counts first keeps the product
    // and the sum below from overflowing; for days the limit is 3652058.
    if (count > kSpan / unitMs || count < -(kSpan / unitMs)) return false;
    const int64_t result = start + count * unitMs;
    if (!InRange(result)) return false;
    value = MillisecondsToDateTime(result);
    return true;
}

TDateTime IncOrRaise(bool (*step)(TDateTime&, int64_t), TDateTime value, int64_t count) {
    if (!step(value, count)) throw ERangeError("Date increment leaves the supported date range");
    return value;
}

}  // namespace

int64_t DateTimeToMilliseconds(TDateTime value) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    // SplitDateTime clamps far-off values, so this cannot overflow.
    return days * MSecsPerDay + ms;
}

// Before day 0 the time of day is subtracted. Six hours before day 0 is day -1 at 18:00, so it
// becomes -1 - 0.75 = -1.75.
TDateTime MillisecondsToDateTime(int64_t milliseconds) {
    const int64_t days = FloorDiv(milliseconds, MSecsPerDay);
    const double t = double(milliseconds - days * MSecsPerDay) / double(MSecsPerDay);
    return days < 0 ? double(days) - t : double(days) + t;
}

// Plain doubles would sort wrongly before day 0: -1.75 is less than -1.25, yet it is the later
// time of the same day.
int CompareDateTime(TDateTime a, TDateTime b) {
    const int64_t x = DateTimeToMilliseconds(a), y = DateTimeToMilliseconds(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool TryIncMilliSecond(TDateTime& value, int64_t count) { return TryIncElapsed(value, count, 1); }
bool TryIncSecond(TDateTime& value, int64_t count) { return TryIncElapsed(value, count, 1000); }
bool TryIncMinute(TDateTime& value, int64_t count) { return TryIncElapsed(value, count, 60000); }
bool TryIncHour(TDateTime& value, int64_t count) { return TryIncElapsed(value, count, 3600000); }
bool TryIncDay(TDateTime& value, int64_t count) { return TryIncElapsed(value, count, MSecsPerDay); }
bool TryIncWeek(TDateTime& value, int64_t count) { return TryIncElapsed(value, count, 7 * MSecsPerDay); }

bool TryIncMonth(TDateTime& value, int64_t count) {
    constexpr int64_t kMonthSpan = 12 * 10000;
    const int64_t start = DateTimeToMilliseconds(value);
    if (!InRange(start) || count > kMonthSpan || count < -kMonthSpan) return false;
    const int64_t days = FloorDiv(start, MSecsPerDay);
    const int64_t msOfDay = start - days * MSecsPerDay;
    int year, month, day;
    DecodeDate(double(days), year, month, day);
    // Months are numbered from year 0 with January as 0. January 2023 minus one month is 2023 * 12
    // - 1 = 24275, which splits into year 2022 and remainder 11, December.
    const int64_t index = int64_t(year) * 12 + (month - 1) + count;
    const int64_t newYear = FloorDiv(index, 12);
    if (newYear < 1 || newYear > 9999) return false;
    const int newMonth = int(index - newYear * 12) + 1;
    // The cut day is not remembered, so 31 January plus one month twice ends on 28 or 29 March,
    // while plus two months gives 31 March.
    const int newDay = std::min(day, DaysInAMonth(int(newYear), newMonth));
    TDateTime date;
    if (!TryEncodeDate(int(newYear), newMonth, newDay, date)) return false;
    // Rejoined in milliseconds, because adding a positive fraction to a negative day count would
    // give the wrong time.
    value = MillisecondsToDateTime(int64_t(date) * MSecsPerDay + msOfDay);
    return true;
}

bool TryIncYear(TDateTime& value, int64_t count) {
    // Checked before the multiplication, so count * 12 cannot overflow.
    if (count > 10000 || count < -10000) return false;
    return TryIncMonth(value, count * 12);
}

TDateTime IncMilliSecond(TDateTime value, int64_t count) { return IncOrRaise(TryIncMilliSecond, value, count); }
TDateTime IncSecond(TDateTime value, int64_t count) { return IncOrRaise(TryIncSecond, value, count); }
TDateTime IncMinute(TDateTime value, int64_t count) { return IncOrRaise(TryIncMinute, value, count); }
TDateTime IncHour(TDateTime value, int64_t count) { return IncOrRaise(TryIncHour, value, count); }
TDateTime IncDay(TDateTime value, int64_t count) { return IncOrRaise(TryIncDay, value, count); }
TDateTime IncWeek(TDateTime value, int64_t count) { return IncOrRaise(TryIncWeek, value, count); }
TDateTime IncMonth(TDateTime value, int64_t count) { return IncOrRaise(TryIncMonth, value, count); }
TDateTime IncYear(TDateTime value, int64_t count) { return IncOrRaise(TryIncYear, value, count); }

}  // namespace rtl
