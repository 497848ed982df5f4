// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "rtl/win/FolderEntries.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;

using testing_support::DebugLogCapture;
using testing_support::ScratchDir;
using Lines = std::vector<std::string>;

namespace {

using testing_support::DT;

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

    // The scratch folder with the long-path prefix and no trailing delimiter.
    std::string ScratchFolder() const { return Prefixed(rtl::WideToUtf8(dir_.Path().wstring())); }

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
    // The DOS wildcards of a directory search name no item either.
    for (const char* name : {"a.tx>", "a\"txt", "a<"}) {
        EXPECT_FALSE(item.Read(Prefixed(dir_ / name))) << name;
        EXPECT_TRUE(item.Path.ends_with(name)) << name;
    }
}

TEST_F(ItemTest, AListedNameWithAWildcardReadsAsNoItem) {
    // The same refusal as Read's, whatever the record says.
    WIN32_FIND_DATAW entry{};
    entry.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    for (const char* name : {"*.txt", "a?.txt", "a.tx>", "a\"txt", "a<"}) {
        const std::string path = Prefixed(dir_ / name);
        DebugLogCapture log;
        TItemData item(&context_);
        EXPECT_FALSE(item.ReadFromFindData(path, entry)) << name;
        EXPECT_EQ(item.Path, path);
        EXPECT_EQ(item.Attributes, 0u);
        EXPECT_EQ(log.Lines("Read: "),
                  (Lines{"Read: Reading item data: " + path, "Read: WARNING Reading item data failed: " + path}));
    }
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

TEST_F(ItemTest, AFolderVolumeHandedToTheCacheServesItsItems) {
    const std::string a = Prefixed(File("a.txt"));
    TItemCache cache;
    const std::string folder = a.substr(0, a.size() - 5);
    // Told the opposite of the truth, to see that the item takes it.
    cache.SetFolderVolume(folder, !IsNtfsVolume(a));
    TItemData item(&context_, &cache);
    ASSERT_TRUE(item.Read(a));
    EXPECT_EQ(item.IsNtfs, !IsNtfsVolume(a));
    EXPECT_EQ(cache.VolumeLookups(), 0);
    // Another folder is examined.
    Folder("sub");
    TItemData inner(&context_, &cache);
    ASSERT_TRUE(inner.Read(Prefixed(File("sub\\c.txt"))));
    EXPECT_EQ(inner.IsNtfs, IsNtfsVolume(a));
    EXPECT_EQ(cache.VolumeLookups(), 1);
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

// ---------------------------------------------------------------------------
// Photo dates

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// An APP1 EXIF segment (little-endian) holding the given 19-character date
// texts; an empty text leaves its tag out.
Bytes ExifSegment(const std::string& original, const std::string& digitized, const std::string& dateTime) {
    struct Entry {
        unsigned tag;
        std::string text;
    };
    std::vector<Entry> ifd0, sub;
    if (!dateTime.empty()) ifd0.push_back({0x0132, dateTime});
    if (!original.empty()) sub.push_back({0x9003, original});
    if (!digitized.empty()) sub.push_back({0x9004, digitized});
    const size_t n0 = ifd0.size() + (sub.empty() ? 0 : 1);
    const size_t ifd0At = 8, subAt = ifd0At + 2 + 12 * n0 + 4;
    size_t dataAt = subAt + (sub.empty() ? 0 : 2 + 12 * sub.size() + 4);
    Bytes tiff(dataAt, 0);
    tiff[0] = 'I';
    tiff[1] = 'I';
    Put16(tiff, 2, 42);
    Put32(tiff, 4, uint32_t(ifd0At));
    auto writeIfd = [&](size_t at, const std::vector<Entry>& entries, bool withPointer) {
        Put16(tiff, at, unsigned(entries.size() + (withPointer ? 1 : 0)));
        size_t e = at + 2;
        for (const Entry& entry : entries) {
            Put16(tiff, e, entry.tag);
            Put16(tiff, e + 2, 2);  // ASCII
            Put32(tiff, e + 4, uint32_t(entry.text.size() + 1));
            Put32(tiff, e + 8, uint32_t(tiff.size()));
            tiff.insert(tiff.end(), entry.text.begin(), entry.text.end());
            tiff.push_back(0);
            e += 12;
        }
        if (withPointer) {
            Put16(tiff, e, 0x8769);
            Put16(tiff, e + 2, 4);  // LONG
            Put32(tiff, e + 4, 1);
            Put32(tiff, e + 8, uint32_t(subAt));
        }
    };
    writeIfd(ifd0At, ifd0, !sub.empty());
    if (!sub.empty()) writeIfd(subAt, sub, false);
    static constexpr unsigned char kHead[] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    Bytes segment(sizeof kHead + tiff.size());
    std::copy(std::begin(kHead), std::end(kHead), segment.begin());
    std::copy(tiff.begin(), tiff.end(), segment.begin() + sizeof kHead);
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    return segment;
}

// A sample photo without its APP1, APP2 and APP13 segments, with `inserted`
// placed right after its APP0 segment.
Bytes PhotoWith(const Bytes& inserted) {
    const Bytes source = testing_support::PhotoBytes("Canon_40D.jpg");
    Bytes out(source.begin(), source.begin() + 2);
    size_t i = 2;
    bool placed = false;
    while (i + 4 <= source.size() && source[i] == 0xFF && source[i + 1] != 0xDA) {
        const unsigned marker = source[i + 1];
        const size_t length = size_t(source[i + 2]) << 8 | source[i + 3];
        if (marker != 0xE1 && marker != 0xE2 && marker != 0xED)
            out.insert(out.end(), source.begin() + i, source.begin() + i + 2 + length);
        if (marker == 0xE0 && !placed) {
            out.insert(out.end(), inserted.begin(), inserted.end());
            placed = true;
        }
        i += 2 + length;
    }
    out.insert(out.end(), source.begin() + i, source.end());
    return out;
}

class ItemPhotoTest : public ItemTest {
protected:
    // Reads a file written with the given bytes under the given name.
    TItemData& ReadPhoto(const std::string& name, const Bytes& bytes) {
        const std::string p = dir_ / name;
        testing_support::WriteAll(std::filesystem::u8path(p), bytes);
        EXPECT_TRUE(item_.Read(Prefixed(p)));
        return item_;
    }
    TItemData item_{&context_};
};

TEST_F(ItemPhotoTest, OnlyDateTime) {
    const TItemData& item = ReadPhoto("a.jpg", PhotoWith(ExifSegment("", "", "2011:02:03 04:05:06")));
    EXPECT_TRUE(item.IsPhoto);
    EXPECT_TRUE(item.HasExifDate);
    EXPECT_TRUE(item.HasExifDateTime);
    EXPECT_FALSE(item.HasExifDateTimeOriginal || item.HasExifDateTimeDigitized);
    EXPECT_EQ(item.ExifDateTime, DT(2011, 2, 3, 4, 5, 6));
    EXPECT_EQ(item.Photo, DT(2011, 2, 3, 4, 5, 6));
    EXPECT_EQ(item.OriginalPhoto, item.Photo);
}

TEST_F(ItemPhotoTest, OriginalWinsAndEveryValueIsKept) {
    const TItemData& item =
        ReadPhoto("b.JPEG", PhotoWith(ExifSegment("2010:01:01 10:00:00", "", "2012:12:12 12:12:12")));
    EXPECT_TRUE(item.HasExifDateTimeOriginal && item.HasExifDateTime);
    EXPECT_FALSE(item.HasExifDateTimeDigitized);
    EXPECT_EQ(item.ExifDateTimeOriginal, DT(2010, 1, 1, 10));
    EXPECT_EQ(item.ExifDateTime, DT(2012, 12, 12, 12, 12, 12));
    EXPECT_EQ(item.Photo, DT(2010, 1, 1, 10));
}

TEST_F(ItemPhotoTest, DigitizedComesBeforeDateTime) {
    const TItemData& item =
        ReadPhoto("c.jpe", PhotoWith(ExifSegment("", "2009:09:09 09:09:09", "2012:12:12 12:12:12")));
    EXPECT_EQ(item.Photo, DT(2009, 9, 9, 9, 9, 9));
    EXPECT_EQ(item.ExifDateTimeDigitized, DT(2009, 9, 9, 9, 9, 9));
}

TEST_F(ItemPhotoTest, ABadDateTextReadsAsDayZeroAndCounts) {
    const TItemData& item =
        ReadPhoto("d.jpg", PhotoWith(ExifSegment("not a date at all!!", "", "2012:12:12 12:12:12")));
    EXPECT_TRUE(item.HasExifDate);
    EXPECT_TRUE(item.HasExifDateTimeOriginal);
    EXPECT_EQ(item.ExifDateTimeOriginal, 0.0);
    EXPECT_EQ(item.Photo, 0.0);
}

TEST_F(ItemPhotoTest, AJpegWithoutExif) {
    const TItemData& item = ReadPhoto("e.jpg", PhotoWith({}));
    EXPECT_TRUE(item.IsPhoto);
    EXPECT_FALSE(item.HasExifDate || item.HasExifDateTime || item.HasExifDateTimeOriginal ||
                 item.HasExifDateTimeDigitized);
    EXPECT_EQ(item.Photo, ReferenceNow);
}

TEST_F(ItemPhotoTest, APngNamedJpgIsNoPhoto) {
    // A 1x1 PNG image.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0, 0, 0, 1,
                       0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1F, 0x15, 0xC4, 0x89, 0, 0, 0, 0x0A, 'I', 'D', 'A', 'T',
                       0x78, 0x9C, 0x63, 0, 1, 0, 0, 5, 0, 1, 0x0D, 0x0A, 0x2D, 0xB4, 0, 0, 0, 0, 'I', 'E',
                       'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const TItemData& item = ReadPhoto("photo.jpg", png);
    EXPECT_FALSE(item.IsPhoto);
    EXPECT_FALSE(item.HasExifDate);
    EXPECT_EQ(item.Photo, ReferenceNow);
}

TEST_F(ItemPhotoTest, ABrokenFileGivesNoPhotoDate) {
    Bytes broken = PhotoWith(ExifSegment("", "", "2011:02:03 04:05:06"));
    broken.resize(60);  // ends inside the EXIF block
    Bytes badHeader = PhotoWith(ExifSegment("", "", "2011:02:03 04:05:06"));
    const size_t tiffAt = 2 + 18 + 10;  // SOI, APP0, APP1 head
    badHeader[tiffAt] = 'X';
    for (const Bytes& bytes : {broken, badHeader, Bytes{0xFF, 0xD8}, Bytes{}}) {
        const TItemData& item = ReadPhoto("broken.jpg", bytes);
        EXPECT_FALSE(item.HasExifDate) << bytes.size();
        EXPECT_EQ(item.Photo, ReferenceNow);
    }
}

TEST_F(ItemPhotoTest, TheSameBytesUnderAnotherNameAreNotRead) {
    const TItemData& item = ReadPhoto("a.txt", PhotoWith(ExifSegment("", "", "2011:02:03 04:05:06")));
    EXPECT_FALSE(item.IsPhoto || item.HasExifDate);
}

TEST_F(ItemPhotoTest, ACameraPhoto) {
    const TItemData& item = ReadPhoto(
        "Canon_40D.jpg", testing_support::PhotoBytes("Canon_40D.jpg"));
    EXPECT_TRUE(item.IsPhoto && item.HasExifDate);
    EXPECT_TRUE(item.HasExifDateTimeOriginal && item.HasExifDateTimeDigitized && item.HasExifDateTime);
    EXPECT_EQ(item.Photo, DT(2008, 5, 30, 15, 56, 1));
    EXPECT_EQ(item.ExifDateTime, DT(2008, 7, 31, 10, 38, 11));
}

// ---------------------------------------------------------------------------
// Reading from a folder listing

void ExpectSameItem(const TItemData& a, const TItemData& b) {
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.OriginalPath, b.OriginalPath);
    EXPECT_EQ(a.Attributes, b.Attributes) << a.Path;
    EXPECT_EQ(a.OriginalAttributes, b.OriginalAttributes) << a.Path;
    EXPECT_EQ(a.Compressed, b.Compressed) << a.Path;
    EXPECT_EQ(a.Created, b.Created) << a.Path;
    EXPECT_EQ(a.Modified, b.Modified) << a.Path;
    EXPECT_EQ(a.Accessed, b.Accessed) << a.Path;
    EXPECT_EQ(a.Photo, b.Photo) << a.Path;
    EXPECT_EQ(a.OriginalCreated, b.OriginalCreated) << a.Path;
    EXPECT_EQ(a.OriginalModified, b.OriginalModified) << a.Path;
    EXPECT_EQ(a.OriginalAccessed, b.OriginalAccessed) << a.Path;
    EXPECT_EQ(a.OriginalPhoto, b.OriginalPhoto) << a.Path;
    EXPECT_EQ(a.CreatedFileTime, b.CreatedFileTime) << a.Path;
    EXPECT_EQ(a.ModifiedFileTime, b.ModifiedFileTime) << a.Path;
    EXPECT_EQ(a.AccessedFileTime, b.AccessedFileTime) << a.Path;
    EXPECT_EQ(a.ExifDateTime, b.ExifDateTime) << a.Path;
    EXPECT_EQ(a.ExifDateTimeDigitized, b.ExifDateTimeDigitized) << a.Path;
    EXPECT_EQ(a.ExifDateTimeOriginal, b.ExifDateTimeOriginal) << a.Path;
    EXPECT_EQ(a.HasExifDateTime, b.HasExifDateTime) << a.Path;
    EXPECT_EQ(a.HasExifDateTimeDigitized, b.HasExifDateTimeDigitized) << a.Path;
    EXPECT_EQ(a.HasExifDateTimeOriginal, b.HasExifDateTimeOriginal) << a.Path;
    EXPECT_EQ(a.HasExifDate, b.HasExifDate) << a.Path;
    EXPECT_EQ(a.IsFile, b.IsFile) << a.Path;
    EXPECT_EQ(a.IsReparsePoint, b.IsReparsePoint) << a.Path;
    EXPECT_EQ(a.IsNtfs, b.IsNtfs) << a.Path;
    EXPECT_EQ(a.IsPhoto, b.IsPhoto) << a.Path;
    EXPECT_EQ(a.PhotoChanged, b.PhotoChanged) << a.Path;
    EXPECT_EQ(a.ExifRewritten, b.ExifRewritten) << a.Path;
    EXPECT_EQ(a.Size, b.Size) << a.Path;
}

// Every entry of the folder's listing with its path.
std::vector<std::pair<std::string, WIN32_FIND_DATAW>> Listing(const std::string& folder) {
    std::vector<std::pair<std::string, WIN32_FIND_DATAW>> entries;
    rtl::FolderEntries listing(folder);
    for (const WIN32_FIND_DATAW& entry : listing) entries.emplace_back(folder + "\\" + listing.Name(), entry);
    return entries;
}

TEST_F(ItemTest, AListedEntryReadsAsTheSamePathReadAlone) {
    const std::string plain = File("Report.txt", 1234);
    SetTimes(plain, Value(LocalDateTimeToFileTime(DT(2021, 6, 15, 10, 20, 30))) + 1234567,
             Value(LocalDateTimeToFileTime(DT(2022, 1, 2, 3, 4, 5))) + 42);
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(plain).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    const std::string sameSecond = File("same second.txt");
    const uint64_t second = Value(LocalDateTimeToFileTime(DT(2020, 2, 29, 23, 59, 59)));
    SetTimes(sameSecond, second + 9999999, second + 1);
    File("Größe ✓.txt", 0);
    File("empty.JPG", 0);
    testing_support::WriteAll(
        std::filesystem::u8path(dir_ / "Canon_40D.jpg"),
        testing_support::PhotoBytes("Canon_40D.jpg"));
    Folder("Album.JPG");
    File("Album.JPG\\inside.txt", 50);

    // Reading a photo may touch its access time; after a first read, the
    // next ones within the hour leave it.
    for (const auto& [path, entry] : Listing(ScratchFolder())) {
        TItemData first(&context_);
        ASSERT_TRUE(first.Read(path)) << path;
    }
    const std::vector<std::pair<std::string, WIN32_FIND_DATAW>> entries = Listing(ScratchFolder());
    ASSERT_EQ(entries.size(), 6u);
    TItemCache listedCache, searchedCache;
    int photos = 0, folders = 0;
    for (const auto& [path, entry] : entries) {
        TItemData listed(&context_, &listedCache), searched(&context_, &searchedCache), uncached(&context_);
        ASSERT_TRUE(listed.ReadFromFindData(path, entry)) << path;
        ASSERT_TRUE(searched.Read(path)) << path;
        ASSERT_TRUE(uncached.Read(path)) << path;
        ExpectSameItem(listed, searched);
        ExpectSameItem(listed, uncached);
        photos += listed.HasExifDate ? 1 : 0;
        folders += listed.IsFile ? 0 : 1;
    }
    EXPECT_EQ(photos, 1);
    EXPECT_EQ(folders, 1);
}

TEST_F(ItemTest, AListedEntryLogsLikeARead) {
    const std::string path = Prefixed(File("log.txt"));
    const auto entries = Listing(ScratchFolder());
    ASSERT_EQ(entries.size(), 1u);
    Lines read, listed;
    {
        DebugLogCapture log;
        TItemData item(&context_);
        ASSERT_TRUE(item.Read(path));
        read = log.Lines("Read: ");
    }
    {
        DebugLogCapture log;
        TItemData item(&context_);
        ASSERT_TRUE(item.ReadFromFindData(entries[0].first, entries[0].second));
        listed = log.Lines("Read: ");
    }
    EXPECT_EQ(listed, read);
    EXPECT_EQ(listed.size(), 2u);
}

}  // namespace
