// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UDateCalc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItem.h"
#include "rtl/DateIncrement.h"
#include "rtl/Random.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;

using testing_support::DebugLogCapture;
using Lines = std::vector<std::string>;

namespace {

using testing_support::DT;

// Dates are compared as log text where arithmetic is involved, so a tiny rounding difference
// between floating-point values does not fail a test.
std::string L(TDateTime v) { return FormatLogTimestamp(v); }

const std::string kFolder = "\\\\?\\C:\\Data\\";

// Starts each test from a profile that changes nothing, so a test switches on just the step it
// examines. Most run the whole of ApplyProfile on item_; some call a single calculation directly.
// The sequence counter lives in context_ and moves with every ApplyProfile call.
class DateCalcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes random draws repeat from run to run.
        rtl::RandSeed(1);
        TProcessProfile& p = profile();
        p.NameList = rmNoChange;
        for (int32_t* action : {&p.Archive, &p.Compress, &p.Hidden, &p.Index, &p.ReadOnly, &p.System})
            *action = asIgnored;
        dt().Enabled = true;
        for (TTimestampProfile* t : {&dt().Created, &dt().Modified, &dt().Accessed, &dt().Photo}) {
            t->Advanced = false;
            // With both switches off the basic step keeps the item's own date and time; the Value
            // set below then has no effect.
            t->Date = t->Time = false;
            t->List = tmNoChange;
            t->Value = DT(2000, 1, 1);
        }
        dt().PhotoAddExif = false;
        dt().Limit = false;
        SetItem(item_, "file.txt");
        context_.Result->ResetCounters();
        context_.SequenceIndex = 0;
        // Sequence tests count from this moment; element n is this date plus n steps.
        context_.SequenceBase = DT(2024, 1, 1);
    }

    TProcessProfile& profile() { return *context_.Profile; }
    TDateTimeProfile& dt() { return context_.Profile->DateTime; }

    // Gives the item a path and four dates that differ in every part, so a value taken from the
    // wrong field shows. Flags such as IsPhoto, HasExifDate, PhotoChanged and IsReparsePoint and
    // the attributes are not reset, so a loop must set those it relies on.
    void SetItem(TItemData& item, const std::string& name) {
        item.Path = item.OriginalPath = kFolder + name;
        item.Created = item.OriginalCreated = DT(2021, 1, 10, 1, 1, 1);
        item.Modified = item.OriginalModified = DT(2021, 2, 20, 2, 2, 2);
        item.Accessed = item.OriginalAccessed = DT(2021, 3, 30, 3, 3, 3);
        item.Photo = item.OriginalPhoto = DT(2019, 4, 14, 4, 4, 4);
        item.IsFile = true;
    }
    // Switches the target from its basic value to the given mode; Date and Time stay as they were,
    // because other targets may read them through the row modes.
    void Advanced(TTimestampProfile& t, int32_t mode) {
        t.Advanced = true;
        t.List = mode;
    }
    void MaskOnly(bool day, bool month, bool year, bool hour, bool minute, bool second) {
        dt().MaskDay = day;
        dt().MaskMonth = month;
        dt().MaskYear = year;
        dt().MaskHour = hour;
        dt().MaskMinute = minute;
        dt().MaskSecond = second;
    }
    // Stores each bound as separate date and time fields, adding a stray part to some of them to
    // show that it is ignored.
    void SetLimit(TDateTime min, TDateTime max, bool minForce, bool maxForce) {
        dt().Limit = true;
        dt().LimitDateMin = rtl::DateOf(min);
        // The 1990 day must not matter; only the time of day is taken from this field.
        dt().LimitTimeMin = DT(1990, 5, 5) + rtl::TimeOf(min);
        dt().LimitDateMax = rtl::DateOf(max) + 0.9;  // only the day counts
        dt().LimitTimeMax = rtl::TimeOf(max);
        dt().LimitMinForce = minForce;
        dt().LimitMaxForce = maxForce;
    }
    // Calls the offset calculation directly, without the profile's own offset counts. The order is
    // day, month, year, then hour, minute, second.
    TDateTime Offset(TDateTime value, int64_t day, int64_t month, int64_t year, int64_t hour, int64_t minute,
                     int64_t second, bool limit = false) {
        return CalculateProfileOffset(item_, value, day, month, year, hour, minute, second, limit);
    }
    // One offset from `from` for each row: exactly the row's expected value.
    struct OffsetRow {
        int64_t day, month, year, hour, minute, second;
        TDateTime expected;
    };
    // Compares the values exactly, not as text; the message names the six counts because the rows
    // share one start date.
    void ExpectOffsets(TDateTime from, std::initializer_list<OffsetRow> rows, bool limit = false) {
        for (const OffsetRow& r : rows)
            EXPECT_EQ(Offset(from, r.day, r.month, r.year, r.hour, r.minute, r.second, limit), r.expected)
                << "offset " << r.day << " " << r.month << " " << r.year << " " << r.hour << " " << r.minute << " "
                << r.second;
    }

    // Declared before item_, which is constructed with a pointer to it.
    TAppContext context_;
    TItemData item_{&context_};
};

// ---- name case ------------------------------------------------------------

