// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UDiskPrimitives.h"
#include "core/UItemPhoto.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "rtl/win/FolderEntries.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/FaultyDiskApi.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/FileTimes.h"

using testing_support::DebugLogCapture;
using testing_support::FaultyDiskApi;
using testing_support::ScratchDir;
using testing_support::TDiskStep;

namespace {

struct Row {
    std::string path;  // relative to the scratch folder; a folder ends without a delimiter
    bool success;
    TRunState state;
    std::string attributesAfter;
};

using testing_support::WriteTimes;

uint64_t LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(rtl::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data);
    return FileTimeToUInt64(data.ftLastWriteTime);
}

// The order a recursive walk must take: each folder's entries in search
// order, a sub-folder's own entries before it, the folder last.
void ExpectedOrder(const std::string& folder, const std::string& rel, bool files, bool folders,
                   std::vector<std::string>& out) {
    rtl::FolderEntries entries(folder);
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::string name = entries.Name();
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ExpectedOrder(folder + "\\" + name, rel + "\\" + name, files, folders, out);
        else if (files)
            out.push_back(rel + "\\" + name);
    }
    if (folders) out.push_back(rel);
}

class ProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }

    void SetUp() override {
        root_ = dir_ / "D";
        for (const char* folder : {"D", "D\\S", "D\\S\\T", "D2"})
            std::filesystem::create_directory(std::filesystem::u8path(dir_ / folder));
        for (const char* file : {"D\\f1.txt", "D\\S\\f2.txt", "D\\S\\T\\f4.txt", "D\\f3.txt", "D2\\g.txt"})
            File(file);
        context_.OnLogData = [this](const TLogData& data, TRunState state) {
            std::string path = data.FolderBefore + (data.FileNameBefore == "-" ? "" : data.FileNameBefore);
            const std::string base = ApplyLongPathPrefix(dir_ / "", false);
            if (path.compare(0, base.size(), base) == 0) path.erase(0, base.size());
            rows_.push_back({path, data.Success, state, data.AttributesAfter});
            if (onRow_) onRow_(state);
        };
        context_.DiskApi = &api_;
        context_.Profile->Hidden = asSet;  // something to write
    }

    std::string File(const std::string& rel) {
        const std::string path = dir_ / rel;
        testing_support::WriteAll(std::filesystem::u8path(path), {'a', 'b', 'c'});
        return path;
    }

    void Select(const std::vector<std::string>& rels) {
        for (const std::string& rel : rels) {
            const std::string path = ApplyLongPathPrefix(dir_ / rel, true);
            const bool isFile = !std::filesystem::is_directory(std::filesystem::u8path(dir_ / rel));
            context_.Scope->Add(path, isFile, 3);
        }
    }

    // The item rows, without the start and end notifications.
    std::vector<std::string> ItemPaths() const {
        std::vector<std::string> paths;
        for (size_t i = 1; i + 1 < rows_.size(); ++i) paths.push_back(rows_[i].path);
        return paths;
    }

    std::vector<std::string> Expected(const std::string& rel, bool files = true, bool folders = true) const {
        std::vector<std::string> out;
        ExpectedOrder(dir_ / rel, rel, files, folders, out);
        return out;
    }

    ScratchDir dir_;
    std::string root_;
    TAppContext context_;
    FaultyDiskApi api_;
    std::vector<Row> rows_;
    std::function<void(TRunState)> onRow_;
};

TEST_F(ProcessTest, NeedsAContext) { EXPECT_THROW(ProcessSelection(nullptr), rtl::Exception); }

TEST_F(ProcessTest, EmptySelectionSendsStartAndEndOnly) {
    int pumped = 0;
    ProcessSelection(&context_, {[&] { ++pumped; }, nullptr});
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0].state, stPrepared);
    EXPECT_EQ(rows_[1].state, stFinishing);
    EXPECT_EQ(context_.RunState, stFinished);
    EXPECT_FALSE(context_.Result->Cancelled);
    const TProcessResult& r = *context_.Result;
    EXPECT_EQ(r.FilesSucceeded + r.FilesFailed + r.FilesExcluded + r.FoldersSucceeded + r.FoldersFailed +
                  r.FoldersExcluded,
              0);
    EXPECT_EQ(pumped, 0);
}

