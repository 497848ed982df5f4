// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UItemWriter.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UDiskPrimitives.h"
#include "core/UItem.h"
#include "core/UItemPhoto.h"
#include "core/UPhotoDates.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/FileIOFaults.h"
#include "rtl/Utf.h"
#include "rtl/win/FolderEntries.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"
#include "tests/core/support/FaultyDiskApi.h"
#include "tests/core/support/FileTimes.h"
#include "tests/core/support/LogCapture.h"

using testing_support::DebugLogCapture;
using testing_support::FaultyDiskApi;
using testing_support::ScratchDir;
using testing_support::TDiskStep;

namespace {

constexpr DWORD kReadOnlyArchive = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
// Old time stamps with digits below the second.
constexpr uint64_t kOldWrite = 132223104001234567ull;   // 2020-01-01
// File times count units of 100 ns, so the last seven digits are the fraction of a second:
// .7654321 here and .1234567 for the write time. They show whether a write keeps or loses that
// fraction.
constexpr uint64_t kOldAccess = 132539328007654321ull;  // 2021-01-01

// Returns INVALID_FILE_ATTRIBUTES for a missing file, which makes a comparison with real
// attributes fail.
DWORD Attributes(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }

struct Times {
    uint64_t access = 0, write = 0;
};

// Asks Windows directly and not through the faked disk API, so checking a file adds nothing to the
// recorded calls.
Times ReadTimes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(rtl::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data);
    return {FileTimeToUInt64(data.ftLastAccessTime), FileTimeToUInt64(data.ftLastWriteTime)};
}

using testing_support::WriteTimes;

// The names in a folder, as Windows reports them.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    const std::u8string text = folder.u8string();
    rtl::FolderEntries entries(std::string(text.begin(), text.end()));
    for (; !entries.AtEnd(); entries.Next()) names.push_back(entries.Name());
    // The order of a folder listing depends on the file system; sorting makes it comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Bytes(const std::string& path) {
    const auto raw = testing_support::ReadAll(std::filesystem::u8path(path));
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

// The metadata library's photo-date writer, failing where told.
class FakePhotoWriter : public TPhotoDateWriter {
public:
    // fReplace and fMovedAside act on the first Replace call only, so a later call made by the
    // roll-back reaches the real writer.
    enum TFault { fNone, fEditRaises, fNoTag, fReplace, fMovedAside };
    TFault Fault = fNone;
    // Calls made by the roll-back count too. With 2, the rewrite of the photo succeeds and putting
    // the old content back fails. With 0 no call is hit, as counting starts at 1.
    int FailReplaceAt = 0;  // the n-th Replace call fails (from 1)
    int Replaces = 0;

    TPhotoEdit Edit(const std::vector<uint8_t>& original, const TPhotoDateRequest& request,
                    std::vector<uint8_t>& rewritten) override {
        if (Fault == fEditRaises) throw rtl::Exception("malformed EXIF block");
        // Returns without filling the rewritten bytes. Without a fault the real writer runs, so
        // the tests see genuine EXIF edits.
        if (Fault == fNoTag) return TPhotoEdit{peNoWritableTag, true};
        return TPhotoDateWriter::Edit(original, request, rewritten);
    }
    rtl::TFileResult Replace(const std::string& path, std::span<const std::span<const uint8_t>> bytes) override {
        // The counter is raised first in the condition, so failed calls are counted as well. This
        // branch never touches the file and only reports the failure.
        if (++Replaces == FailReplaceAt || (Fault == fReplace && Replaces == 1)) {
            rtl::TFileResult failed;
            failed.Ok = false;
            failed.ErrorCode = ERROR_ACCESS_DENIED;
            failed.Step = rtl::TFileStep::fsReplace;
            failed.Message = "Cannot replace \"" + path + "\"";
            return failed;
        }
        if (Fault == fMovedAside && Replaces == 1) {
            // The original goes to the backup name and does not come back.
            rtl::TFileFaults faults;
            faults.SimulateMovedToBackup = true;
            faults.FailMoveBack = true;
            // The injected faults last as long as this object, which covers the Replace call in
            // the return statement and nothing after it.
            const rtl::TFileFaultScope injected(faults);
            return TPhotoDateWriter::Replace(path, bytes);
        }
        return TPhotoDateWriter::Replace(path, bytes);
    }
};

