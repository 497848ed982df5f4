// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UAppContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;

using testing_support::ScratchDir;

namespace {

using testing_support::DT;

// Report dates in a fixed US form, whatever the prefix's locale says.
class AppContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }
    void SetUp() override {
        saved_ = rtl::DefaultFormatSettings();
        // A reference to the settings shared by the whole process, so the assignments below take
        // effect at once and TearDown must put the saved copy back.
        rtl::TFormatSettings& fs = rtl::DefaultFormatSettings();
        fs.DateSeparator = "/";
        fs.TimeSeparator = ":";
        fs.ShortDateFormat = "m/d/yyyy";
        fs.LongTimeFormat = "h:nn:ss AM/PM";
    }
    void TearDown() override { rtl::DefaultFormatSettings() = saved_; }

    // Gathers fourteen report texts in a fixed order, so a row can be compared whole or checked
    // for untouched "-" places. A text left out here escapes those checks.
    static std::vector<std::string> Texts(const TLogData& d) {
        return {d.AccessedAfter, d.AccessedBefore, d.AttributesAfter, d.AttributesBefore, d.CreatedAfter,
                d.CreatedBefore, d.FileNameAfter,  d.FileNameBefore,  d.FolderAfter,      d.FolderBefore,
                d.ModifiedAfter, d.ModifiedBefore, d.PhotoAfter,      d.PhotoBefore};
    }

private:
    rtl::TFormatSettings saved_;
};

// Pins the starting state that the other tests build on: no shell position, no actions, and "-" in
// the report texts.
TEST_F(AppContextTest, NewContext) {
    TAppContext c;
    EXPECT_FALSE(c.HasShellPosition());
    EXPECT_EQ(c.Verb, -1);
    EXPECT_EQ(c.RunState, stReady);
    for (TDateTime d : {c.Created, c.Modified, c.Accessed, c.Photo}) EXPECT_EQ(d, ReferenceNow);
    for (int32_t s : {c.ReadOnly, c.Hidden, c.Archive, c.System, c.Compress, c.Index}) EXPECT_EQ(s, asIgnored);
    for (const std::string& t : Texts(c.LogData)) EXPECT_EQ(t, "-");
    EXPECT_FALSE(c.LogData.IsFolder);
    EXPECT_FALSE(c.LogData.Success);
    EXPECT_EQ(c.WindowPosition, "-99999,-99999");
    EXPECT_FALSE(c.AlwaysOnTop);
    EXPECT_TRUE(c.SaveOnExit && c.ShowAlwaysReport && c.ShowConfirmation && c.ShowContextCurrent &&
                c.ShowContextDefault && c.ShowContextIcon && c.ShowContextSaved);
    EXPECT_FALSE(c.AllOnNtfs || c.HasJpeg || c.PortableMode || c.ChangesPending);
    EXPECT_EQ(c.SequenceIndex, 0);
    // Both values are copies of the result's RunNow rather than fresh clock readings, which is why
    // exact equality can be asked for.
    EXPECT_EQ(c.SequenceBase, c.Result->RunNow);
    EXPECT_EQ(c.LastProgressUpdate, c.Result->RunNow);
    // The expected value follows the machine's clock setting, so the test holds on 12-hour and
    // 24-hour systems.
    EXPECT_EQ(c.TimeFormat, Uses24HourClock() ? 1 : 0);
    EXPECT_EQ(c.Scope->Count(), 0);
    EXPECT_EQ(c.ShellX, -99999);
    EXPECT_EQ(c.ShellY, -99999);
}

TEST_F(AppContextTest, CreationAndRunPreparationAreLogged) {
    // Must exist before the context, because the Create lines are written while the context is
    // being constructed.
    testing_support::DebugLogCapture log;
    ASSERT_TRUE(log.Enabled());
    TAppContext c;
    c.Scope->Add("C:\\a.txt", true, 1);
    c.Scope->Add("C:\\b", false, 0);
    c.BeginProcessingRun();
    // The only change between the two runs; it turns simulation=False into simulation=True in the
    // second summary line.
    c.Profile->Simulate = true;
    c.BeginProcessingRun();
    // Three lines in total, although two runs follow: preparing a run does not log creation again.
    EXPECT_EQ(log.Lines("Create: "),
              (std::vector<std::string>{"Create: Creating application context", "Create: Initializing run state",
                                        "Create: Application context created"}));
    EXPECT_EQ(log.Lines("BeginProcessingRun: "),
              (std::vector<std::string>{
                  "BeginProcessingRun: Preparing processing run",
                  "BeginProcessingRun: Processing run prepared: simulation=False, selected files=1, selected folders=1",
                  "BeginProcessingRun: Preparing processing run",
                  "BeginProcessingRun: Processing run prepared: simulation=True, selected files=1, selected folders=1",
              }));
}

