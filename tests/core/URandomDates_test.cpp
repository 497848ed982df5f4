// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/URandomDates.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItem.h"
#include "rtl/DateIncrement.h"
#include "rtl/Format.h"
#include "rtl/Random.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;

using testing_support::DebugLogCapture;
using Lines = std::vector<std::string>;

namespace {

using testing_support::DT;

std::string L(TDateTime v) { return FormatLogTimestamp(v); }

const std::string kPath = "\\\\?\\C:\\Data\\photo.jpg";
const std::string kRejected = "Reject: WARNING Strict randomization rejected for " + kPath + ": ";

class RandomDatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        rtl::RandSeed(20240101);
        dt().Enabled = true;
        for (TTimestampProfile* t : {&dt().Created, &dt().Modified, &dt().Accessed, &dt().Photo}) {
            t->Advanced = false;
            t->Date = t->Time = false;
            t->List = tmNoChange;
        }
        dt().RandomStrict = false;
        SetRange(DT(2022, 1, 1), DT(2022, 12, 31, 23, 59, 59));
        item_.Path = item_.OriginalPath = kPath;
        item_.Created = DT(2021, 6, 1, 12);
        item_.Modified = DT(2021, 6, 1, 12);
        item_.Accessed = DT(2021, 6, 1, 12);
        item_.Photo = DT(2021, 6, 1, 12);
    }

    TDateTimeProfile& dt() { return context_.Profile->DateTime; }
    void SetRange(TDateTime lower, TDateTime upper) {
        dt().RandomDateMin = rtl::DateOf(lower) + (lower >= 0 ? 0.3 : -0.3);  // its time is ignored
        dt().RandomTimeMin = DT(1999, 9, 9) + rtl::TimeOf(lower);
        dt().RandomDateMax = rtl::DateOf(upper);
        dt().RandomTimeMax = rtl::TimeOf(upper);
    }
    void MakeRandom(TTimestampProfile& t) {
        t.Advanced = true;
        t.List = tmRandom;
    }
    void MaskOnly(bool day, bool month, bool year, bool hour, bool minute, bool second) {
        dt().MaskDay = day;
        dt().MaskMonth = month;
        dt().MaskYear = year;
        dt().MaskHour = hour;
        dt().MaskMinute = minute;
        dt().MaskSecond = second;
    }

    TAppContext context_;
    TItemData item_{&context_};
};

TEST_F(RandomDatesTest, NothingRandomChangesNothing) {
    dt().Created.Advanced = true;
    dt().Created.List = tmNow;
    EXPECT_TRUE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, DT(2021, 6, 1, 12));
    // Random targets do nothing while the date-time part is off.
    MakeRandom(dt().Created);
    dt().Enabled = false;
    EXPECT_TRUE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, DT(2021, 6, 1, 12));
}

TEST_F(RandomDatesTest, EqualBoundsGiveThatBound) {
    const TDateTime point = DT(2023, 7, 8, 9, 10, 11);
    SetRange(point, point);
    for (TTimestampProfile* t : {&dt().Created, &dt().Modified, &dt().Accessed}) MakeRandom(*t);
    EXPECT_TRUE(ApplyRandomization(item_));
    for (TDateTime v : {item_.Created, item_.Modified, item_.Accessed}) EXPECT_EQ(L(v), L(point));
}

TEST_F(RandomDatesTest, WholeSecondsOverTheWholeRange) {
    SetRange(DT(2020, 1, 1), DT(2020, 1, 1, 0, 0, 59));
    MakeRandom(dt().Modified);
    std::set<int64_t> seconds;
    for (int i = 0; i < 1500; ++i) {
        item_.Modified = DT(2000, 1, 1);
        ASSERT_TRUE(ApplyRandomization(item_));
        const int64_t ms = rtl::DateTimeToMilliseconds(item_.Modified) - rtl::DateTimeToMilliseconds(DT(2020, 1, 1));
        ASSERT_GE(ms, 0);
        ASSERT_LE(ms, 59000);
        ASSERT_EQ(ms % 1000, 0);
        seconds.insert(ms / 1000);
    }
    EXPECT_EQ(seconds.size(), 60u);
}

TEST_F(RandomDatesTest, FixedSeedRepeatsTheDraw) {
    MakeRandom(dt().Created);
    rtl::RandSeed(77);
    ASSERT_TRUE(ApplyRandomization(item_));
    const TDateTime first = item_.Created;
    rtl::RandSeed(77);
    item_.Created = DT(2021, 6, 1, 12);
    ASSERT_TRUE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, first);
    EXPECT_GE(first, DT(2022, 1, 1));
    EXPECT_LE(first, DT(2022, 12, 31, 23, 59, 59));
}

