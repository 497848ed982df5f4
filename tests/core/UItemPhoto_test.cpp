/*
 * Checks that photo dates are read correctly from JPEG files on disk: photos with all dates, with
 * some, with none, and input that is no photo. CopyPhoto places a sample in a scratch folder,
 * ReadPhotoDates fills a TPhotoDates from that path, and the tests compare its flags and values.
 * The flags tell which dates were found, so a test looks at them and not at the return value
 * alone.
 */
#include "core/UItemPhoto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rtl/DateTime.h"
#include "tests/TestSupport.h"

using testing_support::ScratchDir;

namespace {

// The path of a UTF-8 file name.
std::filesystem::path Fs(const std::string& name) { return std::u8string(name.begin(), name.end()); }

using testing_support::DT;

// A copy of a sample photo in the scratch folder, with image data appended
// to give it a camera file's size.
std::string CopyPhoto(const ScratchDir& dir, const std::string& name, size_t extra = 0) {
    auto bytes = testing_support::PhotoBytes(name);
    // The padding goes behind the complete image, so the dates must come out the same with or
    // without it.
    bytes.resize(bytes.size() + extra, 0x77);
    const std::string path = dir / name;
    testing_support::WriteAll(Fs(path), bytes);
    return path;
}

}  // namespace

TEST(ItemPhoto, ReadPhotoDatesOfACopiedPhoto) {
    ScratchDir dir;
    // The second pass overwrites the same file with 4194304 more bytes.
    for (const size_t extra : {size_t(0), size_t(4 * 1024 * 1024)}) {
        SCOPED_TRACE(extra);
        TPhotoDates dates;
        ASSERT_TRUE(ReadPhotoDates(CopyPhoto(dir, "Canon_40D.jpg", extra), dates));
        EXPECT_TRUE(dates.IsJpeg);
        EXPECT_TRUE(dates.HasDateTimeOriginal);
        EXPECT_TRUE(dates.HasDateTimeDigitized);
        EXPECT_TRUE(dates.HasDateTime);
        EXPECT_EQ(dates.DateTimeOriginal, DT(2008, 5, 30, 15, 56, 1));
        EXPECT_EQ(dates.DateTimeDigitized, DT(2008, 5, 30, 15, 56, 1));
        EXPECT_EQ(dates.DateTime, DT(2008, 7, 31, 10, 38, 11));
    }
}

TEST(ItemPhoto, ReadPhotoDatesOfPhotosWithSomeDates) {
    ScratchDir dir;
    TPhotoDates dates;
    ASSERT_TRUE(ReadPhotoDates(CopyPhoto(dir, "Nikon_D70.jpg"), dates));
    EXPECT_TRUE(dates.IsJpeg);
    EXPECT_TRUE(dates.HasDateTimeOriginal);
    EXPECT_FALSE(dates.HasDateTimeDigitized);
    EXPECT_EQ(dates.DateTimeOriginal, DT(2008, 3, 15, 9, 52, 1));
    EXPECT_EQ(dates.DateTime, DT(2008, 7, 31, 10, 3, 44));

    ASSERT_TRUE(ReadPhotoDates(CopyPhoto(dir, "invalid_image01551.jpg"), dates));
    EXPECT_TRUE(dates.IsJpeg);
    // A photo without dates still counts as read. The result object is the one used for the
    // previous photo, so its old flags must have been cleared.
    EXPECT_FALSE(dates.HasDateTimeOriginal || dates.HasDateTimeDigitized || dates.HasDateTime);
}

TEST(ItemPhoto, ReadPhotoDatesFailures) {
    ScratchDir dir;
    TPhotoDates dates;
    EXPECT_FALSE(ReadPhotoDates(dir / "missing.jpg", dates));
    EXPECT_FALSE(dates.IsJpeg);
    // Unlike the missing file above, this one opens, and fails on its content despite the
    // extension.
    testing_support::WriteAll(dir.Path() / "text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'});
    EXPECT_FALSE(ReadPhotoDates(dir / "text.jpg", dates));
    EXPECT_FALSE(dates.IsJpeg);
}

// The photo's file is not held open after the read: it can be replaced.
TEST(ItemPhoto, ReadPhotoDatesClosesTheFile) {
    ScratchDir dir;
    const std::string path = CopyPhoto(dir, "Canon_40D.jpg", 200000);
    TPhotoDates dates;
    ASSERT_TRUE(ReadPhotoDates(path, dates));
    std::error_code ec;
    // Windows refuses to delete a file that is open without delete sharing, so a handle left
    // behind shows up as an error here.
    std::filesystem::remove(Fs(path), ec);
    EXPECT_FALSE(ec) << ec.message();
}
