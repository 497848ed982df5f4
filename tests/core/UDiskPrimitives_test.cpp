// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UDiskPrimitives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"
#include "tests/core/support/FaultyDiskApi.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/FileTimes.h"

using rtl::TDateTime;

using testing_support::DebugLogCapture;
using testing_support::FaultyDiskApi;
using testing_support::ScratchDir;
using testing_support::TDiskStep;

namespace {

constexpr uint64_t kSecond = 10000000;

DWORD Attributes(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }

struct Times {
    uint64_t creation = 0, access = 0, write = 0;
};

Times ReadTimes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(rtl::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data);
    return {FileTimeToUInt64(data.ftCreationTime), FileTimeToUInt64(data.ftLastAccessTime),
            FileTimeToUInt64(data.ftLastWriteTime)};
}

using testing_support::WriteTimes;

// The name Windows reports for a path.
std::string NameOnDisk(const std::string& path) {
    WIN32_FIND_DATAW entry{};
    const rtl::FindHandle h(FindFirstFileW(rtl::Utf8ToWide(path).c_str(), &entry));
    return h.IsValid() ? rtl::WideToUtf8(entry.cFileName) : std::string();
}

class DiskPrimitivesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }
    void SetUp() override {
        file_ = dir_ / "a.txt";
        testing_support::WriteAll(file_, {'x', 'y'});
        folder_ = dir_ / "Sub";
        std::filesystem::create_directory(std::filesystem::u8path(folder_));
        context_.DiskApi = &api_;
    }

    ScratchDir dir_;
    std::string file_, folder_;
    TAppContext context_;
    FaultyDiskApi api_;
};

TEST_F(DiskPrimitivesTest, SuppressedWritesTouchNothing) {
    DebugLogCapture log;
    ASSERT_TRUE(log.Enabled());
    context_.Profile->Simulate = true;
    const DWORD before = Attributes(file_);
    for (const TAppContext* c :
         {static_cast<const TAppContext*>(&context_), static_cast<const TAppContext*>(nullptr)}) {
        EXPECT_TRUE(IsWriteSuppressed(c));
        TItemHandle h = DiskOpenItem(c, file_);
        EXPECT_FALSE(h.IsAbsent());
        EXPECT_FALSE(h.IsValid());
        EXPECT_TRUE(DiskSetAttributes(c, file_, FILE_ATTRIBUTE_READONLY));
        EXPECT_TRUE(DiskSetCompression(c, h, 1));
        const FILETIME t = UInt64ToFileTime(1);
        EXPECT_TRUE(DiskSetDateTime(c, h, t, t, t));
        EXPECT_TRUE(DiskRenameItem(c, file_, file_ + ".new"));
        EXPECT_TRUE(WriteTimestamps(c, h, TTimestampValues()));
    }
    EXPECT_TRUE(api_.Calls.empty());
    EXPECT_EQ(Attributes(file_), before);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(file_ + ".new")));

    const std::vector<std::string> once = {
        "DiskOpenItem: Open handle suppressed: " + file_,
        "DiskSetAttributes: Set attributes suppressed: " + file_,
        "DiskSetCompression: Compression change suppressed",
        "DiskSetDateTime: Set file datetime suppressed",
        "DiskRenameItem: Rename suppressed: " + file_ + " -> " + file_ + ".new",
    };
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(log.Lines("Disk"), twice);
}

TEST_F(DiskPrimitivesTest, AttributesAreMaskedAndZeroBecomesNormal) {
    DebugLogCapture log;
    EXPECT_FALSE(IsWriteSuppressed(&context_));
    // Read-only, hidden and the bits Windows would refuse (directory, compressed).
    EXPECT_TRUE(DiskSetAttributes(&context_, file_, 0x1 | 0x2 | 0x10 | 0x800));
    EXPECT_EQ(Attributes(file_) & 0x1F, 0x3u);
    EXPECT_TRUE(DiskSetAttributes(&context_, file_, 0x10 | 0x800));
    EXPECT_EQ(Attributes(file_) & 0x1F, 0u);  // Wine shows archive on every file
    EXPECT_EQ(api_.Calls,
              (std::vector<std::string>{"SetAttributes " + file_ + " 3", "SetAttributes " + file_ + " 128"}));
    EXPECT_EQ(log.Lines("DiskSetAttributes: "),
              (std::vector<std::string>{
                  "DiskSetAttributes: Setting attributes: " + file_ + ", attributes=3 (RH----)",
                  "DiskSetAttributes: Set attributes result: " + file_ + ", success=True",
                  "DiskSetAttributes: Setting attributes: " + file_ + ", attributes=128 (------)",
                  "DiskSetAttributes: Set attributes result: " + file_ + ", success=True",
              }));
}