TEST_F(RandomDatesTest, InvertedRangeWithoutStrictModeIsInvalid) {
    DebugLogCapture log;
    ASSERT_TRUE(log.Enabled());
    SetRange(DT(2023, 1, 1), DT(2022, 1, 1));
    MakeRandom(dt().Created);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, DT(2021, 6, 1, 12));
    EXPECT_EQ(log.Lines("TryDrawInRange: "),
              Lines{"TryDrawInRange: WARNING Created randomization range is invalid: " + kPath +
                    ", lower=" + L(DT(2023, 1, 1)) + ", upper=" + L(DT(2022, 1, 1))});
    EXPECT_TRUE(log.Lines("Reject: ").empty());
}

TEST_F(RandomDatesTest, StrictDrawBetweenFixedNeighboursIsImpossible) {
    DebugLogCapture log;
    dt().RandomStrict = true;
    MakeRandom(dt().Created);  // modified and accessed stay at 2021-06-01 12:00
    item_.Photo = DT(2010, 1, 1);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, DT(2021, 6, 1, 12));
    EXPECT_EQ(log.Lines("Reject: "),
              Lines{kRejected + "Created randomization is impossible: it must be no earlier than the configured "
                                "range minimum (" +
                    L(DT(2022, 1, 1)) + ") and no later than Modified (" + L(DT(2021, 6, 1, 12)) +
                    "), and the configured range minimum is later than Modified"});
}

TEST_F(RandomDatesTest, StrictDrawNamesBothFixedBounds) {
    DebugLogCapture log;
    dt().RandomStrict = true;
    MakeRandom(dt().Modified);
    item_.Created = DT(2022, 9, 1);
    item_.Accessed = DT(2022, 3, 1);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(log.Lines("Reject: "),
              Lines{kRejected + "Modified randomization is impossible: it must be no earlier than Created (" +
                    L(DT(2022, 9, 1)) + ") and no later than Accessed (" + L(DT(2022, 3, 1)) +
                    "), and Created is later than Accessed"});
    // With room between them the draw lands there.
    item_.Accessed = DT(2022, 9, 3);
    ASSERT_TRUE(ApplyRandomization(item_));
    EXPECT_GE(item_.Modified, DT(2022, 9, 1));
    EXPECT_LE(item_.Modified, DT(2022, 9, 3));
}

TEST_F(RandomDatesTest, StrictOrderOfThreeDraws) {
    dt().RandomStrict = true;
    for (TTimestampProfile* t : {&dt().Created, &dt().Modified, &dt().Accessed}) MakeRandom(*t);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(ApplyRandomization(item_));
        ASSERT_LE(item_.Created, item_.Modified);
        ASSERT_LE(item_.Modified, item_.Accessed);
    }
}

TEST_F(RandomDatesTest, StrictOrderBrokenByTheMask) {
    DebugLogCapture log;
    dt().RandomStrict = true;
    for (TTimestampProfile* t : {&dt().Created, &dt().Modified, &dt().Accessed}) MakeRandom(*t);
    // The seconds stay as they were; everything else comes from a draw in
    // 05:06:00 .. 05:06:01, so every merged value is known.
    MaskOnly(true, true, true, true, true, false);
    SetRange(DT(2022, 3, 4, 5, 6, 0), DT(2022, 3, 4, 5, 6, 1));
    auto at = [](int second) { return DT(2022, 3, 4, 5, 6, second); };
    struct Case {
        int created, modified, accessed;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {1, 0, 0, "Created (" + L(at(1)) + ") would exceed Modified (" + L(at(0)) + ")"},
        {0, 1, 0, "Modified (" + L(at(1)) + ") would exceed Accessed (" + L(at(0)) + ")"},
        {1, 1, 0, "Modified (" + L(at(1)) + ") would exceed Accessed (" + L(at(0)) + ")"},
        {0, 0, 1, ""},
        {1, 1, 1, ""},
    };
    Lines expected;
    for (const Case& c : cases) {
        item_.Created = DT(2000, 1, 1, 0, 0, c.created);
        item_.Modified = DT(2000, 1, 1, 0, 0, c.modified);
        item_.Accessed = DT(2000, 1, 1, 0, 0, c.accessed);
        EXPECT_EQ(ApplyRandomization(item_), c.message.empty()) << c.message;
        if (!c.message.empty()) {
            expected.push_back(kRejected + c.message);
            EXPECT_EQ(item_.Created, DT(2000, 1, 1, 0, 0, c.created));
        } else {
            EXPECT_EQ(L(item_.Accessed), L(at(c.accessed)));
        }
    }
    EXPECT_EQ(log.Lines("Reject: "), expected);
}

