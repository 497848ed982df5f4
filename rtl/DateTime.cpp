#include "rtl/DateTime.h"

#include <cmath>
#include <string>

#include "rtl/Exceptions.h"

namespace rtl {
namespace {

// Day 0 counted from 0001-01-01 as day 0.
constexpr int64_t kDayZero = DateDelta - 1;

// Days since 0001-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is 0000-03-01 .. 1970-01-01; shift to 0001-01-01 as day 0.
    return era * 146097 + doe - 719468 + 719162;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    int64_t z = days - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInAMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           msec >= 0 && msec < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (!IsValidDate(year, month, day)) return false;
    out = double(DaysFromCivil(year, month, day) - kDayZero);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(std::to_string(year) + "-" + std::to_string(month) + "-" +
                            std::to_string(day) + " is not a valid date");
    return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (!IsValidTime(hour, minute, second, msec)) return false;
    out = double(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError(std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                            std::to_string(second) + "." + std::to_string(msec) +
                            " is not a valid time");
    return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out) {
    TDateTime d, t;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t))
        return false;
    out = ComposeDateTime(d, t);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    const double t = std::fabs(time - std::trunc(time));
    return date < 0 ? std::trunc(date) - t : std::trunc(date) + t;
}

void SplitDateTime(TDateTime value, int64_t& days, int64_t& msOfDay) {
    if (!std::isfinite(value)) {
        days = 0;
        msOfDay = 0;
        return;
    }
    // Clamp far outside the supported range so the conversions stay defined.
    constexpr double limit = 4.0e18;
    if (value < 0) {
        // The day and the time of day are apart here: the time rounds on its
        // own, and one that rounds up to midnight starts the next calendar day.
        double day = std::trunc(value);
        if (day < -limit / double(MSecsPerDay)) day = -limit / double(MSecsPerDay);
        days = int64_t(day);
        msOfDay = int64_t(std::fabs(value - std::trunc(value)) * double(MSecsPerDay) + 0.5);
        if (msOfDay >= MSecsPerDay) {
            msOfDay -= MSecsPerDay;
            ++days;
        }
        return;
    }
    double ms = value * double(MSecsPerDay) + 0.5;
    if (ms > limit) ms = limit;
    const int64_t total = int64_t(ms);
    days = total / MSecsPerDay;
    msOfDay = total % MSecsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    if (days + kDayZero < 0) {
        year = month = day = 0;
        return;
    }
    CivilFromDays(days + kDayZero, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
}

DateParts DecodeDateParts(TDateTime value) {
    DateParts p;
    DecodeDate(value, p.year, p.month, p.day);
    return p;
}

TimeParts DecodeTimeParts(TDateTime value) {
    TimeParts p;
    DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    return p;
}

TDateTime DateOf(TDateTime value) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    return double(days);
}

TDateTime TimeOf(TDateTime value) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    return double(ms) / double(MSecsPerDay);
}

int DayOfWeek(TDateTime value) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    // 1899-12-30 was a Saturday.
    int64_t w = (days + 6) % 7;
    if (w < 0) w += 7;
    return int(w) + 1;
}

TDateTime WithoutMilliseconds(TDateTime value) {
    int64_t days, ms;
    SplitDateTime(value, days, ms);
    ms -= ms % 1000;
    const double t = double(ms) / double(MSecsPerDay);
    return value < 0 ? double(days) - t : double(days) + t;
}

}  // namespace rtl
