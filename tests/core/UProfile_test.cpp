#include "core/UProfile.h"

#include <gtest/gtest.h>

#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "runtime/UUtilsWindows.h"
#include "tests/TestSupport.h"

using rtl::TDateTime;

namespace {

using testing_support::DT;

class ProfileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }
};

TEST_F(ProfileTest, DefaultsOfANewProfile) {
    TProcessProfile p;
    for (int32_t v : {p.ReadOnly, p.Hidden, p.Archive, p.System, p.Compress, p.Index, p.FilterReadOnly,
                      p.FilterHidden, p.FilterArchive, p.FilterSystem, p.FilterCompress, p.FilterIndex})
        EXPECT_EQ(v, asIgnored);
    EXPECT_EQ(p.NameList, 0);
    const TDateTimeProfile& dt = p.DateTime;
    EXPECT_FALSE(dt.Enabled);
    for (const TTimestampProfile* t : {&dt.Created, &dt.Modified, &dt.Accessed}) {
        EXPECT_TRUE(t->Date);
        EXPECT_TRUE(t->Time);
        EXPECT_EQ(t->Value, ReferenceNow);
        EXPECT_EQ(t->List, 0);
        EXPECT_FALSE(t->Advanced);
    }
    EXPECT_FALSE(dt.Photo.Date);
    EXPECT_FALSE(dt.Photo.Time);
    EXPECT_EQ(dt.Photo.Value, ReferenceNow);
    EXPECT_FALSE(dt.PhotoAddExif);
    EXPECT_EQ(dt.SequenceValue, ReferenceNow);
    for (int32_t v : {dt.SequenceDay, dt.SequenceHour, dt.SequenceMinute, dt.SequenceMonth, dt.SequenceSecond,
                      dt.SequenceYear, dt.OffsetDay, dt.OffsetHour, dt.OffsetMinute, dt.OffsetMonth,
                      dt.OffsetSecond, dt.OffsetYear})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(dt.LimitDateMin, DT(1980, 1, 1));
    EXPECT_EQ(dt.LimitTimeMin, EarliestDate);
    EXPECT_EQ(dt.LimitDateMax, StartupNow);
    EXPECT_EQ(dt.LimitTimeMax, StartupNow);
    EXPECT_FALSE(dt.Limit || dt.LimitMinForce || dt.LimitMaxForce);
    EXPECT_EQ(dt.RandomDateMin, EarliestDate);
    EXPECT_EQ(dt.RandomTimeMin, EarliestDate);
    EXPECT_EQ(dt.RandomDateMax, StartupNow);
    EXPECT_EQ(dt.RandomTimeMax, StartupNow);
    EXPECT_TRUE(dt.RandomStrict);
    EXPECT_TRUE(dt.MaskDay && dt.MaskMonth && dt.MaskYear && dt.MaskHour && dt.MaskMinute && dt.MaskSecond);
    EXPECT_FALSE(p.SubDir);
    EXPECT_EQ(p.ProcessTarget, ptAll);
    EXPECT_FALSE(p.FilterDT);
    EXPECT_EQ(p.FilterDTList, 50);
    for (TDateTime v : {p.FilterDTDateMin, p.FilterDTTimeMin, p.FilterDTDateMax, p.FilterDTTimeMax})
        EXPECT_EQ(v, ReferenceNow);
    EXPECT_FALSE(p.FilterSize);
    EXPECT_EQ(p.FilterSizeList, 70);
    EXPECT_EQ(p.FilterSizeMin, 0);
    EXPECT_EQ(p.FilterSizeMax, 0);
    EXPECT_EQ(p.FilterUnitList, 80);
    EXPECT_FALSE(p.FilterAttribute);
    EXPECT_FALSE(p.NameFilter.Enabled);
    EXPECT_TRUE(p.NameFilter.NameInclude);
    EXPECT_FALSE(p.NameFilter.NameGroup);
    EXPECT_TRUE(p.NameFilter.List.empty());
    EXPECT_TRUE(p.DetailedLogging);
    EXPECT_TRUE(p.ExportHeader);
    EXPECT_FALSE(p.ExportAutoCreate);
    EXPECT_TRUE(p.ShowExportConfirmation);
    EXPECT_EQ(p.ExportLocation, GetDesktopFolder());
    EXPECT_FALSE(p.Simulate);
    EXPECT_FALSE(p.HasFilters());
    EXPECT_FALSE(p.NeedsItemUpdate(true));
}