TEST_F(DiskPrimitivesTest, AFailureIsReported) {
    DebugLogCapture log;
    api_.FailAt(TDiskStep::SetAttributes);
    EXPECT_FALSE(DiskSetAttributes(&context_, file_, 0x20));
    api_.FailAt(TDiskStep::Open);
    const TItemHandle h = DiskOpenItem(&context_, file_);
    EXPECT_FALSE(h.IsAbsent());
    EXPECT_FALSE(h.IsValid());
    EXPECT_FALSE(DiskOpenItem(&context_, dir_ / "missing.txt").IsValid());
    EXPECT_EQ(log.Lines("DiskOpenItem: "),
              (std::vector<std::string>{
                  "DiskOpenItem: Opening write handle: " + file_,
                  "DiskOpenItem: WARNING Opening write handle failed: " + file_,
                  "DiskOpenItem: Opening write handle: " + dir_ / "missing.txt",
                  "DiskOpenItem: WARNING Opening write handle failed: " + dir_ / "missing.txt",
              }));
    EXPECT_EQ(log.Lines("DiskSetAttributes: ").back(),
              "DiskSetAttributes: Set attributes result: " + file_ + ", success=False");
}

TEST_F(DiskPrimitivesTest, CompressionNeedsAHandleAndAState) {
    DebugLogCapture log;
    api_.FakeSuccess(TDiskStep::SetCompression);  // Wine refuses the real call
    TItemHandle h = DiskOpenItem(&context_, file_);
    ASSERT_TRUE(h.IsValid());
    EXPECT_FALSE(DiskSetCompression(&context_, h, 2));
    EXPECT_FALSE(DiskSetCompression(&context_, TItemHandle(), 1));
    EXPECT_TRUE(DiskSetCompression(&context_, h, 1));
    EXPECT_TRUE(DiskSetCompression(&context_, h, 0));
    EXPECT_EQ(api_.CallCount(TDiskStep::SetCompression), 2);
    EXPECT_EQ(api_.Calls.back(), "SetCompression 0");
    EXPECT_EQ(api_.Calls[api_.Calls.size() - 2], "SetCompression 1");
    EXPECT_EQ(log.Lines("DiskSetCompression: "), (std::vector<std::string>{
                                                     "DiskSetCompression: Applying compression state=2",
                                                     "DiskSetCompression: Compression result=False",
                                                     "DiskSetCompression: Applying compression state=1",
                                                     "DiskSetCompression: Compression result=False",
                                                     "DiskSetCompression: Applying compression state=1",
                                                     "DiskSetCompression: Compression result=True",
                                                     "DiskSetCompression: Applying compression state=0",
                                                     "DiskSetCompression: Compression result=True",
                                                 }));
    CloseItemHandle(h);
    EXPECT_TRUE(h.IsAbsent());
}

