// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItem.h"
#include "core/UProfile.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;

using testing_support::DebugLogCapture;
using Lines = std::vector<std::string>;

namespace {

using testing_support::DT;

// Every test gets a new fixture, so profile settings never leak from one test to the next, though
// inside a test they stay until overwritten. The filters read their settings through the item's
// context at call time, which is why a test can change Profile() after the item exists and still
// see the effect.
class FilterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }

    TProcessProfile& Profile() { return *context_.Profile; }
    // An item filled in memory, as if read from `path`.
    TItemData& Item(const std::string& path, bool isFile) {
        // Stores the prefixed form of the path, so the mask tests also prove that a line such as
        // "C:\A\?.txt" is compared with the path without that prefix. The returned reference is
        // the shared item_: a second call replaces path and kind but leaves sizes, dates and
        // attributes from earlier steps.
        item_.Path = ApplyLongPathPrefix(path, true);
        item_.IsFile = isFile;
        return item_;
    }

    // Must stay above item_, which takes its address on construction. Members are destroyed in
    // reverse order, so the context also outlives the item.
    TAppContext context_;
    TItemData item_{&context_};
};

// ---------------------------------------------------------------------------
// Name filter lines

struct LineCase {
    const char* line;
    const char* path;
    bool isFile;
    // The bare result for one line, before the include or exclude setting of the whole list is
    // applied.
    bool matches;
};

// "-D" accepts folders only, "-F" files only, and a bare mask either. A mask must cover the full
// path, so "b.txt" misses "C:\A\b.txt" while "*.txt" hits it, in any letter case. "-T" takes a
// folder with everything below it, but stops at a separator: "C:\Temp" does not reach
// "C:\Temporary". With a trailing backslash the line covers the contents and no longer the folder
// itself. An empty line and one starting with "#" match nothing.
const LineCase kLineCases[] = {
    {"-D*\\Temp", "C:\\Temp", false, true},
    {"-D*\\Temp", "C:\\Temp", true, false},
    {"-F*.txt", "C:\\A\\b.txt", true, true},
    {"-F*.txt", "C:\\A\\b.txt", false, false},
    {"-F  *.txt", "C:\\A\\b.txt", true, true},
    {"-T C:\\Temp", "C:\\Temp", false, true},
    {"-T C:\\Temp", "C:\\Temp\\a.txt", true, true},
    {"-T C:\\Temp", "C:\\Temp\\sub\\b.txt", true, true},
    {"-T C:\\Temp", "C:\\Temporary", false, false},
    {"-T C:\\Temp\\", "C:\\Temp\\a.txt", true, true},
    {"-T C:\\Temp\\", "C:\\Temp", false, false},
    {"*.txt", "C:\\A\\b.TXT", true, true},
    {"*.txt", "C:\\A\\b.TXT", false, true},
    {"b.txt", "C:\\A\\b.txt", true, false},
    {"C:\\A\\?.txt", "C:\\A\\b.txt", true, true},
    {"C:\\A\\?.txt", "C:\\A\\bb.txt", true, false},
    {"C:\\[a-c]*", "C:\\Beta", true, true},
    {"C:\\[!a-c]*", "C:\\Beta", true, false},
    {"C:\\[xyz]*", "C:\\Beta", true, false},
    {"*", "C:\\x", true, true},
    {"#*", "C:\\x", true, false},
    {"", "C:\\x", true, false},
    // Prefixes are case-sensitive: "-d" starts an ordinary mask.
    {"-d*", "C:\\x", false, false},
    {"-D*", "C:\\x", false, true},
    // Network paths are matched without their long-path prefix.
    {"\\\\srv\\share\\*", "\\\\srv\\share\\a.txt", true, true},
};

TEST_F(FilterTest, NameLines) {
    // One cache serves the whole table, and several rows repeat a line with another path or kind.
    // Whatever is kept from an earlier row must therefore not change a later answer.
    TItemCache cache;
    for (const LineCase& c : kLineCases) {
        Item(c.path, c.isFile);
        EXPECT_EQ(item_.MatchNameFilterLine(c.line), c.matches) << c.line << " / " << c.path;
        TItemData cached(&context_, &cache);
        // Copies the path that Item() has already prefixed, so both items are compared under equal
        // conditions.
        cached.Path = item_.Path;
        cached.IsFile = c.isFile;
        EXPECT_EQ(cached.MatchNameFilterLine(c.line), c.matches) << "cached: " << c.line << " / " << c.path;
    }
}