TEST_F(ProfileTest, SetDefaultsLeavesSimulateAndEmptiesPatterns) {
    TProcessProfile p;
    p.Simulate = true;
    p.ReadOnly = asSet;
    p.NameFilter.List = {"*.txt"};
    p.SetDefaults();
    EXPECT_TRUE(p.Simulate);
    EXPECT_EQ(p.ReadOnly, asIgnored);
    EXPECT_TRUE(p.NameFilter.List.empty());
}

TEST_F(ProfileTest, TargetPredicates) {
    TTimestampProfile t;
    t.Advanced = true;
    t.Date = t.Time = true;
    t.List = 0;
    EXPECT_FALSE(t.IsActive());
    t.List = 22;
    EXPECT_TRUE(t.IsActive());
    t.Advanced = false;
    t.Date = t.Time = false;
    EXPECT_FALSE(t.IsActive());
    t.Time = true;
    EXPECT_TRUE(t.IsActive());
}

TEST_F(ProfileTest, ProfilePredicates) {
    TProcessProfile p;
    p.Index = asSet;
    EXPECT_FALSE(p.NeedsItemUpdate(false));
    EXPECT_TRUE(p.NeedsItemUpdate(true));
    p.Index = asIgnored;
    p.NameList = 35;
    EXPECT_TRUE(p.NeedsItemUpdate(false));
    p.NameList = 0;
    p.DateTime.Created.Date = true;  // active, but the part is off
    EXPECT_FALSE(p.NeedsItemUpdate(true));
    p.DateTime.Enabled = true;
    EXPECT_TRUE(p.DateTime.AnySystemTargetActive());
    EXPECT_TRUE(p.NeedsItemUpdate(false));

    TProcessProfile q;
    q.DateTime.Created.Date = q.DateTime.Created.Time = false;
    q.DateTime.Modified.Date = q.DateTime.Modified.Time = false;
    q.DateTime.Accessed.Date = q.DateTime.Accessed.Time = false;
    q.DateTime.Enabled = true;
    EXPECT_FALSE(q.DateTime.AnyTargetActive());
    q.DateTime.Photo.Time = true;
    EXPECT_FALSE(q.DateTime.AnySystemTargetActive());
    EXPECT_TRUE(q.DateTime.AnyTargetActive());

    EXPECT_FALSE(p.DateTime.UsesOldestNewest());
    p.DateTime.Enabled = false;
    p.DateTime.Created.Advanced = true;
    p.DateTime.Created.List = 19;
    EXPECT_TRUE(p.DateTime.UsesOldestNewest());
    EXPECT_TRUE(p.NeedsLeafScan(1));
    EXPECT_FALSE(p.NeedsLeafScan(0));
    p.DateTime.Created.List = 21;
    p.DateTime.Accessed.Advanced = true;
    p.DateTime.Accessed.List = 17;
    EXPECT_TRUE(p.DateTime.UsesOldestNewest());
    p.DateTime.Accessed.Advanced = false;
    EXPECT_FALSE(p.DateTime.UsesOldestNewest());

    const struct {
        TProcessTarget target;
        bool files, folders;
    } targets[] = {{ptAll, true, true}, {ptFiles, true, false}, {ptFolders, false, true}};
    for (const auto& c : targets) {
        p.ProcessTarget = c.target;
        EXPECT_EQ(p.ProcessFiles(), c.files);
        EXPECT_EQ(p.ProcessFolders(), c.folders);
    }

    for (bool TProcessProfile::*filter : {&TProcessProfile::FilterDT, &TProcessProfile::FilterSize,
                                          &TProcessProfile::FilterAttribute}) {
        TProcessProfile f;
        f.*filter = true;
        EXPECT_TRUE(f.HasFilters());
    }
    TProcessProfile n;
    n.NameFilter.Enabled = true;
    EXPECT_TRUE(n.HasFilters());
}