TEST_F(DateCalcTest, NameCases) {
    // A folder's name is treated as a whole, so "my.dir" has no extension to change, while
    // ".gitignore" as a file is all extension and no name.
    struct Case {
        bool isFile;
        const char* name;
        int32_t mode;
        const char* expected;
    };
    static const Case cases[] = {
        {false, "Photos 2024.old", rmBothUpper, "PHOTOS 2024.OLD"},
        {true, "a.b.txt", rmExtUpper, "a.b.TXT"},
        {true, "My File.JPG", rmNameUpper, "MY FILE.JPG"},
        {true, "My File.JPG", rmBothUpper, "MY FILE.JPG"},
        {true, "My File.JPG", rmNameLower, "my file.JPG"},
        {true, "My File.JPG", rmExtLower, "My File.jpg"},
        {true, "My File.JPG", rmBothLower, "my file.jpg"},
        {true, "mY fILE.JPG", rmNameCapital, "My File.JPG"},
        {true, "mY fILE.JPG", rmExtCapital, "mY fILE.Jpg"},
        {true, "mY fILE.JPG", rmBothCapital, "My File.Jpg"},
        {true, "My File.JPG", rmNoChange, "My File.JPG"},
        {true, "My File.JPG", 39, "My File.JPG"},
        {true, "README", rmExtLower, "README"},
        {true, "README", rmNameLower, "readme"},
        {true, ".gitignore", rmNameUpper, ".gitignore"},
        {true, ".gitignore", rmExtUpper, ".GITIGNORE"},
        {true, "archive.tar.GZ", rmBothCapital, "Archive.Tar.Gz"},
        {false, "my.dir", rmExtUpper, "my.dir"},
        {false, "my.dir", rmBothCapital, "My.Dir"},
        {true, "ÉCOLE-été.TXT", rmBothCapital, "École-Été.Txt"},
        {true, "ÉCOLE-été.TXT", rmBothLower, "école-été.txt"},
        {true, "straße.txt", rmNameUpper, "STRAßE.txt"},
        {true, "ωμέγα.ΤΧΤ", rmBothLower, "ωμέγα.τχτ"},
        // Capitalising changes the letter case only.
        {true, " notes.txt", rmNameCapital, " Notes.txt"},
        {true, "  two  words  .txt", rmBothCapital, "  Two  Words  .Txt"},
        {true, " notes. txt", rmExtCapital, " notes. Txt"},
        {false, " folder ", rmNameCapital, " Folder "},
    };
    for (const Case& c : cases) {
        // ApplyProfile overwrites Path, so each row must begin from a fresh item.
        SetItem(item_, c.name);
        item_.IsFile = c.isFile;
        // An unknown mode such as 39 leaves the name as it is.
        profile().NameList = c.mode;
        ASSERT_TRUE(ApplyProfile(item_));
        EXPECT_EQ(item_.Path, kFolder + c.expected) << c.name << " mode " << c.mode;
        // The original path survives the renaming step, so the old name is still at hand
        // afterwards.
        EXPECT_EQ(item_.OriginalPath, kFolder + c.name);
    }
}

TEST_F(DateCalcTest, BuildCaseNameJoinsNameAndExtension) {
    profile().NameList = rmExtCapital;
    // The extension is passed with its dot, and capitalising acts on the first letter after it.
    EXPECT_EQ(BuildCaseName(item_, "photo", ".JPG"), "photo.Jpg");
    profile().NameList = rmNameUpper;
    // An empty name part is accepted and adds nothing.
    EXPECT_EQ(BuildCaseName(item_, "", ".txt"), ".txt");
}

// ---- attributes -----------------------------------------------------------

TEST_F(DateCalcTest, AttributesAndTheNtfsOnlyActions) {
    // The Windows attribute bits, written out so that the expected masks can be checked by hand.
    constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kArchive = 0x20, kCompressed = 0x800,
                       kNotIndexed = 0x2000;
    profile().ReadOnly = asSet;
    profile().Hidden = asClear;
    profile().System = asIgnored;
    profile().Archive = asClear;
    // Setting the Index action turns the not-indexed bit on; clearing it turns that bit off.
    profile().Index = asSet;
    profile().Compress = asSet;
    // Starts from 0x26 (hidden, system, archive). Read-only is added, hidden and archive go,
    // system is ignored: 0x5. On NTFS 0x800 and 0x2000 join it, giving 0x2805.
    for (bool ntfs : {false, true}) {
        SetItem(item_, "a.txt");
        item_.IsNtfs = ntfs;
        item_.Attributes = item_.OriginalAttributes = kHidden | kSystem | kArchive;
        ASSERT_TRUE(ApplyProfile(item_));
        EXPECT_EQ(item_.Attributes, kReadOnly | kSystem | (ntfs ? kCompressed | kNotIndexed : 0u)) << ntfs;
    }
    profile().Index = asClear;
    profile().Compress = asClear;
    item_.IsNtfs = true;
    item_.Attributes = kCompressed | kNotIndexed;
    ASSERT_TRUE(ApplyProfile(item_));
    // Both NTFS bits are cleared again; read-only appears because its action is still set.
    EXPECT_EQ(item_.Attributes, kReadOnly);
}

