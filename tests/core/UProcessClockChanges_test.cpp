// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
// Runs over real files in Europe/Berlin (tests/CMakeLists.txt gives this
// program that zone) where the clock skips 02:00-03:00 on 2024-03-31 and
// repeats 02:00-03:00 on 2024-10-27, and over names Windows does not allow:
// every row reads the files back by their FILETIMEs and names and compares
// them with the report rows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItemPhoto.h"
#include "core/UProcess.h"
#include "core/UProfile.h"
#include "rtl/DateTime.h"
#include "rtl/Random.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "rtl/win/ReadHandle.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/FaultyDiskApi.h"
#include "tests/core/support/FileTimes.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;
using testing_support::DT;
using testing_support::ScratchDir;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSecond = 10000000;

uint64_t Utc(int y, int mo, int d, int h, int mi, int s = 0) {
    SYSTEMTIME st{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), WORD(s), 0};
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return FileTimeToUInt64(ft);
}

// Why the zone is not Europe/Berlin as this program needs; empty when it is.
std::string BerlinMissing() {
    TIME_ZONE_INFORMATION tz{};
    if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID) return "GetTimeZoneInformation failed";
    if (tz.Bias != -60 || tz.DaylightBias != -60 || tz.DaylightDate.wMonth != 3 || tz.StandardDate.wMonth != 10)
        return "the time zone is not Europe/Berlin (bias " + std::to_string(tz.Bias) + ", daylight bias " +
               std::to_string(tz.DaylightBias) + ")";
    if (FileTimeToUInt64(LocalDateTimeToFileTime(DT(2024, 7, 1, 12))) != Utc(2024, 7, 1, 10, 0) ||
        FileTimeToUInt64(LocalDateTimeToFileTime(DT(2024, 1, 1, 12))) != Utc(2024, 1, 1, 11, 0))
        return "local times do not convert with the offsets of Europe/Berlin";
    return {};
}

struct DiskTimes {
    uint64_t Created = 0, Modified = 0, Accessed = 0;
};

// The entry of a folder stored under a name equal to `name` without regard to
// letter case, as the listing gives it.
bool FindEntry(const fs::path& folder, const std::wstring& name, WIN32_FIND_DATAW& found) {
    const std::wstring pattern = folder.wstring() + L"\\*";
    const rtl::FindHandle search(FindFirstFileW(pattern.c_str(), &found));
    if (!search) return false;
    do {
        const std::wstring now(found.cFileName);
        if (CompareStringOrdinal(now.data(), int(now.size()), name.data(), int(name.size()), TRUE) == CSTR_EQUAL)
            return true;
    } while (FindNextFileW(search.Get(), &found));
    return false;
}

DiskTimes TimesOf(const std::string& path) {
    const fs::path p = fs::u8path(path);
    WIN32_FIND_DATAW found{};
    DiskTimes t;
    if (!FindEntry(p.parent_path(), p.filename().wstring(), found)) {
        ADD_FAILURE() << "not on disk: " << path;
        return t;
    }
    t.Created = FileTimeToUInt64(found.ftCreationTime);
    t.Modified = FileTimeToUInt64(found.ftLastWriteTime);
    t.Accessed = FileTimeToUInt64(found.ftLastAccessTime);
    return t;
}

// The text a report row shows for a file time.
std::string Shown(uint64_t fileTime) { return FormatReportDate(FileTimeToLocalDateTime(UInt64ToFileTime(fileTime))); }