TEST_F(AppContextTest, ShellPositionNeedsBothCoordinates) {
    TAppContext c;
    c.ShellX = 10;
    // One coordinate is not enough while the other still holds -99999.
    EXPECT_FALSE(c.HasShellPosition());
    // Negative coordinates are valid, so a test for values below zero could not stand in for the
    // -99999 marker.
    c.ShellY = -5;
    EXPECT_TRUE(c.HasShellPosition());
    c.ResetShellSelection();
    EXPECT_FALSE(c.HasShellPosition());
}

TEST_F(AppContextTest, EveryRunStartsAfresh) {
    TAppContext c;
    // The profile's start value, which BeginProcessingRun must copy into SequenceBase.
    c.Profile->DateTime.SequenceValue = DT(2020, 5, 6, 7, 8, 9);
    c.Profile->Simulate = true;
    // The second pass dirties the same fields again, showing that the reset belongs to every run
    // and not just to the first.
    for (int run = 0; run < 2; ++run) {
        c.SequenceIndex = 17;
        c.ChangesPending = true;
        c.Result->FilesSucceeded = 3;
        c.BeginProcessingRun();
        EXPECT_EQ(c.SequenceIndex, 0);
        EXPECT_FALSE(c.ChangesPending);
        EXPECT_EQ(c.Result->FilesSucceeded, 0);
        EXPECT_EQ(c.SequenceBase, DT(2020, 5, 6, 7, 8, 9));
        EXPECT_EQ(c.LastProgressUpdate, c.Result->RunNow);
        EXPECT_EQ(c.RunState, stPrepared);
    }
}

TEST_F(AppContextTest, ReportRowsReachTheReceiverWithTheState) {
    TAppContext c;
    c.NotifyLogData();  // no receiver: nothing happens
    std::vector<std::pair<std::string, TRunState>> seen;
    // Keeps a copy of the folder text and the state as they were at the moment of the call.
    c.OnLogData = [&](const TLogData& d, TRunState s) { seen.emplace_back(d.FolderBefore, s); };
    c.LogData.FolderBefore = "X";
    c.RunState = stRunning;
    c.NotifyLogData();
    // One entry only: the earlier call without a receiver was not stored for later delivery.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "X");
    EXPECT_EQ(seen[0].second, stRunning);
}

TEST_F(AppContextTest, FileRow) {
    ScratchDir dir;
    const std::string file = dir / "Report.txt";
    // The file has to exist, because without the known-file flag RecordLogData looks at the path
    // to tell files from folders.
    testing_support::WriteAll(file, {'a'});
    TAppContext c;
    c.ResetLogData();
    // The first argument picks the half of the row: 0 fills the Before texts, 1 the After texts.
    // The calls use different attributes and times so that swapped halves would show.
    c.RecordLogData(0, "\\\\?\\" + file, 0x21, DT(2024, 3, 5, 13, 2, 3), DT(2024, 12, 31, 0, 0, 0),
                    DT(2025, 1, 1, 23, 59, 59), DT(2000, 1, 1), false);
    c.RecordLogData(1, "\\\\?\\" + file, 0x2827, DT(2024, 3, 5, 1, 2, 3), DT(2024, 12, 31, 12, 0, 0),
                    DT(2025, 1, 1, 23, 59, 59), DT(2000, 1, 1), false);
    const TLogData& d = c.LogData;
    EXPECT_FALSE(d.IsFolder);
    EXPECT_EQ(d.FolderBefore, rtl::WideToUtf8(dir.Path().wstring()) + "\\");
    EXPECT_EQ(d.FolderAfter, d.FolderBefore);
    EXPECT_EQ(d.FileNameBefore, "Report.txt");
    EXPECT_EQ(d.FileNameAfter, "Report.txt");
    EXPECT_EQ(d.AttributesBefore, "R-A---");
    // 0x2827 is 0x2000 + 0x800 + 0x20 + 0x4 + 0x2 + 0x1, which fills all six places.
    EXPECT_EQ(d.AttributesAfter, "RHASCI");
    EXPECT_EQ(d.CreatedBefore, "3/5/2024 1:02:03 PM");
    EXPECT_EQ(d.CreatedAfter, "3/5/2024 1:02:03 AM");
    // Midnight shows as 12 AM and noon as 12 PM in the 12-hour form.
    EXPECT_EQ(d.ModifiedBefore, "12/31/2024 12:00:00 AM");
    EXPECT_EQ(d.ModifiedAfter, "12/31/2024 12:00:00 PM");
    EXPECT_EQ(d.AccessedBefore, "1/1/2025 11:59:59 PM");
    EXPECT_EQ(d.PhotoBefore, "-");  // not asked for
    EXPECT_EQ(d.PhotoAfter, "-");
    // Recording both halves does not mark the row as successful.
    EXPECT_FALSE(d.Success);
}

