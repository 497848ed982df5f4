#include "runtime/UUtilsDates.h"

#include <gtest/gtest.h>

#include "rtl/Clock.h"
#include "rtl/Exceptions.h"

using namespace rtl;

namespace {

uint64_t Ticks(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME FromTicks(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }

// The file time of a UTC calendar time.
uint64_t UtcTicks(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME st{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), WORD(s), 0};
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return Ticks(ft);
}

constexpr uint64_t kSecond = 10000000;

}  // namespace

TEST(UUtilsDates, StartupSetsTheReferenceDates) {
    const TDateTime before = WithoutMilliseconds(Now());
    UtilsStartup();
    const TDateTime after = Now();
    EXPECT_EQ(EarliestDate, EncodeDate(1980, 1, 1));
    EXPECT_EQ(StartupNow, ReferenceNow);
    EXPECT_EQ(DecodeTimeParts(ReferenceNow).msec, 0);
    EXPECT_GE(ReferenceNow, before);
    EXPECT_LE(ReferenceNow, after);

    const TDateTime startup = StartupNow;
    ReferenceNow = 0;
    RefreshReferenceNow();
    EXPECT_GE(ReferenceNow, startup);
    EXPECT_EQ(DecodeTimeParts(ReferenceNow).msec, 0);
    EXPECT_EQ(StartupNow, startup);
}

TEST(UUtilsDates, CombineTakesTheDateOfOneAndTheClockOfTheOther) {
    EXPECT_EQ(CombineDateTime(EncodeDateTime(2026, 3, 29, 23, 59, 59, 999), EncodeDateTime(1999, 1, 1, 1, 2, 3, 456)),
              EncodeDateTime(2026, 3, 29, 1, 2, 3, 0));
    // Before day 0 the time of day is taken away from the day.
    EXPECT_EQ(CombineDateTime(-1.25, EncodeTime(12, 0, 0, 0)), -1.5);
}

TEST(UUtilsDates, LocalTimeToFileTimeUsesTheOffsetOfItsOwnDate) {
    // The tests' prefix runs in Europe/Berlin: UTC+2 in summer, UTC+1 in winter.
    const FILETIME summer = LocalDateTimeToFileTime(EncodeDateTime(2026, 7, 15, 12, 0, 0, 0));
    const FILETIME winter = LocalDateTimeToFileTime(EncodeDateTime(2026, 1, 15, 12, 0, 0, 0));
    EXPECT_EQ(Ticks(summer), UtcTicks(2026, 7, 15, 10, 0, 0));
    EXPECT_EQ(Ticks(winter), UtcTicks(2026, 1, 15, 11, 0, 0));
    EXPECT_EQ(FileTimeToLocalDateTime(summer), EncodeDateTime(2026, 7, 15, 12, 0, 0, 0));
    EXPECT_EQ(FileTimeToLocalDateTime(winter), EncodeDateTime(2026, 1, 15, 12, 0, 0, 0));
    // The last second before the switch to summer time and the first after.
    EXPECT_EQ(Ticks(LocalDateTimeToFileTime(EncodeDateTime(2026, 3, 29, 1, 59, 59, 0))),
              UtcTicks(2026, 3, 29, 0, 59, 59));
    EXPECT_EQ(Ticks(LocalDateTimeToFileTime(EncodeDateTime(2026, 3, 29, 3, 0, 0, 0))), UtcTicks(2026, 3, 29, 1, 0, 0));
}

TEST(UUtilsDates, ALocalTimeTheClockSkipsIsRefused) {
    // Europe/Berlin skips 02:00-02:59:59 on 2024-03-31 and repeats 02:00-02:59:59 on 2024-10-27.
    for (const TDateTime skipped : {EncodeDateTime(2024, 3, 31, 2, 0, 0, 0), EncodeDateTime(2024, 3, 31, 2, 30, 0, 0),
                                    EncodeDateTime(2024, 3, 31, 2, 59, 59, 999)}) {
        EXPECT_FALSE(LocalTimeExists(skipped));
        try {
            LocalDateTimeToFileTime(skipped);
            ADD_FAILURE() << "no exception";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), unsigned(ERROR_INVALID_TIME));
        }
    }
    EXPECT_EQ(Ticks(LocalDateTimeToFileTime(EncodeDateTime(2024, 3, 31, 1, 59, 59, 0))), UtcTicks(2024, 3, 31, 0, 59, 59));
    EXPECT_EQ(Ticks(LocalDateTimeToFileTime(EncodeDateTime(2024, 3, 31, 3, 0, 0, 0))), UtcTicks(2024, 3, 31, 1, 0, 0));
    // A repeated time exists (twice): it converts to one of them.
    const uint64_t repeated = Ticks(LocalDateTimeToFileTime(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)));
    EXPECT_TRUE(repeated == UtcTicks(2024, 10, 27, 0, 30, 0) || repeated == UtcTicks(2024, 10, 27, 1, 30, 0));
    EXPECT_TRUE(LocalTimeExists(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)));
}