// ---- basic and advanced chain ---------------------------------------------

TEST_F(DateCalcTest, BasicThenAdvancedChain) {
    // Basic created: date part of its value only.
    dt().Created.Date = true;
    // Only the date is switched on, so the created value becomes 2010-07-08 with the item's own
    // 01:01:01.
    dt().Created.Value = DT(2010, 7, 8, 9, 10, 11);
    // Modified from the created row (its switches: date only), accessed from
    // the modified row (its switches: time only).
    Advanced(dt().Modified, tmCreatedRow);
    // Does not affect the modified value itself, which goes by the created row's switches; it
    // decides what the accessed target takes.
    dt().Modified.Time = true;
    Advanced(dt().Accessed, tmModifiedRow);
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_EQ(L(item_.Created), L(DT(2010, 7, 8, 1, 1, 1)));
    // The date comes from the created value after its basic step, not from the item's original
    // 2021-01-10. The time stays the item's own 02:02:02.
    EXPECT_EQ(L(item_.Modified), L(DT(2010, 7, 8, 2, 2, 2)));
    // Takes only the time 02:02:02 from modified and keeps its own date.
    EXPECT_EQ(L(item_.Accessed), L(DT(2021, 3, 30, 2, 2, 2)));
}

TEST_F(DateCalcTest, EveryAdvancedModeOfTheCreatedTarget) {
    const TDateTime run = context_.Result->RunNow;
    // Two files and two folders, so that newest and oldest differ and a mix-up between files and
    // folders would show. The three dates are created, modified and accessed.
    context_.Result->AddLeafItem(true, DT(2015, 1, 1), DT(2015, 2, 2), DT(2015, 3, 3));
    context_.Result->AddLeafItem(true, DT(2016, 1, 1), DT(2016, 2, 2), DT(2016, 3, 3));
    context_.Result->AddLeafItem(false, DT(2011, 1, 1), DT(2011, 2, 2), DT(2011, 3, 3));
    context_.Result->AddLeafItem(false, DT(2012, 1, 1), DT(2012, 2, 2), DT(2012, 3, 3));
    dt().Created.Date = dt().Created.Time = true;
    dt().Modified.Date = true;  // row switches of modes 2 and 4
    dt().Photo.Time = true;
    // The photo row supplies this profile value, so its mode yields 09:09:09 and not the 04:04:04
    // of the item's photo date.
    dt().Photo.Value = DT(1999, 9, 9, 9, 9, 9);
    // One day forward and two hours back: 2021-01-10 01:01:01 becomes 2021-01-10 23:01:01.
    dt().OffsetDay = 1;
    dt().OffsetHour = -2;
    const TDateTime created = DT(2021, 1, 10, 1, 1, 1);
    struct Case {
        int32_t mode;
        bool hasExif;
        TDateTime expected;  // 0: untouched, milliseconds and all
    };
    // The rows cover the known modes, numbers without a meaning for this target, and the photo
    // date with and without EXIF. The last two kinds must leave the value alone when there is
    // nothing to take.
    const Case cases[] = {
        {tmNoChange, false, 0},
        {9, false, 0},
        {14, false, 0},
        {tmRandom, false, 0},
        {99, false, 0},
        {tmCreatedRow, false, created},
        {tmModifiedRow, false, DT(2021, 2, 20, 1, 1, 1)},
        {tmAccessedRow, false, created},  // the accessed row has both switches off
        {tmPhotoRow, false, DT(2021, 1, 10, 9, 9, 9)},
        {tmItemCreated, false, DT(2021, 1, 10, 1, 1, 1)},
        {tmItemModified, false, DT(2021, 2, 20, 2, 2, 2)},
        {tmItemAccessed, false, DT(2021, 3, 30, 3, 3, 3)},
        {tmItemPhoto, false, 0},
        {tmItemPhoto, true, DT(2019, 4, 14, 4, 4, 4)},
        {tmOffset, false, DT(2021, 1, 10, 23, 1, 1)},
        {tmNewestFile, false, DT(2016, 1, 1)},
        {tmOldestFile, false, DT(2015, 1, 1)},
        {tmNewestFolder, false, DT(2012, 1, 1)},
        {tmOldestFolder, false, DT(2011, 1, 1)},
        {tmSequence, false, DT(2024, 1, 1)},
        {tmNow, false, run},
    };
    for (const Case& c : cases) {
        SetItem(item_, "a.jpg");
        item_.Created = DT(2021, 1, 10, 1, 1, 1, 500);  // milliseconds go with the mask merge
        item_.HasExifDate = c.hasExif;
        dt().Created.List = c.mode;
        dt().Created.Advanced = true;
        TDateTime value = item_.Created;
        // Called on its own, so no basic step interferes. The 0 stands for the created target and
        // makes the range modes pick created dates.
        ApplyAdvancedTarget(item_, value, dt().Created, 0);
        if (c.expected == 0)
            EXPECT_EQ(value, item_.Created) << "mode " << c.mode;
        else
            EXPECT_EQ(L(value), L(c.expected)) << "mode " << c.mode;
    }
    // A basic target, or the date-time part switched off, does nothing here.
    TDateTime value = created;
    // tmNow would visibly change the value, so an unchanged result proves that the switch stopped
    // it.
    dt().Created.List = tmNow;
    dt().Created.Advanced = false;
    ApplyAdvancedTarget(item_, value, dt().Created, 0);
    EXPECT_EQ(value, created);
    dt().Created.Advanced = true;
    // The target is advanced again here, leaving the master switch as the only reason for doing
    // nothing.
    dt().Enabled = false;
    ApplyAdvancedTarget(item_, value, dt().Created, 0);
    EXPECT_EQ(value, created);
}