// The system keeps a creation time that SetFileTime writes (Wine does not).
bool CreationTimesKept(const std::string& path) {
    const rtl::FileHandle h(CreateFileW(rtl::Utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    const FILETIME c = UInt64ToFileTime(Utc(2001, 2, 3, 4, 5, 6));
    if (!h || !SetFileTime(h.Get(), &c, nullptr, nullptr)) return false;
    return TimesOf(path).Created == Utc(2001, 2, 3, 4, 5, 6);
}

// Runs a Unix program (`tool` in /bin) on the file `name` (a Unix name, which
// can hold what Windows names cannot, a backslash too) of a folder below Z:
// (the Unix root); then waits until the folder lists the name (`present`)
// or not. False when the system cannot.
bool RunUnixTool(const wchar_t* tool, const std::string& windowsFolder, const std::string& name, bool present) {
    if (windowsFolder.size() < 3 || (windowsFolder[0] != 'Z' && windowsFolder[0] != 'z') || windowsFolder[1] != ':')
        return false;
    std::string unixPath = windowsFolder.substr(2);
    std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
    unixPath += "/" + name;
    // The command line's quoting: a backslash before the closing quote would escape it.
    std::wstring command = std::wstring(tool) + L" \"" + rtl::Utf8ToWide(unixPath) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring program = std::wstring(L"Z:\\bin\\") + tool;
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The Unix program runs on its own: its effect is waited for.
    const fs::path folder = fs::u8path(windowsFolder);
    const std::wstring wide = rtl::Utf8ToWide(name);
    for (int i = 0; i < 100; ++i) {
        WIN32_FIND_DATAW found{};
        const bool there = FindEntry(folder, wide, found) && wide == found.cFileName;
        if (there == present) return true;
        Sleep(50);
    }
    return false;
}

// One run over files in a scratch folder and the rows it reported.
class ClockRun {
public:
    ClockRun() {
        context_.DiskApi = &Disk;
        context_.OnLogData = [this](const TLogData& row, TRunState state) {
            if (state != stPrepared && state != stFinishing) Rows.push_back(row);
        };
        // Only what a row asks for changes.
        DT() = TDateTimeProfile{};
        DT().Enabled = true;
    }

    TProcessProfile& Profile() { return *context_.Profile; }
    TDateTimeProfile& DT() { return context_.Profile->DateTime; }
    const TProcessResult& Result() const { return *context_.Result; }

    // A file with the given last-write and last-access times.
    std::string File(const std::string& rel, uint64_t modified, uint64_t accessed = 0,
                     const std::vector<unsigned char>& bytes = {'x'}) {
        const std::string path = Dir / rel;
        fs::create_directories(fs::u8path(path).parent_path());
        testing_support::WriteAll(fs::u8path(path), bytes);
        testing_support::WriteTimes(path, accessed != 0 ? accessed : modified, modified);
        return path;
    }
    void Select(const std::string& rel) {
        const bool isFile = !fs::is_directory(fs::u8path(Dir / rel));
        context_.Scope->Add(ApplyLongPathPrefix(Dir / rel, true), isFile, 1);
    }
    // A file named `name` made on the Unix side in the folder `folder`;
    // False when the system cannot.
    bool UnixFile(const std::string& folder, const std::string& name) {
        if (!RunUnixTool(L"touch", Dir / folder, name, true)) return false;
        unixFiles_.emplace_back(Dir / folder, name);
        return true;
    }
    // A file whose name Windows does not allow: made on the Unix side, or,
    // where the system cannot, a file the listing reports under that name.
    void OddFile(const std::string& folder, const std::string& name) {
        if (UnixFile(folder, name)) return;
        std::cout << "[ NOTE ] " << name << " cannot be made here; the listing reports a made file under it\n";
        const std::wstring stand = L"stand" + std::to_wstring(++standIns_) + L".txt";
        File(folder + "\\" + rtl::WideToUtf8(stand), 0x01DA000000000000ull);
        auto previous = Disk.OnListed;
        Disk.OnListed = [previous, stand, wide = rtl::Utf8ToWide(name)](WIN32_FIND_DATAW& entry) {
            if (previous) previous(entry);
            if (stand == entry.cFileName) wcsncpy(entry.cFileName, wide.c_str(), MAX_PATH - 1);
        };
    }
    ~ClockRun() {
        // No Windows call can remove them.
        for (const auto& [folder, name] : unixFiles_) RunUnixTool(L"rm", folder, name, false);
    }
    void Go() { ProcessSelection(&context_); }
    TAppContext& Context() { return context_; }

    bool Logged(const std::string& text) const {
        for (const std::string& line : Log.Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The row of the file named `name`.
    const TLogData* Row(const std::string& name) const {
        for (const TLogData& row : Rows)
            if (row.FileNameBefore == name) return &row;
        return nullptr;
    }

    testing_support::DebugLogCapture Log;
    ScratchDir Dir;
    testing_support::FaultyDiskApi Disk;
    std::vector<TLogData> Rows;

private:
    TAppContext context_;
    std::vector<std::pair<std::string, std::string>> unixFiles_;
    int standIns_ = 0;
};

// The row of `name` and the disk agree on the modified and accessed times:
// the after half for a success, the before half (the disk unchanged) for a
// failure.
void ExpectRowIsDisk(const ClockRun& r, const std::string& name, bool success) {
    SCOPED_TRACE(name);
    const TLogData* row = r.Row(name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Success, success);
    const DiskTimes disk = TimesOf(r.Dir / name);
    EXPECT_EQ(success ? row->ModifiedAfter : row->ModifiedBefore, Shown(disk.Modified));
    EXPECT_EQ(success ? row->AccessedAfter : row->AccessedBefore, Shown(disk.Accessed));
    if (!success) {
        EXPECT_EQ(row->ModifiedAfter, "-");
    }
}

struct ClockCase {
    const char* Name;
    std::function<void(ClockRun&)> Arrange;
    int FilesSucceeded, FilesFailed;
    const char* Logged;  // a log line holding this text, or null
    std::function<void(ClockRun&)> Check;
};

TEST(ClockChanges, WhatTheReportSaysIsWhatTheDiskHolds) {
    UtilsStartup();
    if (const std::string missing = BerlinMissing(); !missing.empty())
        GTEST_SKIP() << "needs Europe/Berlin as the prefix's time zone (TZ): " << missing;
    // 2024-03-31 01:30 in winter time, the hour before the gap.
    const uint64_t before = Utc(2024, 3, 31, 0, 30);
    const uint64_t repeated = Utc(2024, 10, 27, 1, 30);  // the second 02:30 local
    const ClockCase cases[] = {
        {"offset +1 hour from 01:30 into the gap",
         [&](ClockRun& r) {
             r.File("a.txt", before + 1234567, Utc(2024, 4, 1, 8, 0));
             r.DT().Modified = {true, false, false, 0, tmOffset};
             r.DT().OffsetHour = 1;
             r.Select("a.txt");
         },
         0, 1, "WriteTimestamps: WARNING Time stamp cannot be written: ",
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "a.txt", false);
             EXPECT_EQ(TimesOf(r.Dir / "a.txt").Modified, before + 1234567) << "the file was changed";
             EXPECT_TRUE(r.Logged("Item rollback completed successfully"));
         }},
        {"offset +1 day from 02:30 the day before",
         [&](ClockRun& r) {
             r.File("b.txt", Utc(2024, 3, 30, 1, 30));
             r.DT().Modified = {true, false, false, 0, tmOffset};
             r.DT().OffsetDay = 1;
             r.Select("b.txt");
         },
         0, 1, "(31.03.2024 02:30:00): ",
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "b.txt", false);
             EXPECT_EQ(TimesOf(r.Dir / "b.txt").Modified, Utc(2024, 3, 30, 1, 30));
         }},
        {"a simulated offset into the gap fails as the run would",
         [&](ClockRun& r) {
             r.File("g.txt", before, Utc(2024, 4, 1, 8, 0));
             r.DT().Modified = {true, false, false, 0, tmOffset};
             r.DT().OffsetHour = 1;
             r.Profile().Simulate = true;
             r.Select("g.txt");
         },
         0, 1, "WriteTimestamps: WARNING Time stamp cannot be written: ",
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "g.txt", false);
             EXPECT_EQ(TimesOf(r.Dir / "g.txt").Modified, before);
         }},
        {"a sequence of 20-minute steps from 01:00 into the gap",
         [&](ClockRun& r) {
             for (const char* name : {"s1.txt", "s2.txt", "s3.txt", "s4.txt", "s5.txt", "s6.txt"}) {
                 r.File(name, Utc(2024, 1, 1, 12, 0));
                 r.Select(name);
             }
             r.DT().Modified = {true, false, false, 0, tmSequence};
             r.DT().SequenceValue = DT(2024, 3, 31, 1, 0);
             r.DT().SequenceMinute = 20;
         },
         3, 3, "Time stamp cannot be written: ",
         [&](ClockRun& r) {
             const int minutes[] = {0, 20, 40};
             for (int i = 0; i < 6; ++i) {
                 const std::string name = "s" + std::to_string(i + 1) + ".txt";
                 ExpectRowIsDisk(r, name, i < 3);
                 EXPECT_EQ(TimesOf(r.Dir / name).Modified,
                           i < 3 ? Utc(2024, 3, 31, 0, minutes[i]) : Utc(2024, 1, 1, 12, 0))
                     << name;
             }
         }},
        {"strict random dates over the gap",
         [&](ClockRun& r) {
             for (int i = 0; i < 60; ++i) {
                 const std::string name = "r" + std::to_string(i) + ".txt";
                 r.File(name, Utc(2024, 1, 1, 12, 0));
                 r.Select(name);
             }
             for (TTimestampProfile* t : {&r.DT().Created, &r.DT().Modified, &r.DT().Accessed})
                 *t = {true, false, false, 0, tmRandom};
             r.DT().RandomStrict = true;
             r.DT().RandomDateMin = r.DT().RandomDateMax = DT(2024, 3, 31);
             r.DT().RandomTimeMin = DT(1999, 1, 1, 1, 40);
             r.DT().RandomTimeMax = DT(1999, 1, 1, 3, 20);
             rtl::RandSeed(2024);
         },
         60, 0, nullptr,
         [&](ClockRun& r) {
             const bool created = CreationTimesKept(r.File("probe.txt", before));
             for (int i = 0; i < 60; ++i) {
                 const std::string name = "r" + std::to_string(i) + ".txt";
                 ExpectRowIsDisk(r, name, true);
                 const DiskTimes disk = TimesOf(r.Dir / name);
                 EXPECT_GE(disk.Accessed / kSecond, disk.Modified / kSecond) << name;
                 if (created) {
                     EXPECT_GE(disk.Modified / kSecond, disk.Created / kSecond) << name;
                     EXPECT_EQ(r.Row(name)->CreatedAfter, Shown(disk.Created)) << name;
                 }
                 // Local 01:40 to 01:59:59 and 03:00 to 03:20 only.
                 EXPECT_GE(disk.Modified, Utc(2024, 3, 31, 0, 40)) << name;
                 EXPECT_LE(disk.Accessed, Utc(2024, 3, 31, 1, 20) + kSecond - 1) << name;
             }
         }},
        {"accessed := modified in the repeated autumn hour",
         [&](ClockRun& r) {
             r.File("c.txt", repeated + 4321, Utc(2024, 12, 1, 9, 0));
             r.DT().Accessed = {true, false, false, 0, tmItemModified};
             r.Select("c.txt");
         },
         1, 0, nullptr,
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "c.txt", true);
             const DiskTimes disk = TimesOf(r.Dir / "c.txt");
             EXPECT_EQ(disk.Modified, repeated + 4321);
             EXPECT_EQ(disk.Accessed, disk.Modified) << "the copy went through local time";
             EXPECT_EQ(r.Row("c.txt")->AccessedAfter, r.Row("c.txt")->ModifiedAfter);
         }},
        {"accessed := the current modified value in the repeated hour",
         [&](ClockRun& r) {
             r.File("d.txt", repeated, Utc(2024, 12, 1, 9, 0));
             r.DT().Modified = {true, true, true, 0, tmNoChange};
             r.DT().Accessed = {true, false, false, 0, tmModifiedRow};
             r.Select("d.txt");
         },
         1, 0, nullptr,
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "d.txt", true);
             const DiskTimes disk = TimesOf(r.Dir / "d.txt");
             EXPECT_EQ(disk.Modified, repeated);
             EXPECT_EQ(disk.Accessed, repeated);
         }},
        {"a stamp the mask keeps whole in the repeated hour",
         [&](ClockRun& r) {
             r.File("e.txt", repeated + 99, Utc(2024, 12, 1, 9, 0));
             r.DT().Modified = {true, false, false, 0, tmOffset};
             r.DT().OffsetDay = 3;
             r.DT().MaskDay = r.DT().MaskMonth = r.DT().MaskYear = false;
             r.DT().MaskHour = r.DT().MaskMinute = r.DT().MaskSecond = false;
             r.Select("e.txt");
         },
         1, 0, nullptr,
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "e.txt", true);
             EXPECT_EQ(TimesOf(r.Dir / "e.txt").Modified, repeated + 99);
         }},
        {"a folder takes the newest file's modified time in the repeated hour",
         [&](ClockRun& r) {
             r.File("W\\n.txt", repeated + 7);
             r.File("W\\o.txt", Utc(2024, 10, 26, 9, 0));
             r.DT().Modified = {true, false, false, 0, tmNewestFile};
             r.Select("W");
         },
         0, 0, nullptr,
         [&](ClockRun& r) {
             EXPECT_EQ(r.Result().FoldersSucceeded, 1);
             ASSERT_EQ(r.Rows.size(), 1u);
             const uint64_t folder = TimesOf(r.Dir / "W").Modified;
             EXPECT_EQ(folder, repeated + 7);
             EXPECT_EQ(r.Rows[0].ModifiedAfter, Shown(folder));
         }},
        {"a selected photo whose photo date alone changes",
         [&](ClockRun& r) {
             r.File("p.jpg", Utc(2024, 5, 5, 8, 0), Utc(2024, 5, 6, 9, 0) + 777,
                    testing_support::PhotoBytes("Canon_40D.jpg"));
             r.DT().Photo = {false, true, true, DT(2011, 12, 13, 14, 15, 16), tmNoChange};
             r.Select("p.jpg");
         },
         1, 0, "Existing EXIF header updated: ",
         [&](ClockRun& r) {
             ExpectRowIsDisk(r, "p.jpg", true);
             const TLogData& row = *r.Row("p.jpg");
             EXPECT_EQ(row.AccessedBefore, Shown(Utc(2024, 5, 6, 9, 0)));
             EXPECT_EQ(TimesOf(r.Dir / "p.jpg").Accessed, Utc(2024, 5, 6, 9, 0) + 777);
             TPhotoDates dates;
             ASSERT_TRUE(ReadPhotoDates(r.Dir / "p.jpg", dates));
             EXPECT_EQ(dates.DateTimeOriginal, DT(2011, 12, 13, 14, 15, 16));
         }},
        {"names Windows does not allow, in a walked folder",
         [&](ClockRun& r) {
             r.File("N\\plain.txt", Utc(2024, 1, 1, 12, 0));
             for (const std::string name : {"a*b.txt", "q?.txt", "c\x01" "d.txt"}) r.OddFile("N", name);
             r.Profile().SubDir = true;
             r.Profile().ProcessTarget = ptFiles;
             r.Profile().Hidden = asSet;
             r.Select("N");
         },
         1, 3, "ProcessPath: WARNING Item name holds \"*\", which Windows does not allow in names; item not processed: ",
         [&](ClockRun& r) {
             EXPECT_TRUE(r.Logged("Item name holds \"?\", which Windows does not allow in names"));
             EXPECT_TRUE(r.Logged("Item name holds the control character U+0001, which Windows does not allow"));
             EXPECT_FALSE(r.Logged("Item disappeared before processing"));
             for (const std::string name : {"a*b.txt", "q?.txt", "c\x01" "d.txt"}) {
                 const TLogData* row = r.Row(name);
                 ASSERT_NE(row, nullptr) << name;
                 EXPECT_FALSE(row->Success);
                 EXPECT_EQ(row->FolderBefore, ApplyLongPathPrefix(r.Dir / "N\\", false));
                 EXPECT_EQ(row->AttributesAfter, "-");
             }
             // Nothing of the run reached them.
             const std::string folder = r.Dir / "N";
             WIN32_FIND_DATAW found{};
             const std::wstring pattern = rtl::Utf8ToWide(folder) + L"\\*";
             const rtl::FindHandle search(FindFirstFileW(pattern.c_str(), &found));
             ASSERT_TRUE(search.IsValid());
             do {
                 const bool plain = std::wstring(found.cFileName) == L"plain.txt";
                 if (found.cFileName[0] != L'.') {
                     EXPECT_EQ((found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0, plain)
                         << rtl::WideToUtf8(found.cFileName);
                 }
             } while (FindNextFileW(search.Get(), &found));
             EXPECT_EQ(r.Row("plain.txt")->AttributesAfter, "-HA---");
         }},
        {"a colon and a backslash in listed names, beside the entries they would name",
         [&](ClockRun& r) {
             r.File("K\\co", Utc(2024, 1, 1, 12, 0));
             r.File("K\\back\\slash.txt", Utc(2024, 1, 1, 12, 0));
             r.OddFile("K", "co:lon.txt");
             r.OddFile("K", "back\\slash.txt");
             r.Profile().SubDir = true;
             r.Profile().ProcessTarget = ptFiles;
             r.Profile().Hidden = asSet;
             r.Select("K");
         },
         2, 2, "Item name holds \":\", which Windows does not allow in names; item not processed: ",
         [&](ClockRun& r) {
             EXPECT_TRUE(r.Logged("Item name holds \"\\\", which Windows does not allow in names"));
             // Each real entry was written once, by its own listing.
             for (const std::string name : {"K\\co", "K\\back\\slash.txt"})
                 EXPECT_EQ(std::count(r.Disk.Calls.begin(), r.Disk.Calls.end(),
                                      "SetAttributes " + ApplyLongPathPrefix(r.Dir / name, true) + " 34"),
                           1)
                     << name;
         }},
        {"a name Windows does not allow in a newest/oldest scan",
         [&](ClockRun& r) {
             r.File("L\\plain.txt", Utc(2024, 1, 1, 12, 0));
             r.OddFile("L", "a*b.txt");
             r.DT().Modified = {true, false, false, 0, tmNewestFile};
             r.Select("L");
         },
         0, 0, "ScanLeafFolder: WARNING Leaf item name holds \"*\", which Windows does not allow in names: ",
         [&](ClockRun& r) {
             EXPECT_EQ(r.Result().FoldersFailed, 1);
             ASSERT_EQ(r.Rows.size(), 1u);
             EXPECT_FALSE(r.Rows[0].Success);
         }},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClockRun run;
        ASSERT_TRUE(run.Log.Enabled());
        c.Arrange(run);
        run.Go();
        EXPECT_EQ(run.Result().FilesSucceeded, c.FilesSucceeded);
        EXPECT_EQ(run.Result().FilesFailed, c.FilesFailed);
        if (c.Logged != nullptr) {
            EXPECT_TRUE(run.Logged(c.Logged)) << c.Logged;
        }
        c.Check(run);
    }
}