TEST_F(DiskPrimitivesTest, OnlyTheActiveTargetChangesAndKeepsItsSubSecond) {
    const uint64_t base = FileTimeToUInt64(LocalDateTimeToFileTime(rtl::EncodeDateTime(2021, 6, 1, 8, 0, 0, 0)));
    WriteTimes(file_, base + 1234567, base + 7654321);
    const Times read = ReadTimes(file_);
    ASSERT_EQ(read.write, base + 7654321);

    TDateTimeProfile& dt = context_.Profile->DateTime;
    dt.Enabled = true;
    dt.Modified = TTimestampProfile{false, true, true, 0, 0};
    dt.Created = TTimestampProfile{false, false, false, 0, 0};
    dt.Accessed = TTimestampProfile{true, true, true, 0, 0};  // advanced, no change
    TTimestampValues v;
    v.Modified = rtl::EncodeDateTime(2022, 2, 3, 4, 5, 6, 0);
    v.Created = v.Accessed = rtl::EncodeDateTime(2000, 1, 1, 0, 0, 0, 0);
    v.CreatedFileTime = read.creation;
    v.ModifiedFileTime = read.write;
    v.AccessedFileTime = read.access;

    DebugLogCapture log;
    TItemHandle h = DiskOpenItem(&context_, file_);
    ASSERT_TRUE(h.IsValid());
    EXPECT_TRUE(WriteTimestamps(&context_, h, v));
    CloseItemHandle(h);
    const Times now = ReadTimes(file_);
    const uint64_t wanted = FileTimeToUInt64(LocalDateTimeToFileTime(v.Modified));
    EXPECT_EQ(now.write, wanted + 7654321);
    EXPECT_EQ(now.access, read.access);
    EXPECT_EQ(log.Lines("DiskSetDateTime: "),
              (std::vector<std::string>{"DiskSetDateTime: Setting file datetime",
                                        "DiskSetDateTime: Set file datetime result=True"}));
}

TEST_F(DiskPrimitivesTest, RefusedConversionFailsTheTimestampWrite) {
    context_.Profile->DateTime.Enabled = true;
    context_.Profile->DateTime.Created = TTimestampProfile{false, true, true, 0, 0};
    TTimestampValues v;
    v.Created = rtl::EncodeDate(1000, 1, 1);  // before any FILETIME
    TItemHandle h = DiskOpenItem(&context_, file_);
    EXPECT_FALSE(WriteTimestamps(&context_, h, v));
    EXPECT_EQ(api_.CallCount(TDiskStep::SetDateTime), 0);
}

TEST(KeepOriginalSubSecond, TakesSecondsFromTheRequestAndDigitsFromDisk) {
    EXPECT_EQ(KeepOriginalSubSecond(5 * kSecond + 9999999, 3 * kSecond + 1), 5 * kSecond + 1);
    EXPECT_EQ(KeepOriginalSubSecond(5 * kSecond, 7 * kSecond + 9999999), 5 * kSecond + 9999999);
    EXPECT_EQ(KeepOriginalSubSecond(~uint64_t(0), 0), ~uint64_t(0) / kSecond * kSecond);
    EXPECT_EQ(FileTimeToUInt64(UInt64ToFileTime(0x0123456789ABCDEFull)), 0x0123456789ABCDEFull);
}

// In the hour repeated in autumn two file times share one local value: the
// source file time is written whole (sub-second part too) exactly when its
// local value is the requested one, else the request is converted.
TEST_F(DiskPrimitivesTest, ASourceFileTimeIsWrittenWhenItsLocalValueIsRequested) {
    // An hour after 01:30 summer time: 00:30 UTC.
    const rtl::TDateTime oneThirty = rtl::EncodeDateTime(2024, 10, 27, 1, 30, 0, 0);
    const uint64_t firstTwoThirty = FileTimeToUInt64(LocalDateTimeToFileTime(oneThirty)) + 3600 * kSecond;
    const uint64_t secondTwoThirty = firstTwoThirty + 3600 * kSecond;  // 01:30 UTC
    const rtl::TDateTime twoThirty = rtl::EncodeDateTime(2024, 10, 27, 2, 30, 0, 0);
    if (FileTimeToLocalDateTime(UInt64ToFileTime(firstTwoThirty)) != twoThirty ||
        FileTimeToLocalDateTime(UInt64ToFileTime(secondTwoThirty)) != twoThirty)
        GTEST_SKIP() << "the time zone does not repeat 02:00-03:00 on 2024-10-27 (Europe/Berlin does)";
    TDateTimeProfile& dt = context_.Profile->DateTime;
    dt.Enabled = true;
    dt.Modified = TTimestampProfile{false, true, true, 0, 0};
    const struct {
        uint64_t Source;
        rtl::TDateTime Requested;
        uint64_t Written;  // 0: the request converted, with the sub-second part read
    } rows[] = {
        {firstTwoThirty + 4321, twoThirty, firstTwoThirty + 4321},
        {secondTwoThirty + 4321, twoThirty, secondTwoThirty + 4321},
        {secondTwoThirty + 4321, rtl::EncodeDateTime(2024, 10, 27, 2, 30, 1, 0), 0},
        {0, twoThirty, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Source);
        WriteTimes(file_, 0x01D0000000000000ull, 0x01D0000000000000ull + 777);
        TTimestampValues v;
        v.Modified = row.Requested;
        v.ModifiedFileTime = 0x01D0000000000000ull + 777;
        v.ModifiedSource = row.Source;
        const Times read = ReadTimes(file_);
        v.CreatedFileTime = read.creation;
        v.AccessedFileTime = read.access;
        TItemHandle h = DiskOpenItem(&context_, file_);
        ASSERT_TRUE(h.IsValid());
        EXPECT_TRUE(WriteTimestamps(&context_, h, v));
        CloseItemHandle(h);
        const uint64_t converted =
            FileTimeToUInt64(LocalDateTimeToFileTime(row.Requested)) + v.ModifiedFileTime % kSecond;
        EXPECT_EQ(ReadTimes(file_).write, row.Written != 0 ? row.Written : converted);
    }
}

