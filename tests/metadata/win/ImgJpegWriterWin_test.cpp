/*
 * Saves a changed comment into small JPEG files that carry Windows attributes, then checks the
 * bytes and attributes on disk. Photo makes the input and, with another comment, the base of the
 * expected output. Both tests set the attributes only after writing the file, then load, edit and
 * save through TImageInfo, and reset the attributes at the end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "metadata/ImgJpegWriter.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// SOI, a comment, a table, SOS with a few bytes of data, EOI.
Bytes Photo(const std::string& comment) {
    // The length byte counts the two length bytes and the text, so "old" gives 5. With the high
    // byte fixed at 0, the comment may have at most 253 bytes.
    const std::string head = {'\xFF', '\xD8', '\xFF', '\xFE', 0, char(comment.size() + 2)};
    // The explicit length of 16 keeps the zero bytes; without it the string would end at the first
    // one.
    const std::string rest("\xFF\xDB\x00\x04\x00\x01\xFF\xDA\x00\x04\x01\x02\x33\x44\xFF\xD9", 16);
    const std::string all = head + comment + rest;
    return Bytes(all.begin(), all.end());
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }

}  // namespace

TEST(JpegWriterWin, HiddenAndSystemFilesAreRewrittenAndKeepTheirFlags) {
    testing_support::ScratchDir dir;
    const std::string path = dir / "hidden.jpg";
    testing_support::WriteAll(dir.Path() / "hidden.jpg", Photo("old"));
    const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), flags));

    TImageInfo info;
    info.LoadFromFile(path);
    EXPECT_EQ(info.Comment, "old");
    info.Comment = "new one";
    info.Save();
    const Bytes now = testing_support::ReadAll(dir.Path() / "hidden.jpg");
    const Bytes expected = [] {
        Bytes e = Photo("new one");
        const Bytes app0 = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 0x48, 0, 0x48, 0, 0};
        // The saved file also gains a JFIF segment, placed straight after the two SOI bytes.
        e.insert(e.begin() + 2, app0.begin(), app0.end());
        return e;
    }();
    EXPECT_EQ(now, expected);
    // The read-only bit is in the mask too, so a file that gained it would fail here.
    EXPECT_EQ(Attributes(path) & (flags | FILE_ATTRIBUTE_READONLY), flags);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(JpegWriterWin, ReadOnlyFileIsRefusedAndUnchanged) {
    testing_support::ScratchDir dir;
    const std::string path = dir / "ro.jpg";
    testing_support::WriteAll(dir.Path() / "ro.jpg", Photo("old"));
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    TImageInfo info;
    info.LoadFromFile(path);
    info.Comment = "new";
    EXPECT_THROW(info.Save(), rtl::EOSError);
    EXPECT_EQ(testing_support::ReadAll(dir.Path() / "ro.jpg"), Photo("old"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // Windows refuses to delete a file while it is read-only.
    SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}
