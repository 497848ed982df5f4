// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/UPhotoDates.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/UAppContext.h"
#include "core/UDiskPrimitives.h"
#include "core/UItem.h"
#include "core/UItemPhoto.h"
#include "core/UItemWriter.h"
#include "metadata/ExifData.h"
#include "metadata/ImgMetadata.h"
#include "rtl/DateTime.h"
#include "rtl/Utf.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"
#include "tests/core/support/FaultyDiskApi.h"
#include "tests/core/support/LogCapture.h"

using testing_support::DebugLogCapture;
using testing_support::FaultyDiskApi;
using testing_support::ScratchDir;
using testing_support::TDiskStep;

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    const auto raw = testing_support::ReadAll(std::filesystem::u8path(path));
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

uint64_t LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(rtl::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data);
    return FileTimeToUInt64(data.ftLastWriteTime);
}

class PhotoDatesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }

    void SetUp() override {
        context_.DiskApi = &api_;
        context_.Profile->DateTime.Enabled = true;
        context_.Profile->DateTime.PhotoAddExif = true;
    }

    enum TStrip { sKeep, sDates, sExif };
    // A writable copy of a sample photo without its date tags or its EXIF block.
    std::string Copy(const std::string& sample, TStrip strip = sKeep) {
        const std::string path = dir_ / "p.jpg";
        std::filesystem::remove(std::filesystem::u8path(path));
        std::filesystem::copy_file(std::filesystem::u8path(testing_support::PhotoPath(sample)),
                                   std::filesystem::u8path(path));
        SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_ARCHIVE);
        if (strip != sKeep) {
            TImageInfo info;
            info.LoadFromFile(path);
            if (strip == sExif) info.ExifData.reset();
            for (const char* name : {"DateTimeOriginal", "DateTimeDigitized", "DateTime"})
                if (info.ExifData) info.ExifData->ReplaceTagByName(name, nullptr);
            info.WriteJfifSegment = true;
            info.Save();
        }
        return path;
    }

    std::unique_ptr<TItemData> Load(const std::string& path) {
        auto item = std::make_unique<TItemData>(&context_);
        EXPECT_TRUE(item->Read(path));
        EXPECT_TRUE(item->IsPhoto);
        item->Photo = kPhoto;
        item->PhotoChanged = true;
        return item;
    }

    const rtl::TDateTime kPhoto = rtl::EncodeDateTime(2019, 3, 4, 5, 6, 7, 0);
    ScratchDir dir_;
    TAppContext context_;
    FaultyDiskApi api_;
};

TEST_F(PhotoDatesTest, FileWithoutExifGetsNewBlockOnlyWithAllMaskParts) {
    const std::string path = Copy("Canon_40D.jpg", sExif);
    const std::vector<uint8_t> original = Bytes(path);
    const uint64_t written = LastWrite(path);
    context_.Profile->DateTime.MaskSecond = false;
    auto item = Load(path);
    EXPECT_FALSE(item->HasExifDate);
    EXPECT_FALSE(WriteItem(*item));
    EXPECT_TRUE(Bytes(path) == original);

    context_.Profile->DateTime.MaskSecond = true;
    item = Load(path);
    EXPECT_TRUE(WriteItem(*item));
    EXPECT_TRUE(item->HasExifDate);
    TPhotoDates dates;
    ASSERT_TRUE(ReadPhotoDates(path, dates));
    EXPECT_TRUE(dates.HasDateTimeOriginal);
    EXPECT_FALSE(dates.HasDateTimeDigitized);
    EXPECT_FALSE(dates.HasDateTime);
    EXPECT_EQ(dates.DateTimeOriginal, kPhoto);
    // No time-stamp target is active: the times read before stay.
    EXPECT_EQ(LastWrite(path), written);
}