TEST_F(AppContextTest, FolderRowKeepsNoName) {
    ScratchDir dir;
    const std::string folder = dir / "Sub";
    // The path text is UTF-8; u8path keeps it from being read in the system's narrow code page.
    std::filesystem::create_directory(std::filesystem::u8path(folder));
    TAppContext c;
    c.ResetLogData();
    c.RecordLogData(0, "\\\\?\\" + folder, 0x10, DT(2024, 1, 2), DT(2024, 1, 2), DT(2024, 1, 2), 0, false);
    EXPECT_TRUE(c.LogData.IsFolder);
    // Unlike the folder of a file row, a folder's own path gets no closing backslash.
    EXPECT_EQ(c.LogData.FolderBefore, folder);
    EXPECT_EQ(c.LogData.FileNameBefore, "-");
    EXPECT_EQ(c.LogData.FileNameAfter, "-");
    // The directory bit 0x10 has no letter of its own.
    EXPECT_EQ(c.LogData.AttributesBefore, "------");
    EXPECT_EQ(c.LogData.CreatedBefore, "1/2/2024 12:00:00 AM");
    // Only half 0 was recorded, so the After side keeps the reset value.
    EXPECT_EQ(c.LogData.FolderAfter, "-");
}

TEST_F(AppContextTest, PhotoRowShowsThePhotoDateOnRequest) {
    TAppContext c;
    c.ResetLogData();
    // A path that is gone by now still gives a file row.
    c.RecordLogData(0, "\\\\?\\C:\\gone\\IMG_1.JPG", 0x800, 0, 0, 0, DT(2019, 7, 14, 18, 30, 5), true);
    c.RecordLogData(1, "\\\\?\\C:\\gone\\IMG_1.JPG", 0x800, 0, 0, 0, DT(2021, 7, 14, 6, 30, 5), true);
    EXPECT_FALSE(c.LogData.IsFolder);
    EXPECT_EQ(c.LogData.FolderBefore, "C:\\gone\\");
    EXPECT_EQ(c.LogData.FileNameBefore, "IMG_1.JPG");
    // The last argument asked for the photo date; FileRow passes false and gets "-".
    EXPECT_EQ(c.LogData.PhotoBefore, "7/14/2019 6:30:05 PM");
    EXPECT_EQ(c.LogData.PhotoAfter, "7/14/2021 6:30:05 AM");
    EXPECT_EQ(c.LogData.AttributesBefore, "----C-");
    // A date of 0 is not shown as blank: it is day zero of TDateTime, 1899-12-30 at midnight.
    EXPECT_EQ(c.LogData.CreatedBefore, "12/30/1899 12:00:00 AM");
}

TEST_F(AppContextTest, OtherHalfChangesOnlyTheFolderFlag) {
    ScratchDir dir;
    TAppContext c;
    c.ResetLogData();
    // Half 2 is neither Before nor After. The folder is still looked up, but no text is written.
    c.RecordLogData(2, rtl::WideToUtf8(dir.Path().wstring()), 1, 0, 0, 0, 0, true);
    EXPECT_TRUE(c.LogData.IsFolder);
    for (const std::string& t : Texts(c.LogData)) EXPECT_EQ(t, "-");
}

