#pragma once
// Day-count dates: day 0 is 1899-12-30, the fraction is the time of day.
// Before day 0 the integral part counts the days back and the fraction's
// absolute value is still the time of day (-1.25 is 1899-12-29 06:00).
#include <cstdint>

namespace rtl {

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int64_t MSecsPerDay = int64_t(SecsPerDay) * 1000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int DateDelta = 693594;
// 0001-01-01 00:00:00 and 9999-12-31 23:59:59.999.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958465.99999999;

struct DateParts {
    int year = 0, month = 0, day = 0;
};
struct TimeParts {
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// Day count of a calendar date, 0001-01-01 .. 9999-12-31.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError when invalid
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // EConvertError when invalid
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);

// Whole days joined with a time of day: the time's fraction is added to a
// day count of zero or more and taken away from a negative one.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Split into calendar parts; the value is rounded to the nearest millisecond.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
DateParts DecodeDateParts(TDateTime value);
TimeParts DecodeTimeParts(TDateTime value);

// The value rounded to whole milliseconds as (day count, millisecond of day).
void SplitDateTime(TDateTime value, int64_t& days, int64_t& msOfDay);

TDateTime DateOf(TDateTime value);  // the day, midnight
TDateTime TimeOf(TDateTime value);  // the time of day, 0 <= t < 1
int DayOfWeek(TDateTime value);     // 1 = Sunday .. 7 = Saturday

// The value with its millisecond part set to 0.
TDateTime WithoutMilliseconds(TDateTime value);

}  // namespace rtl
