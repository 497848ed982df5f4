#include "metadata/ImgMetaBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "metadata/ImgMetaEnvironment.h"
#include "rtl/DateTime.h"
#include "rtl/Stream.h"

namespace {

TEST(ImgMetaBase, ExceptionClassesAndNames) {
    try {
        throw EImgMetaWriter("w");
    } catch (const EImgMeta& e) {
        EXPECT_STREQ(e.ClassName(), "EImgMetaWriter");
        EXPECT_STREQ(e.what(), "w");
    }
    EXPECT_STREQ(EImgMeta("x").ClassName(), "EImgMeta");
    EXPECT_STREQ(EImgMetaReader("x").ClassName(), "EImgMetaReader");
    EXPECT_TRUE((std::is_base_of_v<rtl::Exception, EImgMeta>));
}

TEST(ImgMetaBase, GroupNames) {
    EXPECT_EQ(GroupShortNames[tgExifPrimary], "IFD0");
    EXPECT_EQ(GroupLongNames[tgExifInterop], "InterOperability");
    EXPECT_EQ(GroupShortNames[tgExifMakerNoteSub], "MAKERNOTE_SUBIFD");
    EXPECT_EQ(GroupLongNames[tgUnknown], "");
}

TEST(ImgMetaBase, LibraryFormatSettings) {
    const rtl::TFormatSettings& fs = LibraryFormatSettings();
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.ListSeparator, ',');
    EXPECT_EQ(fs.DateSeparator, "-");
    EXPECT_EQ(fs.TimeSeparator, ":");
    EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(fs.LongDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(fs.ShortTimeFormat, "hh:nn");
}

TEST(ImgMetaBase, SplitText) {
    struct Case {
        const char* text;
        const char* sep;
        TStringArray parts;
    } cases[] = {
        {"a|b", "|", {"a", "b"}},
        {"a|", "|", {"a", ""}},
        {"|", "|", {"", ""}},
        {"abc", "|", {"abc"}},
        {"", "|", {}},
        {"a,b", ", ", {"a,b"}},
        {"a, b", ", ", {"a", "b"}},
        {"a,", ", ", {"a,"}},  // a separator cut off by the end
        {"a, , b", ", ", {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, c.sep), c.parts) << c.text;
}

TEST(ImgMetaBase, InsertWordBlanks) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"YCbCr", "Y Cb Cr"}, {"RGB", "RGB"}, {"Ab", "Ab"}, {"", ""}, {"R G B", "R G B"},
                 {"ExifVersion", "Exif Version"}, {"aBc", "a Bc"}};
    for (const Case& c : cases) EXPECT_EQ(InsertWordBlanks(c.in), c.out) << c.in;
}

TEST(ImgMetaBase, CountCharAndPosInBytes) {
    EXPECT_EQ(CountChar(',', "1,2,,3"), 3);
    EXPECT_EQ(CountChar(',', ""), 0);
    const TBytes b = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'x'};
    EXPECT_EQ(PosInBytes("ASCII", b), 0);
    EXPECT_EQ(PosInBytes("x", b), 8);
    EXPECT_EQ(PosInBytes("UNICODE", b), -1);
    EXPECT_EQ(PosInBytes("", b), -1);
    EXPECT_EQ(PosInBytes("A", {}), -1);
    EXPECT_EQ(PosInBytes("ASCII", {'A', 'S'}), -1);
}

TEST(ImgMetaBase, Lookups) {
    const char* list = "1:Normal,2:Reversed";
    EXPECT_EQ(LookupTextOf("2", list, SameIntegerText), "Reversed");
    EXPECT_EQ(LookupTextOf("3", list, SameIntegerText), "3");
    EXPECT_EQ(LookupTextOf("02", list, SameIntegerText), "Reversed");
    EXPECT_EQ(LookupTextOf("1", list, SameIntegerText), "Normal");
    EXPECT_EQ(LookupKeyOf("reversed", list, SameTextNoCase), "2");
    EXPECT_EQ(LookupKeyOf("sideways", list, SameTextNoCase), "");
    EXPECT_EQ(LookupTextOf("1", "", SameIntegerText), "1");
    // A second ":" starts the text anew.
    EXPECT_EQ(LookupTextOf("1", "1:a:b,2:c", SameIntegerText), "b");
    std::string r = "old";
    EXPECT_FALSE(LookupSearch("9", list, SameIntegerText, 0, r));
    EXPECT_EQ(r, "");
    EXPECT_TRUE(LookupSearch("Normal", list, SameTextNoCase, 1, r));
    EXPECT_EQ(r, "1");
    // Only a ":" empties the text: a pair without one keeps the text before.
    EXPECT_EQ(LookupTextOf("2", "1:Normal,2,3:X", SameIntegerText), "Normal");
    EXPECT_EQ(LookupTextOf("3", "1:Normal,2,3:X", SameIntegerText), "X");
    EXPECT_EQ(LookupKeyOf("Normal", "7,1:Normal", SameTextNoCase), "1");
}