TEST_F(ProcessTest, RecursionWalksEntriesBeforeTheirFolder) {
    context_.Profile->SubDir = true;
    Select({"D", "D2\\g.txt"});
    ProcessSelection(&context_);
    std::vector<std::string> expected = Expected("D");
    expected.push_back("D2\\g.txt");
    EXPECT_EQ(ItemPaths(), expected);
    for (size_t i = 1; i + 1 < rows_.size(); ++i) {
        EXPECT_TRUE(rows_[i].success) << rows_[i].path;
        EXPECT_EQ(rows_[i].state, stRunning);
        EXPECT_EQ(rows_[i].attributesAfter[1], 'H') << rows_[i].path;
    }
    EXPECT_EQ(context_.Result->FilesSucceeded, 5);
    EXPECT_EQ(context_.Result->FoldersSucceeded, 3);
    EXPECT_NE(GetFileAttributesW(rtl::Utf8ToWide(dir_ / "D\\S\\T\\f4.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(ProcessTest, RecursionOffProcessesAFolderAsOneItem) {
    Select({"D", "D\\S"});
    EXPECT_EQ(CoveredSelectionItems(context_), (std::vector<bool>{false, false}));
    ProcessSelection(&context_);
    EXPECT_EQ(ItemPaths(), (std::vector<std::string>{"D", "D\\S"}));
}

TEST_F(ProcessTest, SelectedItemsBelowARecursiveRootAreReachedThroughIt) {
    context_.Profile->SubDir = true;
    // D\S\ with its delimiter and D\S\T are below D; D2 only starts like D.
    Select({"D\\S\\", "D", "D2", "D\\S\\T", "D\\f1.txt"});
    EXPECT_EQ(CoveredSelectionItems(context_), (std::vector<bool>{true, false, false, true, true}));
    ProcessSelection(&context_);
    std::vector<std::string> expected = Expected("D");
    for (const std::string& rel : Expected("D2")) expected.push_back(rel);
    EXPECT_EQ(ItemPaths(), expected);
}

TEST_F(ProcessTest, FilesOnlyTargetWalksFoldersWithoutReportingThem) {
    context_.Profile->SubDir = true;
    context_.Profile->ProcessTarget = ptFiles;
    Select({"D"});
    ProcessSelection(&context_);
    EXPECT_EQ(ItemPaths(), Expected("D", true, false));
    EXPECT_EQ(context_.Result->FoldersSucceeded + context_.Result->FoldersFailed, 0);

    // Folders only: files are neither loaded nor counted.
    rows_.clear();
    context_.Profile->ProcessTarget = ptFolders;
    ProcessSelection(&context_);
    EXPECT_EQ(ItemPaths(), Expected("D", false, true));
    EXPECT_EQ(context_.Result->FilesSucceeded + context_.Result->FilesFailed + context_.Result->FilesExcluded, 0);
}

TEST_F(ProcessTest, VanishedSelectedItemFailsAndOneFoundBelowIsOnlyLogged) {
    context_.Profile->SubDir = true;
    Select({"D2\\g.txt", "D\\S\\T"});
    std::filesystem::remove(std::filesystem::u8path(dir_ / "D2\\g.txt"));
    // The walk's file vanishes between its search and its read.
    TRunHooks hooks;
    hooks.ProcessMessages = [&] { std::filesystem::remove(std::filesystem::u8path(dir_ / "D\\S\\T\\f4.txt")); };
    ProcessSelection(&context_, hooks);
    ASSERT_EQ(ItemPaths(), (std::vector<std::string>{"D2\\g.txt", "D\\S\\T"}));
    EXPECT_FALSE(rows_[1].success);
    EXPECT_TRUE(rows_[2].success);
    EXPECT_EQ(context_.Result->FilesFailed, 1);
    EXPECT_EQ(context_.Result->FilesSucceeded, 0);
    EXPECT_EQ(context_.Result->FoldersSucceeded, 1);
}

TEST_F(ProcessTest, SimulationLeavesEverythingUntouched) {
    context_.Profile->SubDir = true;
    context_.Profile->Simulate = true;
    context_.Profile->NameList = rmBothUpper;
    context_.Profile->ReadOnly = asSet;
    context_.Profile->DateTime.Enabled = true;
    context_.Profile->DateTime.Modified.Date = true;
    context_.Profile->DateTime.Modified.Time = true;
    context_.Profile->DateTime.Modified.Value = rtl::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
    const std::string f1 = dir_ / "D\\f1.txt";
    WriteTimes(f1, 132223104001234567ull, 132223104001234567ull);
    const uint64_t written = LastWrite(f1);
    Select({"D"});
    ProcessSelection(&context_);
    EXPECT_EQ(ItemPaths(), Expected("D"));
    for (size_t i = 1; i + 1 < rows_.size(); ++i) EXPECT_TRUE(rows_[i].success);
    EXPECT_EQ(context_.Result->FilesSucceeded, 4);
    EXPECT_EQ(context_.Result->FoldersSucceeded, 3);
    EXPECT_TRUE(api_.Calls.empty());
    EXPECT_EQ(LastWrite(f1), written);
    EXPECT_EQ(GetFileAttributesW(rtl::Utf8ToWide(f1).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              0u);
    EXPECT_EQ(testing_support::ReadAll(std::filesystem::u8path(f1)), (std::vector<unsigned char>{'a', 'b', 'c'}));
    WIN32_FIND_DATAW entry{};
    const rtl::FindHandle h(FindFirstFileW(rtl::Utf8ToWide(f1).c_str(), &entry));
    EXPECT_EQ(rtl::WideToUtf8(entry.cFileName), "f1.txt");
}

TEST_F(ProcessTest, FailedWriteIsCountedAndRolledBack) {
    Select({"D\\f1.txt", "D\\f3.txt"});
    api_.FailAt(TDiskStep::SetAttributes, 1);
    ProcessSelection(&context_);
    ASSERT_EQ(ItemPaths(), (std::vector<std::string>{"D\\f1.txt", "D\\f3.txt"}));
    EXPECT_FALSE(rows_[1].success);
    EXPECT_EQ(rows_[1].attributesAfter, "-");
    EXPECT_TRUE(rows_[2].success);
    EXPECT_EQ(context_.Result->FilesFailed, 1);
    EXPECT_EQ(context_.Result->FilesSucceeded, 1);
}

TEST_F(ProcessTest, CancelFromTheReportRowEndsTheRun) {
    context_.Profile->SubDir = true;
    Select({"D", "D2"});
    onRow_ = [&](TRunState state) {
        if (state == stRunning) context_.RunState = stCancelRequested;
    };
    ProcessSelection(&context_);
    ASSERT_EQ(rows_.size(), 3u);  // start, the first item, end
    EXPECT_EQ(rows_[2].state, stFinishing);
    EXPECT_EQ(context_.RunState, stCancelled);
    EXPECT_TRUE(context_.Result->Cancelled);
    EXPECT_EQ(context_.Result->FilesSucceeded + context_.Result->FoldersSucceeded, 1);
}

TEST_F(ProcessTest, NewestOldestModeScansEachFolderBeforeItsWrite) {
    context_.Profile->Simulate = true;
    context_.Profile->DateTime.Enabled = true;
    context_.Profile->DateTime.Modified.Advanced = true;
    context_.Profile->DateTime.Modified.List = tmNewestFile;
    WriteTimes(dir_ / "D2\\g.txt", 126227808000000000ull, 126227808000000000ull);  // 2001-01-01
    Select({"D2"});
    ProcessSelection(&context_);
    ASSERT_EQ(ItemPaths(), (std::vector<std::string>{"D2"}));
    EXPECT_TRUE(context_.Result->FileRange.Found);
    EXPECT_FALSE(context_.Result->FolderRange.Found);
    int year = 0, month = 0, day = 0;
    rtl::DecodeDate(context_.Result->FileRange.ModifiedNewest, year, month, day);
    EXPECT_EQ(year, 2001);
}

}  // namespace

namespace {

// A directory symbolic link; False where the system cannot make one.
bool MakeFolderLink(const std::string& link, const std::string& target) {
    if (!CreateSymbolicLinkW(rtl::Utf8ToWide(link).c_str(), rtl::Utf8ToWide(target).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return false;
    const DWORD attributes = GetFileAttributesW(rtl::Utf8ToWide(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST_F(ProcessTest, ReparsePointsComeAfterTheOtherEntriesAndAreNeverEntered) {
    if (!MakeFolderLink(dir_ / "D\\J", dir_ / "D2"))
        GTEST_SKIP() << "this system cannot create directory symbolic links";
    context_.Profile->SubDir = true;
    Select({"D", "D\\J\\g.txt"});
    // The item below the link is not reached by the walk of D.
    EXPECT_EQ(CoveredSelectionItems(context_), (std::vector<bool>{false, false}));
    ProcessSelection(&context_);
    std::vector<std::string> expected;
    ExpectedOrder(dir_ / "D", "D", true, true, expected);  // J listed as a folder: take it out
    std::erase_if(expected, [](const std::string& rel) { return rel.starts_with("D\\J"); });
    expected.insert(expected.end() - 1, "D\\J");
    expected.push_back("D\\J\\g.txt");
    EXPECT_EQ(ItemPaths(), expected);

    // With nothing to change the links are skipped.
    rows_.clear();
    context_.Profile->Hidden = asIgnored;
    context_.Scope->Clear();
    Select({"D"});
    ProcessSelection(&context_);
    const std::vector<std::string> paths = ItemPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "D\\J"), 0);
}

}  // namespace

namespace {

TEST_F(ProcessTest, LogsTheRunConfiguration) {
    DebugLogCapture log;
    ASSERT_TRUE(log.Enabled());
    TProcessProfile& p = *context_.Profile;
    p.ProcessTarget = ptFiles;
    p.SubDir = true;
    p.ReadOnly = asSet;
    p.Hidden = asClear;
    p.System = asSet;
    p.Index = asClear;
    p.NameList = rmBothUpper;
    TDateTimeProfile& dt = p.DateTime;
    dt.Enabled = true;
    dt.Created = TTimestampProfile();
    dt.Created.Date = true;
    dt.Modified = TTimestampProfile();
    dt.Accessed = TTimestampProfile();
    dt.Photo = TTimestampProfile();
    dt.Modified.Advanced = true;
    dt.Modified.List = tmOffset;
    dt.Photo.Advanced = true;
    dt.Photo.List = 99;
    dt.MaskSecond = false;
    dt.OffsetDay = -2;
    dt.OffsetHour = 5;
    LogRunConfiguration(context_);
    const std::vector<std::string> expected = {
        "LogRunConfiguration: Run configuration -- process target=ptFiles, recurse subfolders=True, "
        "simulation=False",
        "LogRunConfiguration: Run configuration -- attributes: R-oSo- (+ set, - clear, o no change)",
        "LogTimestampTarget: created=Basic (date=True, time=False)",
        "LogTimestampTarget: modified=Advanced/Offset (date=False, time=False)",
        "LogTimestampTarget: accessed=disabled",
        "LogTimestampTarget: photo=Advanced/Unknown(99) (date=False, time=False)",
        "LogRunConfiguration: Run configuration -- mask: day=True, month=True, year=True, hour=True, "
        "minute=True, second=False (True = this part is overwritten by the requested value; applies to every "
        "Advanced-mode target, since ApplyProfileDateMask ignores each target's own Date/Time checkboxes)",
        "LogRunConfiguration: Run configuration -- limit: Not used",
        "LogRunConfiguration: Run configuration -- offset: day=-2, month=0, year=0, hour=5, minute=0, second=0",
        "LogRunConfiguration: Run configuration -- sequence: Not used",
        "LogRunConfiguration: Run configuration -- random: Not used",
        "LogRunConfiguration: Run configuration -- rename: mode index=32",
    };
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.starts_with("LogRunConfiguration: ") || line.starts_with("LogTimestampTarget: "))
            lines.push_back(line);
    EXPECT_EQ(lines, expected);

    dt.Enabled = false;
    p.NameList = rmNoChange;
    LogRunConfiguration(context_);
    const std::vector<std::string> all = log.Lines("LogRunConfiguration: ");
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"LogRunConfiguration: Run configuration -- date/time changes disabled",
                                        "LogRunConfiguration: Run configuration -- rename: Not used"}));
}

TEST_F(ProcessTest, CoveredItemsAndVanishedOnesAreLogged) {
    DebugLogCapture log;
    context_.Profile->SubDir = true;
    Select({"D", "D\\S", "D2\\g.txt"});
    std::filesystem::remove(std::filesystem::u8path(dir_ / "D2\\g.txt"));
    ProcessSelection(&context_);
    const std::string covered = ApplyLongPathPrefix(dir_ / "D\\S", true);
    const std::string gone = ApplyLongPathPrefix(dir_ / "D2\\g.txt", true);
    const std::vector<std::string> lines = log.Lines("ProcessSelection: ");
    const std::vector<std::string> expected = {
        "ProcessSelection: Processing coordinator starting",
        "ProcessSelection: Processing selected item 1/3",
        "ProcessSelection: Skipping selection item covered by a recursive root: " + covered,
        "ProcessSelection: Processing selected item 3/3",
        "ProcessSelection: Processing coordinator finished successfully",
    };
    EXPECT_EQ(lines, expected);
    const std::vector<std::string> warnings = log.Lines("ProcessPath: WARNING ");
    EXPECT_EQ(warnings, std::vector<std::string>{"ProcessPath: WARNING Item disappeared before processing: " + gone});
}

}  // namespace

namespace {

// The walk keeps no call level per folder level.
TEST_F(ProcessTest, DeepTreeIsWalkedInnermostFirst) {
    context_.Profile->SubDir = true;
    constexpr int kDepth = 150;
    std::string rel = "deep";
    std::vector<std::string> folders;
    for (int level = 0; level < kDepth; ++level) {
        std::filesystem::create_directory(std::filesystem::u8path(dir_ / rel));
        folders.push_back(rel);
        rel += "\\a";
    }
    const std::string bottom = folders.back() + "\\x.txt";
    File(bottom);
    Select({"deep"});
    ProcessSelection(&context_);
    std::vector<std::string> expected = {bottom};
    expected.insert(expected.end(), folders.rbegin(), folders.rend());
    EXPECT_EQ(ItemPaths(), expected);
    EXPECT_EQ(context_.Result->FoldersSucceeded, kDepth);
}

}  // namespace

namespace {

TEST_F(ProcessTest, PhotoDateIsWrittenThroughTheRun) {
    const std::string photo = dir_ / "D2\\p.jpg";
    std::filesystem::copy_file(std::filesystem::u8path(testing_support::PhotoPath("Canon_40D.jpg")),
                               std::filesystem::u8path(photo));
    SetFileAttributesW(rtl::Utf8ToWide(photo).c_str(), FILE_ATTRIBUTE_ARCHIVE);
    TDateTimeProfile& dt = context_.Profile->DateTime;
    dt.Enabled = true;
    dt.Created = dt.Modified = dt.Accessed = TTimestampProfile();
    dt.Photo = TTimestampProfile();
    dt.Photo.Date = dt.Photo.Time = true;
    dt.Photo.Value = rtl::EncodeDateTime(2011, 12, 13, 14, 15, 16, 0);
    context_.Profile->Hidden = asIgnored;
    Select({"D2\\p.jpg"});
    ProcessSelection(&context_);
    ASSERT_EQ(ItemPaths(), std::vector<std::string>{"D2\\p.jpg"});
    EXPECT_TRUE(rows_[1].success);
    TPhotoDates dates;
    ASSERT_TRUE(ReadPhotoDates(photo, dates));
    EXPECT_EQ(dates.DateTimeOriginal, dt.Photo.Value);
    EXPECT_EQ(context_.Result->FilesSucceeded, 1);
}

}  // namespace