TEST_F(PhotoDatesTest, ExifBlockWithoutDateTagTakesOneOnlyWhenAddingIsOn) {
    DebugLogCapture log;
    const std::string path = Copy("Canon_40D.jpg", sDates);
    const std::vector<uint8_t> original = Bytes(path);
    context_.Profile->DateTime.PhotoAddExif = false;
    auto item = Load(path);
    EXPECT_FALSE(WriteItem(*item));
    EXPECT_TRUE(Bytes(path) == original);
    bool warned = false;
    for (const std::string& line : log.Problems())
        warned = warned || line.find("No writable EXIF datetime tag found: " + path) != std::string::npos;
    EXPECT_TRUE(warned);

    // The added tag goes again with the roll-back of a failed rename.
    context_.Profile->DateTime.PhotoAddExif = true;
    context_.Profile->NameList = rmBothUpper;
    api_.FailAt(TDiskStep::Rename);
    item = Load(path);
    item->Path = dir_ / "q.jpg";
    EXPECT_FALSE(WriteItem(*item));
    EXPECT_TRUE(Bytes(path) == original);

    context_.Profile->NameList = rmNoChange;
    item = Load(path);
    EXPECT_TRUE(WriteItem(*item));
    TPhotoDates dates;
    ASSERT_TRUE(ReadPhotoDates(path, dates));
    EXPECT_TRUE(dates.HasDateTimeOriginal);
    EXPECT_FALSE(dates.HasDateTime);
    EXPECT_EQ(dates.DateTimeOriginal, kPhoto);
}

TEST_F(PhotoDatesTest, EveryPresentTagTakesTheNewDate) {
    const std::string path = Copy("Canon_40D.jpg");
    TPhotoDates before;
    ASSERT_TRUE(ReadPhotoDates(path, before));
    auto item = Load(path);
    EXPECT_TRUE(WriteItem(*item));
    EXPECT_TRUE(item->ExifRewritten);
    TPhotoDates after;
    ASSERT_TRUE(ReadPhotoDates(path, after));
    for (const auto& [had, has, value] :
         {std::tuple{before.HasDateTimeOriginal, after.HasDateTimeOriginal, after.DateTimeOriginal},
          std::tuple{before.HasDateTimeDigitized, after.HasDateTimeDigitized, after.DateTimeDigitized},
          std::tuple{before.HasDateTime, after.HasDateTime, after.DateTime}}) {
        EXPECT_EQ(has, had);
        if (has) {
            EXPECT_EQ(value, kPhoto);
        }
    }
}

// The photo's dates are those of IFD0 and the Exif directory, every entry
// of a date number there; the thumbnail's IFD1 date dates no photo and
// keeps its value, so adding gives the photo a DateTimeOriginal.
TEST_F(PhotoDatesTest, EveryPhotoDateEntryAndOnlyThePhotosTakesTheNewDate) {
    const struct {
        const char* fixture;
        bool dated;                  // before the write
        std::vector<TTagID> dates;   // IDs holding the new date after it
        TTagID kept;                 // a date keeping its value, or 0
    } cases[] = {
        {"ifd1_date_only.jpg", false, {0x87699003}, 0x00020132},
        {"dates_in_other_directories.jpg", true, {0x00010132, 0x00019003, 0x87690132, 0x87699003, 0x87699004}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = dir_ / c.fixture;
        std::filesystem::copy_file(
            std::filesystem::u8path(testing_support::SourcePath(std::string("tests/fixtures/metadata/") + c.fixture)),
            std::filesystem::u8path(path), std::filesystem::copy_options::overwrite_existing);
        SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_ARCHIVE);
        TPhotoDates before;
        ASSERT_TRUE(ReadPhotoDates(path, before));
        EXPECT_EQ(before.HasDateTimeOriginal || before.HasDateTimeDigitized || before.HasDateTime, c.dated);
        TImageInfo was;
        was.LoadFromFile(path);
        auto item = Load(path);
        EXPECT_TRUE(WriteItem(*item));
        TImageInfo now;
        now.LoadFromFile(path);
        ASSERT_NE(now.ExifData, nullptr);
        for (TTagID id : c.dates) {
            const TTag* tag = now.ExifData->TagByID(id);
            ASSERT_NE(tag, nullptr) << std::hex << id;
            EXPECT_EQ(PhotoDateOf(*tag), kPhoto) << std::hex << id;
        }
        if (c.kept) EXPECT_EQ(now.ExifData->TagByID(c.kept)->RawData, was.ExifData->TagByID(c.kept)->RawData);
        TPhotoDates after;
        ASSERT_TRUE(ReadPhotoDates(path, after));
        EXPECT_TRUE(after.HasDateTimeOriginal);
        EXPECT_EQ(after.DateTimeOriginal, kPhoto);
    }
}

TEST_F(PhotoDatesTest, CopyNamesAreNumbered) {
    EXPECT_EQ(OriginalCopyName("C:\\a\\p.jpg", 1), "C:\\a\\p.jpg.original");
    EXPECT_EQ(OriginalCopyName("C:\\a\\p.jpg", 3), "C:\\a\\p.jpg.3.original");
}

}  // namespace