TEST_F(FilterTest, AMalformedMaskMatchesNothingAndIsLogged) {
    TItemCache cache;
    TItemData cached(&context_, &cache);
    // Runs once without a cache and once with one, as a bad mask has to be rejected and logged on
    // both routes.
    for (TItemData* item : {&item_, &cached}) {
        // The path ends in the very text of the first mask. If a bad mask were compared as plain
        // text instead of being rejected, "*[z-a]" would match here and the test would fail.
        item->Path = ApplyLongPathPrefix("C:\\b[z-a]", true);
        // Created inside the loop so that the count of three below applies to one item at a time.
        DebugLogCapture log;
        // A reversed range, an unclosed set and an empty set, each behind a different kind of
        // prefix. None may throw out of the call.
        for (const char* line : {"*[z-a]", "-F[abc", "-T C:\\[]"}) EXPECT_FALSE(item->MatchNameFilterLine(line)) << line;
        const Lines lines = log.Lines("MatchNameFilterLine: ");
        // Stops the test on a wrong count, because the checks below index the first three entries.
        // The logged text must quote the filter line with its "-F" or "-T" prefix.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(lines[0].starts_with("MatchNameFilterLine: ERROR Invalid name filter pattern: *[z-a]")) << lines[0];
        EXPECT_NE(lines[0].find("EMaskError"), std::string::npos) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("MatchNameFilterLine: ERROR Invalid name filter pattern: -F[abc")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("MatchNameFilterLine: ERROR Invalid name filter pattern: -T C:\\[]"))
            << lines[2];
    }
}

// ---------------------------------------------------------------------------
// Name filter over the list

TEST_F(FilterTest, NameFilterOffPassesEverything) {
    // Enabled is not touched, so the test counts on a fresh profile having the name filter off.
    Profile().NameFilter.List = {"-F*"};
    EXPECT_TRUE(Item("C:\\a.txt", true).MatchesNameFilter());
}

TEST_F(FilterTest, IncludeExceptAndOnlyMatching) {
    TNameFilterProfile& f = Profile().NameFilter;
    f.Enabled = true;
    // The comment and the empty line must be skipped and the blanks around "*.tmp" trimmed. With
    // the blanks kept, the mask could not match "C:\w\a.TMP".
    f.List = {"# comment", "", "  *.tmp \t", "-D*\\cache"};
    struct Case {
        const char* path;
        bool isFile;
        // Whether some line of the list matches. The expected filter result follows from it and
        // NameInclude: with true a match rejects the item, with false only a match lets it
        // through.
        bool matched;
    } cases[] = {
        {"C:\\w\\a.TMP", true, true},
        {"C:\\w\\cache", false, true},
        {"C:\\w\\cache", true, false},
        {"C:\\w\\a.txt", true, false},
    };
    for (const Case& c : cases) {
        Item(c.path, c.isFile);
        f.NameInclude = true;  // "Include all items, except"
        EXPECT_EQ(item_.MatchesNameFilter(), !c.matched) << c.path;
        f.NameInclude = false;
        EXPECT_EQ(item_.MatchesNameFilter(), c.matched) << c.path;
    }
}

TEST_F(FilterTest, AListWithoutPatterns) {
    TNameFilterProfile& f = Profile().NameFilter;
    f.Enabled = true;
    // An empty list and one holding nothing but skipped lines must act alike. Nothing matches, so
    // "all except" passes the item and "only matching" rejects it.
    for (const std::vector<std::string>& list : {std::vector<std::string>{}, {"#x", "", "   "}}) {
        f.List = list;
        Item("C:\\a.txt", true);
        f.NameInclude = true;
        EXPECT_TRUE(item_.MatchesNameFilter());
        f.NameInclude = false;
        EXPECT_FALSE(item_.MatchesNameFilter());
    }
}

TEST_F(FilterTest, TheCacheFollowsTheList) {
    TItemCache cache;
    TNameFilterProfile& f = Profile().NameFilter;
    f.Enabled = true;
    f.NameInclude = false;
    TItemData item(&context_, &cache);
    item.Path = ApplyLongPathPrefix("C:\\a.txt", true);
    f.List = {"*.txt"};
    EXPECT_TRUE(item.MatchesNameFilter());
    // The same item and cache are used again after the list changed. A result or mask kept from
    // "*.txt" without regard to the new list would still pass the file.
    f.List = {"*.doc"};
    EXPECT_FALSE(item.MatchesNameFilter());
}

// ---------------------------------------------------------------------------
// Date filter

struct DateCase {
    // A plain integer, as in the profile, so that rows can also hold values outside the named
    // modes.
    int32_t mode;
    TDateTime value;
    bool passes;
};

