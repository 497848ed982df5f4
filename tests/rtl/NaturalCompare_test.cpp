#include "rtl/NaturalCompare.h"

#include <gtest/gtest.h>

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(NaturalCompareTest, Order) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"photo2.jpg", "photo10.jpg", -1},
        {"photo10.jpg", "photo2.jpg", 1},
        {"Photo2", "photo2", 0},
        {"abc", "ABD", -1},
        {"a", "a1", -1},
        {"", "", 0},
        {"", "a", -1},
        {"file 007", "file 7", 1},  // leading zeros only break the tie
        {"file 007b", "file 7a", 1},
        {"x99999999999999999999", "x100000000000000000000", -1},
        {"ÄBC", "äbd", -1},
        {"Ärger", "ärger", 0},
        {"-", "31.12.2024", 1},
        {"2", "-", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(rtl::NaturalCompareText(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(rtl::NaturalCompareText(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
