#include "metadata/ImgMetadata.h"

#include <gtest/gtest.h>

#include <string>

#include "metadata/ExifData.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgXmpData.h"
#include "rtl/Stream.h"

namespace {

std::unique_ptr<TTag> AsciiTag(TTagID id) {
    TTagDef def;
    def.TagID = id;
    def.Name = "Test";
    def.TagType = ttAscii;
    def.TagClass = TagClassOf<TStringTag>();
    return TTag::CreateForDef(def, false);
}

class TTestReader : public TBasicMetadataReader {
public:
    using TBasicMetadataReader::TBasicMetadataReader;
};

class TTestWriter : public TBasicMetadataWriter {
public:
    using TBasicMetadataWriter::TBasicMetadataWriter;
};

}  // namespace

TEST(ImgMetadata, NewContainerIsEmpty) {
    TImageInfo info;
    EXPECT_EQ(info.MetadataKinds, 0x1D);
    EXPECT_TRUE(info.Warnings.empty());
    EXPECT_EQ(info.ImgFormat, 0);
    EXPECT_EQ(info.ImgWidth, 0);
    EXPECT_EQ(info.FileSize, 0);
    EXPECT_FALSE(info.WriteJfifSegment);
    EXPECT_FALSE(info.ExifData || info.IptcData || info.XmpData);
    EXPECT_FALSE(info.HasExif());
    EXPECT_FALSE(info.HasIptc());
    EXPECT_FALSE(info.HasXmp());
    EXPECT_FALSE(info.HasComment());
    EXPECT_FALSE(info.HasThumbnail());
}

TEST(ImgMetadata, CreateExifDataReplacesTheBlock) {
    TImageInfo info;
    TExifData* first = info.CreateExifData(true);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->BigEndian);
    first->TagList.Add(AsciiTag(0x00010132));
    EXPECT_TRUE(info.HasExif());

    info.Warnings = {"old"};
    TExifData* second = info.CreateExifData(false);
    EXPECT_EQ(info.ExifData.get(), second);
    EXPECT_FALSE(second->BigEndian);
    EXPECT_EQ(second->TagCount(), 0);
    EXPECT_FALSE(info.HasExif());
    EXPECT_TRUE(info.Warnings.empty());
    second->TagList.Add(AsciiTag(0x87699003));
    EXPECT_TRUE(info.HasExif());
}

TEST(ImgMetadata, CreateIptcAndXmpDataClearWarnings) {
    TImageInfo info;
    info.Warnings = {"a"};
    TIptcData* iptc = info.CreateIptcData();
    EXPECT_TRUE(info.Warnings.empty());
    EXPECT_FALSE(info.HasIptc());
    iptc->AddImageResourceBlock(0x0404, "", {});
    EXPECT_FALSE(info.HasIptc());  // a block is no dataset
    iptc->AddTag(TTag::CreateForDef(*FindIptcTagDef(0x83BB025A), true));
    EXPECT_TRUE(info.HasIptc());
    EXPECT_EQ(info.CreateIptcData()->TagCount(), 0);

    info.Warnings = {"b"};
    EXPECT_NE(info.CreateXmpData(), nullptr);
    EXPECT_TRUE(info.Warnings.empty());
    EXPECT_TRUE(info.HasXmp());
}

TEST(ImgMetadata, CommentAndThumbnail) {
    TImageInfo info;
    info.Comment = std::string("\0", 1);
    EXPECT_TRUE(info.HasComment());
    info.JfxxThumbnail = {1};
    EXPECT_TRUE(info.HasThumbnail());
    info.JfxxThumbnail.clear();
    info.CreateExifData(false)->Thumbnail = {0xFF, 0xD8};
    EXPECT_TRUE(info.HasThumbnail());
}

TEST(ImgMetadata, ErrorRoutinesRaiseTheirClassWithTheMessageUnchanged) {
    TImageInfo info;
    TTestReader reader(info);
    TTestWriter writer(info);
    const std::string message = "100% wrong %s";
    try {
        reader.Error(message);
    } catch (const EImgMetaReader& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_STREQ(e.ClassName(), "EImgMetaReader");
    }
    try {
        writer.Error(message);
    } catch (const EImgMetaWriter& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_STREQ(e.ClassName(), "EImgMetaWriter");
    }
    try {
        info.Error(message);
    } catch (const EImgMetaReader&) {
        ADD_FAILURE() << "container error is no reader error";
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), message);
    }
    EXPECT_THROW(reader.Error(message), EImgMeta);
}

TEST(ImgMetadata, BasesNoteFormatAndWarnings) {
    TImageInfo info;
    TTestReader reader(info);
    rtl::TMemoryStream s;
    reader.ReadFromStream(s, ifJpeg);
    EXPECT_EQ(reader.ImgFormat(), ifJpeg);
    TTestWriter writer(info);
    writer.WriteToStream(s, ifTiff);
    EXPECT_EQ(writer.ImgFormat(), ifTiff);
    reader.AddWarning("one");
    writer.AddWarning("two");
    EXPECT_EQ(info.Warnings, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(&reader.ImgInfo(), &info);
}

TEST(ImgMetadata, UpdateSegmentSizePatchesTheLength) {
    struct Case {
        size_t payload;
        bool ok;
    } cases[] = {{0, true}, {300, true}, {65533, true}, {65534, false}};
    for (const Case& c : cases) {
        TImageInfo info;
        TTestWriter writer(info);
        rtl::TMemoryStream s;
        const uint8_t lead[3] = {1, 2, 3};
        s.WriteBuffer(lead, 3);
        const uint8_t head[4] = {0xFF, 0xED, 0, 0};
        s.WriteBuffer(head, 4);
        std::vector<uint8_t> body(c.payload, 0x55);
        if (!body.empty()) s.WriteBuffer(body.data(), body.size());
        if (!c.ok) {
            EXPECT_THROW(writer.UpdateSegmentSize(s, 3), EImgMetaWriter);
            continue;
        }
        writer.UpdateSegmentSize(s, 3);
        const size_t length = c.payload + 2;
        EXPECT_EQ(s.Bytes()[5], uint8_t(length >> 8));
        EXPECT_EQ(s.Bytes()[6], uint8_t(length));
        EXPECT_EQ(s.Position(), s.Size());
    }
    TImageInfo info;
    TTestWriter writer(info);
    rtl::TMemoryStream s(std::vector<uint8_t>{1, 2, 3, 4});
    writer.UpdateSegmentSize(s, -1);
    EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

#include "rtl/Clock.h"
#include "tests/TestSupport.h"

namespace {

// Both loads note the file's last-write time (just now, local).
TEST(ImgMetadata, LoadsFillFileDate) {
    testing_support::ScratchDir dir;
    const std::string path = dir / "dated.jpg";
    testing_support::WriteAll(std::filesystem::u8path(path), {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 'c', 0xFF, 0xD9});
    const rtl::TDateTime now = rtl::Now();
    TImageInfo info, head;
    info.LoadFromFile(path);
    head.LoadMetadataFromFile(path);
    EXPECT_NEAR(info.FileDate, now, 60.0 / 86400);
    EXPECT_NEAR(head.FileDate, info.FileDate, 1e-9);
}

}  // namespace