TEST(UUtilsDates, SubSecondsAreCutNotRounded) {
    const FILETIME ft = LocalDateTimeToFileTime(EncodeDateTime(2026, 1, 5, 16, 5, 9, 999));
    EXPECT_EQ(Ticks(ft), UtcTicks(2026, 1, 5, 15, 5, 9));
    const TDateTime back = FileTimeToLocalDateTime(FromTicks(Ticks(ft) + kSecond - 1));
    EXPECT_EQ(back, EncodeDateTime(2026, 1, 5, 16, 5, 9, 0));
    EXPECT_EQ(DecodeTimeParts(back).msec, 0);
    // Round trips keep whole seconds across the year.
    for (int month = 1; month <= 12; ++month) {
        const TDateTime v = EncodeDateTime(2025, month, 28, 23, 30, 45, 0);
        EXPECT_EQ(FileTimeToLocalDateTime(LocalDateTimeToFileTime(v)), v) << month;
    }
}

TEST(UUtilsDates, ARefusedConversionRaisesTheOSError) {
    try {
        FileTimeToLocalDateTime(FromTicks(0xFFFFFFFFFFFFFFFFull));
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), unsigned(ERROR_INVALID_PARAMETER));
        EXPECT_STREQ(e.ClassName(), "EOSError");
        const std::string text = e.what();
        EXPECT_NE(text.find("87"), std::string::npos) << text;
        EXPECT_GT(text.size(), std::string("System error, code 87: ").size()) << text;
    }
    // Windows counts file times from 1601.
    EXPECT_THROW(LocalDateTimeToFileTime(EncodeDateTime(1500, 6, 1, 0, 0, 0, 0)), EOSError);
    // A year past what Windows holds is refused, not wrapped to another year
    // (67562 would wrap to 2026).
    const TDateTime distant = EncodeDateTime(2026, 6, 15, 12, 0, 0, 0) + 65536.0 * 365.2425;
    ASSERT_EQ(DecodeDateParts(distant).year, 67562);
    EXPECT_THROW(LocalDateTimeToFileTime(distant), EOSError);
    EXPECT_THROW(LocalDateTimeToFileTime(1e15), EOSError);
    EXPECT_THROW(LocalDateTimeToFileTime(MinDateTime - 1), EOSError);
}

TEST(UUtilsDates, Uses24HourClockFollowsTheLocale) {
    char buf[2] = {0, 0};
    const bool readable = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ITIME, buf, 2) != 0;
    EXPECT_EQ(Uses24HourClock(), !readable || buf[0] == '1');
}

TEST(UUtilsDates, FileNameTimestampIn24And12HourLocales) {
    const TDateTime v = EncodeDateTime(2026, 1, 5, 16, 5, 9, 0);
    TFormatSettings eu;
    eu.ShortDateFormat = "d/m/yyyy";
    eu.LongTimeFormat = "hh:nn:ss";
    EXPECT_EQ(FileNameTimestamp(v, eu, true), "05012026 160509");

    TFormatSettings us;
    us.ShortDateFormat = "m/d/yyyy";
    us.LongTimeFormat = "h:nn:ss ampm";  // "h:mm:ss tt" in Windows' notation
    us.TimeAMString = "AM";
    us.TimePMString = "PM";
    EXPECT_EQ(FileNameTimestamp(v, us, false), "01052026 040509 PM");
    EXPECT_EQ(FileNameTimestamp(EncodeDateTime(2026, 12, 25, 9, 30, 0, 0), us, false), "12252026 093000 AM");
    // Without the designator in the format the 12-hour rule still adds it.
    us.LongTimeFormat = "h:nn:ss";
    EXPECT_EQ(FileNameTimestamp(v, us, false), "01052026 040509 PM");
    // The locale's own letter case, found without regard to it.
    us.TimeAMString = "a.m.";
    us.TimePMString = "p.m.";
    EXPECT_EQ(FileNameTimestamp(v, us, false), "01052026 040509 p.m.");
    us.TimeAMString = "";
    us.TimePMString = "";
    EXPECT_EQ(FileNameTimestamp(v, us, false), "01052026 040509");
}

TEST(UUtilsDates, FileNameTimestampKeepsOnlyDigitRuns) {
    TFormatSettings fs;
    fs.ShortDateFormat = "d. mmmm yyyy";
    fs.LongTimeFormat = "h \"h\" n \"min\" s";
    EXPECT_EQ(FileNameTimestamp(EncodeDateTime(2026, 1, 5, 4, 5, 9, 0), fs, true), "052026 040509");
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongTimeFormat = "hh:nn:ss";
    EXPECT_EQ(FileNameTimestamp(EncodeDateTime(2026, 11, 25, 23, 0, 1, 0), fs, true), "20261125 230001");
}

TEST(UUtilsDates, NotAllChecked) {
    EXPECT_FALSE(NotAllChecked(true, true, true, true, true, true));
    for (int off = 0; off < 6; ++off) {
        bool b[6] = {true, true, true, true, true, true};
        b[off] = false;
        EXPECT_TRUE(NotAllChecked(b[0], b[1], b[2], b[3], b[4], b[5])) << off;
    }
}