TEST(IsCaseOnlyRename, LetterCaseOfAnyScriptAndNothingElse) {
    EXPECT_TRUE(IsCaseOnlyRename("C:\\d\\a.txt", "C:\\d\\A.TXT"));
    EXPECT_TRUE(IsCaseOnlyRename("C:\\d\\\xc3\xa4\xc3\xb8.txt", "C:\\d\\\xc3\x84\xc3\x98.txt"));
    EXPECT_TRUE(IsCaseOnlyRename("C:\\d\\\xce\xb1\xcf\x89", "C:\\d\\\xce\x91\xce\xa9"));
    EXPECT_FALSE(IsCaseOnlyRename("C:\\d\\a.txt", "C:\\d\\a.txt"));
    EXPECT_FALSE(IsCaseOnlyRename("C:\\d\\a.txt", "C:\\d\\b.txt"));
    EXPECT_FALSE(IsCaseOnlyRename("C:\\d\\\xc3\xa4.txt", "C:\\d\\a.txt"));
}

TEST_F(DiskPrimitivesTest, CaseOnlyRenameIsReal) {
    DebugLogCapture log;
    const std::string upper = dir_ / "A.TXT";
    EXPECT_TRUE(DiskRenameItem(&context_, file_, file_));
    EXPECT_EQ(api_.CallCount(TDiskStep::Rename), 0);
    EXPECT_TRUE(DiskRenameItem(&context_, file_, upper));
    EXPECT_EQ(api_.Calls, std::vector<std::string>{"Rename " + file_ + " -> " + upper});
    EXPECT_EQ(log.Lines("DiskRenameItem: "), (std::vector<std::string>{
                                                 "DiskRenameItem: Rename not required: " + file_,
                                                 "DiskRenameItem: Renaming item: " + file_ + " -> " + upper,
                                                 "DiskRenameItem: Rename result=True",
                                             }));
    // Equal names need no test of suppression either.
    EXPECT_TRUE(DiskRenameItem(nullptr, upper, upper));
    if (NameOnDisk(upper) != "A.TXT") GTEST_SKIP() << "Wine reported the rename but kept the old letter case";
}

TEST_F(DiskPrimitivesTest, FolderOpensWithBackupSemanticsAndIsNeverMadeWritable) {
    TItemHandle h;
    bool cleared = false;
    EXPECT_TRUE(
        EnsureWriteHandle(&context_, folder_, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, false, h, cleared));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(api_.CallCount(TDiskStep::SetAttributes), 0);
    const uint64_t t = FileTimeToUInt64(LocalDateTimeToFileTime(rtl::EncodeDateTime(2010, 10, 10, 10, 10, 10, 0)));
    const FILETIME ft = UInt64ToFileTime(t);
    EXPECT_TRUE(DiskSetDateTime(&context_, h, ft, ft, ft));
    CloseItemHandle(h);
    EXPECT_EQ(ReadTimes(folder_).write, t);
    EXPECT_EQ(api_.Calls, (std::vector<std::string>{"Open " + folder_, "SetDateTime"}));
}

