#include "rtl/UnicodeCase.h"

#include <gtest/gtest.h>

using rtl::LowerCodePoint;
using rtl::UpperCodePoint;
using rtl::Utf8LowerCase;
using rtl::Utf8UpperCase;

TEST(UnicodeCase, MapsSingleCodePoints) {
    struct Row {
        char32_t cp, upper, lower;
    };
    static constexpr Row rows[] = {
        {U'a', U'A', U'a'},          {U'Z', U'Z', U'z'},          {U'1', U'1', U'1'},
        {U'é', U'É', U'é'},          {U'É', U'É', U'é'},          {U'ÿ', U'Ÿ', U'ÿ'},
        {U'µ', U'Μ', U'µ'},          {U'ß', U'ß', U'ß'},          // upper "SS" is two code points
        {U'ẞ', U'ẞ', U'ß'},          {U'ı', U'I', U'ı'},          {U'İ', U'İ', U'İ'},  // lower "i̇" is two
        {U'ǅ', U'Ǆ', U'ǆ'},          {U'σ', U'Σ', U'σ'},          {U'ς', U'Σ', U'ς'},
        {U'Ω', U'Ω', U'ω'},          {U'ж', U'Ж', U'ж'},          {U'Ё', U'Ё', U'ё'},
        {U'ﬁ', U'ﬁ', U'ﬁ'},          {U'ŉ', U'ŉ', U'ŉ'},          {U'ā', U'Ā', U'ā'},
        {U'Ā', U'Ā', U'ā'},          {U'ｚ', U'Ｚ', U'ｚ'},        {U'𐐨', U'𐐀', U'𐐨'},
        {U'𐐀', U'𐐀', U'𐐨'},         {U'ꭰ', U'Ꭰ', U'ꭰ'},          {U'中', U'中', U'中'},
        {0x10FFFF, 0x10FFFF, 0x10FFFF}, {0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(UpperCodePoint(r.cp), r.upper) << std::hex << uint32_t(r.cp);
        EXPECT_EQ(LowerCodePoint(r.cp), r.lower) << std::hex << uint32_t(r.cp);
    }
}

TEST(UnicodeCase, MapsWholeTexts) {
    EXPECT_EQ(Utf8UpperCase("École-été straße"), "ÉCOLE-ÉTÉ STRAßE");
    EXPECT_EQ(Utf8LowerCase("ÉCOLE-ÉTÉ ΣΟΦΊΑ"), "école-été σοφία");
    EXPECT_EQ(Utf8UpperCase("Привет, 𐐨!"), "ПРИВЕТ, 𐐀!");
    EXPECT_EQ(Utf8LowerCase(""), "");
    EXPECT_EQ(Utf8UpperCase("abc XYZ 123"), "ABC XYZ 123");
}

TEST(UnicodeCase, KeepsMalformedBytes) {
    EXPECT_EQ(Utf8UpperCase("a\xFF" "b\xC3"), "A\xFF" "B\xC3");
    EXPECT_EQ(Utf8LowerCase("\xE2\x82" "A"), "\xE2\x82" "a");
    EXPECT_EQ(Utf8UpperCase("\xEF\xBF\xBD"), "\xEF\xBF\xBD");  // a real U+FFFD
}

TEST(UnicodeCase, LengthMayChange) {
    // U+0250 (2 bytes) upper-cases to U+2C6F (3 bytes); U+023A the other way.
    EXPECT_EQ(Utf8UpperCase("\xC9\x90"), "\xE2\xB1\xAF");
    EXPECT_EQ(Utf8LowerCase("\xC8\xBA"), "\xE2\xB1\xA5");
}