TEST_F(ProfileTest, DateMaskMerge) {
    TDateTimeProfile dt;
    const TDateTime current = DT(2024, 1, 31, 10, 0, 0);
    const TDateTime requested = DT(2023, 2, 15, 8, 30, 45);
    EXPECT_EQ(dt.ApplyDateMask(current, requested, true, false), DT(2023, 2, 15, 10, 0, 0));
    EXPECT_EQ(dt.ApplyDateMask(current, requested, false, true), DT(2024, 1, 31, 8, 30, 45));
    EXPECT_EQ(dt.ApplyDateMask(current, requested, true, true), DT(2023, 2, 15, 8, 30, 45));

    dt.MaskMonth = dt.MaskYear = dt.MaskHour = dt.MaskMinute = dt.MaskSecond = false;
    EXPECT_EQ(dt.ApplyDateMask(current, requested, true, true), DT(2024, 1, 15, 10, 0, 0));

    // Day 31 into June: invalid, the current value without milliseconds.
    TDateTime merged = 0;
    const TDateTime june = DT(2024, 6, 10, 12, 13, 14, 567);
    EXPECT_FALSE(dt.TryApplyDateMask(june, DT(2024, 5, 31), true, true, merged));
    EXPECT_EQ(merged, june);
    EXPECT_EQ(dt.ApplyDateMask(june, DT(2024, 5, 31), true, true), DT(2024, 6, 10, 12, 13, 14));

    // 29 February into a common year.
    dt.MaskMonth = true;
    EXPECT_FALSE(dt.TryApplyDateMask(DT(2023, 3, 1), DT(2024, 2, 29), true, false, merged));
    EXPECT_TRUE(dt.TryApplyDateMask(DT(2028, 3, 1), DT(2024, 2, 29), true, false, merged));
    EXPECT_EQ(merged, DT(2028, 2, 29));

    // Both switches off: the current value without milliseconds.
    EXPECT_TRUE(dt.TryApplyDateMask(june, requested, false, false, merged));
    EXPECT_EQ(merged, DT(2024, 6, 10, 12, 13, 14));
    // The requested value's milliseconds are never taken.
    TDateTimeProfile all;
    EXPECT_EQ(all.ApplyDateMask(june, DT(2020, 2, 2, 2, 2, 2, 999), true, true), DT(2020, 2, 2, 2, 2, 2));
}

TEST_F(ProfileTest, BasicTargetsAndPhoto) {
    TDateTimeProfile dt;
    dt.Created = {false, true, false, DT(2020, 5, 6, 7, 8, 9), 0};
    dt.Modified = {true, true, true, DT(2001, 1, 1), 6};  // advanced: untouched
    dt.Accessed = {false, false, false, DT(2001, 1, 1), 0};
    const TDateTime c0 = DT(2024, 1, 2, 3, 4, 5, 600);
    TDateTime c = c0, m = c0, a = c0;
    dt.ApplyBasicTargets(c, m, a);
    EXPECT_EQ(c, c0);  // the part is off
    EXPECT_EQ(m, c0);
    dt.Enabled = true;
    dt.ApplyBasicTargets(c, m, a);
    EXPECT_EQ(c, DT(2020, 5, 6, 3, 4, 5));
    EXPECT_EQ(m, c0);
    EXPECT_EQ(a, DT(2024, 1, 2, 3, 4, 5));  // both switches off: milliseconds gone

    TDateTime photo = 0;
    dt.Photo = {false, false, false, DT(2019, 9, 9, 9, 9, 9), 0};
    EXPECT_FALSE(dt.ApplyBasicPhoto(c0, true, photo));
    EXPECT_EQ(photo, c0);
    dt.Photo.Time = true;
    EXPECT_TRUE(dt.ApplyBasicPhoto(c0, true, photo));
    EXPECT_EQ(photo, DT(2024, 1, 2, 9, 9, 9));
    EXPECT_TRUE(dt.ApplyBasicPhoto(c0, false, photo));
    EXPECT_EQ(photo, DT(2019, 9, 9, 9, 9, 9));
    dt.Photo.Advanced = true;
    EXPECT_FALSE(dt.ApplyBasicPhoto(c0, true, photo));
    dt.Photo.Advanced = false;
    dt.Enabled = false;
    EXPECT_FALSE(dt.ApplyBasicPhoto(c0, true, photo));
}