// Works on a real read-only photo in a scratch folder. Disk steps go through api_, which records
// them and can fail a chosen one; photo edits go through photos_. The state taken in SetUp is what
// a roll-back has to reproduce.
class ItemWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }

    void SetUp() override {
        file_ = dir_ / "photo.jpg";
        std::filesystem::copy_file(std::filesystem::u8path(testing_support::PhotoPath("Canon_40D.jpg")),
                                   std::filesystem::u8path(file_));
        // The content is read before the times are set, because reading a file can move its last
        // access time.
        original_ = Bytes(file_);
        WriteTimes(file_, kOldAccess, kOldWrite);
        ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(file_).c_str(), kReadOnlyArchive));
        // Attributes and times are read back instead of assumed, so later checks compare with what
        // the volume really stored.
        attributes_ = Attributes(file_);
        times_ = ReadTimes(file_);

        context_.DiskApi = &api_;
        api_.FakeSuccess(TDiskStep::SetCompression);  // Wine refuses compression
        TProcessProfile& profile = *context_.Profile;
        profile.Compress = asSet;
        profile.DateTime.Enabled = true;
        for (TTimestampProfile* target :
             {&profile.DateTime.Created, &profile.DateTime.Modified, &profile.DateTime.Accessed}) {
            target->Date = true;
            target->Time = true;
        }
        // Any value other than rmNoChange would do to request a rename. The new name comes from
        // item->Path, which LoadItem sets and the tests find unchanged in lower case.
        profile.NameList = rmBothUpper;
    }

    // The item read from disk with every change requested: compression,
    // three time stamps, the photo date, a new name and hidden set.
    std::unique_ptr<TItemData> LoadItem() {
        // Gives the file its old times again before they are read, since earlier checks in the
        // same test may have moved the access time.
        WriteTimes(file_, kOldAccess, kOldWrite);
        auto item = std::make_unique<TItemData>(&context_);
        // An ASSERT cannot be used here, as it needs a function returning void.
        EXPECT_TRUE(item->Read(file_));
        // Loading the EXIF block touched the access time after it was read.
        WriteTimes(file_, kOldAccess, kOldWrite);
        // The changes are made after Read, which has taken the file's own values as the originals.
        // A roll-back depends on those.
        item->Created = item->Modified = item->Accessed = kRequested;
        item->IsPhoto = true;
        item->PhotoChanged = true;
        item->Photo = kRequested;
        item->Path = dir_ / "renamed.jpg";
        // Adds hidden to what the file had: 33 (read-only and archive) becomes 35.
        item->Attributes = item->OriginalAttributes | FILE_ATTRIBUTE_HIDDEN;
        return item;
    }

    void ExpectOriginalState() {
        EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"photo.jpg"});
        EXPECT_EQ(Attributes(file_), attributes_);
        // Times are taken before the content is read below, because that read could itself change
        // the access time.
        const Times now = ReadTimes(file_);
        EXPECT_EQ(now.write, times_.write);
        EXPECT_EQ(now.access, times_.access);
        EXPECT_TRUE(Bytes(file_) == original_) << "file content changed";
    }

    // Has no fraction of a second, so any fraction found in a written stamp must come from the
    // file's original times.
    const rtl::TDateTime kRequested = rtl::EncodeDateTime(2022, 6, 15, 10, 20, 30, 0);
    ScratchDir dir_;
    std::string file_;
    std::vector<uint8_t> original_;
    DWORD attributes_ = 0;
    Times times_;
    TAppContext context_;
    FaultyDiskApi api_;
    FakePhotoWriter photos_;
};