TEST(ImgMetaBase, FloatToRational) {
    struct Case {
        double x;
        TExifRational r;
    } cases[] = {
        {0.5, {1, 2}},
        {1.0 / 3, {1, 3}},
        {0, {0, 1}},
        {1e-10, {0, 1}},
        {3e-10, {1, 2147483647}},
        {-3e-10, {-1, 2147483647}},
        {std::nan(""), {1, 0}},
        {-0.5, {-1, 2}},
        {0.1, {1, 10}},
        {72, {72, 1}},
        {2147483647.0, {2147483647, 1}},
        {-2147483648.0, {-2147483647 - 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToRational(c.x, 1e-9), c.r) << c.x;
    EXPECT_THROW(FloatToRational(3e9, 1e-9), rtl::ERangeError);
    EXPECT_THROW(FloatToRational(-3e9, 1e-9), rtl::ERangeError);
    EXPECT_THROW(FloatToRational(std::numeric_limits<double>::infinity(), 1e-9), rtl::ERangeError);
    try {
        FloatToRational(3e9, 1e-9);
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Range check error.");
    }
    // Results stay inside 32 bits whatever the input and tolerance.
    for (double x : {3.14159265358979, -2147483647.5, 1234567.891, -1e-5, 0.999999999999})
        for (double tol : {1e-9, 0.0, -1e-9, std::nan("")}) {
            TExifRational r = FloatToRational(x, tol);
            ASSERT_GT(r.Denominator, 0) << x;
            EXPECT_NEAR(double(r.Numerator) / r.Denominator, x, std::fabs(x) * 1e-6 + 1e-9) << x;
        }
}

TEST(ImgMetaBase, SplitDegrees) {
    double d, m, s;
    SplitDegreesMinutes(-48.5, d, m);
    EXPECT_EQ(d, 48);
    EXPECT_DOUBLE_EQ(m, 30);
    SplitDegreesMinutesSeconds(-33.8568, d, m, s);
    EXPECT_EQ(d, 33);
    EXPECT_EQ(m, 51);
    EXPECT_NEAR(s, 24.48, 1e-9);
}

TEST(ImgMetaBase, ParseGpsPosition) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"48 51 30", true, 48.858333333333333},
        {"48.5 30", false, 0},
        {"48 61", false, 0},
        {"-48 30", true, 48.5},
        {"48,5", true, 48.5},
        {"48.5", true, 48.5},
        {"48\xC2\xB0" "51'30\"", true, 48.858333333333333},
        {"48:51:30", true, 48.858333333333333},
        {"N 48 51 30 extra 7", true, 48.858333333333333},
        {"48 30.5", true, 48.508333333333333},
        {"48 30.5 10", false, 0},
        {"48 -5", false, 0},
        {"48 5 60", false, 0},
        {"48 5 --", false, 0},
        {"--", false, 0},
        {"", false, 0},
        {"N", false, 0},  // no number at all is no position
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseGpsPosition(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-12) << c.text;
        }
    }
    double v = 0;
    ParseGpsPosition("N", v);
    EXPECT_TRUE(std::isnan(v));
}

TBytes Segment(uint8_t marker, const TBytes& payload) {
    TBytes s(payload.size() + 4);
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = uint8_t((payload.size() + 2) >> 8);
    s[3] = uint8_t(payload.size() + 2);
    for (size_t i = 0; i < payload.size(); ++i) s[i + 4] = payload[i];
    return s;
}