TEST_F(ProfileTest, TrimPattern) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\u3000\u00a0\t*.jpg\u200b ", "*.jpg"},
        {"two\u00a0words", "two\u00a0words"},
        {" \u205f\u202f\u2000 x \u200a\u3000\r\n", "x"},
        {"\u200c*.x\u200c", "\u200c*.x\u200c"},  // not in the set
        {"\u2003\u2003", ""},
        {"", ""},
        {"\x01\x1f" "a b", "a b"},
        {"\xc2 a", "\xc2 a"},  // a malformed byte stops the trimming
    };
    for (const auto& c : cases) EXPECT_EQ(TNameFilterProfile::TrimPattern(c.in), c.out) << c.in;
}

TEST_F(ProfileTest, NormalisePatternList) {
    const struct {
        TPatternList in;
        int32_t max;
        TPatternList out;
    } cases[] = {
        {{"", "*.txt", "", "", "*.TXT", "#  note", "C:\\Temp\\", " "},
         1000,
         {"*.txt", "", "#  note", "C:\\Temp"}},
        {{"a", "", "b", "c"}, 2, {"a", "b"}},
        {{"a", "", "b", "c"}, 3, {"a", "", "b"}},
        {{"a", "", "b", "c"}, 4, {"a", "", "b", "c"}},
        {{"a", "b"}, 0, {}},
        {{"a", "b"}, -1, {}},
        {{"  #x", "#x", "  #x"}, 10, {"  #x", "#x", "  #x"}},  // comments stay as they are, duplicates too
        {{"dir\\", "DIR", "", "dir/", "", "z"}, 10, {"dir", "", "z"}},
        {{" \u3000"}, 10, {}},
    };
    for (const auto& c : cases) {
        TPatternList target = {"old"};
        TNameFilterProfile::NormalisePatternList(c.in, target, c.max);
        EXPECT_EQ(target, c.out);
    }
}

TEST_F(ProfileTest, NormalisePatternListInPlace) {
    TPatternList list = {"", "*.txt", "", "", "*.TXT", "#  note", "C:\\Temp\\", " "};
    TNameFilterProfile::NormalisePatternList(list, list, 1000);
    EXPECT_EQ(list, (TPatternList{"*.txt", "", "#  note", "C:\\Temp"}));
    TNameFilterProfile::NormalisePatternList(list, list, 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(ProfileTest, HasActivePattern) {
    EXPECT_FALSE(TNameFilterProfile::HasActivePattern({}));
    EXPECT_FALSE(TNameFilterProfile::HasActivePattern({"# a", "", " \t", " #b"}));
    EXPECT_TRUE(TNameFilterProfile::HasActivePattern({"# a", " *.x "}));
}

TEST_F(ProfileTest, SizeUnitFactors) {
    EXPECT_EQ(SizeUnitFactor(suBytes), 1);
    EXPECT_EQ(SizeUnitFactor(suKilobytes), 1024);
    EXPECT_EQ(SizeUnitFactor(suMegabytes), 1048576);
    EXPECT_EQ(SizeUnitFactor(suGigabytes), 1073741824);
}

}  // namespace