TEST_F(DateCalcTest, RangeModesTakeTheirOwnKind) {
    context_.Result->AddLeafItem(true, DT(2015, 1, 1), DT(2015, 2, 2), DT(2015, 3, 3));
    // The same mode on three targets must give three different dates, each from its own column of
    // the scanned file.
    for (TTimestampProfile* t : {&dt().Created, &dt().Modified, &dt().Accessed}) Advanced(*t, tmNewestFile);
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_EQ(L(item_.Created), L(DT(2015, 1, 1)));
    EXPECT_EQ(L(item_.Modified), L(DT(2015, 2, 2)));
    EXPECT_EQ(L(item_.Accessed), L(DT(2015, 3, 3)));

    // A reparse point, or no scan yet, keeps its values.
    SetItem(item_, "link");
    // SetItem has restored the dates, and the range from the scan is still present, so only this
    // flag keeps the values.
    item_.IsReparsePoint = true;
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_EQ(item_.Created, DT(2021, 1, 10, 1, 1, 1));
    item_.IsReparsePoint = false;
    // The flag is off again by now, so the emptied ranges are the sole reason that nothing
    // changes.
    context_.Result->ClearRanges();
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_EQ(item_.Modified, DT(2021, 2, 20, 2, 2, 2));
}

TEST_F(DateCalcTest, MaskDecidesForAdvancedValues) {
    Advanced(dt().Created, tmNow);
    // Differs from the item's 2021-01-10 01:01:01 in all six parts, so each mask switch leaves its
    // own trace.
    context_.Result->RunNow = DT(2030, 12, 25, 20, 30, 40);
    struct Case {
        bool day, month, year, hour, minute, second;
        TDateTime expected;
    };
    const Case cases[] = {
        {false, false, true, false, false, false, DT(2030, 1, 10, 1, 1, 1)},
        {true, false, false, false, false, true, DT(2021, 1, 25, 1, 1, 40)},
        {false, true, false, true, true, false, DT(2021, 12, 10, 20, 30, 1)},
        {false, false, false, false, false, false, DT(2021, 1, 10, 1, 1, 1)},
        {true, true, true, true, true, true, DT(2030, 12, 25, 20, 30, 40)},
    };
    for (const Case& c : cases) {
        SetItem(item_, "a.txt");
        // A part switched on comes from the new value, the rest from the item: year alone turns
        // 2021-01-10 into 2030-01-10.
        MaskOnly(c.day, c.month, c.year, c.hour, c.minute, c.second);
        ASSERT_TRUE(ApplyProfile(item_));
        EXPECT_EQ(L(item_.Created), L(c.expected));
    }
    // Day 31 into a 30-day month keeps the current value.
    MaskOnly(true, false, false, false, false, false);
    context_.Result->RunNow = DT(2030, 1, 31);
    SetItem(item_, "a.txt");
    // June has 30 days, so day 31 cannot be merged. The value is kept whole, not moved to June 30.
    item_.Created = DT(2021, 6, 10, 8);
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_EQ(L(item_.Created), L(DT(2021, 6, 10, 8)));
}

TEST_F(DateCalcTest, RunTimeIsTheSameForEveryItem) {
    Advanced(dt().Modified, tmNow);
    for (const char* name : {"a.txt", "b.txt", "c"}) {
        SetItem(item_, name);
        ASSERT_TRUE(ApplyProfile(item_));
        // Equal to the last bit: items share the moment stored for the run and do not read the
        // clock one by one.
        EXPECT_EQ(item_.Modified, context_.Result->RunNow);
    }
}

// ---- offset and limit -----------------------------------------------------

