/*
 * Pins down date-time values and the text functions around them: encoding and decoding, format
 * strings, conversion of Windows format pictures, and the formatting and parsing of numbers. The
 * whole part of a value counts days from 30 December 1899 and the fraction holds the time of day.
 * Below zero the fraction still counts forward from midnight, which the tests with negative values
 * depend on. Separators come from a settings object passed to the call.
 */
#include "rtl/DateTime.h"

#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

using namespace rtl;

TEST(DateTime, DayZeroAndKnownDates) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1980, 1, 1), 29221.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), MinDateTime);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    // 2023 is not a leap year, and the calendar used here has no year 0.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
}

TEST(DateTime, NegativeDaysTakeTheTimeAway) {
    // On a negative day the time is subtracted: day -1 with 06:00 is -1 - 0.25 = -1.25. Plain
    // addition would give -0.75, which means 18:00 on day zero.
    const TDateTime v = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
    EXPECT_DOUBLE_EQ(v, -1.25);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    EXPECT_EQ(y, 1899);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(n, 0);
}

TEST(DateTime, NegativeDayTimeRoundingUpToMidnightStartsTheNextDay) {
    // 1899-12-29 23:59:59.99999 and 1899-12-30 23:59:59.99999: a time of day
    // that rounds to midnight moves forward to the next calendar day.
    const DateParts a = DecodeDateParts(-1.9999999999);
    EXPECT_EQ(a.year, 1899);
    EXPECT_EQ(a.month, 12);
    EXPECT_EQ(a.day, 30);
    EXPECT_EQ(DecodeTimeParts(-1.9999999999).hour, 0);
    EXPECT_EQ(DateOf(-1.9999999999), 0.0);
    const DateParts b = DecodeDateParts(-0.9999999999);
    EXPECT_EQ(b.year, 1899);
    EXPECT_EQ(b.month, 12);
    EXPECT_EQ(b.day, 31);
    // The value lies on day 0 just short of 24:00. Rounded to the millisecond it becomes the start
    // of day 1, so the result is positive.
    EXPECT_EQ(WithoutMilliseconds(-0.9999999999), 1.0);
    EXPECT_EQ(DecodeDateParts(0.9999999999).day, 31);
    // Clear of midnight nothing moves.
    const TimeParts t = DecodeTimeParts(-2.75);
    // The whole part -2 is 28 December and the fraction 0.75 is 18:00.
    EXPECT_EQ(DecodeDateParts(-2.75).day, 28);
    EXPECT_EQ(t.hour, 18);
    EXPECT_EQ(DayOfWeek(-1.9999999999), DayOfWeek(0.0));
}

TEST(DateTime, RoundTripEveryMonthEnd) {
    for (int y : {1, 1600, 1899, 1900, 2000, 2024, 9999})
        for (int m = 1; m <= 12; ++m) {
            const int d = DaysInAMonth(y, m);
            int yy, mm, dd;
            // The last millisecond of a month is where rounding could most easily spill into the
            // next one.
            DecodeDate(EncodeDateTime(y, m, d, 23, 59, 59, 999), yy, mm, dd);
            EXPECT_EQ(yy, y);
            EXPECT_EQ(mm, m);
            EXPECT_EQ(dd, d);
        }
}

TEST(DateTime, DecodeRoundsToMilliseconds) {
    const TDateTime v = EncodeDateTime(2026, 3, 29, 9, 5, 7, 999);
    const TimeParts t = DecodeTimeParts(v);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.msec, 999);
    // The milliseconds are cut off, not rounded: 7.999 seconds become 7, not 8.
    EXPECT_EQ(DecodeTimeParts(WithoutMilliseconds(v)).msec, 0);
    EXPECT_EQ(DecodeTimeParts(WithoutMilliseconds(v)).second, 7);
}

TEST(DateTime, Formatting) {
    TFormatSettings fs;
    fs.TimeSeparator = ".";
    fs.DateSeparator = "/";
    const TDateTime v = EncodeDateTime(2026, 1, 5, 16, 5, 9, 0);
    // The dots between the date fields are literals, while each : is replaced by TimeSeparator.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", v, fs), "05.01.2026 16.05.09");
    EXPECT_EQ(FormatDateTime("d/m/yyyy", v, fs), "5/1/2026");
    // After an hour, mm means minutes and not the month; ampm turns hour 16 into 4.
    EXPECT_EQ(FormatDateTime("h:mm ampm", v, fs), "4.05 PM");
    EXPECT_EQ(FormatDateTime("\"at\" hh 'h'", v, fs), "at 16 h");
    EXPECT_EQ(FormatDateTime("mmm dddd", v, fs), "Jan Monday");
}

