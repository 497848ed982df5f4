#include "metadata/ExifTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "metadata/ExifTagTable.h"
#include "metadata/ImgMetaEnvironment.h"
#include "rtl/DateTime.h"
#include "tests/TestSupport.h"

namespace {

template <class T = TTag>
std::unique_ptr<T> MakeTag(std::string_view name, bool bigEndian = false) {
    const TTagDef* def = FindExifTagDefByName(name);
    EXPECT_NE(def, nullptr) << name;
    std::unique_ptr<TTag> tag = TTag::CreateForDef(*def, bigEndian);
    T* typed = dynamic_cast<T*>(tag.get());
    EXPECT_NE(typed, nullptr) << name;
    tag.release();
    return std::unique_ptr<T>(typed);
}

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// The user's separators for one test, put back afterwards.
class UserSeparators {
public:
    UserSeparators(std::string time, char decimal) : saved_(ImgMetaEnvironment()) {
        ImgMetaEnvironment().TimeSeparator = std::move(time);
        ImgMetaEnvironment().DecimalSeparator = decimal;
    }
    ~UserSeparators() { ImgMetaEnvironment() = saved_; }

private:
    TImgMetaEnvironment saved_;
};

using testing_support::DT;

}  // namespace

TEST(DateTimeTag, ReadsStoredTextByFixedPositions) {
    struct Case {
        std::string stored;  // raw bytes
        rtl::TDateTime value;
    };
    const Case cases[] = {
        {std::string("2023:05:01 12:30:45\0", 20), DT(2023, 5, 1, 12, 30, 45)},
        {"2023:05:01 12:30:45", DT(2023, 5, 1, 12, 30, 45)},  // no zero byte
        {std::string("2023:05:01\0", 11), DT(2023, 5, 1)},     // a date alone is midnight
        {"2023-05-01T12:30:45", DT(2023, 5, 1, 12, 30, 45)},   // separators are not looked at
        {"2023/05/01-12.30.45", DT(2023, 5, 1, 12, 30, 45)},
        {"2023:05:01 12:30:45+02:00", DT(2023, 5, 1, 12, 30, 45)},
        {std::string("2023:05:01 12:30:45\0\0\0\0", 23), DT(2023, 5, 1, 12, 30, 45)},
        {"1899:12:29 06:00:00", -1.25},  // before day 0 the time is taken away
        {"1899:12:30 00:00:00", 0.0},
        {"1800:01:01 23:59:59", DT(1800, 1, 1, 23, 59, 59)},
        {"0001:01:01 00:00:00", DT(1, 1, 1)},
        {"9999:12:31 23:59:59", DT(9999, 12, 31, 23, 59, 59)},
        {"    :  :     :  :  ", 0.0},  // the unset form
        {"0000:00:00 00:00:00", 0.0},
        {"2023:02:30 10:00:00", 0.0},
        {"2023:05:01 24:00:00", 0.0},
        {"2023:05:01 12:60:00", 0.0},
        {"2023:05:01 12:30:60", 0.0},
        {"2023:13:01 12:30:00", 0.0},
        {"abcd:05:01 12:30:45", 0.0},
        {"2023:05:01 12:30", 0.0},  // too short
        {"2023:5:1", 0.0},
        {"2023:05:0", 0.0},
        {"", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto tag = MakeTag<TDateTimeTag>("DateTimeOriginal");
        tag->SetRawData(Bytes(c.stored));
        const TBytes before = tag->RawData;
        EXPECT_EQ(tag->GetAsDateTime(), c.value);
        EXPECT_EQ(tag->RawData, before);  // an invalid text stays as it was
    }
}

TEST(DateTimeTag, StoresColonTextWhateverTheLocale) {
    struct Case {
        rtl::TDateTime value;
        const char* stored;
    };
    const Case cases[] = {
        {DT(2023, 5, 1, 9, 5, 7, 999), "2023:05:01 09:05:07"},  // milliseconds dropped
        {DT(2023, 12, 31, 23, 59, 59, 999), "2023:12:31 23:59:59"},
        {-1.25, "1899:12:29 06:00:00"},
        {DT(1899, 12, 29, 23, 59, 59), "1899:12:29 23:59:59"},
        {DT(1, 1, 1), "0001:01:01 00:00:00"},
        {DT(1, 1, 1, 12), "0001:01:01 12:00:00"},
        {DT(9999, 12, 31, 23, 59, 59, 999), "9999:12:31 23:59:59"},
        {DT(999, 3, 4, 5, 6, 7), "0999:03:04 05:06:07"},
        {0.0, "1899:12:30 00:00:00"},
    };
    for (const char* sep : {":", "."}) {
        UserSeparators user(sep, ',');
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            for (bool big : {false, true}) {
                auto tag = MakeTag<TDateTimeTag>("DateTime", big);
                tag->TagType = ttUndefined;  // as a reader may have found it
                tag->SetAsDateTime(c.value);
                std::string expected(c.stored);
                expected += '\0';
                EXPECT_EQ(tag->RawData, Bytes(expected));
                EXPECT_EQ(tag->Count, 20);
                EXPECT_EQ(tag->TagType, ttAscii);
                EXPECT_EQ(tag->GetAsDateTime(), rtl::WithoutMilliseconds(c.value));
            }
        }
    }
    auto tag = MakeTag<TDateTimeTag>("DateTime");
    for (double bad : {1e7, -1e7, std::nan("")}) EXPECT_THROW(tag->SetAsDateTime(bad), EImgMeta);
    EXPECT_TRUE(tag->RawData.empty());
}

