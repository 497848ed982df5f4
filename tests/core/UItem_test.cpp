// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using testing_support::DebugLogCapture;
using testing_support::ScratchDir;
using Lines = std::vector<std::string>;

namespace {

TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return rtl::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

std::string Prefixed(const std::string& path) { return ApplyLongPathPrefix(path, true); }

uint64_t Value(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME FromValue(uint64_t v) { return FILETIME{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)}; }

void SetTimes(const std::string& path, uint64_t lastWrite, uint64_t lastAccess) {
    const rtl::FileHandle h(CreateFileW(rtl::Utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h.IsValid());
    const FILETIME w = FromValue(lastWrite), a = FromValue(lastAccess);
    ASSERT_TRUE(SetFileTime(h.Get(), nullptr, &a, &w));
}

class ItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }

    std::string File(const std::string& name, size_t size = 1) {
        const std::string p = dir_ / name;
        testing_support::WriteAll(std::filesystem::u8path(p), std::vector<unsigned char>(size, 'x'));
        return p;
    }
    std::string Folder(const std::string& name) {
        const std::string p = dir_ / name;
        std::filesystem::create_directory(std::filesystem::u8path(p));
        return p;
    }

    ScratchDir dir_;
    TAppContext context_;
};

TEST_F(ItemTest, NeedsAContext) {
    try {
        TItemData item(nullptr);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "TItemData requires an explicit TAppContext context");
    }
}

TEST_F(ItemTest, NewItemIsReset) {
    TItemData item(&context_);
    EXPECT_EQ(item.Context, &context_);
    for (TDateTime v : {item.Created, item.Modified, item.Accessed, item.Photo, item.OriginalCreated,
                        item.OriginalModified, item.OriginalAccessed, item.OriginalPhoto})
        EXPECT_EQ(v, ReferenceNow);
    EXPECT_TRUE(item.IsFile);
    EXPECT_FALSE(item.Compressed || item.IsPhoto || item.HasExifDate || item.IsNtfs || item.IsReparsePoint ||
                 item.PhotoChanged || item.ExifRewritten);
    EXPECT_FALSE(item.HasExifDateTime || item.HasExifDateTimeDigitized || item.HasExifDateTimeOriginal);
    EXPECT_EQ(item.Size, 0u);
    EXPECT_EQ(item.Attributes, 0u);
    EXPECT_TRUE(item.Path.empty() && item.OriginalPath.empty());
    EXPECT_EQ(item.ContentBackup, nullptr);
}

TEST_F(ItemTest, ResetKeepsCompressedAndExifValues) {
    TItemData item(&context_);
    item.Compressed = true;
    item.HasExifDateTime = true;
    item.ExifDateTime = DT(2001, 2, 3);
    item.IsFile = false;
    item.Size = 7;
    item.Path = "x";
    item.ResetItemData();
    EXPECT_TRUE(item.Compressed);
    EXPECT_TRUE(item.HasExifDateTime);
    EXPECT_EQ(item.ExifDateTime, DT(2001, 2, 3));
    EXPECT_TRUE(item.IsFile);
    EXPECT_EQ(item.Size, 0u);
    EXPECT_TRUE(item.OriginalPath.empty());
}