TEST_F(FilterTest, DateFilterBounds) {
    TProcessProfile& p = Profile();
    p.FilterDT = true;
    // Only the day of the date values and the time of day of the time values count.
    p.FilterDTDateMin = DT(2024, 1, 1, 17, 45);
    p.FilterDTTimeMin = DT(1999, 9, 9, 0, 0, 0);
    p.FilterDTDateMax = DT(2024, 1, 31, 1, 2, 3);
    p.FilterDTTimeMax = DT(2030, 5, 5, 12, 0, 0);
    // The bounds as the filter should combine them: the day of 1 January with 00:00:00, and the
    // day of 31 January with 12:00:00. The 17:45 in the date value and the year 1999 in the time
    // value must have no influence.
    const TDateTime lower = DT(2024, 1, 1), upper = DT(2024, 1, 31, 12);
    // TDateTime counts in days, so one second is 1/86400.
    const TDateTime second = 1.0 / 86400;
    // Before and After are strict, so a stamp equal to the lower bound fails both. Between
    // includes both ends and fails one second outside either. The unnamed modes 59 and 49 let
    // everything through, even a stamp 100 days below the lower bound.
    const DateCase cases[] = {
        {dfCreatedBefore, lower - second, true},
        {dfCreatedBefore, lower, false},
        {dfCreatedAfter, lower, false},
        {dfCreatedAfter, lower + second, true},
        // After compares with the lower bound, not the upper one.
        {dfCreatedAfter, upper + 1, true},
        {dfCreatedBetween, lower, true},
        {dfCreatedBetween, upper, true},
        {dfCreatedBetween, lower - second, false},
        {dfCreatedBetween, upper + second, false},
        {59, lower - 100, true},
        {49, lower - 100, true},
    };
    for (const DateCase& c : cases) {
        p.FilterDTList = c.mode;
        item_.Created = c.value;
        EXPECT_EQ(item_.MatchesDateFilter(), c.passes) << c.mode << " " << c.value;
    }
}

TEST_F(FilterTest, DateFilterComparesTheChosenTimeStamp) {
    TProcessProfile& p = Profile();
    p.FilterDT = true;
    // The upper bound is left unset. The two Between rows therefore use a chosen stamp from 2019,
    // which fails on the lower bound whatever the upper one is.
    p.FilterDTDateMin = p.FilterDTTimeMin = DT(2020, 1, 1);
    const TDateTime early = DT(2019, 1, 1), late = DT(2021, 1, 1);
    struct Case {
        int32_t mode;
        TDateTime created, modified, accessed;
        bool passes;
    } cases[] = {
        {dfModifiedBefore, late, early, late, true},
        {dfModifiedBefore, early, late, early, false},
        {dfAccessedAfter, early, early, late, true},
        {dfAccessedAfter, late, late, early, false},
        {dfModifiedBetween, early, early, early, false},
        {dfAccessedBetween, late, late, early, false},
    };
    for (const Case& c : cases) {
        p.FilterDTList = c.mode;
        item_.Created = c.created;
        item_.Modified = c.modified;
        item_.Accessed = c.accessed;
        EXPECT_EQ(item_.MatchesDateFilter(), c.passes) << c.mode;
    }
}

TEST_F(FilterTest, DateBoundKeepsMilliseconds) {
    TProcessProfile& p = Profile();
    p.FilterDT = true;
    p.FilterDTList = dfCreatedBefore;
    p.FilterDTDateMin = DT(2024, 1, 1);
    // 30 December 1899 is day zero of TDateTime, which leaves a pure time of day. The bound
    // becomes 10:00:00.500 on 1 January 2024.
    p.FilterDTTimeMin = DT(1899, 12, 30, 10, 0, 0, 500);
    // Half a second below the bound. If the milliseconds were dropped, stamp and bound would be
    // equal and the strict Before would reject the item.
    item_.Created = DT(2024, 1, 1, 10, 0, 0);
    EXPECT_TRUE(item_.MatchesDateFilter());
    p.FilterDTList = dfCreatedAfter;
    EXPECT_FALSE(item_.MatchesDateFilter());
}

TEST_F(FilterTest, DateFilterOffPassesEverything) {
    Profile().FilterDTList = dfCreatedBefore;
    Profile().FilterDTDateMin = Profile().FilterDTTimeMin = DT(1990, 1, 1);
    // Created after the 1990 bound, so this item would be rejected if the filter were on.
    item_.Created = DT(2000, 1, 1);
    EXPECT_TRUE(item_.MatchesDateFilter());
}

// ---------------------------------------------------------------------------
// Size filter