// A change of letter case only, in ASCII and outside it: the report says
// what the folder now holds, whether or not the file system made the change.
TEST(ClockChanges, ACaseOnlyRenameIsReportedAsTheFolderHoldsIt) {
    UtilsStartup();
    const struct {
        const char* Name;
        const wchar_t* Upper;
    } cases[] = {{"a.txt", L"A.TXT"}, {"\xc3\xa4\xc3\xb8.txt", L"\u00c4\u00d8.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClockRun r;
        r.File(c.Name, Utc(2024, 1, 1, 12, 0));
        r.Profile().NameList = rmBothUpper;
        r.Select(c.Name);
        r.Go();
        WIN32_FIND_DATAW found{};
        ASSERT_TRUE(FindEntry(r.Dir.Path(), rtl::Utf8ToWide(c.Name), found));
        const std::wstring stored = found.cFileName;
        ASSERT_EQ(r.Rows.size(), 1u);
        const TLogData& row = r.Rows[0];
        if (stored == c.Upper) {
            EXPECT_TRUE(row.Success);
            EXPECT_EQ(row.FileNameAfter, rtl::WideToUtf8(c.Upper));
            EXPECT_EQ(r.Result().FilesSucceeded, 1);
        } else {
            EXPECT_EQ(stored, rtl::Utf8ToWide(c.Name));
            EXPECT_FALSE(row.Success);
            EXPECT_EQ(row.FileNameAfter, "-");
            EXPECT_EQ(r.Result().FilesFailed, 1);
            EXPECT_TRUE(r.Logged("Rename not done, the file system kept the old letter case: "));
            EXPECT_TRUE(r.Logged("Item rollback completed successfully"));
            std::cout << "[ NOTE ] the file system kept the old letter case; the item failed\n";
        }
    }
}

// Opening and closing a read handle changes none of the file's times, also
// where the file is read-only or another program holds it open for reading
// only; the handle reads.
TEST(ClockChanges, AReadHandleChangesNothingOnDisk) {
    UtilsStartup();
    ClockRun r;
    const uint64_t modified = Utc(2020, 1, 1, 1, 1) + 1234567, accessed = Utc(2020, 2, 2, 2, 2) + 7654321;
    const std::string plain = r.File("plain.txt", modified, accessed);
    const std::string readOnly = r.File("ro.txt", modified, accessed);
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string held = r.File("held.txt", modified, accessed);
    const rtl::FileHandle other(CreateFileW(rtl::Utf8ToWide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other.IsValid());
    for (const std::string& path : {plain, readOnly, held}) {
        SCOPED_TRACE(path);
        const DiskTimes was = TimesOf(path);
        {
            const rtl::FileHandle h(rtl::OpenForReading(rtl::Utf8ToWide(path), FILE_SHARE_READ | FILE_SHARE_WRITE));
            ASSERT_TRUE(h.IsValid()) << GetLastError();
            LARGE_INTEGER size{};
            ASSERT_TRUE(GetFileSizeEx(h.Get(), &size));
            EXPECT_EQ(size.QuadPart, 1);
        }
        const DiskTimes now = TimesOf(path);
        EXPECT_EQ(now.Modified, was.Modified);
        EXPECT_EQ(now.Accessed, was.Accessed);
        EXPECT_EQ(now.Created, was.Created);
    }
    SetFileAttributesW(rtl::Utf8ToWide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The system honours a read handle's suspended access-time updates (Wine
// does not: it reads and updates the access time as usual).
bool ReadsKeepAccessTimes(const std::string& path) {
    const uint64_t old = Utc(2020, 2, 2, 2, 2);
    testing_support::WriteTimes(path, old, Utc(2020, 1, 1, 1, 1));
    const rtl::FileHandle h(rtl::OpenForReading(rtl::Utf8ToWide(path), FILE_SHARE_READ));
    char byte = 0;
    DWORD got = 0;
    if (!h || !ReadFile(h.Get(), &byte, 1, &got, nullptr)) return false;
    return TimesOf(path).Accessed == old;
}

// Reading for the selection, a simulation with a newest/oldest scan and an
// untargeted access time leave the access times of the photos they read.
TEST(ClockChanges, ReadsLeaveAccessTimesAlone) {
    UtilsStartup();
    ClockRun r;
    const std::string probe = r.File("probe.txt", Utc(2020, 1, 1, 1, 1));
    if (!ReadsKeepAccessTimes(probe))
        GTEST_SKIP() << "this system updates the access time of a file read through a handle whose access-time "
                        "updates are suspended (SetFileTime with 0xFFFFFFFF)";
    const uint64_t accessed = Utc(2023, 6, 1, 8, 0) + 55;
    const std::vector<unsigned char> photo = testing_support::PhotoBytes("Canon_40D.jpg");
    r.File("S\\p.jpg", Utc(2023, 5, 1, 8, 0), accessed, photo);
    r.File("S\\q.jpg", Utc(2023, 5, 1, 8, 0), accessed, photo);
    // Read as the selection does.
    r.Context().ShellProcessItems("-99999|-99999|0|" + (r.Dir / "S\\p.jpg") + "|");
    EXPECT_EQ(TimesOf(r.Dir / "S\\p.jpg").Accessed, accessed) << "reading for the selection";
    r.Context().Scope->Clear();
    r.DT().Enabled = true;
    r.Profile().Simulate = true;
    r.Profile().SubDir = true;
    r.DT().Modified = {true, false, false, 0, tmNewestFile};
    r.Select("S");
    r.Go();
    for (const char* name : {"S\\p.jpg", "S\\q.jpg"}) EXPECT_EQ(TimesOf(r.Dir / name).Accessed, accessed) << name;
}

}  // namespace