TEST_F(ItemWriterTest, WritesEveryStepInOrder) {
    auto item = LoadItem();
    TItemWriteOutcome outcome;
    ASSERT_TRUE(WriteItem(*item, &photos_, &outcome));
    EXPECT_FALSE(outcome.RolledBack);
    const std::string renamed = dir_ / "renamed.jpg";
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"renamed.jpg"});
    EXPECT_EQ(Attributes(renamed), kReadOnlyArchive | FILE_ATTRIBUTE_HIDDEN);
    const uint64_t requested = FileTimeToUInt64(LocalDateTimeToFileTime(kRequested));
    // The expected stamp joins the requested second with the fraction of the old stamp, so a write
    // time ending in .1234567 still ends so. Both times are checked before the photo is read,
    // which could move the access time.
    EXPECT_EQ(ReadTimes(renamed).write, KeepOriginalSubSecond(requested, times_.write));
    EXPECT_EQ(ReadTimes(renamed).access, KeepOriginalSubSecond(requested, times_.access));
    TPhotoDates dates;
    ASSERT_TRUE(ReadPhotoDates(renamed, dates));
    EXPECT_TRUE(dates.HasDateTimeOriginal);
    EXPECT_EQ(dates.DateTimeOriginal, kRequested);
    EXPECT_EQ(dates.DateTime, kRequested);
    EXPECT_NE(Bytes(renamed), original_);
    EXPECT_TRUE(item->ExifRewritten);
    // The old content is needed only while a roll-back is possible, and has to be released once
    // the write has succeeded.
    EXPECT_FALSE(item->ContentBackup) << "the backup outlived the write";
    // The order matters. Read-only goes first (33 to 32), or the file could not be opened for
    // writing. Rewriting the photo changes its times, so they are written a second time. The
    // attributes come last, under the new name, and bring read-only back together with hidden
    // (35). The replacement of the photo is not listed, because it runs through photos_ and not
    // the disk API.
    const std::vector<std::string> calls = {
        "SetAttributes " + file_ + " 32",  // read-only cleared once
        "Open " + file_,
        "SetCompression 1",
        "SetDateTime",
        "Open " + file_,  // proves the photo opens for writing
        "Open " + file_,  // time stamps again after the rewrite
        "SetDateTime",
        "Rename " + file_ + " -> " + renamed,
        "SetAttributes " + renamed + " 35",
    };
    EXPECT_EQ(api_.Calls, calls);
}

// A failure at any step leaves the read-only photo exactly as it was read.
TEST_F(ItemWriterTest, AnyFailedStepRollsBackEverything) {
    struct Case {
        const char* name;
        TDiskStep step;
        // Counts calls of the same step within one write, in the order WritesEveryStepInOrder
        // records them. The second Open is the check that the photo can be written, the third
        // belongs to the repeated time stamps.
        int occurrence;
        FakePhotoWriter::TFault photo;
    };
    // The failures move through the write from its first step to its last, so each row leaves more
    // to undo. Rows where the photo writer fails carry occurrence 0 for the disk step.
    const Case cases[] = {
        {"clearing read-only", TDiskStep::SetAttributes, 1, FakePhotoWriter::fNone},
        {"opening for compression", TDiskStep::Open, 1, FakePhotoWriter::fNone},
        {"compression", TDiskStep::SetCompression, 1, FakePhotoWriter::fNone},
        {"time stamps", TDiskStep::SetDateTime, 1, FakePhotoWriter::fNone},
        {"opening the photo", TDiskStep::Open, 2, FakePhotoWriter::fNone},
        {"EXIF edit raises", TDiskStep::Open, 0, FakePhotoWriter::fEditRaises},
        {"no writable tag", TDiskStep::Open, 0, FakePhotoWriter::fNoTag},
        {"replacing the photo", TDiskStep::Open, 0, FakePhotoWriter::fReplace},
        {"opening after the rewrite", TDiskStep::Open, 3, FakePhotoWriter::fNone},
        {"time stamps after the rewrite", TDiskStep::SetDateTime, 2, FakePhotoWriter::fNone},
        {"rename", TDiskStep::Rename, 1, FakePhotoWriter::fNone},
        {"attributes", TDiskStep::SetAttributes, 2, FakePhotoWriter::fNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New contents restart the call counters and drop the previous fault. The object keeps its
        // address, so the context still points to it.
        api_ = FaultyDiskApi();
        api_.FakeSuccess(TDiskStep::SetCompression);
        api_.FailAt(c.step, c.occurrence);
        photos_ = FakePhotoWriter();
        photos_.Fault = c.photo;
        // Reads photo.jpg again, so every case depends on the one before having been rolled back
        // fully.
        auto item = LoadItem();
        TItemWriteOutcome outcome;
        EXPECT_FALSE(WriteItem(*item, &photos_, &outcome));
        EXPECT_TRUE(outcome.RolledBack);
        EXPECT_TRUE(outcome.RollbackComplete);
        // A saved copy is named only if the content could not be put back in place.
        EXPECT_TRUE(outcome.ContentSavedAs.empty());
        EXPECT_FALSE(item->ContentBackup);
        ExpectOriginalState();
    }
}

// Only what the write changed is put back: a first step that fails leaves
// nothing to restore.
TEST_F(ItemWriterTest, RollbackTouchesOnlyWhatChanged) {
    api_.FailAt(TDiskStep::SetAttributes, 1);
    auto item = LoadItem();
    TItemWriteOutcome outcome;
    EXPECT_FALSE(WriteItem(*item, &photos_, &outcome));
    EXPECT_TRUE(outcome.RollbackComplete);
    // Clearing read-only was the first step and failed, so a single call is expected. Any further
    // entry would be a needless restore.
    EXPECT_EQ(api_.Calls, std::vector<std::string>{"SetAttributes " + file_ + " 32 (failed)"});

    // Time stamps rejected: the handle is closed, read-only comes back, the
    // times are not written again.
    api_ = FaultyDiskApi();
    api_.FakeSuccess(TDiskStep::SetCompression);
    // Without compression, the only Open left is the one for the time stamps, which keeps the
    // expected list short.
    context_.Profile->Compress = asIgnored;
    api_.FailAt(TDiskStep::SetDateTime);
    item = LoadItem();
    EXPECT_FALSE(WriteItem(*item, &photos_, &outcome));
    EXPECT_TRUE(outcome.RollbackComplete);
    // Only read-only had changed by then, so the roll-back consists of one call that sets 33
    // again. There is no second SetDateTime, as the first never took effect.
    const std::vector<std::string> calls = {"SetAttributes " + file_ + " 32", "Open " + file_,
                                            "SetDateTime (failed)", "SetAttributes " + file_ + " 33"};
    EXPECT_EQ(api_.Calls, calls);
    ExpectOriginalState();
}

// A roll-back step that fails does not stop the others: the content, times
// and attributes come back under the new name.
TEST_F(ItemWriterTest, RollbackGoesOnAfterAFailedRenameBack) {
    // The second SetAttributes is the last step of the write, so by then the content, times and
    // name have all changed.
    api_.FailAt(TDiskStep::SetAttributes, 2);
    // The first Rename belongs to the write and succeeds; the second is the attempt of the
    // roll-back to restore the old name.
    api_.FailAt(TDiskStep::Rename, 2);
    auto item = LoadItem();
    TItemWriteOutcome outcome;
    EXPECT_FALSE(WriteItem(*item, &photos_, &outcome));
    EXPECT_FALSE(outcome.RollbackComplete);
    const std::string renamed = dir_ / "renamed.jpg";
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"renamed.jpg"});
    EXPECT_EQ(Attributes(renamed), attributes_);
    EXPECT_EQ(ReadTimes(renamed).write, times_.write);
    EXPECT_EQ(ReadTimes(renamed).access, times_.access);
    EXPECT_TRUE(Bytes(renamed) == original_);
}