TEST_F(AppContextTest, AKnownFileRowMatchesTheLookedUpOne) {
    ScratchDir dir;
    const std::string file = "\\\\?\\" + (dir / "a.txt");
    testing_support::WriteAll(dir / "a.txt", {'a'});
    const TDateTime when = DT(2024, 3, 5, 13, 2, 3), other = DT(2020, 1, 1);
    TAppContext looked, known;
    // Both contexts get identical calls apart from the flag, so any difference between the rows
    // comes from skipping the lookup.
    for (TAppContext* c : {&looked, &known}) {
        c->ResetLogData();
        const bool knownFile = c == &known;
        c->RecordLogData(0, file, 0x20, when, when, when, 0, false, knownFile);
        c->RecordLogData(1, file, 0x20, when, other, when, 0, false, knownFile);
    }
    EXPECT_FALSE(known.LogData.IsFolder);
    EXPECT_EQ(Texts(known.LogData), Texts(looked.LogData));
    // Checks real values as well, since two rows could agree and still both be wrong.
    EXPECT_EQ(known.LogData.ModifiedAfter, "1/1/2020 12:00:00 AM");
    EXPECT_EQ(known.LogData.AccessedAfter, "3/5/2024 1:02:03 PM");
    // The flag is taken as given: the path is not looked at.
    known.RecordLogData(0, "\\\\?\\" + rtl::WideToUtf8(dir.Path().wstring()), 0x10, when, when, when, 0, false, true);
    EXPECT_FALSE(known.LogData.IsFolder);
}

TEST_F(AppContextTest, UncPathLosesItsPrefix) {
    TAppContext c;
    c.ResetLogData();
    c.RecordLogData(0, "\\\\?\\UNC\\server\\share\\a.txt", 0, 0, 0, 0, 0, false);
    EXPECT_EQ(c.LogData.FolderBefore, "\\\\server\\share\\");
    EXPECT_EQ(c.LogData.FileNameBefore, "a.txt");
}

TEST(ProcessingScope, AddIgnoresCaseAndOneTrailingDelimiter) {
    struct Row {
        const char* path;
        bool added;
    };
    constexpr Row rows[] = {
        {"\\\\?\\C:\\Data\\Folder", true},
        {"\\\\?\\c:\\data\\FOLDER\\", false},   // case and one trailing delimiter
        {"\\\\?\\C:\\Data\\Folder\\\\", true},  // two delimiters: another key
        {"\\\\?\\C:\\Data\\Folder2", true},     // one more character
        {"\\\\?\\C:\\Data\\Folder/", false},
        {"\\\\?\\C:\\Data\\\xC3\x84", true},  // non-ASCII letters keep their case
        {"\\\\?\\C:\\Data\\\xC3\xA4", true},
    };
    // One scope takes all the rows, so each result depends on the rows before it and their order
    // matters.
    TProcessingScope s;
    for (const Row& r : rows) EXPECT_EQ(s.Add(r.path, false, 0), r.added) << r.path;
    // Seven rows less the two repeats. A refused path changes neither the list nor the folder
    // counter.
    EXPECT_EQ(s.Count(), 5);
    EXPECT_EQ(s.FolderCount, 5);
    // The first spelling is the one kept; the variants differing only in case or closing delimiter
    // do not replace it.
    EXPECT_EQ(s.Paths[0], "\\\\?\\C:\\Data\\Folder");
    // The two lists run in parallel: IsFileFlags[i] belongs to Paths[i].
    EXPECT_EQ(s.IsFileFlags.size(), s.Paths.size());
}

TEST(ProcessingScope, CountsAndSizes) {
    TProcessingScope s;
    EXPECT_TRUE(s.Add("C:\\empty.txt", true, 0));
    // 5 x 2^32 is 21474836480 bytes, which a 32-bit total could not hold.
    EXPECT_TRUE(s.Add("C:\\big.bin", true, int64_t(5) << 32));
    EXPECT_TRUE(s.Add("C:\\dir", false, 0));
    EXPECT_EQ(s.FileCount, 2);
    EXPECT_EQ(s.FolderCount, 1);
    EXPECT_EQ(s.TotalSize, int64_t(5) << 32);
    EXPECT_TRUE(s.IsFile(0));
    EXPECT_FALSE(s.IsFile(2));
    // Set by hand so that Clear can be seen to empty it along with the lists and counters.
    s.SinglePath = "x";
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.TotalSize, 0);
    EXPECT_TRUE(s.SinglePath.empty());
    EXPECT_TRUE(s.Paths.empty() && s.IsFileFlags.empty());
}

TEST(ProcessingScope, IndexOutOfRange) {
    TProcessingScope s;
    s.Add("C:\\a", true, 1);
    // With one item the only valid index is 0, so these are the nearest wrong values on either
    // side.
    for (int32_t i : {-1, 1}) {
        try {
            s.IsFile(i);
            // Reached only when IsFile did not throw.
            ADD_FAILURE() << i;
        } catch (const rtl::ERangeError& e) {
            EXPECT_STREQ(e.what(), "Processing scope item index is out of range");
        }
    }
}

}  // namespace