struct SizeCase {
    int32_t mode;
    int32_t unit;
    // Signed like the profile fields they are copied to; the filter reads them as unsigned, as the
    // -1 rows show.
    int32_t min, max;
    uint64_t size;
    bool passes;
};

// Bounds are multiplied by the unit before comparing. Smaller and Greater are strict and look at
// min alone, so 1024 bytes is neither smaller nor greater than 1 KB. Between includes both ends:
// 2..3 MB spans 2097152 to 3145728 bytes, and one byte more fails. 4 GB is 4294967296, which no
// longer fits 32 bits, so the product needs 64. A bound of -1 stands for 4294967295.
const SizeCase kSizeCases[] = {
    {sfBetween, suKilobytes, 1, 1, 1023, false},
    {sfBetween, suKilobytes, 1, 1, 1024, true},
    {sfBetween, suKilobytes, 1, 1, 1025, false},
    {sfSmaller, suBytes, 0, 0, 0, false},
    {sfSmaller, suKilobytes, 1, 0, 1023, true},
    {sfSmaller, suKilobytes, 1, 0, 1024, false},
    {sfGreater, suKilobytes, 1, 0, 1024, false},
    {sfGreater, suKilobytes, 1, 0, 1025, true},
    {sfBetween, suMegabytes, 2, 3, 2 * 1048576 - 1, false},
    {sfBetween, suMegabytes, 2, 3, 3 * 1048576, true},
    {sfBetween, suMegabytes, 2, 3, 3 * 1048576 + 1, false},
    // 64-bit bounds.
    {sfBetween, suGigabytes, 4, 4, 4ull * 1073741824, true},
    {sfGreater, suGigabytes, 4, 0, 4ull * 1073741824 + 1, true},
    {sfSmaller, suGigabytes, 5, 0, 4ull * 1073741824, true},
    // Bounds read as unsigned 32-bit values.
    {sfBetween, suBytes, -1, -1, 4294967295ull, true},
    {sfGreater, suBytes, -1, 0, 4294967295ull, false},
    // An unknown unit counts bytes; an unknown mode passes.
    {sfBetween, 99, 10, 20, 15, true},
    {sfBetween, 99, 10, 20, 1024 * 15, false},
    {73, suBytes, 10, 20, 5, true},
};

TEST_F(FilterTest, SizeFilterBounds) {
    TProcessProfile& p = Profile();
    p.FilterSize = true;
    for (const SizeCase& c : kSizeCases) {
        // All four settings and the size are rewritten for every row, so no value carries over
        // from the row before.
        p.FilterSizeList = c.mode;
        p.FilterUnitList = c.unit;
        p.FilterSizeMin = c.min;
        p.FilterSizeMax = c.max;
        item_.Size = c.size;
        EXPECT_EQ(item_.MatchesSizeFilter(), c.passes)
            << c.mode << " " << c.unit << " " << c.min << ".." << c.max << " size " << c.size;
    }
}

TEST_F(FilterTest, FoldersHaveSizeZero) {
    TProcessProfile& p = Profile();
    p.FilterSize = true;
    p.FilterSizeList = sfSmaller;
    p.FilterSizeMin = 1;
    Item("C:\\dir", false);
    // The size is set by hand here. Zero is below a minimum of 1 in any unit, so the folder
    // passes.
    item_.Size = 0;
    EXPECT_TRUE(item_.MatchesSizeFilter());
    p.FilterSize = false;
    // Nothing is smaller than zero, so with the filter still on this setting would reject the
    // folder. The pass comes from the switch alone.
    p.FilterSizeMin = 0;
    EXPECT_TRUE(item_.MatchesSizeFilter());
}

// ---------------------------------------------------------------------------
// Attribute filter

