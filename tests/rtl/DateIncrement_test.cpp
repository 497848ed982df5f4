/*
 * Tests moving a date-time value by a count of units, from milliseconds to years, and the
 * conversion between such values and a linear count of milliseconds. D builds values from calendar
 * fields and Text prints them to the millisecond. Step picks the function for a unit, which lets
 * one table mix units. Successful and refused steps have separate tables, and both loops work on a
 * copy of the starting value, since the Try functions change their argument in place.
 */
#include "rtl/DateIncrement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

using namespace rtl;

namespace {

TDateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

std::string Text(TDateTime v) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v); }

enum Unit { kMs, kSec, kMin, kHour, kDay, kWeek, kMonth, kYear };

bool Step(Unit unit, TDateTime& v, int64_t n) {
    switch (unit) {
        case kMs: return TryIncMilliSecond(v, n);
        case kSec: return TryIncSecond(v, n);
        case kMin: return TryIncMinute(v, n);
        case kHour: return TryIncHour(v, n);
        case kDay: return TryIncDay(v, n);
        case kWeek: return TryIncWeek(v, n);
        case kMonth: return TryIncMonth(v, n);
        case kYear: return TryIncYear(v, n);
    }
    // Reached only for a value that is none of the enumerators.
    return false;
}

}  // namespace

TEST(DateIncrement, TimeLineAcrossDayZero) {
    EXPECT_EQ(DateTimeToMilliseconds(0.0), 0);
    // The whole part -1 is the day and 0.25 the time added to it: -86400000 + 21600000 =
    // -64800000. Multiplying -1.25 by the length of a day would give -108000000, a different
    // moment.
    EXPECT_EQ(DateTimeToMilliseconds(-1.25), -64800000);  // 1899-12-29 06:00
    EXPECT_EQ(DateTimeToMilliseconds(-1.0), -86400000);
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(-64800000), -1.25);
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(-86400000), -1.0);
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(43200000), 0.5);
    EXPECT_GT(CompareDateTime(-1.25, -1.0), 0);  // 06:00 after midnight of the same day
    // -1.75 is 18:00 on 29 December and -0.5 is noon on 30 December.
    EXPECT_LT(CompareDateTime(-1.75, -0.5), 0);
    EXPECT_EQ(CompareDateTime(D(2024, 5, 1, 1, 2, 3), D(2024, 5, 1, 1, 2, 3)), 0);
    for (TDateTime v : {D(1, 1, 1), D(1601, 1, 1), D(1899, 12, 29, 23, 59, 59, 999), D(9999, 12, 31, 23, 59, 59, 999)})
        EXPECT_EQ(Text(MillisecondsToDateTime(DateTimeToMilliseconds(v))), Text(v));
}

TEST(DateIncrement, Steps) {
    struct Case {
        Unit unit;
        TDateTime from;
        int64_t count;
        TDateTime expected;
    };
    // Month and year steps keep the day if the target month has it and otherwise take its last
    // day: 31 January 2023 plus 13 months lands in February 2024 and gives the 29th. The rows
    // around 30 December 1899 cross day zero, where the sign of the value changes while the time
    // of day still counts forward.
    const Case cases[] = {
        {kMonth, D(2024, 1, 31, 10), 1, D(2024, 2, 29, 10)},
        {kMonth, D(2023, 1, 31, 10), 1, D(2023, 2, 28, 10)},
        {kMonth, D(2024, 3, 31), -1, D(2024, 2, 29)},
        {kMonth, D(2023, 1, 31), 13, D(2024, 2, 29)},
        {kMonth, D(2024, 5, 15, 8), -17, D(2022, 12, 15, 8)},
        {kMonth, D(1899, 12, 29, 6), 1, D(1900, 1, 29, 6)},
        {kMonth, D(1900, 1, 1, 6), -1, D(1899, 12, 1, 6)},
        {kYear, D(2024, 2, 29), -1, D(2023, 2, 28)},
        {kYear, D(2024, 2, 29, 23, 59, 59), 4, D(2028, 2, 29, 23, 59, 59)},
        {kYear, D(1800, 6, 1), 200, D(2000, 6, 1)},
        {kDay, D(2024, 2, 28, 12), 1, D(2024, 2, 29, 12)},
        {kDay, D(1899, 12, 31, 6), -2, D(1899, 12, 29, 6)},
        {kWeek, D(2024, 12, 30), 1, D(2025, 1, 6)},
        {kHour, D(1899, 12, 29, 23), 2, D(1899, 12, 30, 1)},
        {kHour, D(1899, 12, 30, 1), -2, D(1899, 12, 29, 23)},
        {kMin, D(2024, 12, 31, 23, 59), 1, D(2025, 1, 1)},
        {kSec, D(1899, 12, 29), -1, D(1899, 12, 28, 23, 59, 59)},
        {kSec, D(2000, 1, 1), 86400LL * 366, D(2001, 1, 1)},
        {kMs, D(1899, 12, 29, 23, 59, 59, 999), 1, D(1899, 12, 30)},
        {kSec, D(9999, 12, 31, 23, 59, 58), 1, D(9999, 12, 31, 23, 59, 59)},
        {kDay, D(1, 1, 2), -1, D(1, 1, 1)},
        {kMonth, D(2024, 1, 1), 0, D(2024, 1, 1)},
    };
    for (const Case& c : cases) {
        TDateTime v = c.from;
        ASSERT_TRUE(Step(c.unit, v, c.count)) << Text(c.from) << " + " << c.count;
        EXPECT_EQ(Text(v), Text(c.expected)) << Text(c.from) << " + " << c.count << " unit " << int(c.unit);
        EXPECT_EQ(DateTimeToMilliseconds(v), DateTimeToMilliseconds(c.expected));
    }
}

TEST(DateIncrement, ResultsOutsideTheYearsOneTo9999Fail) {
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    struct Case {
        Unit unit;
        TDateTime from;
        int64_t count;
    };
    // These rows hold results outside the range, counts so large that multiplying by the unit
    // would overflow 64 bits, and, in the last row, starting values already outside the range,
    // which fail even for a count of 0. 2^40 hours is about 4.0e18 milliseconds: that product
    // still fits in 64 bits, so an overflow check alone would not refuse it.
    const Case cases[] = {
        {kDay, D(9999, 12, 31), 1},         {kSec, D(1, 1, 1), -1},
        {kYear, D(2000, 1, 1), 9000},       {kYear, D(2000, 1, 1), -2000},
        {kMonth, D(9999, 12, 1), 1},        {kMonth, D(2000, 1, 1), big},
        {kMonth, D(2000, 1, 1), -big},      {kYear, D(2000, 1, 1), big},
        {kSec, D(2000, 1, 1), big},         {kMs, D(2000, 1, 1), -big},
        {kWeek, D(2000, 1, 1), big / 2},    {kHour, D(2000, 1, 1), int64_t(1) << 40},
        {kDay, -700000.0, 0},               {kSec, 3000000.0, -1},
    };
    for (const Case& c : cases) {
        TDateTime v = c.from;
        EXPECT_FALSE(Step(c.unit, v, c.count)) << Text(c.from) << " + " << c.count;
        // A refused step leaves the value as it was.
        EXPECT_EQ(v, c.from);
    }
    // IncDay reports the same failure by throwing, as it returns the new value.
    EXPECT_THROW(IncDay(D(9999, 12, 31), 1), ERangeError);
    EXPECT_EQ(IncMonth(D(2024, 1, 31), 1), D(2024, 2, 29));
    EXPECT_EQ(Text(IncSecond(D(2024, 1, 1), -1)), "2023-12-31 23:59:59.000");
}
