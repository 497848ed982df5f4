/*
 * Checks how tag objects turn raw bytes into numbers, fractions and text and back again. The
 * helpers at the top build a definition and a tag, and most tests then follow one path: set raw
 * bytes or a value, and compare the reads, RawData and Count. SetRawData derives Count from the
 * length and TagType, so tests that want a mismatched Count assign it afterwards. Failures are
 * compared by exact message where the library raises EImgMeta, and by exception class for the rtl
 * errors. The last two tests feed in counts, types and lengths that do not fit together.
 */
#include "metadata/TagClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "rtl/Format.h"

namespace {

// Only the type has to be given. Count defaults to 1, which is also what a new tag shows until
// data is set, and fields not assigned here, such as ReadOnly and TagClass, keep the defaults of
// TTagDef.
TTagDef Def(TTagType type, const char* name = "T", std::string lookup = "", std::string format = "",
            uint16_t count = 1) {
    TTagDef d;
    // The upper 16 bits hold the parent directory (0x8769) and the lower 16 bits the tag number
    // (0x0100), so the id agrees with the group set on the next line.
    d.TagID = 0x87690100;
    d.Group = tgExifSub;
    d.Name = name;
    d.Description = "desc";
    d.TagType = type;
    d.Count = count;
    d.LookupList = std::move(lookup);
    d.FormatText = std::move(format);
    return d;
}

// The tag is returned by value, so a test can change its public fields such as Options, Count and
// TagType directly. Options default to 0, which means little-endian data and no lookup or
// shortening flags.
template <class T>
T Make(TTagType type, TBytes raw = {}, TTagOptions options = 0, std::string lookup = "", std::string format = "") {
    T t(Def(type, "T", std::move(lookup), std::move(format)), options);
    // Empty input skips the call, so the tag keeps the state its constructor gave it, with Count
    // still 1 from the definition. SetRawData would work out a new Count.
    if (!raw.empty()) t.SetRawData(raw);
    return t;
}

// The message of the EImgMeta that f raises, or "" when none.
std::string ErrorOf(const std::function<void()>& f) {
    // Only EImgMeta is turned into text. An rtl::EConvertError, for example, passes through and
    // fails the calling test, which is why those errors are checked with EXPECT_THROW instead.
    try {
        f();
    } catch (const EImgMeta& e) {
        return e.Message();
    }
    return "";
}

TEST(TagClasses, ConstructorCopiesTheDefinition) {
    TTagDef d = Def(ttShort, "Orientation", "1:Normal", "%d", 3);
    // ReadOnly is a field in the definition but an option bit in the tag, so the constructor has
    // to translate it. The check on Options at the end of this test shows the bit.
    d.ReadOnly = true;
    auto t = TTag::CreateForDef(TagClassOf<TIntegerTag>(), d, true);
    EXPECT_NE(dynamic_cast<TIntegerTag*>(t.get()), nullptr);
    EXPECT_EQ(t->TagID, 0x87690100u);
    EXPECT_EQ(t->Group, tgExifSub);
    EXPECT_EQ(t->Name, "Orientation");
    EXPECT_EQ(t->Description, "desc");
    EXPECT_EQ(t->Count, 3);
    EXPECT_EQ(t->LookupList, "1:Normal");
    EXPECT_EQ(t->FormatText, "%d");
    EXPECT_EQ(t->ListSeparator, ',');
    EXPECT_TRUE(t->BigEndian());
    EXPECT_TRUE(t->ReadOnly());
    EXPECT_FALSE(t->NotWritten());
    EXPECT_FALSE(t->HasData());
    // The definition's class when none is given; the template form.
    d.TagClass = TagClassOf<TFloatTag>();
    // The unique_ptr returned here is a temporary that lives until the end of the full expression,
    // so the raw pointer is still valid while it is compared.
    EXPECT_NE(dynamic_cast<TFloatTag*>(TTag::CreateForDef(d, false).get()), nullptr);
    auto s = TTag::CreateForDef<TStringTag>(d, false);
    // Little-endian creation adds no bit, so Options holds the read-only flag and nothing else.
    EXPECT_EQ(s->Options, opReadOnly);
}

// Count is the number of whole values that fit. 20 bytes of 8-byte rationals give 2 with 4 bytes
// left over, and 5 bytes of 2-byte shorts give 2 with 1 left over.
TEST(TagClasses, SetRawDataCountsValues) {
    auto t = Make<TFloatTag>(ttRational);
    t.SetRawData(TBytes(20, 0));
    EXPECT_EQ(t.Count, 2);
    // TagType is changed on the live tag, so the next count must use the current type and not the
    // one in the definition.
    t.TagType = ttShort;
    t.SetRawData(TBytes(5, 0));
    EXPECT_EQ(t.Count, 2);
}

// Runs twelve accessors against seven classes. A served call must raise nothing, and a refused one
// must give its exact message, including the full stop that some texts have and others lack.
TEST(TagClasses, RefusedAccessMessages) {
    struct Access {
        const char* message;
        std::function<void(TTag&)> call;
    } accesses[] = {
        {"Tag \"T\" does not return a float value", [](TTag& t) { t.GetAsFloat(); }},
        {"Tag \"T\" does not return a float array.", [](TTag& t) { t.GetAsFloatArray(); }},
        {"Tag \"T\" does not return an integer", [](TTag& t) { t.GetAsInteger(); }},
        {"Tag \"T\" does not return an integer array.", [](TTag& t) { t.GetAsIntegerArray(); }},
        {"Tag \"T\" does not return a rational value", [](TTag& t) { t.GetAsRational(); }},
        {"Tag \"T\" does not return a rational array.", [](TTag& t) { t.GetAsRationalArray(); }},
        {"Cannot assign a float value to tag \"T\".", [](TTag& t) { t.SetAsFloat(1); }},
        {"Cannot assign a float array to tag \"T\".", [](TTag& t) { t.SetAsFloatArray({1}); }},
        {"Cannot assign an integer value to tag \"T\".", [](TTag& t) { t.SetAsInteger(1); }},
        {"Cannot assign an integer array to tag \"T\".", [](TTag& t) { t.SetAsIntegerArray({1}); }},
        {"Cannot assign an rational value to tag \"T\".", [](TTag& t) { t.SetAsRational({1, 1}); }},
        {"Cannot assign a rational array to tag \"T\".", [](TTag& t) { t.SetAsRationalArray({{1, 1}}); }},
    };
    // Which of the twelve each class serves (1) or refuses (0).
    struct Row {
        const char* cls;
        std::function<std::unique_ptr<TTag>()> make;
        // Character i belongs to accesses[i]: the first six are reads, the last six are writes.
        // "111111001100" therefore means all reads work, float writes are refused, integer writes
        // work and rational writes are refused. Reordering accesses means reordering these
        // strings.
        const char* served;
    } rows[] = {
        {"TTag", [] { return std::make_unique<TTag>(Def(ttShort), 0); }, "000000000000"},
        {"TStringTag", [] { return std::make_unique<TStringTag>(Def(ttAscii), 0); }, "000000000000"},
        {"TBinaryTag", [] { return std::make_unique<TBinaryTag>(Def(ttUndefined), 0); }, "000000000000"},
        {"TMakerNoteTag", [] { return std::make_unique<TMakerNoteTag>(Def(ttUndefined), 0); }, "000000000000"},
        {"TIntegerTag", [] { return std::make_unique<TIntegerTag>(Def(ttShort), 0); }, "111111001100"},
        {"TSubIFDTag", [] { return std::make_unique<TSubIFDTag>(Def(ttLong), 0); }, "111111001100"},
        {"TFloatTag", [] { return std::make_unique<TFloatTag>(Def(ttRational), 0); }, "111111111111"},
    };
    for (const Row& r : rows)
        for (size_t i = 0; i < std::size(accesses); ++i) {
            // A new tag for each access keeps a write in one step from changing what a later step
            // sees.
            auto tag = r.make();
            // Gives the numeric classes a value of 1, so a served read does not run into the
            // no-value case, where a float tag's integer read raises an error of its own.
            tag->SetAsString("1");
            std::string err = ErrorOf([&] { accesses[i].call(*tag); });
            EXPECT_EQ(err, r.served[i] == '1' ? "" : accesses[i].message) << r.cls << " #" << i;
        }
}

// The base class has no text form: writing text is ignored without an error, the bytes stay as
// they were, and reading gives an empty string.
TEST(TagClasses, PlainTagText) {
    TTag t(Def(ttShort), 0);
    t.SetRawData({1, 0});
    t.SetAsString("5");
    EXPECT_EQ(t.GetAsString(), "");
    EXPECT_EQ(t.RawData, (TBytes{1, 0}));
}

TEST(TagClasses, IntegerReadsInBothByteOrders) {
    // The same bytes 01 02 read as 0x0102 = 258 in big-endian order and 0x0201 = 513 in
    // little-endian order. An unsigned ttLong of 0x80000000 does not fit int32_t and comes back as
    // the smallest negative value. That value is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    struct Case {
        TTagType type;
        TBytes raw;
        bool big;
        int32_t value;
    } cases[] = {
        {ttShort, {0x01, 0x02}, true, 258},
        {ttShort, {0x01, 0x02}, false, 513},
        {ttSLong, {0xFE, 0xFF, 0xFF, 0xFF}, false, -2},
        {ttSLong, {0xFF, 0xFF, 0xFF, 0xFE}, true, -2},
        {ttLong, {0x80, 0, 0, 0}, true, -2147483647 - 1},
        {ttIFD, {0x10, 0, 0, 0}, false, 16},
        {ttByte, {0xFF}, true, 255},
        {ttSByte, {0xFF}, true, -1},
        {ttShort, {0xFF, 0xFF}, false, 65535},
        {ttSShort, {0xFF, 0xFE}, true, -2},
    };
    for (const Case& c : cases) {
        auto t = Make<TIntegerTag>(c.type, c.raw, c.big ? opBigEndian : 0);
        EXPECT_EQ(t.GetAsInteger(), c.value) << int(c.type);
        // Text is made from the same signed value, so a ttLong above 2147483647 prints as a
        // negative number.
        EXPECT_EQ(t.GetAsString(), rtl::IntToStr(c.value));
        // An integer read as a rational gets the denominator 1.
        EXPECT_EQ(t.GetAsRational(), (TExifRational{c.value, 1}));
    }
}