TEST_F(RandomDatesTest, InvalidMergeIsRejected) {
    DebugLogCapture log;
    MakeRandom(dt().Created);
    MaskOnly(true, false, false, false, false, false);
    SetRange(DT(2024, 3, 31, 10), DT(2024, 3, 31, 10));
    item_.Created = DT(2024, 6, 10, 8);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, DT(2024, 6, 10, 8));
    EXPECT_EQ(log.Lines("Reject: "),
              Lines{kRejected + "Created (" + L(DT(2024, 6, 10, 8)) + ") combined with the drawn date (" +
                    L(DT(2024, 3, 31, 10)) + ") is not a valid date after applying the configured mask"});
}

TEST_F(RandomDatesTest, RejectedItemKeepsEveryValue) {
    DebugLogCapture log;
    // Created would pass, accessed falls outside: neither is written.
    MakeRandom(dt().Created);
    MakeRandom(dt().Accessed);
    MaskOnly(true, true, false, true, true, true);
    item_.Created = DT(2022, 1, 1);
    item_.Accessed = DT(2019, 1, 1);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Created, DT(2022, 1, 1));
    EXPECT_EQ(item_.Accessed, DT(2019, 1, 1));
    const Lines lines = log.Lines("Reject: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(kRejected + "Accessed (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(") would fall outside the configured range [" + L(DT(2022, 1, 1)) + ", " +
                            L(DT(2022, 12, 31, 23, 59, 59)) + "] after applying the configured mask"),
              std::string::npos)
        << lines[0];
}

TEST_F(RandomDatesTest, PhotoWithoutExifTakesTheDrawWhole) {
    const TDateTime point = DT(2022, 5, 6, 7, 8, 9);
    SetRange(point, point);
    MakeRandom(dt().Photo);
    MaskOnly(false, false, false, false, false, false);
    item_.IsPhoto = true;
    item_.HasExifDate = false;
    dt().PhotoAddExif = false;
    EXPECT_TRUE(ApplyRandomization(item_));  // not random: nothing to add to
    EXPECT_FALSE(item_.PhotoChanged);
    dt().PhotoAddExif = true;
    EXPECT_TRUE(ApplyRandomization(item_));
    EXPECT_EQ(L(item_.Photo), L(point));
    EXPECT_TRUE(item_.PhotoChanged);
}

TEST_F(RandomDatesTest, PhotoOnlyForJpegFiles) {
    MakeRandom(dt().Photo);
    dt().PhotoAddExif = true;
    item_.IsPhoto = false;
    EXPECT_TRUE(ApplyRandomization(item_));
    EXPECT_FALSE(item_.PhotoChanged);
    EXPECT_EQ(item_.Photo, DT(2021, 6, 1, 12));
}

TEST_F(RandomDatesTest, PhotoWithExifIsMergedAndChecked) {
    DebugLogCapture log;
    const TDateTime point = DT(2022, 5, 6, 7, 8, 9);
    SetRange(point, point);
    MakeRandom(dt().Photo);
    item_.IsPhoto = item_.HasExifDate = true;
    MaskOnly(true, true, true, false, false, false);
    item_.Photo = DT(2022, 1, 1, 7, 8, 9);
    EXPECT_TRUE(ApplyRandomization(item_));
    EXPECT_EQ(L(item_.Photo), L(point));
    EXPECT_TRUE(item_.PhotoChanged);

    item_.PhotoChanged = false;
    item_.Photo = DT(2022, 1, 1, 23, 0, 0);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_FALSE(item_.PhotoChanged);
    EXPECT_EQ(log.Lines("Reject: "),
              Lines{kRejected + "Photo date (" + L(DT(2022, 5, 6, 23)) +
                    ") would fall outside the configured range [" + L(point) + ", " + L(point) +
                    "] after applying the configured mask"});

    SetRange(DT(2023, 1, 1), DT(2022, 1, 1));
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(log.Lines("TryDrawInRange: "),
              Lines{"TryDrawInRange: WARNING Photo randomization range is invalid: " + kPath + ", lower=" +
                    L(DT(2023, 1, 1)) + ", upper=" + L(DT(2022, 1, 1))});
}

TEST_F(RandomDatesTest, PhotoMergeThatFormsNoDate) {
    DebugLogCapture log;
    SetRange(DT(2024, 3, 31), DT(2024, 3, 31));
    MakeRandom(dt().Photo);
    item_.IsPhoto = item_.HasExifDate = true;
    MaskOnly(true, false, false, false, false, false);
    item_.Photo = DT(2024, 2, 10);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(log.Lines("Reject: "),
              Lines{kRejected + "Photo date (" + L(DT(2024, 2, 10)) + ") combined with the drawn date (" +
                    L(DT(2024, 3, 31)) + ") is not a valid date after applying the configured mask"});
}