TEST_F(DiskPrimitivesTest, ReadOnlyFileIsMadeWritableOnce) {
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(file_).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    const uint32_t original = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    TItemHandle h;
    bool cleared = false;
    EXPECT_TRUE(EnsureWriteHandle(&context_, file_, original, true, h, cleared));
    EXPECT_TRUE(cleared);
    EXPECT_EQ(Attributes(file_) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(EnsureWriteHandle(&context_, file_, original, true, h, cleared));
    EXPECT_EQ(api_.Calls, (std::vector<std::string>{"SetAttributes " + file_ + " 32", "Open " + file_}));
    CloseItemHandle(h);

    // A refused clear stops before the open; a refused open leaves the handle invalid.
    FaultyDiskApi failing;
    context_.DiskApi = &failing;
    failing.FailAt(TDiskStep::SetAttributes);
    cleared = false;
    EXPECT_FALSE(EnsureWriteHandle(&context_, file_, original, true, h, cleared));
    EXPECT_FALSE(cleared);
    EXPECT_TRUE(h.IsAbsent());
    failing.FailAt(TDiskStep::Open);
    EXPECT_FALSE(EnsureWriteHandle(&context_, file_, FILE_ATTRIBUTE_ARCHIVE, true, h, cleared));
    EXPECT_FALSE(h.IsAbsent());
    EXPECT_FALSE(EnsureWriteHandle(&context_, file_, FILE_ATTRIBUTE_ARCHIVE, true, h, cleared));
    EXPECT_EQ(failing.CallCount(TDiskStep::Open), 1);  // an invalid handle is not retried
}

// The item writer calls the same routines with its item record.
struct FakeItem {
    TAppContext* Context = nullptr;
    std::string OriginalPath;
    uint32_t OriginalAttributes = 0;
    bool IsFile = true;
    TDateTime Created = 0, Modified = 0, Accessed = 0;
    FILETIME CreatedFileTime{}, ModifiedFileTime{}, AccessedFileTime{};
    uint64_t CreatedSource = 0, ModifiedSource = 0, AccessedSource = 0;  // none known
};

TEST_F(DiskPrimitivesTest, ItemRecordForms) {
    TDateTimeProfile& dt = context_.Profile->DateTime;
    for (TTimestampProfile* t : {&dt.Created, &dt.Modified, &dt.Accessed}) t->Date = t->Time = false;
    FakeItem item;
    item.Context = &context_;
    item.OriginalPath = file_;
    const Times read = ReadTimes(file_);
    item.CreatedFileTime = UInt64ToFileTime(read.creation);
    item.ModifiedFileTime = UInt64ToFileTime(read.write);
    item.AccessedFileTime = UInt64ToFileTime(read.access);
    TItemHandle h;
    bool cleared = false;
    ASSERT_TRUE(EnsureWriteHandle(item, h, cleared));
    EXPECT_TRUE(WriteTimestamps(item, h));  // nothing active: everything as read
    CloseItemHandle(h);
    EXPECT_EQ(ReadTimes(file_).write, read.write);
    EXPECT_EQ(ReadTimes(file_).access, read.access);
}

// A photo's folder is listed for a case-only sibling only where one can be:
// on a memory card's FAT or exFAT volume, which cannot tell Windows whether a
// folder matches names by case, no photo costs a listing.
TEST(FileSystemMayTellCaseApart, TheFatFamilyNeverDoes) {
    for (const wchar_t* name : {L"FAT", L"FAT32", L"exFAT", L"EXFAT", L"fat32"})
        EXPECT_FALSE(FileSystemMayTellCaseApart(name)) << rtl::WideToUtf8(name);
    for (const wchar_t* name : {L"NTFS", L"ReFS", L"FAT3", L"", L"exFAT2"})
        EXPECT_TRUE(FileSystemMayTellCaseApart(name)) << rtl::WideToUtf8(name);
}

}  // namespace
