/*
 * Checks the parsing of date and time text under given format settings. One test writes values
 * with FormatDateTime and reads them back under four settings, so parser and formatter must agree;
 * the others feed in fixed text. The two helpers supply a day-first 24-hour setting and a
 * month-first 12-hour one.
 */
#include "rtl/DateParse.h"

#include <gtest/gtest.h>

#include "rtl/Format.h"

namespace {

// The / in the format stands for DateSeparator, so 31 December 2024 is written 31.12.2024.
rtl::TFormatSettings DayFirst() {
    rtl::TFormatSettings s;
    s.ShortDateFormat = "dd/mm/yyyy";
    s.DateSeparator = ".";
    s.LongTimeFormat = "hh:nn:ss";
    return s;
}

rtl::TFormatSettings MonthFirst12() {
    rtl::TFormatSettings s;
    s.ShortDateFormat = "m/d/yyyy";
    s.DateSeparator = "/";
    s.LongTimeFormat = "h:nn:ss ampm";
    return s;
}

TEST(DateParseTest, ReadsWhatTheFormatsWrite) {
    const rtl::TDateTime values[] = {rtl::EncodeDateTime(2024, 12, 31, 23, 59, 58, 0),
                                     rtl::EncodeDateTime(2025, 1, 2, 0, 0, 1, 0),
                                     rtl::EncodeDateTime(1899, 12, 30, 12, 0, 0, 0),
                                     rtl::EncodeDateTime(2000, 2, 29, 12, 30, 0, 0)};
    rtl::TFormatSettings iso;
    iso.ShortDateFormat = "yyyy/mm/dd";
    iso.DateSeparator = "-";
    rtl::TFormatSettings named;
    named.ShortDateFormat = "dd/mmm/yyyy";
    named.DateSeparator = "-";
    for (const rtl::TFormatSettings& s : {DayFirst(), MonthFirst12(), iso, named}) {
        for (rtl::TDateTime v : values) {
            const std::string text =
                rtl::FormatDateTime(s.ShortDateFormat, v, s) + " " + rtl::FormatDateTime(s.LongTimeFormat, v, s);
            rtl::TDateTime back = -1;
            ASSERT_TRUE(rtl::TryStrToDateTime(text, back, s)) << text;
            // Values count in days, so 1e-8 is about 0.9 ms: enough for rounding in the fraction,
            // too little to hide a lost second.
            EXPECT_NEAR(back, v, 1e-8) << text;
        }
    }
}

TEST(DateParseTest, RefusesWhatIsNoDate) {
    const rtl::TFormatSettings s = DayFirst();
    rtl::TDateTime v = 0;
    for (const char* text : {"", "-", "2025", "31.12", "32.12.2024 10:00:00", "31.12.2024 25:00:00",
                             "31.12.2024 10:00:00 x", "abc", "31.12.2024 1 2 3 4 5"})
        EXPECT_FALSE(rtl::TryStrToDateTime(text, v, s)) << text;
    EXPECT_TRUE(rtl::TryStrToDateTime("2.1.2025", v, s));
    EXPECT_EQ(v, rtl::EncodeDate(2025, 1, 2));
    // The two-digit year 25 is read as 2025, and missing seconds count as 0.
    EXPECT_TRUE(rtl::TryStrToDateTime("2.1.25 13:05", v, s));
    EXPECT_NEAR(v, rtl::EncodeDateTime(2025, 1, 2, 13, 5, 0, 0), 1e-8);
}

TEST(DateParseTest, TwelveHourClock) {
    const rtl::TFormatSettings s = MonthFirst12();
    rtl::TDateTime v = 0;
    // 12 AM is hour 0, so the 12 must not be kept as noon.
    ASSERT_TRUE(rtl::TryStrToDateTime("1/2/2025 12:00:05 AM", v, s));
    EXPECT_NEAR(v, rtl::EncodeDateTime(2025, 1, 2, 0, 0, 5, 0), 1e-8);
    ASSERT_TRUE(rtl::TryStrToDateTime("1/2/2025 1:00:00 PM", v, s));
    EXPECT_NEAR(v, rtl::EncodeDateTime(2025, 1, 2, 13, 0, 0, 0), 1e-8);
    // With AM or PM the hour may not exceed 12; 13 PM is refused, not read as 13:00.
    EXPECT_FALSE(rtl::TryStrToDateTime("1/2/2025 13:00:00 PM", v, s));
}

}  // namespace