TEST_F(DateCalcTest, OffsetsFollowTheCalendar) {
    struct Case {
        TDateTime from;
        int64_t day, month, year, hour, minute, second;
        TDateTime expected;
    };
    // Months and years clamp the day: 2024-01-31 plus one month is 2024-02-29. The order shows in
    // 2024-01-30 plus one day and one month: 01-31, then 02-29, whereas the month first would end
    // on 03-01. Results outside 1601 to 9999 stop at the nearest end.
    const Case cases[] = {
        {DT(2024, 1, 31, 10), 0, 1, 0, 0, 0, 0, DT(2024, 2, 29, 10)},
        {DT(2024, 2, 29), 0, 0, -1, 0, 0, 0, DT(2023, 2, 28)},
        {DT(2024, 2, 29, 12), 0, 0, 4, 0, 0, 0, DT(2028, 2, 29, 12)},
        {DT(2023, 3, 31), 0, -1, 0, 0, 0, 0, DT(2023, 2, 28)},
        {DT(2024, 12, 31, 23, 59, 59), 0, 0, 0, 0, 0, 1, DT(2025, 1, 1)},
        // Seconds, minutes, hours and days first, then months, then years.
        {DT(2024, 1, 30), 1, 1, 0, 0, 0, 0, DT(2024, 2, 29)},
        {DT(2024, 2, 28, 23), 0, 12, 1, 1, 0, 0, DT(2026, 2, 28)},
        {DT(2020, 5, 5, 5, 5, 5), -1, 0, 0, 25, -61, 3600, DT(2020, 5, 5, 6, 4, 5)},
        {DT(1899, 12, 29, 6), 0, 0, 0, 20, 0, 0, DT(1899, 12, 30, 2)},
        {DT(1899, 12, 30, 2), 0, 0, 0, -20, 0, 0, DT(1899, 12, 29, 6)},
        {DT(1800, 6, 1), 0, 0, -500, 0, 0, 0, DT(1601, 1, 1)},
        {DT(1601, 1, 1, 0, 0, 1), 0, 0, 0, 0, 0, -2, DT(1601, 1, 1)},
        {DT(9999, 12, 31, 23, 59, 58), 0, 0, 0, 0, 0, 1, DT(9999, 12, 31, 23, 59, 59)},
    };
    // Two rows cross day zero. Before it the fraction still counts forward, so 1899-12-29 06:00 is
    // stored as -1.25, and plainly adding 20 hours would give the wrong time instead of 1899-12-30
    // 02:00.
    for (const Case& c : cases)
        EXPECT_EQ(L(Offset(c.from, c.day, c.month, c.year, c.hour, c.minute, c.second)), L(c.expected))
            << L(c.from);
}

TEST_F(DateCalcTest, OffsetsSaturateWithWarnings) {
    DebugLogCapture log;
    // The ends of the supported range, to which results are pinned.
    const TDateTime lowest = DT(1601, 1, 1), highest = DT(9999, 12, 31, 23, 59, 59);
    // The year 1300 is a valid date that is merely too early, so it is raised to 1601 without a
    // warning.
    EXPECT_EQ(Offset(DT(1800, 6, 1), 0, 0, -500, 0, 0, 0), lowest);
    EXPECT_TRUE(log.Lines("CalculateProfileOffset: ").empty());
    // The direction is the sign of the first count in year, month, day order.
    ExpectOffsets(DT(2000, 1, 1), {
                                      {0, 0, 9000, 0, 0, 0, highest},
                                      {0, 0, -2000, 0, 0, 0, lowest},
                                      {-1, 0, 9000, 0, 0, 0, highest},
                                      {5000000, 0, -1, 0, 0, 0, lowest},
                                  });
    // Years 11000 and 0 cannot be expressed as dates, so those rows warn. In the last row five
    // million days go far past the year 9999, yet the result is the lowest date, because the year
    // count of -1 decides the direction.
    EXPECT_EQ(log.Lines("CalculateProfileOffset: "),
              Lines(4, "CalculateProfileOffset: WARNING Date offset exceeds the supported date range"));
    // Seconds beyond 32 bits carry into days, months into years.
    ExpectOffsets(DT(2000, 1, 1), {
                                      {0, 0, 0, 0, 0, int64_t(1) << 31, DT(2068, 1, 19, 3, 14, 8)},
                                      {0, -(int64_t(1) << 31) - 1, 0, 0, 0, 0, lowest},
                                      {0, 0, 0, 0, 0, -(int64_t(1) << 31), DT(1931, 12, 13, 20, 45, 52)},
                                      {int64_t(1) << 32, 0, 0, 0, 0, 0, highest},
                                  });
    // The capture still holds the first four lines. The two rows of 2^31 seconds add none, since
    // they carry into 24855 days and stay within range; the months and the 2^32 days add one each.
    const Lines lines = log.Lines("CalculateProfileOffset: ");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "CalculateProfileOffset: WARNING Date offset exceeds the supported date range");
    EXPECT_EQ(lines[5], "CalculateProfileOffset: WARNING Date offset exceeds the supported integer range");
}

TEST_F(DateCalcTest, LimitHoldsTheOffsetResult) {
    // One month later is 2020-12-15, inside the limit; two months give 2021-01-15, above it;
    // eleven months back give 2019-12-15, below it.
    const TDateTime before = DT(2020, 11, 15, 8);
    struct Case {
        bool minForce, maxForce;
        int64_t months;  // the offset
        TDateTime expected;
    };
    // Each force switch works for its own side only. Without it an outside result is thrown away
    // and the starting value returned, not the nearest bound.
    const Case cases[] = {
        {false, false, 1, DT(2020, 12, 15, 8)},     // inside
        {false, false, 2, before},                  // above, discarded
        {false, true, 2, DT(2020, 12, 31, 18, 30)}, // pinned to the maximum
        {true, false, 2, before},
        {false, false, -11, before},                // below
        {true, false, -11, DT(2020, 1, 1, 6, 15, 0, 250)},
        {false, true, -11, before},
    };
    for (const Case& c : cases) {
        SetLimit(DT(2020, 1, 1, 6, 15, 0, 250), DT(2020, 12, 31, 18, 30), c.minForce, c.maxForce);
        EXPECT_EQ(L(Offset(before, 0, c.months, 0, 0, 0, 0, true)), L(c.expected)) << c.months;
        // Compared in milliseconds as well, so that the 250 ms of the minimum are shown to survive
        // the pinning.
        EXPECT_EQ(rtl::DateTimeToMilliseconds(Offset(before, 0, c.months, 0, 0, 0, 0, true)),
                  rtl::DateTimeToMilliseconds(c.expected));
        // Without the limit asked for, or with it off, the result stands.
        EXPECT_EQ(L(Offset(before, 0, c.months, 0, 0, 0, 0, false)), L(rtl::IncMonth(before, c.months)));
    }
    dt().Limit = false;
    // The call asks for the limit, but the profile has it off, so 2021-01-15 stands.
    EXPECT_EQ(L(Offset(before, 0, 2, 0, 0, 0, 0, true)), L(DT(2021, 1, 15, 8)));
}

