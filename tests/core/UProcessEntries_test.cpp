// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
// A run writes to exactly the entry it listed, or fails the item and changes
// nothing: entries that vanish after their listing, names UTF-8 cannot keep,
// photos with named streams, case-only siblings and hard links, and a
// roll-back that cannot reopen the file. The disk seam changes what a
// listing reports, keeps named streams in memory and fails chosen calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItemPhoto.h"
#include "core/UProcess.h"
#include "rtl/DateTime.h"
#include "rtl/Utf.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/FaultyDiskApi.h"
#include "tests/core/support/LogCapture.h"

using testing_support::DebugLogCapture;
using testing_support::FaultyDiskApi;
using testing_support::ScratchDir;
using testing_support::TDiskStep;

namespace {

namespace fs = std::filesystem;

constexpr DWORD kReadOnlyHiddenArchive = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
const rtl::TDateTime kPhotoDate = rtl::EncodeDateTime(2011, 12, 13, 14, 15, 16, 0);

DWORD Attributes(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }

std::vector<unsigned char> Bytes(const std::string& path) { return testing_support::ReadAll(fs::u8path(path)); }

bool NameIs(const WIN32_FIND_DATAW& entry, const wchar_t* name) { return wcscmp(entry.cFileName, name) == 0; }

void Rename(WIN32_FIND_DATAW& entry, const std::wstring& name) {
    wcsncpy(entry.cFileName, name.c_str(), MAX_PATH - 1);
    entry.cFileName[MAX_PATH - 1] = L'\0';
}

// One run over a scratch folder with the disk seam, and what it reported.
class EntryRun {
public:
    EntryRun() {
        context_.DiskApi = &Disk;
        context_.OnLogData = [this](const TLogData& row, TRunState state) {
            if (state != stPrepared && state != stFinishing) Rows.push_back(row);
        };
        Profile().Hidden = asSet;  // something to write on every item
    }

    TProcessProfile& Profile() { return *context_.Profile; }
    const TProcessResult& Result() const { return *context_.Result; }

    std::string File(const std::string& rel, const std::vector<unsigned char>& bytes = {'a', 'b', 'c'}) {
        const std::string path = Dir / rel;
        fs::create_directories(fs::u8path(path).parent_path());
        testing_support::WriteAll(fs::u8path(path), bytes);
        return path;
    }
    std::string Photo(const std::string& rel) {
        const std::string path = File(rel, testing_support::ReadAll(fs::u8path(testing_support::PhotoPath("Canon_40D.jpg"))));
        TDateTimeProfile& dt = Profile().DateTime;
        dt.Enabled = true;
        dt.Photo.Date = dt.Photo.Time = true;
        dt.Photo.Value = kPhotoDate;
        Profile().Hidden = asIgnored;
        return path;
    }
    void Select(const std::string& rel) {
        const bool isFile = !fs::is_directory(fs::u8path(Dir / rel));
        context_.Scope->Add(ApplyLongPathPrefix(Dir / rel, true), isFile, 3);
    }
    // The long path the engine uses for a scratch item.
    std::string Long(const std::string& rel) const { return ApplyLongPathPrefix(Dir / rel, true); }

    void Go() { ProcessSelection(&context_); }

