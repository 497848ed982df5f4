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