TEST_F(ItemTest, ReadsAFileWithTheNameCaseStoredOnDisk) {
    const std::string stored = File("Report.txt", 1234);
    const uint64_t write = Value(LocalDateTimeToFileTime(DT(2021, 6, 15, 10, 20, 30))) + 1234567;
    const uint64_t access = Value(LocalDateTimeToFileTime(DT(2022, 1, 2, 3, 4, 5))) + 42;
    SetTimes(stored, write, access);
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(stored).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    const std::string asked = Prefixed(dir_ / "report.TXT");
    TItemData item(&context_);
    ASSERT_TRUE(item.Read(asked));
    const std::string expected = asked.substr(0, asked.size() - 10) + "Report.txt";
    EXPECT_EQ(item.Path, expected);
    EXPECT_EQ(item.OriginalPath, expected);
    EXPECT_TRUE(item.IsFile);
    EXPECT_FALSE(item.IsReparsePoint);
    EXPECT_FALSE(item.Compressed);
    EXPECT_EQ(item.Size, 1234u);
    EXPECT_EQ(item.Attributes & 0x7u, uint32_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(item.OriginalAttributes, item.Attributes);
    // Exact file times, local values without the sub-second part.
    EXPECT_EQ(item.ModifiedFileTime, write);
    EXPECT_EQ(item.AccessedFileTime, access);
    EXPECT_EQ(item.Modified, DT(2021, 6, 15, 10, 20, 30));
    EXPECT_EQ(item.Accessed, DT(2022, 1, 2, 3, 4, 5));
    EXPECT_EQ(item.Created, FileTimeToLocalDateTime(FromValue(item.CreatedFileTime)));
    EXPECT_EQ(item.OriginalModified, item.Modified);
    EXPECT_EQ(item.OriginalAccessed, item.Accessed);
    EXPECT_EQ(item.OriginalCreated, item.Created);
    EXPECT_EQ(item.IsNtfs, IsNtfsVolume(expected));
    EXPECT_FALSE(item.IsPhoto || item.HasExifDate || item.PhotoChanged);
    EXPECT_EQ(item.Photo, ReferenceNow);
}

TEST_F(ItemTest, ReadsAFolderAsSizeZeroAndNeverAsPhoto) {
    Folder("Album.JPG");
    File("Album.JPG\\inside.txt", 50);
    TItemData item(&context_);
    ASSERT_TRUE(item.Read(Prefixed(dir_ / "album.jpg")));
    EXPECT_FALSE(item.IsFile);
    EXPECT_NE(item.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(item.Size, 0u);
    EXPECT_TRUE(item.Path.ends_with("\\Album.JPG"));
    EXPECT_FALSE(item.IsPhoto || item.HasExifDate);
}

TEST_F(ItemTest, ReadsANonAsciiName) {
    File("Größe ✓.txt");
    TItemData item(&context_);
    ASSERT_TRUE(item.Read(Prefixed(dir_ / "GRÖßE ✓.TXT")));
    EXPECT_TRUE(item.Path.ends_with("\\Größe ✓.txt"));
}

TEST_F(ItemTest, AVanishedPathFailsWithAWarning) {
    const std::string path = Prefixed(dir_ / "gone.txt");
    DebugLogCapture log;
    TItemData item(&context_);
    item.Size = 9;
    EXPECT_FALSE(item.Read(path));
    EXPECT_EQ(item.Path, path);
    EXPECT_EQ(item.Size, 0u);
    EXPECT_EQ(item.Modified, ReferenceNow);
    EXPECT_EQ(log.Lines("Read: "), (Lines{"Read: Reading item data: " + path, "Read: WARNING Reading item data failed: " + path}));
}

TEST_F(ItemTest, AWildcardNamesNoItem) {
    File("a.txt");
    TItemData item(&context_);
    EXPECT_FALSE(item.Read(Prefixed(dir_ / "*.txt")));
    EXPECT_FALSE(item.Read(Prefixed(dir_ / "?.txt")));
}

TEST_F(ItemTest, LogsTheItemRead) {
    const std::string path = Prefixed(File("log.txt"));
    DebugLogCapture log;
    TItemData item(&context_);
    ASSERT_TRUE(item.Read(path));
    EXPECT_EQ(log.Lines("Read: "), (Lines{"Read: Reading item data: " + path,
                                          "Read: Item data read: " + path + ", is file=True, is photo=False, has EXIF=False"}));
}

TEST_F(ItemTest, TheCacheGivesTheSameVolumeResult) {
    const std::string a = Prefixed(File("a.txt")), b = Prefixed(File("b.txt"));
    Folder("sub");
    const std::string c = Prefixed(File("sub\\c.txt"));
    TItemCache cache;
    for (const std::string& p : {a, b, c, Prefixed(dir_ / "sub")}) {
        TItemData cached(&context_, &cache), plain(&context_);
        ASSERT_TRUE(cached.Read(p));
        ASSERT_TRUE(plain.Read(p));
        EXPECT_EQ(cached.IsNtfs, plain.IsNtfs) << p;
        EXPECT_EQ(cached.IsNtfs, IsNtfsVolume(p)) << p;
    }
}

TEST_F(ItemTest, AReparsePointWithAJpegNameIsNotOpened) {
    File("target.jpg", 10);
    const std::string link = dir_ / "link.JPG";
    if (!CreateSymbolicLinkW(rtl::Utf8ToWide(link).c_str(), L"target.jpg",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "symbolic links cannot be created here (error " << GetLastError() << ")";
    WIN32_FIND_DATAW probe{};
    if (!rtl::FindHandle(FindFirstFileW(rtl::Utf8ToWide(link).c_str(), &probe)))
        GTEST_SKIP() << "a directory search cannot find the link here (error " << GetLastError() << ")";
    TItemData item(&context_);
    ASSERT_TRUE(item.Read(Prefixed(link)));
    if (!item.IsReparsePoint) GTEST_SKIP() << "the link does not report the reparse-point bit here";
    EXPECT_TRUE(item.IsFile);
    EXPECT_FALSE(item.IsPhoto || item.HasExifDate);
}

}  // namespace
