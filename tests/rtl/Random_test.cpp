#include "rtl/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace rtl;

TEST(Random, FixedSeedGivesTheSameBitsOnEveryBuild) {
    struct Case {
        uint64_t seed;
        uint64_t first[3];
    };
    static constexpr Case kCases[] = {
        {0, {0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull}},
        {20240101, {0xd05ef55272cdfb14ull, 0x2e2f422341add64eull, 0x1c120f3d1ce63170ull}},
    };
    for (const Case& c : kCases) {
        RandSeed(c.seed);
        for (uint64_t expected : c.first) EXPECT_EQ(RandomBits(), expected) << c.seed;
    }
}

TEST(Random, BoundedDrawsAreReproducible) {
    RandSeed(42);
    std::vector<int64_t> got;
    for (int i = 0; i < 5; ++i) got.push_back(Random(1000));
    for (int i = 0; i < 3; ++i) got.push_back(Random(int64_t(1000000000000)));
    EXPECT_EQ(got, (std::vector<int64_t>{742, 102, 9, 193, 476, 830065750584, 908934200754, 225317814407}));
}

TEST(Random, EmptyAndSingleRanges) {
    RandSeed(7);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Random(int64_t(0)), 0);
        EXPECT_EQ(Random(int64_t(-5)), 0);
        EXPECT_EQ(Random(int64_t(1)), 0);
        EXPECT_EQ(RandomUInt64(0), 0u);
    }
}

TEST(Random, EveryValueOfASmallRangeAppearsAndNoneOutside) {
    RandSeed(1);
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int64_t r = Random(int64_t(60));
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 60);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 60u);
}

TEST(Random, LargeRangesReachBeyond32Bits) {
    RandSeed(3);
    const uint64_t range = (uint64_t(1) << 63) + 12345;
    bool high = false;
    for (int i = 0; i < 64; ++i) {
        const uint64_t r = RandomUInt64(range);
        ASSERT_LT(r, range);
        high = high || r > 0xFFFFFFFFull;
    }
    EXPECT_TRUE(high);
    EXPECT_LT(RandomUInt64(UINT64_MAX), UINT64_MAX);
}

TEST(Random, FloatsLieInTheUnitInterval) {
    RandSeed(5);
    double lo = 1, hi = 0;
    for (int i = 0; i < 10000; ++i) {
        const double r = Random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
}

TEST(Random, ReseedingRepeatsAndRandomizeMovesOn) {
    RandSeed(99);
    const uint64_t a = RandomBits(), b = RandomBits();
    RandSeed(99);
    EXPECT_EQ(RandomBits(), a);
    EXPECT_EQ(RandomBits(), b);
    Randomize();
    const uint64_t c = RandomBits();
    RandSeed(99);
    EXPECT_NE(c, a);
}
