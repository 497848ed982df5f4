#include "rtl/UnicodeTrim.h"

#include <gtest/gtest.h>

using rtl::TrimUnicode;

TEST(UnicodeTrim, RemovesInvisibleCharactersAtBothEnds) {
    EXPECT_EQ(TrimUnicode(" \t\r\nText\r\n\t "), "Text");
    EXPECT_EQ(TrimUnicode("\x01\x1F\x7F" "a" "\xC2\x85\xC2\x9F"), "a");           // C0, DEL, C1
    EXPECT_EQ(TrimUnicode("\xC2\xA0" "a b" "\xE2\x80\xAF"), "a b");               // no-break spaces
    EXPECT_EQ(TrimUnicode("\xEF\xBB\xBF\xE2\x80\x8B" "x" "\xE2\x80\x8C\xE2\x80\x8D"), "x");  // BOM, ZW space, ZWNJ, ZWJ
    EXPECT_EQ(TrimUnicode("\xE2\x81\xA0\xE3\x80\x80" "x" "\xE2\x80\x80\xE2\x80\x8A\xE1\x9A\x80"), "x");
    EXPECT_EQ(TrimUnicode("\xE2\x80\xA8" "x" "\xE2\x80\xA9\xC2\xAD"), "x");        // line/paragraph separators, soft hyphen
}

TEST(UnicodeTrim, KeepsTheInsideAndVisibleEnds) {
    EXPECT_EQ(TrimUnicode(" a\xC2\xA0\xE2\x80\x8B" "b "), "a\xC2\xA0\xE2\x80\x8B" "b");
    EXPECT_EQ(TrimUnicode("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(TrimUnicode(" \xF0\x9F\x98\x80 "), "\xF0\x9F\x98\x80");
    EXPECT_EQ(TrimUnicode(" \xFF "), "\xFF");  // a malformed byte counts as visible
    EXPECT_EQ(TrimUnicode(""), "");
    EXPECT_EQ(TrimUnicode(" \xC2\xA0\t"), "");
}
