#include "metadata/ImgExifWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTagTable.h"
#include "metadata/ExifTags.h"
#include "rtl/Stream.h"

namespace {

const std::string Date = std::string("2023:05:01 12:30:45\0", 20);

// Bytes in the order of one block.
struct Builder {
    bool big;
    TBytes b;
    Builder& raw(std::initializer_list<uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
    Builder& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Builder& u16(uint16_t v) { return big ? raw({uint8_t(v >> 8), uint8_t(v)}) : raw({uint8_t(v), uint8_t(v >> 8)}); }
    Builder& u32(uint32_t v) {
        return big ? raw({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)})
                   : raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    Builder& entry(uint16_t tag, uint16_t type, uint32_t count) { return u16(tag).u16(type).u32(count); }
    // The segment header with the length of what follows the marker.
    TBytes segment() const {
        const uint8_t head[10] = {0xFF, 0xE1, uint8_t((b.size() + 8) >> 8), uint8_t(b.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
        TBytes s(b.size() + 10);
        std::copy(head, head + 10, s.begin());
        std::copy(b.begin(), b.end(), s.begin() + 10);
        return s;
    }
    Builder& header() { return text(big ? "MM" : "II").u16(42).u32(8); }
};

TBytes Write(TImageInfo& info) {
    rtl::TMemoryStream out;
    TExifWriter writer(info);
    writer.BigEndian = info.ExifData->BigEndian;
    writer.WriteToStream(out, ifJpeg);
    return out.Bytes();
}

TTag* Add(TExifData& exif, TTagID id) {
    TTag* tag = exif.FindOrAddTagByID(id);
    EXPECT_NE(tag, nullptr) << id;
    return tag;
}

void SetDate(TExifData& exif, TTagID id) {
    auto* tag = dynamic_cast<TDateTimeTag*>(Add(exif, id));
    ASSERT_NE(tag, nullptr);
    tag->SetAsDateTime(rtl::EncodeDateTime(2023, 5, 1, 12, 30, 45, 0));
}

// A JPEG thumbnail of n bytes.
TBytes Thumb(size_t n) {
    TBytes t(n, 0x55);
    t[0] = 0xFF, t[1] = 0xD8, t[n - 2] = 0xFF, t[n - 1] = 0xD9;
    return t;
}

}  // namespace

TEST(ExifWriter, ThreeTagsInBothByteOrders) {
    for (bool big : {false, true}) {
        TImageInfo info;
        TExifData& exif = *info.CreateExifData(big);
        Add(exif, 0x00010100)->SetAsInteger(640);
        SetDate(exif, 0x87699003);  // adds ExifOffset before it
        Builder e{big, {}};
        e.header().u16(2).entry(0x0100, 4, 1).u32(640).entry(0x8769, 4, 1).u32(38).u32(0);
        e.u16(1).entry(0x9003, 2, 20).u32(56).u32(0).text(Date);
        EXPECT_EQ(Write(info), e.segment()) << big;
        // The data is unchanged but for the pointer entry written.
        EXPECT_EQ(exif.TagByID(0x00018769)->GetAsInteger(), 0);
    }
}

TEST(ExifWriter, NewBlockWithOneDateIs74Bytes) {
    TImageInfo info;
    SetDate(*info.CreateExifData(false), 0x87699003);
    const TBytes seg = Write(info);
    ASSERT_EQ(seg.size(), 74u);
    Builder e{false, {}};
    e.header().u16(1).entry(0x8769, 4, 1).u32(26).u32(0).u16(1).entry(0x9003, 2, 20).u32(44).u32(0).text(Date);
    EXPECT_EQ(seg, e.segment());
    EXPECT_EQ(seg[2], 0);
    EXPECT_EQ(seg[3], 72);
}

TEST(ExifWriter, ListOrderEmptyValuesAndNoPadding) {
    TImageInfo info;
    TExifData& exif = *info.CreateExifData(false);
    Add(exif, 0x0001010F)->SetAsString("Cam");   // 4 bytes with the zero: in the entry
    Add(exif, 0x00010110)->SetAsString("Mode");  // 5 bytes: value area at an even offset
    Add(exif, 0x00010131)->SetAsString("Soft");  // the next value at an odd offset
    Add(exif, 0x0001010E)->RawData.clear();      // empty: neither written nor counted
    Add(exif, 0x8769A002)->SetAsInteger(100);
    SetDate(exif, 0x87699003);  // number below A002, written after it

    Builder e{false, {}};
    const uint32_t va = 8 + 2 + 4 * 12 + 4;  // 62
    e.header().u16(4);
    e.entry(0x010F, 2, 4).text(std::string("Cam\0", 4));
    e.entry(0x0110, 2, 5).u32(va);
    e.entry(0x0131, 2, 5).u32(va + 5);
    e.entry(0x8769, 4, 1).u32(va + 10);
    e.u32(0).text(std::string("Mode\0", 5)).text(std::string("Soft\0", 5));
    e.u16(2).entry(0xA002, 3, 1).u16(100).u16(0).entry(0x9003, 2, 20).u32(va + 10 + 30).u32(0).text(Date);
    EXPECT_EQ(Write(info), e.segment());
}

TEST(ExifWriter, ThumbnailDirectory) {
    for (bool big : {false, true}) {
        TImageInfo info;
        TExifData& exif = *info.CreateExifData(big);
        Add(exif, 0x00010100)->SetAsInteger(1);
        Add(exif, 0x00020201)->SetAsInteger(9999);
        Add(exif, 0x00020202)->SetAsInteger(10);
        exif.Thumbnail = Thumb(10);
        Builder e{big, {}};
        // IFD0 at 8 (18 bytes), IFD1 at 26: 2 + 24 + 4, thumbnail at 56.
        e.header().u16(1).entry(0x0100, 4, 1).u32(1).u32(26);
        e.u16(2).entry(0x0201, 4, 1).u32(56).entry(0x0202, 4, 1).u32(10).u32(0);
        e.b.insert(e.b.end(), exif.Thumbnail.begin(), exif.Thumbnail.end());
        EXPECT_EQ(Write(info), e.segment());
        EXPECT_EQ(exif.TagByID(0x00020201)->GetAsInteger(), 56);
    }
}

TEST(ExifWriter, JfxxThumbnailOnlyGivesAnEmptyIFD1) {
    TImageInfo info;
    Add(*info.CreateExifData(false), 0x00010100)->SetAsInteger(1);
    info.JfxxThumbnail = Thumb(8);
    Builder e{false, {}};
    e.header().u16(1).entry(0x0100, 4, 1).u32(1).u32(26).u16(0).u32(0);
    EXPECT_EQ(Write(info), e.segment());
}

TEST(ExifWriter, SubDirectoriesBreadthFirst) {
    TImageInfo info;
    TExifData& exif = *info.CreateExifData(false);
    Add(exif, 0x8769A001)->SetAsInteger(1);       // ExifOffset, ColorSpace
    Add(exif, 0x8825001E)->SetAsInteger(2);       // GPSInfo, GPSDifferential
    Add(exif, 0xA0050001)->SetAsString("R98");    // InterOperabilityOffset in the EXIF IFD
    ASSERT_EQ(exif.TagCount(), 6);
    const TBytes seg = Write(info);
    Builder e{false, {}};
    // IFD0 8: 2 pointers (30 bytes) -> EXIF at 38 (2 entries, 30), GPS at 68
    // (1 entry, 18), interop at 86.
    e.header().u16(2).entry(0x8769, 4, 1).u32(38).entry(0x8825, 4, 1).u32(68).u32(0);
    e.u16(2).entry(0xA001, 3, 1).u16(1).u16(0).entry(0xA005, 4, 1).u32(86).u32(0);
    e.u16(1).entry(0x001E, 3, 1).u16(2).u16(0).u32(0);
    e.u16(1).entry(0x0001, 2, 4).text(std::string("R98\0", 4)).u32(0);
    EXPECT_EQ(seg, e.segment());
}

TEST(ExifWriter, MakerNoteIsAnOrdinaryValue) {
    TImageInfo info;
    TExifData& exif = *info.CreateExifData(true);
    TTag* note = Add(exif, 0x8769927C);
    note->TagType = ttUndefined;
    note->SetRawData(TBytes{'N', 'i', 'k', 'o', 'n', 0, 2, 0x10});
    Builder e{true, {}};
    e.header().u16(1).entry(0x8769, 4, 1).u32(26).u32(0).u16(1).entry(0x927C, 7, 8).u32(44).u32(0);
    e.raw({'N', 'i', 'k', 'o', 'n', 0, 2, 0x10});
    EXPECT_EQ(Write(info), e.segment());
}

TEST(ExifWriter, RawValuesInTheOtherOrderAreConverted) {
    TImageInfo info;
    TExifData& exif = *info.CreateExifData(false);
    auto tag = TTag::CreateForDef(*FindExifTagDef(0x0001011A), true);  // XResolution, big-endian
    tag->SetAsRational({72, 1});
    exif.AddOrReplaceTag(std::move(tag));
    Builder e{false, {}};
    e.header().u16(1).entry(0x011A, 5, 1).u32(26).u32(0).u32(72).u32(1);
    EXPECT_EQ(Write(info), e.segment());
}

TEST(ExifWriter, Failures) {
    TImageInfo info;
    TExifData& exif = *info.CreateExifData(false);
    SetDate(exif, 0x87699003);
    {
        rtl::TMemoryStream out;
        TExifWriter writer(info);
        try {
            writer.WriteToStream(out, ifTiff);
            FAIL();
        } catch (const EImgMetaWriter& e) {
            EXPECT_EQ(e.Message(), "Image format not supported.");
        }
        EXPECT_EQ(out.Size(), 0);
        EXPECT_THROW(writer.OffsetFromHeader(writer.TiffHeaderPos), EImgMetaWriter);
    }
    // A segment over 65535 bytes.
    TTag* note = Add(exif, 0x8769927C);
    note->SetRawData(TBytes(65536 - 60, 1));
    rtl::TMemoryStream out;
    TExifWriter writer(info);
    EXPECT_THROW(writer.WriteToStream(out, ifJpeg), EImgMetaWriter);
    note->SetRawData(TBytes(65535 - 8 - 8 - 18 - 18 - 20 - 12, 1));  // exactly 65535
    const TBytes seg = Write(info);
    EXPECT_EQ(seg.size(), 65537u);
    EXPECT_EQ(seg[2], 0xFF);
    EXPECT_EQ(seg[3], 0xFF);
}

TEST(ExifWriter, MakerNoteKeepsItsOffset) {
    const TBytes noteBytes = {'C', 'a', 'n', 'o', 'n', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        int64_t offset;  // where the maker note stood
        bool thumbnail;
        TBytes tiff;     // the expected structure after the signature
    };
    auto noteAt = [&](Builder& e, uint32_t at) { e.u16(1).entry(0x927C, 7, 16).u32(at).u32(0); };
    std::vector<Case> cases;
    {
        // After the directories, behind a gap of zero bytes.
        Builder e{false, {}};
        e.header().u16(2).entry(0x0100, 4, 1).u32(1).entry(0x8769, 4, 1).u32(38).u32(0);
        noteAt(e, 100);
        e.b.resize(100, 0);
        e.b.insert(e.b.end(), noteBytes.begin(), noteBytes.end());
        cases.push_back({100, false, e.b});
    }
    {
        // Before IFD1 and the EXIF directory, which follow it.
        Builder e{false, {}};
        e.header().u16(2).entry(0x0100, 4, 1).u32(1).entry(0x8769, 4, 1).u32(84).u32(56);
        e.raw({0, 0});
        e.b.insert(e.b.end(), noteBytes.begin(), noteBytes.end());
        e.u16(1).entry(0x0201, 4, 1).u32(74).u32(0);
        const TBytes thumb = Thumb(10);
        e.b.insert(e.b.end(), thumb.begin(), thumb.end());
        noteAt(e, 40);
        cases.push_back({40, true, e.b});
    }
    {
        // No room before its old place: with the other values.
        Builder e{false, {}};
        e.header().u16(2).entry(0x0100, 4, 1).u32(1).entry(0x8769, 4, 1).u32(38).u32(0);
        noteAt(e, 56);
        e.b.insert(e.b.end(), noteBytes.begin(), noteBytes.end());
        cases.push_back({20, false, e.b});
        // The segment would grow beyond 65535 bytes.
        cases.push_back({65530, false, e.b});
    }
    for (const Case& c : cases) {
        TImageInfo info;
        TExifData& exif = *info.CreateExifData(false);
        Add(exif, 0x00010100)->SetAsInteger(1);
        if (c.thumbnail) {
            Add(exif, 0x00020201)->SetAsInteger(0);
            exif.Thumbnail = Thumb(10);
        }
        TTag* note = Add(exif, 0x8769927C);
        note->SetRawData(noteBytes);
        rtl::TMemoryStream out;
        TExifWriter writer(info);
        writer.MakerNoteOffset = c.offset;
        writer.WriteToStream(out, ifJpeg);
        Builder expected{false, c.tiff};
        EXPECT_EQ(out.Bytes(), expected.segment()) << c.offset;
    }
}

TEST(ExifWriter, PointersAreOneLongOffset) {
    // A pointer read with another type and count still leads to its
    // directory.
    for (bool big : {false, true}) {
        TImageInfo info;
        TExifData& exif = *info.CreateExifData(big);
        SetDate(exif, 0x87699003);
        TTag* pointer = exif.TagByID(0x00018769);
        pointer->TagType = ttShort;
        pointer->SetRawData(TBytes{0, 0, 0, 0, 0, 0});
        Builder e{big, {}};
        e.header().u16(1).entry(0x8769, 4, 1).u32(26).u32(0).u16(1).entry(0x9003, 2, 20).u32(44).u32(0).text(Date);
        EXPECT_EQ(Write(info), e.segment()) << big;
    }
}
