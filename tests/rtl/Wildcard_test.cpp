#include "rtl/Wildcard.h"

#include <gtest/gtest.h>

#include <string>

using rtl::MatchesWildcard;
using rtl::WildcardError;
using rtl::WildcardMask;

TEST(Wildcard, MatchesCases) {
    struct Row {
        const char* mask;
        const char* text;
        bool match;
    };
    static constexpr Row rows[] = {
        {"*.txt", "C:\\A\\b.TXT", true},
        {"b.txt", "C:\\A\\b.txt", false},
        {"*\\Temp", "C:\\Temp", true},
        {"C:\\Temp\\*", "C:\\Temp\\sub\\b.txt", true},
        {"C:\\Temp\\*", "C:\\Temporary", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "abc", true},
        {"?", "", false},
        {"?", "é", true},           // one code point, two bytes
        {"??", "é", false},
        {"a?c", "a\\c", true},      // "?" takes a delimiter too
        {"a*c", "abxbc", true},
        {"a*c", "abxcb", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*ab", "aab", true},
        {"a*b*", "acb", true},
        {"[abc]x", "Bx", true},
        {"[abc]x", "dx", false},
        {"[a-f]1", "E1", true},
        {"[A-F]1", "e1", true},
        {"[a-f]1", "g1", false},
        {"[!a-f]1", "g1", true},
        {"[!a-f]1", "C1", false},
        {"[!a]", "", false},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[!-]x", "-x", false},
        {"x]", "X]", true},         // "]" outside a set is an ordinary character
        {"[*?]", "*", true},
        {"[*?]", "a", false},
        {"a!b", "A!B", true},
        {"ÉCOLE*", "école-été.txt", true},
        {"*ÉTÉ.TXT", "école-été.txt", true},
        {"[é]", "É", true},
        {"[à-ÿ]", "Ö", true},
        {"*ς", "ΛΌΓΟΣ", true},       // final sigma folds with capital sigma
        {"stra?e", "STRASSE", false},
        {"stra?e", "STRAßE", true},
        {"𐐨*", "𐐀x", true},
        {"*.jp?g", "photo.JPEG", true},
    };
    for (const Row& r : rows) {
        const std::optional<bool> m = MatchesWildcard(r.mask, r.text);
        ASSERT_TRUE(m.has_value()) << r.mask;
        EXPECT_EQ(*m, r.match) << r.mask << " / " << r.text;
    }
}

TEST(Wildcard, ReportsMalformedMasks) {
    struct Row {
        const char* mask;
        WildcardError error;
        size_t offset;
    };
    static constexpr Row rows[] = {
        {"[abc", WildcardError::UnclosedSet, 0},
        {"*.[a-", WildcardError::UnclosedSet, 2},
        {"a[!", WildcardError::UnclosedSet, 1},
        {"[]", WildcardError::EmptySet, 0},
        {"x[!]y", WildcardError::EmptySet, 1},
        {"[z-a]", WildcardError::ReversedRange, 0},
    };
    for (const Row& r : rows) {
        const WildcardMask m(r.mask);
        EXPECT_FALSE(m.IsValid()) << r.mask;
        EXPECT_EQ(m.Error(), r.error) << r.mask;
        EXPECT_EQ(m.ErrorOffset(), r.offset) << r.mask;
        EXPECT_FALSE(m.Matches("anything").has_value()) << r.mask;
        EXPECT_FALSE(m.ErrorMessage().empty());
        EXPECT_FALSE(rtl::IsValidWildcard(r.mask));
    }
    EXPECT_TRUE(rtl::IsValidWildcard("[a-z]*.t?t"));
    EXPECT_TRUE(WildcardMask("ok").ErrorMessage().empty());
    EXPECT_EQ(WildcardMask("[ab").ErrorMessage(), "Invalid mask \"[ab\" at position 1: the set has no closing \"]\"");
}

TEST(Wildcard, OneMaskManyTexts) {
    const WildcardMask m("*\\IMG_[0-9][0-9]*.jp*g");
    EXPECT_EQ(m.Matches("D:\\Photos\\img_0042.JPG"), true);
    EXPECT_EQ(m.Matches("D:\\Photos\\img_0042.jpeg"), true);
    EXPECT_EQ(m.Matches("D:\\Photos\\img_x042.jpg"), false);
    EXPECT_EQ(m.Text(), "*\\IMG_[0-9][0-9]*.jp*g");
}

TEST(Wildcard, ManyStarsStayFast) {
    // Exponential backtracking would never finish on this.
    const std::string text(5000, 'a');
    EXPECT_EQ(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*b", text), false);
    EXPECT_EQ(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*", text), true);
}