TEST(ImgMetaBase, JpegImageSize) {
    TBytes jpeg = {0xAA, 0xFF, 0xD8};  // one byte before the image
    TBytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 72, 0, 72, 0, 0});
    TBytes sof2 = Segment(0xC2, {8, 0x01, 0xE0, 0x02, 0x80, 3});
    jpeg.insert(jpeg.end(), app0.begin(), app0.end());
    jpeg.insert(jpeg.end(), sof2.begin(), sof2.end());
    rtl::TByteViewStream s(jpeg.data(), jpeg.size());
    s.SetPosition(1);
    int w = -1, h = -1;
    EXPECT_TRUE(JpegImageSize(s, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(s.Position(), 1);

    s.SetPosition(0);  // AA FF: no image start
    EXPECT_FALSE(JpegImageSize(s, w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s.Position(), 0);

    // Cut inside the frame header: found, the missing bytes count as 0.
    const TBytes cut = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0x01};
    rtl::TByteViewStream cs(cut.data(), cut.size());
    EXPECT_TRUE(JpegImageSize(cs, w, h));
    EXPECT_EQ(h, 0x0100);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(cs.Position(), 0);

    // An end-of-image marker, a zero length, a length beyond the end: all
    // false, nothing read out of bounds.
    const TBytes bad[] = {
        {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x00, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1},
        {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00},
        {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0xFF, 0xC0},
        {0xFF, 0xD8, 0xFF},
        {0xFF, 0xD8, 0x00, 0xE0, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1},  // no marker
    };
    for (const TBytes& b : bad) {
        rtl::TByteViewStream bs(b.data(), b.size());
        EXPECT_FALSE(JpegImageSize(bs, w, h));
        EXPECT_EQ(bs.Position(), 0);
    }
    // SOF0 with a too short length is passed over.
    TBytes skip = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x00, 0xFF, 0xC1, 0x00, 0x0B, 8, 0, 2, 0, 3, 1};
    rtl::TByteViewStream ss(skip.data(), skip.size());
    EXPECT_TRUE(JpegImageSize(ss, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

TEST(ImgMetaBase, TimeZoneText) {
    auto saved = ImgMetaEnvironment().UtcBiasMinutes;
    struct Case {
        int bias;
        const char* text;
    } cases[] = {{-60, "+0100"}, {300, "-0500"}, {0, "+0000"}, {-330, "+0530"}, {570, "-0930"}};
    for (const Case& c : cases) {
        ImgMetaEnvironment().UtcBiasMinutes = [&] { return c.bias; };
        EXPECT_EQ(TimeZoneText(), c.text);
    }
    ImgMetaEnvironment().UtcBiasMinutes = saved;
}

TEST(ImgMetaBase, IptcDateAndTime) {
    struct DateCase {
        const char* text;
        int y, m, d;  // 0: invalid
    } dates[] = {
        {"20230228", 2023, 2, 28}, {"20230229", 0, 0, 0}, {"20240229", 2024, 2, 29},
        {"20231231xyz", 2023, 12, 31}, {"0000101", 0, 0, 0}, {"00000101", 0, 0, 0},
        {"-0010101", 0, 0, 0}, {"+2020101", 0, 0, 0}, {"20231301", 0, 0, 0},
        {"20230100", 0, 0, 0}, {"2023 101", 0, 0, 0}, {"", 0, 0, 0}, {"abcdefgh", 0, 0, 0},
    };
    for (const DateCase& c : dates) {
        rtl::TDateTime expected = c.y ? rtl::EncodeDate(c.y, c.m, c.d) : 0;
        EXPECT_EQ(ParseIptcDate(c.text), expected) << c.text;
    }
    struct TimeCase {
        const char* text;
        int h, n, s;
        bool ok;
    } times[] = {
        {"123456", 12, 34, 56, true}, {"123460", 0, 0, 0, false}, {"235959+0100", 23, 59, 59, true},
        {"240000", 0, 0, 0, false},   {"12345", 0, 0, 0, false},  {"000000", 0, 0, 0, true},
        {"1a3456", 0, 0, 0, false},
    };
    for (const TimeCase& c : times) {
        rtl::TDateTime expected = c.ok ? rtl::EncodeTime(c.h, c.n, c.s, 0) : 0;
        EXPECT_EQ(ParseIptcTime(c.text), expected) << c.text;
    }
}

TEST(ImgMetaBase, StreamRoutines) {
    rtl::TMemoryStream m;
    WriteStreamByte(m, 0x12);
    WriteStreamWord(m, 0x3456);
    WriteStreamDWord(m, 0x789ABCDE);
    EXPECT_EQ(m.Bytes(), (std::vector<uint8_t>{0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78}));
    m.SetPosition(0);
    EXPECT_EQ(ReadStreamByte(m), 0x12);
    EXPECT_EQ(ReadStreamWord(m), 0x3456);
    EXPECT_EQ(ReadStreamDWord(m), 0x789ABCDEu);
    EXPECT_EQ(ReadStreamByte(m), 0);  // at the end
    m.SetPosition(5);
    EXPECT_EQ(ReadStreamDWord(m), 0x789Au);  // missing bytes count as 0
}

TEST(ImgMetaBase, WideByteOrder) {
    std::u16string t = u"A\u00E9";
    EXPECT_EQ(WideToBigEndian(t), std::u16string({char16_t(0x4100), char16_t(0xE900)}));
    EXPECT_EQ(WideFromBigEndian(WideToBigEndian(t)), t);
    EXPECT_EQ(WideToLittleEndian(t), t);
    EXPECT_EQ(WideFromLittleEndian(t), t);
}

TEST(ImgMetaBase, Comparers) {
    EXPECT_TRUE(SameIntegerText("02", "2"));
    EXPECT_FALSE(SameIntegerText("x", "x"));
    EXPECT_TRUE(SameTextNoCase("Abc", "aBC"));
    EXPECT_FALSE(SameTextNoCase("Abc", "Abd"));
}

}  // namespace
