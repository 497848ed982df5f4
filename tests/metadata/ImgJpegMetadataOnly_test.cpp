// Metadata-only loads: the head of a file up to its image data gives the
// same metadata as the whole file, and the result cannot be saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TiffBuilder.h"
#include "metadata/ExifData.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgMetadata.h"
#include "metadata/ImgXmpData.h"
#include "metadata/TagClasses.h"
#include "rtl/Stream.h"
#include "tests/TestSupport.h"

using namespace test_data;
using testing_support::ScratchDir;

namespace {

// The path of a UTF-8 file name.
std::filesystem::path Fs(const std::string& name) { return std::u8string(name.begin(), name.end()); }

// The names of the sample photos, sorted.
std::vector<std::string> Photos() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Fs(testing_support::PhotoPath(""))))
        if (e.path().extension() == ".jpg") {
            const std::u8string n = e.path().filename().u8string();
            names.emplace_back(n.begin(), n.end());
        }
    std::sort(names.begin(), names.end());
    return names;
}

// The file's content, read in one go.
Bytes ReadFile(const std::string& name) {
    std::ifstream f(Fs(name), std::ios::binary | std::ios::ate);
    Bytes bytes(size_t(std::max<std::streamoff>(f.tellg(), 0)));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// Bytes read by a metadata-only load of a JPEG file.
size_t HeadRead(const TImageInfo& info) { return info.JpegLayout ? info.JpegLayout->Bytes.size() : 0; }

// The end of the SOS segment's header: the last byte the walk looks at.
int64_t ScanHeaderEnd(const TJpegLayout& layout) {
    if (layout.ScanIndex < 0) return -1;
    const TJpegSegment& sos = layout.Segments[size_t(layout.ScanIndex)];
    return sos.PayloadPos + sos.PayloadSize;
}

void ExpectSameTags(const TTagList& a, const TTagList& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.Items(i)->TagID, b.Items(i)->TagID);
        EXPECT_EQ(a.Items(i)->RawData, b.Items(i)->RawData);
    }
}

// Everything a load puts in the container, the file's bytes aside.
void ExpectSameMetadata(const TImageInfo& full, const TImageInfo& head) {
    EXPECT_EQ(head.FileName, full.FileName);
    EXPECT_EQ(head.FileSize, full.FileSize);
    EXPECT_EQ(head.ImgFormat, full.ImgFormat);
    EXPECT_EQ(head.ImgWidth, full.ImgWidth);
    EXPECT_EQ(head.ImgHeight, full.ImgHeight);
    EXPECT_EQ(head.Warnings, full.Warnings);
    EXPECT_EQ(head.JfifData, full.JfifData);
    EXPECT_EQ(head.JfxxThumbnail, full.JfxxThumbnail);
    EXPECT_EQ(head.WriteJfifSegment, full.WriteJfifSegment);
    EXPECT_EQ(head.Comment, full.Comment);
    ASSERT_EQ(head.ExifData != nullptr, full.ExifData != nullptr);
    if (full.ExifData) {
        EXPECT_EQ(head.ExifData->BigEndian, full.ExifData->BigEndian);
        ExpectSameTags(full.ExifData->TagList, head.ExifData->TagList);
        EXPECT_EQ(head.ExifData->ThumbnailDataSize(), full.ExifData->ThumbnailDataSize());
    }
    ASSERT_EQ(head.XmpData != nullptr, full.XmpData != nullptr);
    if (full.XmpData) {
        EXPECT_EQ(head.XmpData->Packet, full.XmpData->Packet);
    }
    ASSERT_EQ(head.IptcData != nullptr, full.IptcData != nullptr);
    if (full.IptcData) {
        ExpectSameTags(full.IptcData->TagList, head.IptcData->TagList);
        ASSERT_EQ(head.IptcData->ImageResourceBlockCount(), full.IptcData->ImageResourceBlockCount());
        for (int i = 0; i < full.IptcData->ImageResourceBlockCount(); ++i) {
            uint16_t idA = 0, idB = 0;
            std::string nameA, nameB;
            TBytes dataA, dataB;
            full.IptcData->GetImageResourceBlock(i, idA, nameA, dataA);
            head.IptcData->GetImageResourceBlock(i, idB, nameB, dataB);
            EXPECT_EQ(idB, idA);
            EXPECT_EQ(nameB, nameA);
            EXPECT_EQ(dataB, dataA);
        }
    }
    ASSERT_EQ(head.JpegLayout != nullptr, full.JpegLayout != nullptr);
    if (full.JpegLayout) {
        const TJpegLayout& a = *full.JpegLayout;
        const TJpegLayout& b = *head.JpegLayout;
        EXPECT_EQ(b.End, a.End);
        EXPECT_EQ(b.ScanIndex, a.ScanIndex);
        ASSERT_EQ(b.Segments.size(), a.Segments.size());
        for (size_t i = 0; i < a.Segments.size(); ++i) {
            EXPECT_EQ(b.Segments[i].Marker, a.Segments[i].Marker);
            EXPECT_EQ(b.Segments[i].Start, a.Segments[i].Start);
            EXPECT_EQ(b.Segments[i].Length, a.Segments[i].Length);
            EXPECT_EQ(b.Segments[i].PayloadSize, a.Segments[i].PayloadSize);
        }
        EXPECT_LE(b.Bytes.size(), a.Bytes.size());
        EXPECT_TRUE(std::equal(b.Bytes.begin(), b.Bytes.end(), a.Bytes.begin()));
    }
}