TEST(DateTimeTag, DisplayTextFollowsTheUserTimeSeparator) {
    struct Case {
        std::string sep;
        std::string stored;
        const char* shown;
    };
    const Case cases[] = {
        {":", "2023:05:01 09:05:07", "2023-05-01 09:05:07"},
        {".", "2023:05:01 09:05:07", "2023-05-01 09.05.07"},
        {".", "2023:02:30 10:00:00", "0000-00-00 00.00.00"},  // no valid date: only zeros
        {":", "", "0000-00-00 00:00:00"},
        {":", "1899:12:29 06:00:00", "1899-12-29 06:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        UserSeparators user(c.sep, '.');
        auto tag = MakeTag<TDateTimeTag>("DateTimeOriginal");
        tag->SetRawData(Bytes(c.stored));
        EXPECT_EQ(tag->GetAsString(), c.shown);
        if (c.stored.empty() || tag->GetAsDateTime() == 0.0) continue;
        // The display text reads back.
        auto back = MakeTag<TDateTimeTag>("DateTimeOriginal");
        back->TagType = ttUndefined;
        back->SetAsString(c.shown);
        EXPECT_EQ(back->GetAsDateTime(), tag->GetAsDateTime());
        EXPECT_EQ(back->TagType, ttAscii);
    }
    UserSeparators user(".", '.');
    auto tag = MakeTag<TDateTimeTag>("DateTimeOriginal");
    tag->SetAsDateTime(DT(2020, 1, 2, 3, 4, 5));
    const TBytes before = tag->RawData;
    for (const char* bad : {"", "2023-05-01 09:05:07", "2023-05-01 09.05", "2023-02-30 10.00.00",
                            "2023-05-01 09.05.07x", "x"})
        EXPECT_THROW(tag->SetAsString(bad), rtl::EConvertError) << bad;
    EXPECT_EQ(tag->RawData, before);
}

TEST(DateTimeTag, ScanDateTimePatterns) {
    rtl::TFormatSettings fs;
    fs.DateSeparator = "/";
    fs.TimeSeparator = ":";
    struct Case {
        const char* pattern;
        const char* text;
        rtl::TDateTime value;  // -1e9: refused
    };
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2023-05-01 09:05:07", DT(2023, 5, 1, 9, 5, 7)},
        {"yyyy-mm-dd hh:nn:ss", "2023-5-1 9:5:7", DT(2023, 5, 1, 9, 5, 7)},
        {"yyyy-mm-dd hh:nn:ss", "2023-05-01   09:05:07", DT(2023, 5, 1, 9, 5, 7)},
        {"d/m/yyyy h:mm", "1/5/2023 9:05", DT(2023, 5, 1, 9, 5)},
        {"yyyy'T'hh", "2023T09", DT(2023, 12, 30, 9)},
        {"hh:nn:ss.zzz", "09:05:07.123", DT(1899, 12, 30, 9, 5, 7, 123)},
        {"yyyy-mm-dd", "2023-05-01 ", -1e9},
        {"yyyy-mm-dd", "2023-05", -1e9},
        {"yyyy-mmm-dd", "2023-May-01", -1e9},
        {"yyyy-mm-dd", "2023-13-01", -1e9},
    };
    for (const Case& c : cases) {
        rtl::TDateTime v = -1e9;
        const bool ok = TryScanDateTime(c.pattern, c.text, fs, v);
        EXPECT_EQ(ok, c.value != -1e9) << c.pattern << " " << c.text;
        if (ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(VersionTag, DigitsAsTextAndBack) {
    auto exif = MakeTag<TVersionTag>("ExifVersion");
    exif->SetRawData(Bytes("0230"));
    EXPECT_EQ(exif->GetAsString(), "0230");
    exif->SetAsString("0231");
    EXPECT_EQ(exif->RawData, Bytes("0231"));
    EXPECT_EQ(exif->Count, 4);

    auto gps = MakeTag<TVersionTag>("GPSVersionID", true);
    gps->SetRawData(TBytes{2, 2, 0, 0});
    EXPECT_EQ(gps->GetAsString(), "2200");
    gps->SetAsString("2300");
    EXPECT_EQ(gps->RawData, (TBytes{2, 3, 0, 0}));
    gps->Separator = ".";
    EXPECT_EQ(gps->GetAsString(), "2.3.0.0");
    gps->SetAsString("2.2");
    EXPECT_EQ(gps->RawData, (TBytes{2, 2}));
    EXPECT_EQ(gps->Count, 2);
    gps->SetAsString("");
    EXPECT_TRUE(gps->RawData.empty());
    EXPECT_EQ(gps->GetAsString(), "");
}

TEST(ComponentsConfigTag, LettersAndCodes) {
    struct Case {
        TBytes before;
        const char* text;
        TBytes after;
    };
    const Case cases[] = {
        {{4, 5, 6, 0}, "YCbCr", {1, 2, 3, 0}},
        {{0, 0, 0, 0}, "R G B", {4, 5, 6, 0}},
        {{0, 0, 0, 0}, "RGB", {6, 0, 0, 0}},  // capitals stay one word
        {{}, "Y", {1, 0, 0, 0}},
        {{7, 7, 7, 7}, "X", {7, 7, 7, 7}},
        {{0, 0, 0, 0}, "Y Y Y Y Y Y", {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        auto tag = MakeTag<TComponentsConfigTag>("ComponentsConfiguration");
        tag->SetRawData(c.before);
        tag->SetAsString(c.text);
        EXPECT_EQ(tag->RawData, c.after) << c.text;
        EXPECT_EQ(tag->Count, 4);
    }
    auto tag = MakeTag<TComponentsConfigTag>("ComponentsConfiguration");
    for (const auto& [bytes, text] : {std::pair<TBytes, const char*>{{1, 2, 3, 0}, "YCbCr"},
                                      {{4, 5, 6, 0}, "RGB"}, {{2}, "Cb"}, {{}, ""}, {{1, 2, 3, 4, 5}, "YCbCrR"}}) {
        tag->SetRawData(bytes);
        EXPECT_EQ(tag->GetAsString(), text);
    }
}

TEST(GPSPositionTag, DegreesMinutesSeconds) {
    for (bool big : {false, true}) {
        auto tag = MakeTag<TGPSPositionTag>("GPSLatitude", big);
        tag->SetAsFloat(-33.8568);
        const TExifDoubleArray v = tag->GetAsFloatArray();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], 33);
        EXPECT_EQ(v[1], 51);
        EXPECT_NEAR(v[2], 24.48, 1e-6);
        EXPECT_NEAR(tag->GetAsFloat(), 33.8568, 1e-9);

        tag->SetAsFloatArray({52, 31, 12});
        EXPECT_EQ(tag->GetAsString(), "52\xC2\xB0 31' 12.000\"");
        const TBytes first = big ? TBytes{0, 0, 0, 52, 0, 0, 0, 1} : TBytes{52, 0, 0, 0, 1, 0, 0, 0};
        EXPECT_EQ(TBytes(tag->RawData.begin(), tag->RawData.begin() + 8), first);

        tag->SetAsString("48 51 30");
        EXPECT_NEAR(tag->GetAsFloat(), 48.858333333, 1e-8);
        const TBytes before = tag->RawData;
        for (const char* bad : {"N", "48.5 30", "48 61"}) {
            try {
                tag->SetAsString(bad);
                ADD_FAILURE() << bad;
            } catch (const EImgMeta& e) {
                EXPECT_EQ(e.Message(), std::string("\"") + bad + "\" is not a valid GPS position string.");
            }
        }
        tag->SetAsString("");
        EXPECT_EQ(tag->RawData, before);
    }
    auto empty = MakeTag<TGPSPositionTag>("GPSLongitude");
    EXPECT_EQ(empty->GetAsString(), "");
    EXPECT_TRUE(std::isnan(empty->GetAsFloat()));
    empty->SetAsFloatArray({10});
    EXPECT_EQ(empty->GetAsFloat(), 10);
    EXPECT_EQ(empty->GetAsString(), "10\xC2\xB0 0' 0.000\"");
}

TEST(ExposureTimeTag, TextForms) {
    struct Case {
        const char* text;
        TExifRational stored;
        const char* shown;
    };
    const Case cases[] = {
        {"1/250s", {1, 250}, "1/250s"},
        {"0,5", {1, 2}, "1/2s"},
        {"2.5", {5, 2}, "2,5s"},  // the user's decimal separator
        {"30 s", {30, 1}, "30s"},
        {"0", {0, 1}, "(manual)"},
        {"abc", {0, 1}, "(manual)"},
        {"1/0", {1, 0}, ""},
    };
    UserSeparators user(":", ',');
    for (const Case& c : cases) {
        for (bool big : {false, true}) {
            auto tag = MakeTag<TExposureTimeTag>("ExposureTime", big);
            tag->SetAsString(c.text);
            EXPECT_EQ(tag->GetAsRational(), c.stored) << c.text;
            EXPECT_EQ(tag->GetAsString(), c.shown) << c.text;
        }
    }
    auto tag = MakeTag<TExposureTimeTag>("ExposureTime");
    tag->SetAsString("1/250");
    for (const char* bad : {"1/", "/250", "1/2/"}) EXPECT_THROW(tag->SetAsString(bad), rtl::EConvertError) << bad;
    EXPECT_EQ(tag->GetAsRational(), (TExifRational{1, 250}));
    auto none = MakeTag<TExposureTimeTag>("ExposureTime");
    EXPECT_EQ(none->GetAsString(), "");
}

TEST(ShutterSpeedTag, StoresTvShowsExposureTime) {
    for (bool big : {false, true}) {
        auto tag = MakeTag<TShutterSpeedTag>("ShutterSpeedValue", big);
        tag->SetRawData(big ? TBytes{0, 0, 0, 8, 0, 0, 0, 1} : TBytes{8, 0, 0, 0, 1, 0, 0, 0});
        EXPECT_EQ(tag->GetAsRational(), (TExifRational{1, 256}));
        EXPECT_EQ(tag->GetAsString(), "1/256s");
        tag->SetAsFloat(0.125);  // Tv 3
        TExifRational tv;
        ASSERT_TRUE(tag->TFloatTag::GetRationalAt(0, tv));
        EXPECT_EQ(tv, (TExifRational{3, 1}));
        tag->SetAsString("1/250");
        EXPECT_EQ(tag->GetAsString(), "1/250s");
        tag->SetRawData(big ? TBytes{0x80, 0, 0, 0, 0, 0, 0, 1} : TBytes{0, 0, 0, 0x80, 1, 0, 0, 0});
        EXPECT_EQ(tag->GetAsString(), "(manual)");
        tag->SetRawData(big ? TBytes{0xFF, 0xFF, 0xFF, 0xC0, 0, 0, 0, 1} : TBytes{0xC0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0});
        EXPECT_TRUE(std::isnan(tag->GetAsFloat()));  // 2^64 s cannot be shown as a rational
        EXPECT_EQ(tag->GetAsString(), "");
    }
    auto tag = MakeTag<TShutterSpeedTag>("ShutterSpeedValue");
    TExifRational r;
    EXPECT_FALSE(tag->GetRationalAt(0, r));
    EXPECT_EQ(tag->GetAsString(), "");
}

TEST(ApertureTag, StoresAvShowsFNumber) {
    for (bool big : {false, true}) {
        auto tag = MakeTag<TApertureTag>("ApertureValue", big);
        tag->SetRawData(big ? TBytes{0, 0, 0, 5, 0, 0, 0, 1} : TBytes{5, 0, 0, 0, 1, 0, 0, 0});
        EXPECT_EQ(tag->GetAsString(), "F/5.7");
        EXPECT_NEAR(tag->GetAsFloat(), 5.656854249, 1e-8);
        const TExifRational n = tag->GetAsRational();
        EXPECT_NEAR(double(n.Numerator) / n.Denominator, tag->GetAsFloat(), 1e-9);
        tag->SetAsFloat(4);
        TExifRational av;
        ASSERT_TRUE(tag->TFloatTag::GetRationalAt(0, av));
        EXPECT_EQ(av, (TExifRational{4, 1}));
        EXPECT_EQ(tag->GetAsFloat(), 4);
        tag->SetAsRational({28, 10});
        EXPECT_EQ(tag->GetAsString(), "F/2.8");
        EXPECT_THROW(tag->SetAsFloat(0.5), EImgMeta);  // negative Av on an unsigned type
    }
    auto tag = MakeTag<TApertureTag>("MaxApertureValue");
    EXPECT_TRUE(std::isnan(tag->GetAsFloat()));
    double x;
    EXPECT_FALSE(tag->GetFloatAt(0, x));
}

TEST(UserCommentTag, HeadersAndTexts) {
    auto tag = MakeTag<TUserCommentTag>("UserComment");
    tag->SetAsString("Hello");
    EXPECT_EQ(tag->RawData, Bytes(std::string("ASCII\0\0\0Hello", 13)));
    EXPECT_EQ(tag->Count, 13);
    EXPECT_EQ(tag->GetAsString(), "Hello");

    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e";  // Grüße
    for (bool big : {false, true}) {
        auto t = MakeTag<TUserCommentTag>("UserComment", big);
        t->SetAsString(text);
        const TBytes expected =
            big ? Bytes(std::string("UNICODE\0\0G\0r\0\xFC\0\xDF\0e", 18))
                : Bytes(std::string("UNICODE\0G\0r\0\xFC\0\xDF\0e\0", 18));
        EXPECT_EQ(t->RawData, expected);
        EXPECT_EQ(t->Count, 18);
        EXPECT_EQ(t->GetAsString(), text);
    }

    struct Case {
        std::string raw;
        const char* shown;
    };
    const Case cases[] = {
        {std::string("ASCII\0\0\0Hi\0\0\0", 13), "Hi"},
        {std::string("\0\0\0\0\0\0\0\0caf\xE9", 12), "caf\xC3\xA9"},  // ANSI, Latin-1 without a converter
        {std::string("UNICODE\0H\0i\0!", 13), "Hi"},                   // odd last byte ignored
        {std::string("UNICODE", 7), ""},
        {"ASC", ""},
        {"XYZ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        tag->SetRawData(Bytes(c.raw));
        EXPECT_EQ(tag->GetAsString(), c.shown);
    }
    tag->SetRawData(Bytes(std::string("JIS\0\0\0\0\0abc", 11)));
    EXPECT_THROW(tag->GetAsString(), EImgMeta);
    tag->SetAsString("");
    EXPECT_TRUE(tag->RawData.empty());
    EXPECT_EQ(tag->Count, 0);
}

TEST(XPTag, Utf16LittleEndian) {
    auto tag = MakeTag<TXPTag>("XPTitle", true);  // always little-endian
    tag->SetRawData(Bytes(std::string("H\0i\0\xAC\x20", 6)));
    EXPECT_EQ(tag->GetAsString(), "Hi\xE2\x82\xAC");
    tag->SetRawData(Bytes(std::string("H\0i\0\0\0x", 7)));
    EXPECT_EQ(tag->GetAsString(), std::string("Hi\0", 3));  // zero units kept, odd byte ignored
    tag->SetRawData(TBytes{});
    EXPECT_EQ(tag->GetAsString(), "");
}

TEST(ExifTags, EveryRowReadsAnyBytesSafely) {
    // Raw values of any length and content, as a file may hold them: every
    // read stays inside the bytes (the sanitizer builds check) and fails
    // only with the library's exceptions.
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (const auto& def : ExifTagDefs()) {
        for (bool big : {false, true}) {
            for (size_t len : {0, 1, 3, 4, 7, 8, 9, 16, 24, 25}) {
                std::unique_ptr<TTag> tag = TTag::CreateForDef(*def, big);
                TBytes raw(len);
                for (auto& b : raw) b = next();
                if (len >= 8 && (len % 3) == 0) std::copy_n("UNICODE", 7, raw.begin());
                tag->SetRawData(raw);
                tag->Count = int32_t(len) * 3;  // a count that does not fit the bytes
                SCOPED_TRACE(def->Name);
                try {
                    (void)tag->GetAsString();
                } catch (const rtl::Exception&) {
                }
                for (auto read : {+[](TTag& t) { (void)t.GetAsFloat(); }, +[](TTag& t) { (void)t.GetAsFloatArray(); },
                                  +[](TTag& t) { (void)t.GetAsInteger(); },
                                  +[](TTag& t) { (void)t.GetAsIntegerArray(); },
                                  +[](TTag& t) { (void)t.GetAsRational(); },
                                  +[](TTag& t) { (void)t.GetAsRationalArray(); }}) {
                    try {
                        read(*tag);
                    } catch (const rtl::Exception&) {
                    }
                }
                if (auto* date = dynamic_cast<TDateTimeTag*>(tag.get())) (void)date->GetAsDateTime();
            }
        }
    }
}