// The limits come from the tag type, not from int32_t. -1 is refused for ttByte and ttLong because
// they are unsigned, but stored as FF FF FF FF for ttSLong.
TEST(TagClasses, IntegerRangeChecks) {
    struct Case {
        TTagType type;
        int32_t value;
        bool ok;
        TBytes stored;
    } cases[] = {
        {ttByte, 300, false, {}},       {ttByte, 255, true, {0xFF}},
        {ttByte, -1, false, {}},        {ttLong, -1, false, {}},
        {ttSLong, -1, true, {0xFF, 0xFF, 0xFF, 0xFF}},
        {ttShort, 65536, false, {}},    {ttShort, 65535, true, {0xFF, 0xFF}},
        {ttSShort, -32769, false, {}},  {ttSShort, -32768, true, {0x00, 0x80}},
        {ttSByte, 128, false, {}},      {ttSByte, -128, true, {0x80}},
        {ttIFD, 8, true, {8, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto t = Make<TIntegerTag>(c.type);
        std::string err = ErrorOf([&] { t.SetAsInteger(c.value); });
        if (c.ok) {
            EXPECT_EQ(err, "");
            // No byte order option is set, so the expected bytes are little-endian: -32768 is
            // 0x8000 and is stored as 00 80.
            EXPECT_EQ(t.RawData, c.stored);
            EXPECT_EQ(t.Count, 1);
        } else {
            EXPECT_EQ(err, rtl::Format("Value %d out of range for tag \"T\"", {c.value}));
        }
    }
    // An 8-byte rational is not an integer type. Writes raise an error, while the indexed read
    // reports false instead.
    auto bad = Make<TIntegerTag>(ttRational);
    EXPECT_EQ(ErrorOf([&] { bad.SetAsInteger(1); }), "TagType not allowed for TIntegerTag");
    EXPECT_EQ(ErrorOf([&] { bad.SetIntegerAt(0, 1, false); }), "TagType not allowed for TIntegerTag");
    // The preset 7 shows that a failed GetIntegerAt leaves the output variable untouched, so a
    // caller must look at the result and not at the variable.
    int32_t v = 7;
    bad.SetRawData(TBytes(8, 0));
    EXPECT_FALSE(bad.GetIntegerAt(0, v));
    EXPECT_EQ(v, 7);
}

TEST(TagClasses, IntegerArrayAndDisplay) {
    auto t = Make<TIntegerTag>(ttShort, {}, opBigEndian);
    t.SetAsIntegerArray({1, 2, 3});
    EXPECT_EQ(t.Count, 3);
    // Three shorts take two bytes each, high byte first because of opBigEndian.
    EXPECT_EQ(t.RawData, (TBytes{0, 1, 0, 2, 0, 3}));
    EXPECT_EQ(t.GetAsString(), "1,2,3");
    EXPECT_EQ(t.GetAsIntegerArray(), (TExifIntegerArray{1, 2, 3}));
    EXPECT_EQ(t.GetAsFloatArray(), (TExifDoubleArray{1, 2, 3}));
    EXPECT_EQ(t.GetAsRationalArray(), (TExifRationalArray{{1, 1}, {2, 1}, {3, 1}}));

    auto big = Make<TIntegerTag>(ttLong);
    // 16777217 is 2^24 + 1, the first whole number a single-precision float cannot hold, so it
    // rounds to 16777216. The integer itself is stored exactly.
    big.SetAsInteger(16777217);
    EXPECT_EQ(big.GetAsFloat(), 16777216.0);  // through single precision

    auto mm = Make<TIntegerTag>(ttShort, {35, 0}, 0, "", "%d mm");
    EXPECT_EQ(mm.GetAsString(), "35 mm");
    // The bytes hold the values 1 and 2. Key 1 is listed twice and the first text, A, wins, so the
    // result is "A,C".
    auto two = Make<TIntegerTag>(ttShort, {1, 0, 2, 0}, 0, "1:A|1:B,2:C", "");
    EXPECT_EQ(two.GetAsString(), "A,C");
}

// Lookup works in both directions. A value without an entry is shown as its number, while an
// unknown text cannot be stored and raises an error.
TEST(TagClasses, IntegerLookupText) {
    auto t = Make<TIntegerTag>(ttShort, {2, 0}, 0, "1:Normal,2:Reversed");
    EXPECT_EQ(t.GetAsString(), "Reversed");
    t.SetAsInteger(7);
    EXPECT_EQ(t.GetAsString(), "7");
    // Texts are matched without regard to case, so "reversed" finds "Reversed" and stores 2.
    t.SetAsString("reversed");
    EXPECT_EQ(t.GetAsInteger(), 2);
    EXPECT_EQ(ErrorOf([&] { t.SetAsString("sideways"); }), "Unknown value in tag \"T\"");
    // Numbers and lookup texts may be mixed in a list. The empty item after the last comma counts
    // as 0, which gives three values.
    t.SetAsString("1,Normal,");
    EXPECT_EQ(t.GetAsIntegerArray(), (TExifIntegerArray{1, 1, 0}));
    t.SetAsString("");
    EXPECT_TRUE(t.RawData.empty());
    // Clearing an integer tag empties RawData but leaves Count at 3 from the previous list. String
    // and binary tags go back to 0 in the same case.
    EXPECT_EQ(t.Count, 3);
}

// More than ten values are cut after the tenth and marked, while exactly ten are shown in full.
// The integer tag puts a space before the mark, the binary tag a comma and a space.
TEST(TagClasses, ShortList) {
    auto ints = Make<TIntegerTag>(ttByte, {}, opShortList);
    ints.SetAsIntegerArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(ints.GetAsString(), "1,2,3,4,5,6,7,8,9,10 [...]");
    ints.SetAsIntegerArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(ints.GetAsString(), "1,2,3,4,5,6,7,8,9,10");
    auto bin = Make<TBinaryTag>(ttUndefined, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, opShortList);
    EXPECT_EQ(bin.GetAsString(), "1,2,3,4,5,6,7,8,9,10, [...]");
    bin.Options = 0;
    EXPECT_EQ(bin.GetAsString(), "1,2,3,4,5,6,7,8,9,10,11,12");
}

TEST(TagClasses, RationalReads) {
    auto t = Make<TFloatTag>(ttRational, {0, 0, 0, 0x48, 0, 0, 0, 1}, opBigEndian);
    EXPECT_EQ(t.GetAsFloat(), 72);
    EXPECT_EQ(t.GetAsInteger(), 72);
    EXPECT_EQ(t.GetAsString(), "72");
    EXPECT_EQ(t.GetAsRational(), (TExifRational{72, 1}));
    // A zero denominator means no value. The float read gives NaN, the text is "undef", the float
    // array leaves the entry out, and the integer read raises an error because it has no way to
    // express it.
    auto z = Make<TFloatTag>(ttRational, {0, 0, 0, 0x48, 0, 0, 0, 0}, opBigEndian);
    EXPECT_EQ(z.GetAsString(), "undef");
    EXPECT_TRUE(std::isnan(z.GetAsFloat()));
    EXPECT_TRUE(z.GetAsFloatArray().empty());
    EXPECT_EQ(ErrorOf([&] { z.GetAsInteger(); }), "Tag \"T\" has a non-integer value.");

    // The quotient decides the text, so -3/-1 prints "3" and 3/-1 prints "-3". 200000001/100000000
    // is 2.00000001 and prints as "2", although 1/3 keeps fifteen decimals. The smallest int32_t
    // divided by -1 gives 2147483648, which works in the text because it is not forced into 32
    // bits.
    struct Case {
        TExifRational r;
        const char* text;
    } texts[] = {{{1, 3}, "0.333333333333333"}, {{-3, -1}, "3"}, {{0, 5}, "0"}, {{3, -1}, "-3"},
                 {{1, 2}, "0.5"}, {{-2147483647 - 1, -1}, "2147483648"}, {{200000001, 100000000}, "2"}};
    for (const Case& c : texts) {
        auto s = Make<TFloatTag>(ttSRational);
        s.SetAsRational(c.r);
        EXPECT_EQ(s.GetAsString(), c.text) << c.r.Numerator << "/" << c.r.Denominator;
    }
    auto half = Make<TFloatTag>(ttRational);
    // 4/2 is the whole number 2, but 1/2 is not, and a single fraction makes the entire integer
    // array read fail. The text shows both quotients.
    half.SetAsRationalArray({{1, 2}, {4, 2}});
    EXPECT_EQ(ErrorOf([&] { half.GetAsIntegerArray(); }), "Tag \"T\" contains non-integer values.");
    EXPECT_EQ(half.GetAsString(), "0.5,2");
    // -2^31 / -1 is beyond a 32-bit integer: an error, not an overflow.
    auto huge = Make<TFloatTag>(ttSRational);
    huge.SetAsRational({-2147483647 - 1, -1});
    EXPECT_EQ(huge.GetAsFloat(), 2147483648.0);
    EXPECT_EQ(ErrorOf([&] { huge.GetAsInteger(); }), "Value 2147483648 out of range for tag \"T\"");
    EXPECT_EQ(ErrorOf([&] { huge.GetAsIntegerArray(); }), "Value 2147483648 out of range for tag \"T\"");

    auto f = Make<TFloatTag>(ttRational, {}, 0, "", "F/%2:.1f");
    // 5657/1000 is 5.657, which the format text rounds to one decimal.
    f.SetAsRational({5657, 1000});
    EXPECT_EQ(f.GetAsString(), "F/5.7");
    // A float tag can read ttLong data but refuses to write it, and refuses ttShort even for
    // reading. The write error names the tag, the read error does not.
    auto longTag = Make<TFloatTag>(ttLong, {7, 0, 0, 0});
    EXPECT_EQ(longTag.GetAsFloat(), 7);
    EXPECT_EQ(ErrorOf([&] { longTag.SetAsFloat(1); }), "TagType not allowed for TFloatTag \"T\"");
    auto shortTag = Make<TFloatTag>(ttShort, {7, 0});
    EXPECT_EQ(ErrorOf([&] { shortTag.GetAsFloat(); }), "TagType not allowed for TFloatTag");
}

// Floats are stored as a small fraction, numerator first: 0.1 becomes 1/10, not the long binary
// expansion of the double.
TEST(TagClasses, RationalWrites) {
    auto r = Make<TFloatTag>(ttRational);
    EXPECT_EQ(ErrorOf([&] { r.SetAsFloat(-0.5); }), "No negative values for unsigned-rational tags.");
    r.SetAsFloat(0.1);
    EXPECT_EQ(r.GetAsRational(), (TExifRational{1, 10}));
    EXPECT_EQ(r.RawData, (TBytes{1, 0, 0, 0, 10, 0, 0, 0}));
    auto s = Make<TFloatTag>(ttSRational, {}, opBigEndian);
    s.SetAsFloat(-0.5);
    // The sign goes into the numerator, so -0.5 is -1/2 and the denominator stays positive.
    EXPECT_EQ(s.RawData, (TBytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}));
    EXPECT_EQ(s.GetAsFloat(), -0.5);
    s.SetAsInteger(-4);
    EXPECT_EQ(s.GetAsRational(), (TExifRational{-4, 1}));
    s.SetAsIntegerArray({1, 2});
    EXPECT_EQ(s.Count, 2);
    EXPECT_EQ(s.GetAsIntegerArray(), (TExifIntegerArray{1, 2}));
    s.SetAsFloatArray({0.25, 3});
    EXPECT_EQ(s.GetAsRationalArray(), (TExifRationalArray{{1, 4}, {3, 1}}));
    // NaN is storable, because a rational has a form for no value. 1e10 and infinity do not fit
    // 32-bit parts and raise an error rather than being cut down.
    s.SetAsFloat(std::nan(""));
    EXPECT_EQ(s.GetAsString(), "undef");
    EXPECT_THROW(s.SetAsFloat(1e10), rtl::ERangeError);
    EXPECT_THROW(s.SetAsFloat(std::numeric_limits<double>::infinity()), rtl::ERangeError);
}

// Text items may be fractions, decimals or exponents and are stored as reduced fractions: "x1.5y"
// drops the letters and gives 3/2. An item with no digits, such as "abc" or the one after a
// trailing comma, becomes 0/1.
TEST(TagClasses, RationalText) {
    struct Case {
        const char* text;
        TExifRationalArray values;
    } cases[] = {
        {"1/3,0.5", {{1, 3}, {1, 2}}},
        {"72", {{72, 1}}},
        {"1,", {{1, 1}, {0, 1}}},
        {"x1.5y", {{3, 2}}},
        {"2.5E1", {{25, 1}}},
        {"5/0", {{1, 0}}},  // no value
        {"abc", {{0, 1}}},
    };
    for (const Case& c : cases) {
        auto t = Make<TFloatTag>(ttSRational);
        t.SetAsString(c.text);
        EXPECT_EQ(t.GetAsRationalArray(), c.values) << c.text;
        EXPECT_EQ(t.Count, int32_t(c.values.size())) << c.text;
    }
    auto t = Make<TFloatTag>(ttSRational);
    // Some malformed texts are refused instead of read as 0: a slash with nothing before it, two
    // slashes, or two decimal points.
    EXPECT_THROW(t.SetAsString("/2"), rtl::EConvertError);
    EXPECT_THROW(t.SetAsString("1/2/3"), rtl::EConvertError);
    EXPECT_THROW(t.SetAsString("1.2.3"), rtl::EConvertError);
    // With a semicolon as separator the comma is free to act as a decimal sign, so "1,5;2" is the
    // two values 1.5 and 2, not three.
    t.ListSeparator = ';';
    t.SetAsString("1,5;2");
    EXPECT_EQ(t.GetAsFloatArray(), (TExifDoubleArray{1.5, 2}));
}

TEST(TagClasses, StringTag) {
    auto t = Make<TStringTag>(ttAscii);
    t.SetAsString("abc");
    // A terminating zero is stored and counted, so three letters give Count 4.
    EXPECT_EQ(t.RawData, (TBytes{0x61, 0x62, 0x63, 0}));
    EXPECT_EQ(t.Count, 4);
    t.SetRawData({0x61, 0x62, 0, 0});
    EXPECT_EQ(t.GetAsString(), "ab");
    t.SetRawData({0x61, 0, 0x62});
    // Only zeros at the end are dropped, and one in the middle is kept. The length 3 is passed
    // because a plain literal would end at the inner zero.
    EXPECT_EQ(t.GetAsString(), std::string("a\0b", 3));
    // An empty text stores nothing at all, not even the terminator.
    t.SetAsString("");
    EXPECT_TRUE(t.RawData.empty());
    EXPECT_EQ(t.Count, 0);
    // A text makes the tag an ASCII tag, so its count matches its type.
    auto u = Make<TStringTag>(ttShort, {1, 0, 2, 0});
    // The tag starts as ttShort with two values. Were the type kept, the four bytes of "xyz" and
    // its zero would count as 2 rather than 4.
    u.SetAsString("xyz");
    EXPECT_EQ(u.TagType, ttAscii);
    EXPECT_EQ(u.Count, 4);
    // The key "R" matches the stored 'r' regardless of case, and the lookup applies only while
    // opLookupText is set.
    auto l = Make<TStringTag>(ttAscii, {'r', 0}, opLookupText, "R:Red,G:Green");
    EXPECT_EQ(l.GetAsString(), "Red");
    l.Options = 0;
    EXPECT_EQ(l.GetAsString(), "r");
}

TEST(TagClasses, BinaryTag) {
    auto t = Make<TBinaryTag>(ttUndefined);
    // The text is taken as a whole or not at all: one bad item discards the valid 1 and 2 as well,
    // with no error raised.
    t.SetAsString("1,2,x");
    EXPECT_TRUE(t.RawData.empty());
    EXPECT_EQ(t.Count, 0);
    t.SetAsString("1 2 3");
    EXPECT_EQ(t.RawData, (TBytes{1, 2, 3}));
    EXPECT_EQ(t.Count, 3);
    struct Case {
        const char* text;
        TBytes bytes;
    } cases[] = {
        {"1, 2 ,3", {1, 2, 3}}, {"\"4\",5", {4, 5}}, {"7,", {}}, {"1,,2", {}}, {"255,0", {255, 0}},
        {"256", {}},           {"  9  ", {9}},
    };
    // The tag is reused, so an empty result shows that refused text also clears the bytes of the
    // case before: "7," removes 4 and 5. Unlike in integer and rational lists, an empty item is
    // refused here and not read as 0. 256 is refused because it exceeds a byte.
    for (const Case& c : cases) {
        t.SetAsString(c.text);
        EXPECT_EQ(t.RawData, c.bytes) << c.text;
        EXPECT_EQ(t.Count, int32_t(c.bytes.size())) << c.text;
    }
    t.SetRawData({'H', 'i', 0, 200});
    EXPECT_EQ(t.GetAsString(), "72,105,0,200");
    // Bytes that are not printable, here 0 and 200, appear as dots. With opShortList the eleven
    // letters are cut after ten.
    t.Options = opBytesAsText;
    EXPECT_EQ(t.GetAsString(), "Hi..");
    t.Options = opBytesAsText | opShortList;
    t.SetRawData(TBytes(11, 'a'));
    EXPECT_EQ(t.GetAsString(), "aaaaaaaaaa, [...]");
    auto l = Make<TBinaryTag>(ttUndefined, {1, 3}, opLookupText, "1:One");
    // The lookup is applied byte by byte. 3 has no entry and stays a number.
    EXPECT_EQ(l.GetAsString(), "One,3");
    l.SetAsString("");
    EXPECT_EQ(l.GetAsString(), "");
}

TEST(TagClasses, SubIFDTag) {
    // The constructor itself stores one zero offset and sets the read-only flag, although the
    // definition asks for neither.
    TSubIFDTag t(Def(ttLong), 0);
    EXPECT_EQ(t.GetAsInteger(), 0);
    EXPECT_EQ(t.Count, 1);
    EXPECT_EQ(t.RawData, (TBytes{0, 0, 0, 0}));
    EXPECT_TRUE(t.ReadOnly());
    // The read-only flag does not block the setter, so an offset can still be filled in after
    // creation.
    t.SetAsInteger(1234);
    EXPECT_EQ(t.GetAsInteger(), 1234);
    TOffsetTag o(Def(ttLong), 0);
    EXPECT_EQ(o.TiffHeaderPos, 0);
}

// The tables are indexed by type code, and entry 0 is null because 0 is no type. Code that looks
// up a class has to allow for that null.
TEST(TagClasses, DefaultClasses) {
    EXPECT_EQ(DefaultTagClasses[0], nullptr);
    EXPECT_EQ(DefaultTagClasses[ttShort], TagClassOf<TIntegerTag>());
    EXPECT_EQ(DefaultTagClasses[ttAscii], TagClassOf<TStringTag>());
    EXPECT_EQ(DefaultTagClasses[ttSRational], TagClassOf<TFloatTag>());
    EXPECT_EQ(DefaultTagClasses[ttUndefined], TagClassOf<TBinaryTag>());
    EXPECT_EQ(DefaultTagClasses[ttIFD], TagClassOf<TSubIFDTag>());
    EXPECT_STREQ(DefaultTagClasses[ttDouble]->ClassName, "TFloatTag");
    EXPECT_EQ(TagTypeSizes[ttRational], 8);
    EXPECT_EQ(TagTypeSizes[ttSRational], 8);
    EXPECT_EQ(TagTypeSizes[ttShort], 2);
    EXPECT_EQ(TagTypeSizes[ttIFD], 4);
    // 14 is no known type, and the function answers 0 for it. A caller that divides by the size
    // must check for that first.
    EXPECT_EQ(TagTypeSize(14), 0);
    // The number is the low 16 bits and the parent the high 16 bits. MakeTagID joins them again:
    // parent 0x0001 and number 0x0132 give 0x00010132.
    EXPECT_EQ(TagNumberOf(0x87690132), 0x0132);
    EXPECT_EQ(TagNumberOf(0x00010132), 0x0132);
    EXPECT_EQ(TagParentOf(0x87699003), TagParentExif);
    EXPECT_EQ(MakeTagID(TagParentIFD0, 0x0132), 0x00010132u);
}

// Counts and raw data that do not match: reads stay inside RawData.
TEST(TagClasses, MalformedCountsAndRawData) {
    for (int32_t count : {-5, 0, 3, 1000, std::numeric_limits<int32_t>::max()}) {
        auto i = Make<TIntegerTag>(ttLong, {1, 0, 0});  // not even one value
        i.Count = count;
        // Three bytes hold no whole ttLong. Each read has its own way to say so: -1, an empty
        // array, an empty text, NaN, or a rational with denominator 0.
        EXPECT_EQ(i.GetAsInteger(), -1);
        EXPECT_TRUE(i.GetAsIntegerArray().empty());
        EXPECT_EQ(i.GetAsString(), "");
        EXPECT_TRUE(std::isnan(i.GetAsFloat()));
        EXPECT_EQ(i.GetAsRational(), (TExifRational{1, 0}));

        // Nine bytes hold one rational, 1/2, and a stray byte. The arrays follow the bytes and
        // return one value whatever Count says. The text also looks at Count: zero or less gives
        // "", and more than the data holds gives "undef".
        auto f = Make<TFloatTag>(ttRational, {1, 0, 0, 0, 2, 0, 0, 0, 9});
        f.Count = count;
        EXPECT_EQ(f.GetAsFloat(), 0.5);
        EXPECT_EQ(f.GetAsFloatArray().size(), 1u);
        EXPECT_EQ(f.GetAsString(), count <= 0 ? "" : count == 1 ? "0.5" : "undef");

        // The missing terminator does not matter, since the text ends where RawData ends.
        auto s = Make<TStringTag>(ttAscii, {'a'});
        s.Count = count;
        EXPECT_EQ(s.GetAsString(), "a");
        auto b = Make<TBinaryTag>(ttUndefined, {1, 2});
        b.Count = count;
        EXPECT_EQ(b.GetAsString(), "1,2");
    }
    auto shortRaw = Make<TFloatTag>(ttRational, {1, 2, 3});
    EXPECT_TRUE(std::isnan(shortRaw.GetAsFloat()));
    EXPECT_TRUE(shortRaw.GetAsRationalArray().empty());
    EXPECT_EQ(shortRaw.GetAsRational().Denominator, 0);
    TExifRational r;
    EXPECT_FALSE(shortRaw.GetRationalAt(-1, r));
    double x;
    // Multiplying the largest int by the value size would overflow an int, so the index has to be
    // refused before such an offset is used.
    EXPECT_FALSE(shortRaw.GetFloatAt(std::numeric_limits<int>::max(), x));
    int32_t v;
    auto i = Make<TIntegerTag>(ttLong, TBytes(8, 0));
    EXPECT_FALSE(i.GetIntegerAt(-1, v));
    EXPECT_FALSE(i.GetIntegerAt(std::numeric_limits<int>::max(), v));
    // Eight bytes hold two ttLong values, so index 2 is the first one past the end. Reads outside
    // the data return false, but writes throw.
    EXPECT_THROW(i.SetIntegerAt(2, 1, true), EImgMeta);
    auto f = Make<TFloatTag>(ttRational);
    // The tag has no bytes yet, and storing at an index does not make room for the value.
    EXPECT_THROW(f.StoreRationalAt(0, {1, 1}), EImgMeta);
}

// Every class, every type code (also no type), short and odd raw data and
// any count: reads and writes give values or the library's errors, never
// undefined behaviour (the native build runs this under the sanitizers).
TEST(TagClasses, AnyTypeAnyDataIsSafe) {
    const TTagClass classes[] = {TagClassOf<TTag>(),       TagClassOf<TIntegerTag>(), TagClassOf<TSubIFDTag>(),
                                 TagClassOf<TFloatTag>(),  TagClassOf<TStringTag>(),  TagClassOf<TBinaryTag>()};
    const int32_t counts[] = {-2147483647 - 1, -1, 0, 1, 2, 3, 2147483647};
    for (TTagClass cls : classes)
        for (unsigned type = 0; type <= 15; ++type)
            for (size_t size : {0, 1, 3, 4, 7, 8, 9, 17}) {
                TTagDef d = Def(TTagType(type), "T", "1:One,255:Max", "");
                std::unique_ptr<TTag> t;
                try {
                    t = cls->Create(d, opBigEndian | opShortList);
                } catch (const EImgMeta&) {
                    continue;  // a sub-directory tag needs an integer type
                }
                TBytes raw(size);
                // The cast wraps at 256, so the bytes run 128, 165, 202, 239, 20 and so on. The
                // first has its top bit set, which makes big-endian signed values negative.
                for (size_t i = 0; i < size; ++i) raw[i] = uint8_t(0x80 + i * 37);
                for (int32_t count : counts) {
                    // SetRawData has to come first because it recalculates Count. It also restores
                    // the bytes that the writes of the previous round replaced.
                    t->SetRawData(raw);
                    t->Count = count;
                    // Library errors are an accepted outcome and are swallowed. Anything that is
                    // not an rtl::Exception escapes and fails the test.
                    auto guard = [](const std::function<void()>& f) {
                        try {
                            f();
                        } catch (const rtl::Exception&) {
                        }
                    };
                    guard([&] { t->GetAsFloat(); });
                    guard([&] { t->GetAsFloatArray(); });
                    guard([&] { t->GetAsInteger(); });
                    guard([&] { t->GetAsIntegerArray(); });
                    guard([&] { t->GetAsRational(); });
                    guard([&] { t->GetAsRationalArray(); });
                    guard([&] { t->GetAsString(); });
                    guard([&] { t->SetAsString("1,2"); });
                    guard([&] { t->SetAsFloat(-2147483648.0); });
                    // These inputs sit at the edges of the conversion: no value, far beyond 32
                    // bits, and negative zero. The rationals below add a quotient that overflows
                    // int32_t and 0/0.
                    guard([&] { t->SetAsFloatArray({std::nan(""), 1e300, -0.0}); });
                    guard([&] { t->SetAsIntegerArray({-2147483647 - 1, 2147483647}); });
                    guard([&] { t->SetAsRationalArray({{-2147483647 - 1, -1}, {0, 0}}); });
                    // Reads again after the writes, which may have changed the bytes, Count or
                    // even the type.
                    guard([&] { t->GetAsString(); });
                    guard([&] { t->GetAsIntegerArray(); });
                }
            }
}

}  // namespace