TEST_F(RandomDatesTest, BoundsBeforeDayZeroFollowTheTimeLine) {
    // 1899-12-29 06:00 .. 18:00: the double values run the other way there.
    SetRange(DT(1899, 12, 29, 6), DT(1899, 12, 29, 18));
    MakeRandom(dt().Created);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(ApplyRandomization(item_));
        ASSERT_GE(rtl::CompareDateTime(item_.Created, DT(1899, 12, 29, 6)), 0);
        ASSERT_LE(rtl::CompareDateTime(item_.Created, DT(1899, 12, 29, 18)), 0);
    }
}

}  // namespace

// The prefix runs in Europe/Berlin, whose clock skips 02:00-03:00 on
// 2024-03-31: drawn time stamps are local times that exist, every one of them
// possible; a range that holds none rejects the item.
TEST_F(RandomDatesTest, TimeStampsAreDrawnAmongLocalTimesThatExist) {
    ASSERT_FALSE(LocalTimeExists(DT(2024, 3, 31, 2, 30))) << "the prefix does not run in Europe/Berlin";
    MakeRandom(dt().Modified);
    MakeRandom(dt().Photo);
    item_.IsPhoto = item_.HasExifDate = true;
    // 01:59:58 to 03:00:01: four seconds exist among 3604.
    SetRange(DT(2024, 3, 31, 1, 59, 58), DT(2024, 3, 31, 3, 0, 1));
    std::set<TDateTime> seen;
    bool photoInGap = false;
    for (int i = 0; i < 400; ++i) {
        item_.Modified = item_.Photo = DT(2021, 6, 1, 12);
        ASSERT_TRUE(ApplyRandomization(item_));
        EXPECT_TRUE(LocalTimeExists(item_.Modified)) << L(item_.Modified);
        seen.insert(item_.Modified);
        photoInGap = photoInGap || !LocalTimeExists(item_.Photo);  // a photo date is no file time
    }
    EXPECT_EQ(seen, (std::set<TDateTime>{DT(2024, 3, 31, 1, 59, 58), DT(2024, 3, 31, 1, 59, 59),
                                         DT(2024, 3, 31, 3, 0, 0), DT(2024, 3, 31, 3, 0, 1)}));
    EXPECT_TRUE(photoInGap);

    DebugLogCapture log;
    SetRange(DT(2024, 3, 31, 2, 10), DT(2024, 3, 31, 2, 50));
    item_.Modified = DT(2021, 6, 1, 12);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Modified, DT(2021, 6, 1, 12));
    EXPECT_EQ(log.Lines("Reject: "),
              Lines{kRejected + "Modified randomization is impossible: no local time from " +
                    L(DT(2024, 3, 31, 2, 10)) + " to " + L(DT(2024, 3, 31, 2, 50)) +
                    " exists (the clock skips them)"});
}

// A mask that keeps the current time of day can merge a drawn date into the
// skipped hour: those draws are drawn again; where every draw does so the
// item is rejected.
TEST_F(RandomDatesTest, AMergeUnderAPartialMaskLandsOnlyOnLocalTimesThatExist) {
    ASSERT_FALSE(LocalTimeExists(DT(2024, 3, 31, 2, 30))) << "the prefix does not run in Europe/Berlin";
    MakeRandom(dt().Modified);
    MaskOnly(true, true, true, false, false, false);
    SetRange(DT(2024, 3, 30), DT(2024, 4, 1, 23, 59, 59));
    std::set<TDateTime> seen;
    for (int i = 0; i < 300; ++i) {
        item_.Modified = DT(2024, 1, 5, 2, 30);
        ASSERT_TRUE(ApplyRandomization(item_));
        seen.insert(item_.Modified);
    }
    EXPECT_EQ(seen, (std::set<TDateTime>{DT(2024, 3, 30, 2, 30), DT(2024, 4, 1, 2, 30)}));

    DebugLogCapture log;
    SetRange(DT(2024, 3, 31), DT(2024, 3, 31, 23, 59, 59));
    item_.Modified = DT(2024, 1, 5, 2, 30);
    EXPECT_FALSE(ApplyRandomization(item_));
    EXPECT_EQ(item_.Modified, DT(2024, 1, 5, 2, 30));
    const Lines lines = log.Lines("Reject: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(kRejected + "Modified (" + L(DT(2024, 1, 5, 2, 30)) + ") combined with the drawn date (", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find(") is a local time the clock skips after applying the configured mask"),
              std::string::npos)
        << lines[0];
}