TEST(DateTime, WindowsPictures) {
    EXPECT_EQ(ConvertWindowsDateTimeFormat("M/d/yyyy", "/", ":"), "m/d/yyyy");
    // Windows writes M for months and m for minutes; the result uses m and n.
    EXPECT_EQ(ConvertWindowsDateTimeFormat("h:mm:ss tt", "/", ":"), "h:nn:ss ampm");
    // The dots equal the given date separator, so they turn into the placeholder /.
    EXPECT_EQ(ConvertWindowsDateTimeFormat("dd.MM.yyyy", ".", ":"), "dd/mm/yyyy");
    EXPECT_EQ(ConvertWindowsDateTimeFormat("HH'h'mm", "/", ":"), "hh\"h\"nn");
    // A double quote in the picture, quoted or not, stays one literal character.
    EXPECT_EQ(ConvertWindowsDateTimeFormat("HH'\"'mm", "/", ":"), "hh'\"'nn");
    EXPECT_EQ(ConvertWindowsDateTimeFormat("HH\"mm", "/", ":"), "hh'\"'nn");
    // A double quote cannot stand inside a double-quoted run, so the literal a"b is split in
    // three: a and b in double quotes, the quote itself in single quotes.
    EXPECT_EQ(ConvertWindowsDateTimeFormat("HH'a\"b'mm", "/", ":"), "hh\"a\"'\"'\"b\"nn");
    EXPECT_EQ(FormatDateTime(ConvertWindowsDateTimeFormat("HH'a\"b'mm", "/", ":"), EncodeTime(16, 5, 0, 0)),
              "16a\"b05");
}

TEST(Format, PlaceholdersAndMissingArguments) {
    EXPECT_EQ(Format("%d Files, %d Folders", {3, 4}), "3 Files, 4 Folders");
    EXPECT_EQ(Format("%s processed", {"C:\\a"}), "C:\\a processed");
    EXPECT_EQ(Format("%.2d%.2d", {1, 5}), "0105");
    // Placeholders without an argument yield empty text, as does 42 given for %s below.
    EXPECT_EQ(Format("%d and %d and %s", {1}), "1 and  and ");
    EXPECT_EQ(Format("100%%", {}), "100%");
    EXPECT_EQ(Format("%5d|%-3s|", {42, "x"}), "   42|x  |");
    EXPECT_EQ(Format("%x", {255}), "FF");
    EXPECT_EQ(Format("%s", {42}), "");
}

TEST(Format, HugeWidthsAndPrecisionsStayDefined) {
    // Width and precision are capped at 4096; the next result is one longer because of the | after
    // the number.
    EXPECT_EQ(Format("%99999999999999999999d", {5}).size(), 4096u);
    EXPECT_EQ(Format("%.99999999999999999999d|", {5}).size(), 4097u);
    const std::string e = Format("%.200e", {1.5});
    // The precision counts significant digits here: 1, the point, 199 more digits and the five
    // characters of E+000 make 206.
    EXPECT_EQ(e.size(), 206u) << e;
    EXPECT_EQ(e.substr(0, 4), "1.50");
    EXPECT_EQ(e.substr(e.size() - 5), "E+000");
    const std::string f = Format("%.500f", {1e300});
    EXPECT_EQ(f.size(), 301u + 1 + 500) << f.substr(0, 20);
    EXPECT_EQ(f.substr(0, 2), "10");
    // The sign, 309 digits, the point and 100 decimals.
    EXPECT_EQ(FloatToStrFixed(-1e308, 100).size(), 1u + 309 + 1 + 100);
}

TEST(Format, Numbers) {
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(0.5), "0.5");
    EXPECT_EQ(FloatToStr(0.5, comma), "0,5");
    // The text stops at 15 significant digits.
    EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(1.5e-5), "1.5E-5");
    EXPECT_EQ(FloatToStr(-42), "-42");
    EXPECT_EQ(FloatToStrFixed(2.345, 1), "2.3");
    double d;
    EXPECT_TRUE(TryStrToFloat(" 2.5 ", d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(TryStrToFloat("2,5", d));
    EXPECT_TRUE(TryStrToFloat("2,5", d, comma));
    EXPECT_FALSE(TryStrToFloat("abc", d));
    int32_t i;
    EXPECT_TRUE(TryStrToInt("-12", i));
    EXPECT_EQ(i, -12);
    // A leading $ marks a hexadecimal number.
    EXPECT_TRUE(TryStrToInt("$FF", i));
    EXPECT_EQ(i, 255);
    // The number is beyond the 32-bit range; the trailing x in the next case also fails the whole
    // conversion.
    EXPECT_FALSE(TryStrToInt("99999999999", i));
    EXPECT_FALSE(TryStrToInt("1x", i));
    EXPECT_EQ(StrToIntDef("", 7), 7);
}