TEST_F(DateCalcTest, LimitHoldsASaturatedResult) {
    DebugLogCapture log;
    const TDateTime from = DT(2000, 1, 1);
    // Saturated results, 1601 or 9999, lie outside these bounds, so without force the starting
    // date comes back.
    SetLimit(DT(1990, 1, 1), DT(2030, 12, 31, 12), false, false);
    ExpectOffsets(from,
                  {
                      {0, 0, 9000, 0, 0, 0, from},
                      {0, 0, -2000, 0, 0, 0, from},
                      {0, 0, -500, 0, 0, 0, from},
                      {0, 0, 0, 0, 0, int64_t(1) << 40, from},
                  },
                  true);
    // With force the result is pinned twice in effect: first to the supported range, then to the
    // nearer limit.
    SetLimit(DT(1990, 1, 1), DT(2030, 12, 31, 12), true, true);
    ExpectOffsets(from,
                  {
                      {0, 0, 9000, 0, 0, 0, DT(2030, 12, 31, 12)},
                      {0, 0, -2000, 0, 0, 0, DT(1990, 1, 1)},
                      {0, 0, 0, 0, 0, -(int64_t(1) << 40), DT(1990, 1, 1)},
                  },
                  true);
    // Three warnings from each group. The row of -500 years lands in 1500, a valid date, and is
    // raised to 1601 silently.
    EXPECT_EQ(log.Lines("CalculateProfileOffset: ").size(), 6u);
}

TEST_F(DateCalcTest, LimitBoundsBeforeDayZero) {
    // 1899-12-29 06:00 .. 1899-12-29 18:00, composed with ComposeDateTime.
    SetLimit(DT(1899, 12, 29, 6), DT(1899, 12, 29, 18), false, false);
    // SetLimit adds 0.9 to the last day. On day -1 that gives -0.1, which belongs to day 0, so the
    // whole day number is stored here instead.
    dt().LimitDateMax = -1.0;
    dt().LimitDateMin = -1.0;
    const TDateTime from = DT(1899, 12, 29, 10);
    // From 10:00, seven hours reach 17:00, inside the bounds; nine reach 19:00 and minus five
    // 05:00, both outside, so the start is kept.
    EXPECT_EQ(L(Offset(from, 0, 0, 0, 7, 0, 0, true)), L(DT(1899, 12, 29, 17)));
    EXPECT_EQ(L(Offset(from, 0, 0, 0, 9, 0, 0, true)), L(from));
    EXPECT_EQ(L(Offset(from, 0, 0, 0, -5, 0, 0, true)), L(from));
}

TEST_F(DateCalcTest, OffsetModeOnTargetsAndPhoto) {
    dt().OffsetMonth = 1;
    // The upper bound lies between the two results: created moves to 2021-02-10, modified would
    // move to 2021-03-20.
    SetLimit(DT(2000, 1, 1), DT(2021, 2, 28), false, false);
    Advanced(dt().Created, tmOffset);
    Advanced(dt().Modified, tmOffset);
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_EQ(L(item_.Created), L(DT(2021, 2, 10, 1, 1, 1)));
    EXPECT_EQ(L(item_.Modified), L(DT(2021, 2, 20, 2, 2, 2)));  // 2021-03-20 is outside: kept

    // The photo: only with an EXIF date, never added.
    Advanced(dt().Photo, tmOffset);
    // Allowing a photo date to be added is not enough here: an offset needs an existing date to
    // start from.
    dt().PhotoAddExif = true;
    dt().Limit = false;
    SetItem(item_, "p.jpg");
    item_.IsPhoto = true;
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_FALSE(item_.PhotoChanged);
    EXPECT_EQ(item_.Photo, DT(2019, 4, 14, 4, 4, 4));
    SetItem(item_, "p.jpg");
    // IsPhoto is still true from before, since SetItem leaves it alone; the EXIF date is the only
    // new condition.
    item_.HasExifDate = true;
    ASSERT_TRUE(ApplyProfile(item_));
    EXPECT_TRUE(item_.PhotoChanged);
    EXPECT_EQ(L(item_.Photo), L(DT(2019, 5, 14, 4, 4, 4)));
}