TEST_F(FilterTest, AttributeFilter) {
    TProcessProfile& p = Profile();
    constexpr uint32_t R = FILE_ATTRIBUTE_READONLY, H = FILE_ATTRIBUTE_HIDDEN, S = FILE_ATTRIBUTE_SYSTEM,
                       A = FILE_ATTRIBUTE_ARCHIVE, C = FILE_ATTRIBUTE_COMPRESSED,
                       I = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    struct Case {
        // A pointer to member lets a row name the one state it changes, while the others stay at
        // their defaults.
        int32_t TProcessProfile::*filter;
        int32_t state;
        uint32_t attributes;
        bool passes;
    } cases[] = {
        {&TProcessProfile::FilterReadOnly, asSet, R, true},
        {&TProcessProfile::FilterReadOnly, asSet, A, false},
        {&TProcessProfile::FilterReadOnly, asClear, R, false},
        {&TProcessProfile::FilterReadOnly, asClear, 0, true},
        {&TProcessProfile::FilterArchive, asSet, A | R, true},
        {&TProcessProfile::FilterHidden, asClear, H, false},
        {&TProcessProfile::FilterSystem, asSet, S, true},
        {&TProcessProfile::FilterSystem, asSet, H, false},
        // Compressed and not-content-indexed cannot be produced on disk here.
        {&TProcessProfile::FilterCompress, asSet, C, true},
        {&TProcessProfile::FilterCompress, asClear, C, false},
        {&TProcessProfile::FilterIndex, asSet, I, true},
        {&TProcessProfile::FilterIndex, asSet, C, false},
        {&TProcessProfile::FilterIndex, asClear, 0, true},
    };
    for (const Case& c : cases) {
        // Clears the state set by the previous row, which would otherwise count as a second
        // condition. The reset comes first so that it cannot undo the switch and the state set
        // below.
        p.SetDefaults();
        p.FilterAttribute = true;
        p.*c.filter = c.state;
        item_.Attributes = c.attributes;
        EXPECT_EQ(item_.MatchesAttributeFilter(), c.passes) << c.state << " " << c.attributes;
        // With the switch off the same item passes, including in the rows that have just failed.
        p.FilterAttribute = false;
        EXPECT_TRUE(item_.MatchesAttributeFilter());
    }
}

TEST_F(FilterTest, EveryStateIgnoredPassesEveryItem) {
    Profile().FilterAttribute = true;
    // Runs from no bit set to all 32 set. No state is assigned, so the test relies on a fresh
    // profile ignoring every attribute.
    for (uint32_t bits : {0u, 0x1u, 0x27u, 0x2827u, 0xFFFFFFFFu}) {
        item_.Attributes = bits;
        EXPECT_TRUE(item_.MatchesAttributeFilter()) << bits;
    }
}

TEST_F(FilterTest, SeveralStatesMustAllHold) {
    TProcessProfile& p = Profile();
    p.FilterAttribute = true;
    p.FilterReadOnly = asSet;
    p.FilterHidden = asClear;
    item_.Attributes = FILE_ATTRIBUTE_READONLY;
    EXPECT_TRUE(item_.MatchesAttributeFilter());
    // Read-only still holds, but hidden now breaks the second condition. One failing state is
    // enough to reject the item.
    item_.Attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    EXPECT_FALSE(item_.MatchesAttributeFilter());
}

// ---------------------------------------------------------------------------
// All four

TEST_F(FilterTest, AllFiltersMustPass) {
    TProcessProfile& p = Profile();
    Item("C:\\w\\a.txt", true);
    item_.Size = 100;
    item_.Created = DT(2023, 1, 1);
    item_.Attributes = FILE_ATTRIBUTE_ARCHIVE;
    // A fresh profile has no filter on, so the item passes before anything is configured.
    EXPECT_TRUE(item_.MatchesFilters());
    // From here each of the four filters is on and just passes: the name matches, 2023 lies before
    // 2024, 100 bytes exceed 99, and the archive bit is set.
    p.NameFilter.Enabled = true;
    p.NameFilter.NameInclude = false;
    p.NameFilter.List = {"*.txt"};
    p.FilterDT = true;
    p.FilterDTList = dfCreatedBefore;
    p.FilterDTDateMin = p.FilterDTTimeMin = DT(2024, 1, 1);
    p.FilterSize = true;
    p.FilterSizeList = sfGreater;
    p.FilterSizeMin = 99;
    p.FilterAttribute = true;
    p.FilterArchive = asSet;
    EXPECT_TRUE(item_.MatchesFilters());
    // Each round breaks one filter, then restores all four values and expects a pass again, so the
    // rejection can only come from that filter. In round 2 the minimum becomes 100, and 100 is not
    // greater than 100.
    for (int failing = 0; failing < 4; ++failing) {
        if (failing == 0) p.NameFilter.List = {"*.doc"};
        if (failing == 1) p.FilterDTList = dfCreatedAfter;
        if (failing == 2) p.FilterSizeMin = 100;
        if (failing == 3) p.FilterArchive = asClear;
        EXPECT_FALSE(item_.MatchesFilters()) << failing;
        p.NameFilter.List = {"*.txt"};
        p.FilterDTList = dfCreatedBefore;
        p.FilterSizeMin = 99;
        p.FilterArchive = asSet;
        EXPECT_TRUE(item_.MatchesFilters()) << failing;
    }
}

}  // namespace