    bool Logged(const std::string& text) const {
        for (const std::string& line : Log.Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    int CallsNaming(const std::string& call) const {
        int n = 0;
        for (const std::string& c : Disk.Calls) n += c == call;
        return n;
    }

    DebugLogCapture Log;
    ScratchDir Dir;
    FaultyDiskApi Disk;
    std::vector<TLogData> Rows;

private:
    TAppContext context_;
};

struct Counts {
    int FilesSucceeded, FilesFailed, FoldersSucceeded, FoldersFailed;
};

struct EntryCase {
    const char* Name;
    std::function<void(EntryRun&)> Arrange;
    Counts Expected;
    const char* Logged;  // a log line holding this text
    std::function<void(EntryRun&)> Check;
};

const std::vector<unsigned char> kZone = {'[', 'Z', 'o', 'n', 'e', 'T', 'r', 'a', 'n', 's', 'f', 'e', 'r', ']',
                                          '\r', '\n', 'Z', 'o', 'n', 'e', 'I', 'd', '=', '3', '\r', '\n'};

// A read-only, hidden photo downloaded from the web: two named streams.
std::string DownloadedPhoto(EntryRun& r) {
    const std::string photo = r.Photo("p.jpg");
    const std::wstring file = rtl::Utf8ToWide(r.Long("p.jpg"));
    r.Disk.FileStreams.Streams[file + L":Zone.Identifier:$DATA"] = {kZone.begin(), kZone.end()};
    r.Disk.FileStreams.Streams[file + L":thumb:$DATA"] = std::vector<uint8_t>(3000, 0x5A);
    EXPECT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(photo).c_str(), kReadOnlyHiddenArchive));
    r.Select("p.jpg");
    return photo;
}

// Both streams were written back whole, onto a file that could take them.
void ExpectStreamsWrittenBack(EntryRun& r) {
    const std::wstring file = rtl::Utf8ToWide(r.Long("p.jpg"));
    const auto& written = r.Disk.FileStreams.Written;
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at(file + L":Zone.Identifier:$DATA"), std::vector<uint8_t>(kZone.begin(), kZone.end()));
    EXPECT_EQ(written.at(file + L":thumb:$DATA"), std::vector<uint8_t>(3000, 0x5A));
    for (const std::string& call : r.Disk.Calls)
        if (call.starts_with("WriteStream ")) EXPECT_EQ(call.find("(failed)"), std::string::npos) << call;
    EXPECT_EQ(Attributes(r.Dir / "p.jpg"), kReadOnlyHiddenArchive);
}