// ---- sequence -------------------------------------------------------------

TEST_F(DateCalcTest, SequenceCountsEveryCalculatedItem) {
    DebugLogCapture log;
    dt().SequenceMinute = 5;
    SetLimit(DT(2030, 1, 1), DT(2030, 1, 2), false, false);  // not applied to sequences
    Advanced(dt().Created, tmSequence);
    // Minutes after the sequence base for each item. The fourth item gets 15 although the third
    // failed, because a failure uses up its step.
    const int expectedMinutes[] = {0, 5, 10, 15, 20};
    for (int i = 0; i < 5; ++i) {
        SetItem(item_, "a.txt");
        // The third item fails its calculation; it is counted all the same.
        if (i == 2) item_.Accessed = -800000;
        // An accessed date before the year 1 makes the third item fail, and only that one.
        EXPECT_EQ(ApplyProfile(item_), i != 2);
        // The failed item stops before its advanced step.
        const TDateTime expected = i == 2 ? DT(2021, 1, 10, 1, 1, 1) : DT(2024, 1, 1, 0, expectedMinutes[i]);
        EXPECT_EQ(L(item_.Created), L(expected)) << i;
        // Counted once per ApplyProfile call, whether it succeeded or not.
        EXPECT_EQ(context_.SequenceIndex, i + 1);
    }
    ASSERT_EQ(log.Lines("ApplyProfile: ").size(), 1u);
    // Only the start of the line is fixed; what follows the path is left open.
    EXPECT_EQ(log.Lines("ApplyProfile: ")[0].rfind(
                  "ApplyProfile: ERROR Date/time calculation failed for " + kFolder + "a.txt", 0),
              0u);
}

TEST_F(DateCalcTest, SequenceProductsBeyond32Bits) {
    DebugLogCapture log;
    struct Case {
        int32_t index;  // read as unsigned
        int32_t second, day, year;
        TDateTime expected;
    };
    // The index times each count must be worked out in 64 bits. For example 100000 x 21474 is
    // 2147400000 seconds, or 24854 days and 4 hours. The products of 2^31 years and -6442450941
    // years are beyond any date and saturate with a warning.
    const Case cases[] = {
        {0, 1, 1, 1, DT(2024, 1, 1)},
        {int32_t(0x7FFFFFFF), 1, 0, 0, DT(2092, 1, 19, 3, 14, 7)},
        {-1, 0, 0, 0, DT(2024, 1, 1)},                          // 4294967295 x 0
        {-1, 1, 0, 0, DT(2160, 2, 7, 6, 28, 15)},               // 2^32 - 1 seconds
        {-2, -1, 0, 0, DT(1887, 11, 24, 17, 31, 46)},           // -(2^32 - 2) seconds
        {int32_t(0x80000000), 0, 0, 1, DT(9999, 12, 31, 23, 59, 59)},
        {3, 0, 0, -2147483647, DT(1601, 1, 1)},
        {100000, 21474, 0, 0, DT(2092, 1, 18, 4, 0, 0)},        // 2147400000 seconds
    };
    for (const Case& c : cases) {
        // Stored signed but read as unsigned, so -1 means item number 4294967295.
        context_.SequenceIndex = c.index;
        dt().SequenceSecond = c.second;
        dt().SequenceDay = c.day;
        dt().SequenceYear = c.year;
        EXPECT_EQ(L(CalculateSequenceValue(item_)), L(c.expected)) << c.index;
    }
    // Only the year counts beyond 32 bits saturate; seconds carry into days.
    EXPECT_EQ(log.Lines("CalculateProfileOffset: "),
              Lines(2, "CalculateProfileOffset: WARNING Date offset exceeds the supported integer range"));
    // The counter wraps to 0 after 2^32 items.
    context_.SequenceIndex = -1;
    // The outcome of the item does not matter here; only the step of the counter from 2^32 - 1 to
    // 0 is checked.
    ApplyProfile(item_);
    EXPECT_EQ(context_.SequenceIndex, 0);
}

// ---- photo ----------------------------------------------------------------

TEST_F(DateCalcTest, BasicPhoto) {
    dt().Photo.Date = true;
    // Only the date switch is on, so with an EXIF date the item's own 04:04:04 stays.
    dt().Photo.Value = DT(2005, 6, 7, 8, 9, 10);
    // PhotoChanged and the calculated value are separate results: a photo without EXIF gets the
    // value even when adding is not allowed, but is not marked as changed.
    struct Case {
        bool isFile, hasExif, addExif;
        bool changed;
        TDateTime photo;
    };
    // Without an EXIF date there is no time to keep, so the whole value 2005-06-07 08:09:10 is
    // taken despite the date-only switch.
    const Case cases[] = {
        {true, true, false, true, DT(2005, 6, 7, 4, 4, 4)},
        {true, false, true, true, DT(2005, 6, 7, 8, 9, 10)},
        {true, false, false, false, DT(2005, 6, 7, 8, 9, 10)},
        {false, false, true, false, DT(2019, 4, 14, 4, 4, 4)},
    };
    for (const Case& c : cases) {
        SetItem(item_, "p.jpg");
        item_.IsFile = c.isFile;
        item_.IsPhoto = c.isFile;
        item_.HasExifDate = c.hasExif;
        // SetItem does not touch this mark, so a true from the row before must be cleared by hand.
        item_.PhotoChanged = false;
        dt().PhotoAddExif = c.addExif;
        ASSERT_TRUE(ApplyProfile(item_));
        EXPECT_EQ(item_.PhotoChanged, c.changed);
        EXPECT_EQ(L(item_.Photo), L(c.photo));
    }
}

