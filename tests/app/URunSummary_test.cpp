/*
 * Checks the helpers that validate numbers and date ranges and that word a run's duration and
 * counts. Most cases are plain input and output, but CheckDateRange appends to a message shared
 * between calls, and the duration depends on the global time format, which its test changes and
 * puts back.
 */
#include "app/URunSummary.h"

#include <gtest/gtest.h>

#include "core/UProcessResult.h"
#include "rtl/FormatSettings.h"

namespace {

TEST(RunSummaryTest, NumericalValues) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The limit is a signed 32-bit integer: 2147483647 passes and the next number fails.
    // Surrounding spaces and a minus sign are accepted; hexadecimal forms and empty text are not.
    const Case cases[] = {{"", false},  {"12x", false}, {"0x10", false}, {"-5", true},
                          {"2147483648", false}, {"2147483647", true}, {" 7 ", true}, {"X1", false}};
    for (const Case& c : cases) EXPECT_EQ(IsNumericalValue(c.text), c.ok) << '"' << c.text << '"';
}

TEST(RunSummaryTest, DateRanges) {
    std::string message;
    const rtl::TDateTime d1 = rtl::EncodeDate(2025, 1, 1), d2 = rtl::EncodeDate(2025, 1, 2);
    // The unused halves are chosen to mislead. t2 to t1 as whole values runs from 1 January 11:00
    // to 2 January 10:00 and looks ordered, but with d1 as both dates it becomes 11:00 to 10:00
    // and must fail.
    const rtl::TDateTime t1 = d2 + rtl::EncodeTime(10, 0, 0, 0), t2 = d1 + rtl::EncodeTime(11, 0, 0, 0);
    EXPECT_TRUE(CheckDateRange("Equal", d1, t1, d1, t1, message));
    EXPECT_TRUE(CheckDateRange("Ordered", d1, t2, d2, t1, message));
    EXPECT_TRUE(message.empty());
    // Only the date part of the date picker and the time part of the time picker count.
    EXPECT_FALSE(CheckDateRange("Properties / Limit", d1, t2, d1, t1, message));
    EXPECT_FALSE(CheckDateRange("Properties / Random", d2, t1, d1, t1, message));
    // Successful checks add nothing. Each failure adds its title and reason, and a blank line
    // separates it from an earlier one.
    EXPECT_EQ(message, "Properties / Limit\rMin value > Max value\r\rProperties / Random\rMin value > Max value");
}

TEST(RunSummaryTest, DurationWrapsAfterADay) {
    // The formats are restored by the last line, so keep to EXPECT here: a failing ASSERT would
    // return before it.
    rtl::TFormatSettings saved = rtl::DefaultFormatSettings();
    rtl::DefaultFormatSettings().LongTimeFormat = "hh:nn:ss";
    const rtl::TDateTime start = rtl::EncodeDateTime(2025, 1, 1, 10, 0, 0, 0);
    // The 900 milliseconds are cut off, not rounded up.
    EXPECT_EQ(FormatRunDuration(start, start + rtl::EncodeTime(1, 2, 3, 900)), "01:02:03");
    EXPECT_EQ(FormatRunDuration(start, start + 1 + rtl::EncodeTime(0, 0, 5, 0)), "00:00:05");
    rtl::DefaultFormatSettings().LongTimeFormat = "h:nn:ss ampm";
    // The duration is formatted as a time of day, so a 12-hour format shows zero hours as 12 AM.
    EXPECT_EQ(FormatRunDuration(start, start + rtl::EncodeTime(0, 0, 5, 0)), "12:00:05 AM");
    rtl::DefaultFormatSettings() = saved;
}

TEST(RunSummaryTest, ModifiedCountsNeedAChange) {
    TProcessResult r;
    // Analysed is the sum of all three: 3 + 1 + 2 = 6 files.
    r.FilesSucceeded = 3;
    r.FilesFailed = 1;
    r.FilesExcluded = 2;
    r.FoldersSucceeded = 4;
    const std::vector<std::string> changed = RunSummaryCountLines(r, true);
    const std::vector<std::string> expected = {"",
                                               "Processing summary:",
                                               "",
                                               "6 file(s) analysed",
                                               "2 file(s) excluded",
                                               "3 file(s) modified",
                                               "1 file(s) failed",
                                               "",
                                               "4 folder(s) analysed",
                                               "0 folder(s) excluded",
                                               "4 folder(s) modified",
                                               "0 folder(s) failed",
                                               "",
                                               "Selected files and folders",
                                               ""};
    EXPECT_EQ(changed, expected);
    // Without a change, succeeded items no longer count as modified. Indexes 5 and 10 are the two
    // modified lines in the list above.
    const std::vector<std::string> unchanged = RunSummaryCountLines(r, false);
    EXPECT_EQ(unchanged[5], "0 file(s) modified");
    EXPECT_EQ(unchanged[10], "0 folder(s) modified");
}

}  // namespace