TEST(ProcessEntries, TheRunTouchesOnlyTheListedEntry) {
    UtilsStartup();
    static const std::vector<unsigned char> original =
        testing_support::ReadAll(fs::u8path(testing_support::PhotoPath("Canon_40D.jpg")));
    const EntryCase cases[] = {
        {"a walked entry vanishes after its folder was listed",
         [](EntryRun& r) {
             r.File("D\\a.txt");
             r.File("D\\b.txt");
             r.Profile().SubDir = true;
             r.Select("D");
             r.Disk.OnListed = [&r](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"a.txt")) fs::remove(fs::u8path(r.Dir / "D\\a.txt"));
             };
         },
         {1, 0, 1, 0}, "ProcessPath: WARNING Item disappeared before processing: ",
         [](EntryRun& r) {
             ASSERT_EQ(r.Rows.size(), 2u);  // b.txt and D, nothing for a.txt
             EXPECT_EQ(r.Rows[0].FileNameBefore, "b.txt");
             EXPECT_TRUE(r.Logged("Item disappeared before processing: " + r.Long("D\\a.txt")));
         }},
        {"a walked entry vanishes in a simulation, after a filter excluded another",
         [](EntryRun& r) {
             r.File("D\\a.txt");
             r.File("D\\b.txt");
             r.File("D\\c.log");
             r.Profile().SubDir = true;
             r.Profile().Simulate = true;
             r.Profile().NameFilter.Enabled = true;
             r.Profile().NameFilter.NameInclude = true;  // all items except those that match
             r.Profile().NameFilter.List = {"*.log"};
             r.Select("D");
             r.Disk.OnListed = [&r](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"a.txt") || NameIs(entry, L"c.log"))
                     fs::remove(fs::u8path(r.Dir / ("D\\" + rtl::WideToUtf8(entry.cFileName))));
             };
         },
         {1, 0, 1, 0}, "ProcessPath: WARNING Item disappeared before processing: ",
         [](EntryRun& r) {
             EXPECT_EQ(r.Result().FilesExcluded, 0) << "a vanished entry was counted as excluded";
             ASSERT_EQ(r.Rows.size(), 2u);
             EXPECT_EQ(r.Rows[0].FileNameBefore, "b.txt");
         }},
        {"a walked folder vanishes after its parent was listed",
         [](EntryRun& r) {
             r.File("D\\S\\f.txt");
             r.File("D\\b.txt");
             r.Profile().SubDir = true;
             r.Select("D");
             r.Disk.OnListed = [&r](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"S")) fs::remove_all(fs::u8path(r.Dir / "D\\S"));
             };
         },
         {1, 0, 1, 0}, "ProcessPath: WARNING Item disappeared before processing: ",
         [](EntryRun& r) {
             EXPECT_FALSE(r.Logged("Unable to enumerate folder"));
             EXPECT_TRUE(r.Logged("Item disappeared before processing: " + r.Long("D\\S")));
         }},
        {"a leaf entry vanishes while the newest date is looked for",
         [](EntryRun& r) {
             r.File("L\\g.txt");
             r.File("L\\h.txt");
             r.Profile().Hidden = asIgnored;
             TDateTimeProfile& dt = r.Profile().DateTime;
             dt.Enabled = true;
             dt.Modified.Advanced = true;
             dt.Modified.List = tmNewestFile;
             r.Select("L");
             r.Disk.OnListed = [&r](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"h.txt")) fs::remove(fs::u8path(r.Dir / "L\\h.txt"));
             };
         },
         {0, 0, 0, 1}, "ScanLeafFolder: WARNING Leaf item disappeared before processing: ",
         [](EntryRun& r) {
             ASSERT_EQ(r.Rows.size(), 1u);
             EXPECT_FALSE(r.Rows[0].Success);
             EXPECT_EQ(r.CallsNaming("Open " + r.Long("L")), 0) << "the failed folder was written";
         }},
        {"a name with an unpaired surrogate next to a sibling named with U+FFFD",
         [](EntryRun& r) {
             r.File("N\\x\xEF\xBF\xBD.txt");  // x, U+FFFD
             r.File("N\\zz.txt");
             r.Profile().SubDir = true;
             r.Profile().ProcessTarget = ptFiles;
             r.Select("N");
             // Wine cannot make such a name: the listing reports zz.txt as one.
             r.Disk.OnListed = [](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"zz.txt")) Rename(entry, std::wstring(L"x") + wchar_t(0xD800) + L".txt");
             };
         },
         {1, 1, 0, 0}, "ProcessPath: WARNING Item name cannot be represented exactly; item not processed: ",
         [](EntryRun& r) {
             const std::string sibling = r.Long("N\\x\xEF\xBF\xBD.txt");
             EXPECT_EQ(r.CallsNaming("SetAttributes " + sibling + " 34"), 1) << "written for the other entry too";
             EXPECT_EQ(Attributes(r.Dir / "N\\zz.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
         }},
        {"a read-only hidden photo with named streams is rewritten",
         [](EntryRun& r) { DownloadedPhoto(r); },
         {1, 0, 0, 0}, "Existing EXIF header updated: ",
         [](EntryRun& r) {
             ExpectStreamsWrittenBack(r);
             TPhotoDates dates;
             ASSERT_TRUE(ReadPhotoDates(r.Dir / "p.jpg", dates));
             EXPECT_EQ(dates.DateTimeOriginal, kPhotoDate);
             // Streams go back before the attributes do.
             const std::vector<std::string>& calls = r.Disk.Calls;
             const auto stream = std::find(calls.begin(), calls.end(), "WriteStream :Zone.Identifier:$DATA");
             ASSERT_NE(stream, calls.end());
             EXPECT_EQ(calls.back(), "SetAttributes " + r.Long("p.jpg") + " 35");
             EXPECT_LT(stream - calls.begin(), ptrdiff_t(calls.size()) - 1);
         }},
        {"the roll-back of that photo puts its content and streams back",
         [](EntryRun& r) {
             DownloadedPhoto(r);
             r.Profile().NameList = rmBothUpper;
             r.Disk.FailAt(TDiskStep::Rename);
         },
         {0, 1, 0, 0}, "Item rollback completed successfully: ",
         [](EntryRun& r) {
             ExpectStreamsWrittenBack(r);
             EXPECT_TRUE(Bytes(r.Dir / "p.jpg") == original) << "content not put back";
         }},
        {"a photo whose folder holds a case-only sibling is refused",
         [](EntryRun& r) {
             r.Photo("C\\p.jpg");
             r.File("C\\q.jpg", {'Q'});
             r.Select("C\\p.jpg");
             // The folder tells names apart by case: q.jpg is listed as P.JPG.
             r.Disk.OnListed = [](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"q.jpg")) Rename(entry, L"P.JPG");
             };
         },
         {0, 1, 0, 0}, "Photo not rewritten: its folder holds another entry of the same name in other letter case: ",
         [](EntryRun& r) {
             EXPECT_TRUE(Bytes(r.Dir / "C\\p.jpg") == original);
             EXPECT_EQ(Bytes(r.Dir / "C\\q.jpg"), std::vector<unsigned char>{'Q'});
             EXPECT_EQ(r.CallsNaming("Open " + r.Long("C\\p.jpg")), 0) << "the refused photo was touched";
         }},
        {"a case-only sibling differing in a letter outside ASCII is found too",
         [](EntryRun& r) {
             r.Photo("E\\\xC3\xA9.jpg");
             r.File("E\\q.jpg", {'Q'});
             r.Select("E\\\xC3\xA9.jpg");
             r.Disk.OnListed = [](WIN32_FIND_DATAW& entry) {
                 if (NameIs(entry, L"q.jpg")) Rename(entry, L"\u00C9.JPG");
             };
         },
         {0, 1, 0, 0}, "Photo not rewritten: its folder holds another entry of the same name in other letter case: ",
         [](EntryRun& r) { EXPECT_TRUE(Bytes(r.Dir / "E\\\xC3\xA9.jpg") == original); }},
        {"a photo with a second hard link is refused",
         [](EntryRun& r) {
             const std::string photo = r.Photo("H\\p.jpg");
             EXPECT_TRUE(CreateHardLinkW(rtl::Utf8ToWide(r.Dir / "H\\link.jpg").c_str(),
                                         rtl::Utf8ToWide(photo).c_str(), nullptr));
             r.Select("H\\p.jpg");
         },
         {0, 1, 0, 0}, "Photo not rewritten: it has more than one name (hard links)",
         [](EntryRun& r) {
             EXPECT_TRUE(Bytes(r.Dir / "H\\p.jpg") == original);
             EXPECT_TRUE(Bytes(r.Dir / "H\\link.jpg") == original);
         }},
        {"the roll-back cannot reopen the file",
         [](EntryRun& r) {
             r.File("a.txt");
             TDateTimeProfile& dt = r.Profile().DateTime;
             dt.Enabled = true;
             dt.Modified.Date = dt.Modified.Time = true;
             dt.Modified.Value = rtl::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
             r.Profile().NameList = rmBothUpper;
             r.Disk.FailAt(TDiskStep::Rename);
             r.Disk.FailAt(TDiskStep::Open, 2);  // held open without sharing by another program
             r.Select("a.txt");
         },
         {0, 1, 0, 0}, "RestoreOriginalState: WARNING Unable to completely roll back item: ",
         [](EntryRun& r) {
             EXPECT_FALSE(r.Logged("Item rollback completed successfully"));
             ASSERT_EQ(r.Rows.size(), 1u);
             EXPECT_FALSE(r.Rows[0].Success);
             EXPECT_TRUE(r.Rows[0].RollbackIncomplete);
         }},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EntryRun run;
        ASSERT_TRUE(run.Log.Enabled());
        c.Arrange(run);
        run.Go();
        const TProcessResult& r = run.Result();
        EXPECT_EQ(r.FilesSucceeded, c.Expected.FilesSucceeded);
        EXPECT_EQ(r.FilesFailed, c.Expected.FilesFailed);
        EXPECT_EQ(r.FoldersSucceeded, c.Expected.FoldersSucceeded);
        EXPECT_EQ(r.FoldersFailed, c.Expected.FoldersFailed);
        EXPECT_TRUE(run.Logged(c.Logged)) << c.Logged;
        c.Check(run);
    }
}

}  // namespace