TEST_F(DateCalcTest, AdvancedPhotoModes) {
    context_.Result->RunNow = DT(2030, 3, 3, 3, 3, 3);
    // Row switches of mode 2: time only; its basic step has set the modified
    // time to 07:08:09 by then.
    dt().Modified.Time = true;
    // Supplies the 07:08:09 that the photo takes through the modified row, while its own date
    // 2019-04-14 stays.
    dt().Modified.Value = DT(2000, 1, 1, 7, 8, 9);
    const TDateTime photo = DT(2019, 4, 14, 4, 4, 4);
    // allMask false switches off the seconds alone.
    struct Case {
        int32_t mode;
        bool hasExif, addExif, allMask;
        bool changed;
        TDateTime expected;
    };
    // A new photo date is added only when adding is allowed and the mask is complete, since a
    // missing part has no EXIF value to come from. A supported mode marks the photo as changed
    // even if the date comes out the same, as the first row shows; the photo's own modes, the
    // range mode and an unknown number do not.
    const Case cases[] = {
        {tmCreatedRow, true, false, true, true, photo},  // created row: both switches off
        {tmModifiedRow, true, false, true, true, DT(2019, 4, 14, 7, 8, 9)},
        {tmItemAccessed, true, false, true, true, DT(2021, 3, 30, 3, 3, 3)},
        {tmItemCreated, false, true, true, true, DT(2021, 1, 10, 1, 1, 1)},
        {tmItemCreated, false, true, false, false, photo},
        {tmItemCreated, false, false, true, false, photo},
        {tmSequence, true, false, true, true, DT(2024, 1, 1)},
        {tmNow, false, true, true, true, DT(2030, 3, 3, 3, 3, 3)},
        {tmPhotoRow, true, false, true, false, photo},
        {tmItemPhoto, true, false, true, false, photo},
        {tmNewestFile, true, false, true, false, photo},
        {99, true, false, true, false, photo},
    };
    for (const Case& c : cases) {
        SetItem(item_, "p.jpg");
        item_.IsPhoto = true;
        item_.HasExifDate = c.hasExif;
        item_.PhotoChanged = false;
        dt().PhotoAddExif = c.addExif;
        // One missing part is enough to stop a date from being added.
        MaskOnly(true, true, true, true, true, c.allMask);
        Advanced(dt().Photo, c.mode);
        // ApplyProfile advances the counter for each row, so it is put back to make the sequence
        // row start at its base.
        context_.SequenceIndex = 0;
        ASSERT_TRUE(ApplyProfile(item_));
        EXPECT_EQ(item_.PhotoChanged, c.changed) << c.mode;
        EXPECT_EQ(L(item_.Photo), L(c.expected)) << c.mode;
    }
}

// ---- failures -------------------------------------------------------------

TEST_F(DateCalcTest, RandomRejectionFailsTheItem) {
    DebugLogCapture log;
    Advanced(dt().Created, tmRandom);
    dt().RandomStrict = false;
    // The minimum lies a year after the maximum, so no date can be drawn and the item is refused.
    dt().RandomDateMin = DT(2023, 1, 1);
    dt().RandomTimeMin = 0;
    dt().RandomDateMax = DT(2022, 1, 1);
    dt().RandomTimeMax = 0;
    // Gives the name step something visible to do before the date step fails.
    profile().NameList = rmBothUpper;
    EXPECT_FALSE(ApplyProfile(item_));
    EXPECT_EQ(item_.Path, kFolder + "FILE.TXT");  // earlier steps stay in the item
    // The created date keeps its old value, as the failing step has nothing to store.
    EXPECT_EQ(item_.Created, DT(2021, 1, 10, 1, 1, 1));
    // A refused item takes its sequence number all the same.
    EXPECT_EQ(context_.SequenceIndex, 1);
    EXPECT_EQ(log.Lines("TryDrawInRange: ").size(), 1u);
}

TEST_F(DateCalcTest, ExceptionIsLoggedAndFails) {
    DebugLogCapture log;
    // Before the year 1: the basic step's merge (both switches off) has no
    // date to keep.
    item_.Created = -800000;
    // The exception does not leave ApplyProfile; the caller sees just the false result.
    EXPECT_FALSE(ApplyProfile(item_));
    EXPECT_EQ(context_.SequenceIndex, 1);
    const Lines lines = log.Lines("ApplyProfile: ");
    ASSERT_EQ(lines.size(), 1u);
    // The message names the original path, and its remaining text is not compared.
    EXPECT_EQ(lines[0].rfind("ApplyProfile: ERROR Date/time calculation failed for " + item_.OriginalPath, 0), 0u)
        << lines[0];
}

}  // namespace
