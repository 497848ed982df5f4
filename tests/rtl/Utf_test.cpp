#include "rtl/Utf.h"

#include <gtest/gtest.h>

using namespace rtl;

TEST(Utf, RoundTrips) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    const std::u16string w = Utf8ToUtf16(s);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[3], 0xD83D);
    EXPECT_EQ(Utf16ToUtf8(w), s);
    EXPECT_EQ(WideToUtf8(Utf8ToWide(s)), s);
}

TEST(Utf, MalformedBecomesReplacement) {
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\xFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\xFFFD\xFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Utf, WellFormedUtf16HasOnlyPairedSurrogates) {
    if constexpr (sizeof(wchar_t) == 2) {
        EXPECT_TRUE(IsWellFormedUtf16(L""));
        EXPECT_TRUE(IsWellFormedUtf16(L"a\xFFFD\xD83D\xDE00z"));  // U+FFFD itself is a character
        for (const wchar_t* bad : {L"\xD800", L"a\xD800z", L"\xDC00z", L"\xDE00\xD83D", L"x\xD83D"}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(bad).size()));
            EXPECT_FALSE(IsWellFormedUtf16(bad));
            EXPECT_NE(Utf8ToWide(WideToUtf8(bad)), bad) << "such a name does not survive UTF-8";
        }
    } else {
        EXPECT_TRUE(IsWellFormedUtf16(L"a"));
    }
}