TEST_F(ItemWriterTest, ContentThatCannotBePutBackIsSavedBeside) {
    DebugLogCapture log;
    // A copy of an earlier run is in the way.
    testing_support::WriteAll(std::filesystem::u8path(file_ + ".original"), {'o', 'l', 'd'});
    // The rename comes after the photo was rewritten, so the roll-back has to restore the content.
    api_.FailAt(TDiskStep::Rename);
    // Replace call 1 writes the new dates and succeeds. Call 2 is the roll-back, and its failure
    // forces the copy beside the photo.
    photos_.FailReplaceAt = 2;
    auto item = LoadItem();
    TItemWriteOutcome outcome;
    EXPECT_FALSE(WriteItem(*item, &photos_, &outcome));
    EXPECT_TRUE(outcome.RolledBack);
    EXPECT_FALSE(outcome.RollbackComplete);
    // The plain ".original" name is taken, so a number goes into the name. The older copy must
    // keep its content, as it may be the last one of its file.
    const std::string copy = file_ + ".2.original";
    EXPECT_EQ(outcome.ContentSavedAs, copy);
    EXPECT_TRUE(Bytes(copy) == original_);
    EXPECT_EQ(Bytes(file_ + ".original"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Name, attributes and times are still put back.
    EXPECT_EQ(Attributes(file_), attributes_);
    EXPECT_EQ(ReadTimes(file_).write, times_.write);
    bool logged = false;
    for (const std::string& line : log.Problems())
        logged = logged || line.find("Original file content saved as " + copy) != std::string::npos;
    EXPECT_TRUE(logged);
}

// A replace that leaves the original under its backup name: the outcome
// names that file, which holds the original, and the roll-back is not
// reported complete.
TEST_F(ItemWriterTest, OriginalLeftUnderTheBackupNameIsReported) {
    DebugLogCapture log;
    photos_.Fault = FakePhotoWriter::fMovedAside;
    auto item = LoadItem();
    TItemWriteOutcome outcome;
    EXPECT_FALSE(WriteItem(*item, &photos_, &outcome));
    EXPECT_TRUE(outcome.RolledBack);
    EXPECT_FALSE(outcome.RollbackComplete);
    // Stops here on an empty name, since the checks below open that file.
    ASSERT_FALSE(outcome.ContentSavedAs.empty());
    EXPECT_NE(outcome.ContentSavedAs, file_);
    EXPECT_TRUE(Bytes(outcome.ContentSavedAs) == original_);
    // The file under this name is the original itself, moved and not copied, so it still carries
    // its old write time.
    EXPECT_EQ(ReadTimes(outcome.ContentSavedAs).write, times_.write);
    bool incomplete = false, named = false;
    for (const std::string& line : log.Problems()) {
        incomplete = incomplete || line.find("Unable to completely roll back item") != std::string::npos;
        named = named || line.find("Original file is now " + outcome.ContentSavedAs) != std::string::npos;
        // Checked on every line: a success message beside the failure report would mislead whoever
        // reads the log.
        EXPECT_EQ(line.find("Item rollback completed successfully"), std::string::npos);
    }
    EXPECT_TRUE(incomplete);
    EXPECT_TRUE(named);
}

TEST_F(ItemWriterTest, CompressionSkippedOffNtfsAndSuppressedWrites) {
    // This and the next lines take away the other reasons to write: times, name, photo and
    // attributes. Compression is still requested by the profile, so only IsNtfs can hold it back.
    // LoadItem has set a new path, but rmNoChange keeps the file where it is.
    context_.Profile->DateTime.Enabled = false;
    context_.Profile->NameList = rmNoChange;
    auto item = LoadItem();
    item->IsPhoto = false;
    item->IsNtfs = false;
    item->Attributes = item->OriginalAttributes;
    EXPECT_TRUE(WriteItem(*item, &photos_));
    EXPECT_EQ(api_.CallCount(TDiskStep::SetCompression), 0);

    context_.Profile->Simulate = true;
    // This item keeps its photo and attribute changes, so there is something to write and only
    // Simulate suppresses it.
    item = LoadItem();
    // Drops the calls recorded by the first half, so that an empty list proves the simulated write
    // made none.
    api_.Calls.clear();
    EXPECT_TRUE(WriteItem(*item, &photos_));
    EXPECT_TRUE(api_.Calls.empty());
    EXPECT_EQ(photos_.Replaces, 0);
    ExpectOriginalState();
}

// Wine refuses compression: the request fails with the rename, nothing is
// left changed and no handle stays open on the file.
TEST_F(ItemWriterTest, RefusedCompressionWithRenameRollsBack) {
    // Takes the recording API out, so that no faked success of SetCompression hides the refusal.
    context_.DiskApi = nullptr;
    const std::string plain = dir_ / "notes.txt";
    testing_support::WriteAll(std::filesystem::u8path(plain), {'a', 'b'});
    WriteTimes(plain, kOldAccess, kOldWrite);
    {
        // Opened without sharing, so this handle would block the write under test. The inner block
        // closes it first.
        const rtl::FileHandle probe(CreateFileW(rtl::Utf8ToWide(plain).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        USHORT format = COMPRESSION_FORMAT_DEFAULT;
        DWORD returned = 0;
        // Tries the request the test needs to see refused. Where it succeeds there is no failure
        // to roll back, and the test is skipped.
        if (DeviceIoControl(probe.Get(), FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                            nullptr))
            GTEST_SKIP() << "this volume compresses files; the refusal path needs one that does not";
    }
    // The probe may have moved the times, so they are set again before being taken as the state to
    // restore.
    WriteTimes(plain, kOldAccess, kOldWrite);
    const Times before = ReadTimes(plain);
    TItemData item(&context_);
    ASSERT_TRUE(item.Read(plain));
    item.Path = dir_ / "renamed.txt";
    EXPECT_FALSE(WriteItem(item, &photos_));
    // The new name must be gone; photo.jpg is the file SetUp placed there.
    EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"notes.txt", "photo.jpg"}));
    EXPECT_EQ(ReadTimes(plain).write, before.write);
    EXPECT_EQ(ReadTimes(plain).access, before.access);
    // Deleting fails while another handle without delete sharing is open, which exposes one that
    // the failed write left behind.
    EXPECT_TRUE(DeleteFileW(rtl::Utf8ToWide(plain).c_str())) << "a handle is still open";
}

}  // namespace