void LoadBoth(const std::string& path, TImageInfo& full, TImageInfo& head) {
    ASSERT_NO_THROW(full.LoadFromFile(path));
    ASSERT_NO_THROW(head.LoadMetadataFromFile(path));
    EXPECT_FALSE(full.MetadataOnly);
    EXPECT_TRUE(head.MetadataOnly);
}

// A save of the container into a copy of the file raises EImgMetaWriter and
// leaves the copy as it was.
void ExpectSaveRefused(TImageInfo& info, const std::string& copy) {
    const Bytes before = ReadFile(copy);
    EXPECT_THROW(info.SaveToFile(copy, copy), EImgMetaWriter);
    EXPECT_THROW(info.SaveToFile(copy), EImgMetaWriter);
    EXPECT_EQ(ReadFile(copy), before);
    rtl::TByteViewStream source(before.data(), before.size());
    rtl::TMemoryStream target;
    EXPECT_THROW(info.WriteJpeg(source, target), EImgMetaWriter);
    EXPECT_EQ(target.Size(), 0);
}

}  // namespace

TEST(JpegMetadataOnly, SamplePhotosGiveTheFullLoadsMetadata) {
    ScratchDir dir;
    ASSERT_GE(Photos().size(), 20u);
    for (const std::string& name : Photos()) {
        SCOPED_TRACE(name);
        const std::string path = testing_support::PhotoPath(name);
        TImageInfo full, head;
        LoadBoth(path, full, head);
        ExpectSameMetadata(full, head);
        ASSERT_NE(head.JpegLayout, nullptr);
        EXPECT_TRUE(head.JpegLayout->ReachedScan());
        const int64_t end = ScanHeaderEnd(*head.JpegLayout);
        if (end <= int64_t(MetadataHeadChunk)) {
            EXPECT_EQ(HeadRead(head), std::min<size_t>(MetadataHeadChunk, size_t(full.FileSize)));
        }

        const std::string copy = dir / name;
        std::filesystem::copy_file(Fs(path), Fs(copy));
        std::filesystem::permissions(Fs(copy), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        ExpectSaveRefused(head, copy);
    }
}

// Camera-sized files: the head is read, not the megabytes of image data.
TEST(JpegMetadataOnly, LargeFileReadsOnlyItsHead) {
    ScratchDir dir;
    for (const std::string& name : Photos()) {
        SCOPED_TRACE(name);
        auto bytes = testing_support::PhotoBytes(name);
        bytes.resize(bytes.size() + 3 * 1024 * 1024, 0x5A);
        const std::string path = dir / name;
        testing_support::WriteAll(Fs(path), bytes);
        TImageInfo full, head;
        LoadBoth(path, full, head);
        ExpectSameMetadata(full, head);
        EXPECT_EQ(head.FileSize, int64_t(bytes.size()));
        if (ScanHeaderEnd(*full.JpegLayout) <= int64_t(MetadataHeadChunk)) {
            EXPECT_EQ(HeadRead(head), MetadataHeadChunk);
        } else {
            EXPECT_LE(HeadRead(head), size_t(4 * ScanHeaderEnd(*full.JpegLayout)));
        }
        ExpectSaveRefused(head, path);
    }
}

// Metadata beyond the first chunks: two large APP2 segments before the
// segments of a sample photo push its EXIF, XMP and IPTC past 128 KB.
TEST(JpegMetadataOnly, MetadataLargerThanTheFirstChunk) {
    ScratchDir dir;
    const auto photo = testing_support::PhotoBytes("BlueSquare.jpg");
    Bytes file{0xFF, 0xD8};
    for (int i = 0; i < 2; ++i) file = Cat({file, Segment(0xE2, Bytes(65533, uint8_t('a' + i)))});
    file.insert(file.end(), photo.begin() + 2, photo.end());
    file.resize(file.size() + 2 * 1024 * 1024, 0x33);
    const std::string path = dir / "big head.jpg";
    testing_support::WriteAll(Fs(path), file);

    TImageInfo full, head;
    LoadBoth(path, full, head);
    ExpectSameMetadata(full, head);
    EXPECT_TRUE(head.HasExif());
    EXPECT_TRUE(head.HasXmp());
    EXPECT_TRUE(head.HasIptc());
    const int64_t end = ScanHeaderEnd(*head.JpegLayout);
    EXPECT_GT(end, 2 * int64_t(MetadataHeadChunk));
    EXPECT_GE(int64_t(HeadRead(head)), end);
    EXPECT_LT(HeadRead(head), file.size() / 2);
    ExpectSaveRefused(head, path);
}

// Without a start-of-scan segment the whole file is read.
TEST(JpegMetadataOnly, NoScanReadsTheWholeFile) {
    ScratchDir dir;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        // Segments to the end of the file.
        {"segments.jpg", Cat({{0xFF, 0xD8}, Segment(0xFE, Text("note")), Segment(0xE2, Bytes(65533, 1)),
                              Segment(0xE2, Bytes(65533, 2)), Segment(0xFE, Text("last"))})},
        // A segment cut off by the end of the file.
        {"cut.jpg",
         Cat({{0xFF, 0xD8}, Segment(0xFE, Bytes(65533, 'n')), {0xFF, 0xE2, 0xFF, 0xFF}, Bytes(30000, 3)})},
        // The file ends in fill bytes.
        {"fill.jpg", Cat({{0xFF, 0xD8}, Segment(0xFE, Bytes(65000, 'c')), Bytes(70000, 0xFF)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        testing_support::WriteAll(Fs(path), c.file);
        TImageInfo full, head;
        LoadBoth(path, full, head);
        ExpectSameMetadata(full, head);
        EXPECT_EQ(HeadRead(head), c.file.size());
        EXPECT_FALSE(head.JpegLayout->ReachedScan());
        ExpectSaveRefused(head, path);
    }
}

// The walk ends early: at EOI (also after a bad length), at a JFIF header of another
// major version; what it read is the same as from the whole file.
TEST(JpegMetadataOnly, WalkEndsBeforeTheScan) {
    ScratchDir dir;
    const Bytes tail(200000, 0x44);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"eoi.jpg", Cat({{0xFF, 0xD8}, Segment(0xFE, Text("note")), {0xFF, 0xD9}, tail})},
        {"bad length.jpg",
         Cat({{0xFF, 0xD8}, Segment(0xFE, Text("note")), {0xFF, 0xE3, 0x00, 0x01}, {0xFF, 0xD9}, tail})},
        {"jfif 2.jpg", Cat({{0xFF, 0xD8}, JfifSegment(2), Segment(0xFE, Text("note")), tail})},
        {"sos without length.jpg", Cat({{0xFF, 0xD8}, Segment(0xFE, Text("note")), {0xFF, 0xDA}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        testing_support::WriteAll(Fs(path), c.file);
        TImageInfo full, head;
        LoadBoth(path, full, head);
        ExpectSameMetadata(full, head);
        EXPECT_LE(HeadRead(head), MetadataHeadChunk);
        ExpectSaveRefused(head, path);
    }
}

// A TIFF file is read whole: its directories may lie anywhere.
TEST(JpegMetadataOnly, TiffReadsTheWholeFile) {
    ScratchDir dir;
    TiffBuilder t(false);
    // The header points past 200,000 bytes of padding to the only directory.
    const Bytes padding(200000, 0);
    const Bytes file = Cat({t.Build({}, padding, 8 + uint32_t(padding.size())), t.U16(1), t.U16(0x010F), t.U16(2),
                            t.U32(4), Text("Abc"), Bytes{0}, t.U32(0)});
    const std::string path = dir / "far.tif";
    testing_support::WriteAll(Fs(path), file);
    TImageInfo full, head;
    LoadBoth(path, full, head);
    ExpectSameMetadata(full, head);
    EXPECT_EQ(head.ImgFormat, ifTiff);
    ASSERT_TRUE(head.HasExif());
    EXPECT_EQ(head.FileSize, int64_t(file.size()));
    EXPECT_THROW(head.SaveToFile(path), EImgMetaWriter);
}

TEST(JpegMetadataOnly, FileErrors) {
    TImageInfo info;
    const std::string missing = testing_support::PhotoPath("no such photo.jpg");
    try {
        info.LoadMetadataFromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), "File \"" + missing + "\" not found.");
    }
    EXPECT_EQ(info.FileName, "");

    ScratchDir dir;
    testing_support::WriteAll(dir.Path() / "a.txt", Text("not an image"));
    try {
        info.LoadMetadataFromFile(dir / "a.txt");
        ADD_FAILURE() << "no error";
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), "Unknown image format.");
    }
    EXPECT_EQ(info.FileSize, 12);
    EXPECT_TRUE(info.MetadataOnly);
}

// A full load after a metadata-only one can be saved again.
TEST(JpegMetadataOnly, FullLoadClearsTheMark) {
    ScratchDir dir;
    const std::string path = dir / "photo.jpg";
    testing_support::WriteAll(Fs(path),
                              testing_support::PhotoBytes("Canon_40D.jpg"));
    TImageInfo info;
    info.LoadMetadataFromFile(path);
    EXPECT_THROW(info.Save(), EImgMetaWriter);
    info.LoadFromFile(path);
    EXPECT_FALSE(info.MetadataOnly);
    EXPECT_NO_THROW(info.Save());
}
