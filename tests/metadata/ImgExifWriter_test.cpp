#include "metadata/ImgExifWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTagTable.h"
#include "metadata/ExifTags.h"
#include "rtl/Stream.h"
#include "TiffBuilder.h"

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

// A block read from a JPEG file is written back around its structure as
// read: the maker note, and the bytes after it its offsets may point to,
// stay where they were.
TEST(ExifWriter, ReadBlockKeepsItsBytesInPlace) {
    using namespace test_data;
    // Maker-note bytes with an offset from the TIFF header, and bytes past
    // its declared end that it points to.
    const Bytes note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0, 0, 0x90, 0, 0, 0, 0, 0};
    const Bytes past = {4, 0, 0, 0, 'p', 'a', 's', 't'};
    struct Case {
        const char* name;
        bool big;
        std::function<void(TExifData&)> change;
        bool grows;  // new bytes go after the old ones
    } cases[] = {
        {"same-size date", false, [](TExifData& e) { SetDate(e, 0x87699003); }, false},
        {"same-size date, big-endian", true, [](TExifData& e) { SetDate(e, 0x87699003); }, false},
        {"date added", false, [](TExifData& e) { SetDate(e, 0x87699004); }, true},
        {"longer text", false, [](TExifData& e) { e.TagByName("Make")->SetAsString("A much longer make"); }, true},
        {"tag removed", true, [](TExifData& e) { e.ReplaceTagByName("Make", nullptr); }, true},
        {"GPS directory added", false, [](TExifData& e) { Add(e, 0x88250005)->SetAsInteger(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder t(c.big);
        const Bytes tiff = t.Build({Ifd({t.Ascii(0x010F, "Make"), t.Pointer(0x8769, 1)}),
                                    Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06"), t.Undefined(0x927C, note)})},
                                   past);
        TImageInfo info;
        info.LoadFromBytes(Jpeg({ExifSegment(tiff)}));
        ASSERT_NE(info.ExifData, nullptr);
        const size_t noteAt = tiff.size() - past.size() - note.size();
        c.change(*info.ExifData);
        const TBytes seg = Write(info);
        const Bytes out(seg.begin() + 10, seg.end());
        ASSERT_GE(out.size(), tiff.size());
        EXPECT_EQ(out.size() > tiff.size(), c.grows);
        // The maker note and what follows it are where they were.
        EXPECT_TRUE(std::equal(tiff.begin() + std::ptrdiff_t(noteAt), tiff.end(), out.begin() + std::ptrdiff_t(noteAt)));
        // Only the changed value or a pointer differs in the old bytes.
        size_t changed = 0;
        for (size_t i = 0; i < tiff.size(); ++i) changed += tiff[i] != out[i];
        EXPECT_LE(changed, c.grows ? 12u : 19u);
        TImageInfo again;
        again.LoadFromBytes(Jpeg({ExifSegment(out)}));
        ASSERT_TRUE(again.NotRewritable.empty()) << again.NotRewritable;
        const TTag* reread = again.ExifData->TagByName("MakerNote");
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->RawData, note);
        // Its value offset, from its entry.
        ASSERT_GE(reread->ReadEntry, 0);
        const size_t entry = again.ExifData->AsRead->Entries[size_t(reread->ReadEntry)].Offset;
        EXPECT_EQ(c.big ? size_t(out[entry + 10]) << 8 | out[entry + 11] : size_t(out[entry + 9]) << 8 | out[entry + 8],
                  noteAt);
        for (int i = 0; i < info.ExifData->TagCount(); ++i) {
            const TTag* tag = info.ExifData->TagByIndex(i);
            if (tag->IsSubIFD()) continue;
            const TTag* now = again.ExifData->TagByID(tag->TagID);
            ASSERT_NE(now, nullptr) << tag->Name;
            EXPECT_EQ(now->RawData, tag->RawData) << tag->Name;
        }
        EXPECT_EQ(again.ExifData->TagByID(0x0001010F) != nullptr, info.ExifData->TagByID(0x0001010F) != nullptr);
    }
}

TEST(ExifWriter, ReadBlockThatCannotGrowIsRefused) {
    using namespace test_data;
    TiffBuilder t(false);
    const Bytes tiff = t.Build({Ifd({t.Pointer(0x8769, 1)}),
                                Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06"), t.Undefined(0x927C, Bytes(65400, 7))})});
    TImageInfo info;
    info.LoadFromBytes(Jpeg({ExifSegment(tiff)}));
    // The same size fits; an added date does not.
    SetDate(*info.ExifData, 0x87699003);
    EXPECT_EQ(Write(info).size(), tiff.size() + 10);
    SetDate(*info.ExifData, 0x87699004);
    try {
        Write(info);
        ADD_FAILURE() << "no exception";
    } catch (const EImgMetaWriter& e) {
        EXPECT_NE(std::string(e.what()).find("more than one JPEG segment holds"), std::string::npos) << e.what();
    }
}

// A date whose value bytes lie over the TIFF header or the thumbnail is
// written anew after the data; the bytes under it stay.
TEST(ExifWriter, ReadDateOverHeaderOrThumbnailMoves) {
    struct Case {
        const char* name;
        std::function<TBytes(Builder&)> build;  // after the 8-byte header
        size_t keptFrom, keptSize;
    } cases[] = {
        {"over the header",
         [](Builder& b) {
             b.b.resize(4);
             b.u32(28);
             for (uint8_t i = 1; i <= 20; ++i) b.raw({i});
             return b.u16(1).entry(0x0132, 2, 20).u32(2).u32(0).b;
         },
         0, 28},
        {"over the JPEG thumbnail",
         [](Builder& b) {
             b.u16(1).entry(0x0132, 2, 20).u32(60).u32(26);
             b.u16(2).entry(0x0201, 4, 1).u32(56).entry(0x0202, 4, 1).u32(40).u32(0);
             const TBytes t = test_data::ThumbnailJpeg(40);
             b.b.insert(b.b.end(), t.begin(), t.end());
             return b.b;
         },
         56, 40},
        {"over the start of the JPEG thumbnail",
         [](Builder& b) {
             b.u16(1).entry(0x0132, 2, 20).u32(56).u32(26);
             b.u16(2).entry(0x0201, 4, 1).u32(60).entry(0x0202, 4, 1).u32(40).u32(0);
             b.raw({0x44, 0x44, 0x44, 0x44});
             const TBytes t = test_data::ThumbnailJpeg(40);
             b.b.insert(b.b.end(), t.begin(), t.end());
             return b.b;
         },
         56, 44},
        {"over the thumbnail strips",
         [](Builder& b) {
             b.u16(1).entry(0x0132, 2, 20).u32(60).u32(26);
             b.u16(2).entry(0x0111, 4, 1).u32(56).entry(0x0117, 4, 1).u32(40).u32(0);
             b.b.resize(b.b.size() + 40, 0x33);
             return b.b;
         },
         56, 40},
    };
    const auto check = [](const Case& c, bool big) {
        Builder b{big, {}};
        b.header();
        const TBytes tiff = c.build(b);
        Builder seg{big, tiff};
        TImageInfo info;
        info.LoadFromBytes(test_data::Jpeg({seg.segment()}));
        ASSERT_NE(info.ExifData, nullptr);
        ASSERT_TRUE(info.NotRewritable.empty()) << info.NotRewritable;
        SetDate(*info.ExifData, 0x00010132);
        const TBytes written = Write(info);
        const TBytes out(written.begin() + 10, written.end());
        ASSERT_GE(out.size(), c.keptFrom + c.keptSize);
        EXPECT_TRUE(std::equal(tiff.begin() + std::ptrdiff_t(c.keptFrom),
                               tiff.begin() + std::ptrdiff_t(c.keptFrom + c.keptSize),
                               out.begin() + std::ptrdiff_t(c.keptFrom)));
        TImageInfo again;
        again.LoadFromBytes(test_data::Jpeg({written}));
        ASSERT_NE(again.ExifData, nullptr);
        const TTag* date = again.ExifData->TagByID(0x00010132);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(std::string(date->RawData.begin(), date->RawData.end()), Date);
    };
    for (const Case& c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? ", big-endian" : ""));
            check(c, big);
        }
}

// IFD1 with one tag number six times: a rewrite keeps every entry.
TEST(ExifWriter, RepeatedTagNumbersAreKept) {
    using namespace test_data;
    TiffBuilder t(false);
    std::vector<Entry> ifd1;
    for (int i = 0; i < 6; ++i) ifd1.push_back(t.Ascii(0x9286, "comment " + std::to_string(i)));
    const Bytes tiff =
        t.Build({Ifd({t.Ascii(0x010F, "Make"), t.Ascii(0x0132, "2001:02:03 04:05:06")}, 1), Ifd(ifd1)});
    TImageInfo info;
    info.LoadFromBytes(Jpeg({ExifSegment(tiff)}));
    // Moves IFD1: its entries are written again.
    Add(*info.ExifData, 0x00020128)->SetAsInteger(2);
    SetDate(*info.ExifData, 0x00010132);
    const TBytes seg = Write(info);
    const Bytes out(seg.begin() + 10, seg.end());
    TImageInfo again;
    again.LoadFromBytes(Jpeg({ExifSegment(out)}));
    const TExifBlockAsRead& read = *again.ExifData->AsRead;
    ASSERT_EQ(read.Directories.size(), 2u);
    EXPECT_EQ(read.Directories[1].Count, 7);
    int repeated = 0;
    for (const TExifEntryAsRead& e : read.Entries) {
        if (e.Directory != 1) continue;
        const uint16_t tag = uint16_t(out[e.Offset] | out[e.Offset + 1] << 8);
        if (tag != 0x9286) continue;
        const uint32_t at = uint32_t(out[e.Offset + 8] | out[e.Offset + 9] << 8 | out[e.Offset + 10] << 16);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[at]), 9), "comment " + std::to_string(repeated));
        ++repeated;
    }
    EXPECT_EQ(repeated, 6);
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

namespace {

// Loads a TIFF structure as the EXIF block of a JPEG file.
void LoadTiff(TImageInfo& info, const test_data::Bytes& tiff) {
    info.LoadFromBytes(test_data::Jpeg({test_data::ExifSegment(tiff)}));
    ASSERT_NE(info.ExifData, nullptr);
    ASSERT_TRUE(info.NotRewritable.empty()) << info.NotRewritable;
}

// The TIFF structure written for the block.
TBytes WriteTiff(TImageInfo& info) {
    const TBytes seg = Write(info);
    return TBytes(seg.begin() + 10, seg.end());
}

// Every photo date of IFD0 and the Exif directory set as the program does.
void SetPhotoDates(TExifData& exif) {
    for (TTag* tag : exif.PhotoDateTags()) SetPhotoDate(*tag, rtl::EncodeDateTime(2023, 5, 1, 12, 30, 45, 0));
}

uint32_t Get32(const TBytes& b, size_t at, bool big) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * (big ? 3 - i : i));
    return v;
}

uint16_t Get16(const TBytes& b, size_t at, bool big) {
    return big ? uint16_t(b[at] << 8 | b[at + 1]) : uint16_t(b[at + 1] << 8 | b[at]);
}

// The tag numbers of the directory of one kind, in file order, as a reader
// of the written structure finds them.
std::vector<uint16_t> NumbersOf(const TImageInfo& info, const TBytes& tiff, uint16_t parent) {
    const TExifBlockAsRead& read = *info.ExifData->AsRead;
    std::vector<uint16_t> numbers;
    for (const TExifEntryAsRead& e : read.Entries)
        if (read.Directories[e.Directory].Parent == parent) numbers.push_back(Get16(tiff, e.Offset, read.BigEndian));
    return numbers;
}

}  // namespace

// No write of the update (an entry rewritten, a pointer, the header's IFD0
// offset) changes a byte of a value kept as read: the directory moves
// instead, or the rewrite is refused when even the header lies in such a
// value.
TEST(ExifWriter, ValuesKeptAsReadAreNeverPatched) {
    using namespace test_data;
    struct Case {
        const char* name;
        std::function<Bytes(const TiffBuilder&)> build;
        size_t keptFrom, keptTo;  // the kept value's bytes
        const char* refusal;      // the message's end when refused
    } cases[] = {
        {"maker note over the header, IFD0 and its date",
         [](const TiffBuilder& t) {
             // IFD0 at 8, its values at 50 (Make, DateTime), Exif at 78.
             return t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Ascii(0x0132, "2001:02:03 04:05:06"),
                                  t.Pointer(0x8769, 1)}),
                             Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06"), t.Raw(0x927C, 7, 78, 0)})});
         },
         0, 78, "the TIFF header lies inside the value of tag $927C."},
        {"maker note over the Exif directory's entries and dates",
         [](const TiffBuilder& t) {
             // IFD0 at 8, Make at 38, Exif at 46 (entries from 48), dates at 88.
             return t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Pointer(0x8769, 1)}),
                             Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06"), t.Ascii(0x9004, "2001:02:03 04:05:06"),
                                  t.Raw(0x927C, 7, 80, 48)})});
         },
         48, 128, nullptr},
        {"Exif directory inside IFD0's PrintIM block",
         [](const TiffBuilder& t) {
             // IFD0 at 8, Make at 50, Exif at 58 with its dates up to 128.
             return t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Pointer(0x8769, 1), t.Raw(0xC4A5, 7, 70, 58)}),
                             Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06"), t.Ascii(0x9004, "2001:02:03 04:05:06")})});
         },
         58, 128, nullptr},
    };
    for (const Case& c : cases)
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? ", big-endian" : ""));
            const Bytes tiff = c.build(TiffBuilder(big));
            TImageInfo info;
            LoadTiff(info, tiff);
            SetPhotoDates(*info.ExifData);
            if (c.refusal) {
                try {
                    Write(info);
                    ADD_FAILURE() << "not refused";
                } catch (const EImgMetaWriter& e) {
                    const std::string message = e.what();
                    EXPECT_EQ(message.rfind("The file cannot be rewritten without changing data kept as read: ", 0), 0u)
                        << message;
                    EXPECT_TRUE(message.ends_with(c.refusal)) << message;
                }
                continue;
            }
            const TBytes out = WriteTiff(info);
            ASSERT_GE(out.size(), c.keptTo);
            EXPECT_TRUE(std::equal(tiff.begin() + std::ptrdiff_t(c.keptFrom), tiff.begin() + std::ptrdiff_t(c.keptTo),
                                   out.begin() + std::ptrdiff_t(c.keptFrom)));
            TImageInfo again;
            LoadTiff(again, out);
            for (uint16_t number : {uint16_t(0x9003), uint16_t(0x9004)}) {
                const TTag* date = again.ExifData->PhotoDateTag(number);
                ASSERT_NE(date, nullptr) << number;
                EXPECT_EQ(std::string(date->RawData.begin(), date->RawData.end()), Date) << number;
            }
        }
}

// A maker note of type IFD keeps its offset and its directory's bytes, also
// when the Exif directory around it moves.
TEST(ExifWriter, MakerNoteStoredAsDirectoryGoesBackAsRead) {
    using namespace test_data;
    for (bool big : {false, true})
        for (bool grow : {false, true}) {
            SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + (grow ? ", date added" : ""));
            TiffBuilder t(big);
            Entry note(0x927C, 13, 1);
            note.SubIfd = 2;
            // IFD0 at 8, Exif at 46, the maker note's directory at 96 up to 137.
            const Bytes tiff = t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Pointer(0x8769, 1)}),
                                        Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06"), note}),
                                        Ifd({t.Short(0x0001, 7), t.Ascii(0x0002, "note value")})});
            TImageInfo info;
            LoadTiff(info, tiff);
            SetPhotoDates(*info.ExifData);
            if (grow) SetDate(*info.ExifData, 0x87699004);
            const TBytes out = WriteTiff(info);
            EXPECT_EQ(out.size() > tiff.size(), grow);
            EXPECT_TRUE(std::equal(tiff.begin() + 96, tiff.begin() + 137, out.begin() + 96));
            TImageInfo again;
            LoadTiff(again, out);
            const TTag* now = again.ExifData->TagByID(MakerNoteTagID);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->TagType, 13);
            const size_t entry = again.ExifData->AsRead->Entries[size_t(now->ReadEntry)].Offset;
            EXPECT_EQ(Get32(out, entry + 8, big), 96u);
            EXPECT_EQ(NumbersOf(again, out, TagParentMakerNote), (std::vector<uint16_t>{1, 2}));
        }
}

// Every entry of IFD0 and the Exif directory with a date number takes the
// new date, the earlier of two of one number too; IFD1's date is no
// photo date and keeps its value.
TEST(ExifWriter, EveryPhotoDateEntryTakesTheNewDate) {
    using namespace test_data;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        TiffBuilder t(big);
        const Bytes tiff = t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Ascii(0x0132, "2001:02:03 04:05:06"),
                                         t.Pointer(0x8769, 1), t.Ascii(0x9003, "2002:02:03 04:05:06")},
                                        2),
                                    Ifd({t.Ascii(0x0132, "2003:02:03 04:05:06"), t.Ascii(0x9003, "2004:02:03 04:05:06"),
                                         t.Ascii(0x9003, "2005:02:03 04:05:06")}),
                                    Ifd({t.Ascii(0x0132, "2006:02:03 04:05:06")})});
        TImageInfo info;
        LoadTiff(info, tiff);
        EXPECT_EQ(info.ExifData->PhotoDateTags().size(), 4u);  // the model holds one of the two
        SetPhotoDates(*info.ExifData);
        const TBytes out = WriteTiff(info);
        EXPECT_EQ(out.size(), tiff.size());  // every date changed where it stands
        TImageInfo again;
        LoadTiff(again, out);
        const TExifBlockAsRead& read = *again.ExifData->AsRead;
        int dates = 0;
        for (const TExifEntryAsRead& e : read.Entries) {
            const uint16_t parent = read.Directories[e.Directory].Parent;
            const uint16_t number = Get16(out, e.Offset, big);
            if (number != 0x0132 && number != 0x9003) continue;
            const std::string value(reinterpret_cast<const char*>(&out[Get32(out, e.Offset + 8, big)]), 20);
            EXPECT_EQ(value, parent == TagParentIFD1 ? std::string("2006:02:03 04:05:06\0", 20) : Date)
                << parent << " " << number;
            ++dates;
        }
        EXPECT_EQ(dates, 6);
    }
}

// A date set that equals what the model's tag held still reaches the
// entries the model does not hold (the earlier of two of one number);
// nothing changes when no date is set.
TEST(ExifWriter, DateSetToTheValueHeldReachesEveryEntry) {
    using namespace test_data;
    const std::string held = "2023:05:01 12:30:45";
    struct Case {
        const char* name;
        std::string earlier;
    };
    const Case cases[] = {{"same size", "2001:02:03 04:05:06"}, {"shorter", "tIMP 2.4.5"}};
    for (bool big : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " big" : " little"));
            TiffBuilder t(big);
            const Bytes tiff = t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Ascii(0x0132, c.earlier), t.Ascii(0x0132, held),
                                             t.Pointer(0x8769, 1)}),
                                        Ifd({t.Ascii(0x9003, c.earlier), t.Ascii(0x9003, held)})});
            for (bool set : {false, true}) {
                SCOPED_TRACE(set);
                TImageInfo info;
                LoadTiff(info, tiff);
                if (set) SetPhotoDates(*info.ExifData);
                const TBytes out = WriteTiff(info);
                if (!set) {
                    EXPECT_EQ(out, TBytes(tiff.begin(), tiff.end()));
                    continue;
                }
                TImageInfo again;
                LoadTiff(again, out);
                int dates = 0;
                for (const TExifEntryAsRead& e : again.ExifData->AsRead->Entries) {
                    const uint16_t number = Get16(out, e.Offset, big);
                    if (number != 0x0132 && number != 0x9003) continue;
                    ASSERT_EQ(Get32(out, e.Offset + 4, big), 20u) << number;
                    const std::string value(reinterpret_cast<const char*>(&out[Get32(out, e.Offset + 8, big)]), 20);
                    EXPECT_EQ(value, Date) << number;
                    ++dates;
                }
                EXPECT_EQ(dates, 4);
            }
        }
}

// A directory the update writes anew holds its entries in ascending order;
// a pointer of count 0 gives way to the one added.
TEST(ExifWriter, DirectoryWrittenAnewIsInAscendingOrder) {
    using namespace test_data;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        TiffBuilder t(big);
        const struct {
            Bytes tiff;
            uint16_t parent;  // the directory written anew
            std::vector<uint16_t> numbers;
        } cases[] = {
            {t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Pointer(0x8769, 1)}),
                      Ifd({t.Undefined(0x9000, Text("0230")), t.Short(0xA001, 1), t.Short(0xA002, 8)})}),
             TagParentExif,
             {0x9000, 0x9003, 0xA001, 0xA002}},
            // No Exif directory, its pointer of count 0.
            {t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Raw(0x8769, 4, 0, 0)})}), TagParentIFD0, {0x010F, 0x8769}},
        };
        for (const auto& c : cases) {
            TImageInfo info;
            LoadTiff(info, c.tiff);
            SetDate(*info.ExifData, 0x87699003);
            const TBytes out = WriteTiff(info);
            TImageInfo again;
            LoadTiff(again, out);
            EXPECT_EQ(NumbersOf(again, out, c.parent), c.numbers);
            EXPECT_NE(again.ExifData->PhotoDateTag(0x9003), nullptr);
        }
    }
}

// After a growth no next-directory link leads into the new bytes: a field
// the end of the data cut off moves its directory, one that led past the
// end becomes 0.
TEST(ExifWriter, NextLinkNeverLeadsIntoNewBytes) {
    for (bool big : {false, true})
        for (bool cut : {false, true}) {
            SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + (cut ? ", cut off" : ", past the end"));
            Builder b{big, {}};
            // The DateTime of count 19 before IFD0 at 28: written as 20 bytes, it grows.
            b.text(big ? "MM" : "II").u16(42).u32(28).text("2001:02:03 04:05:06").raw({0});
            b.u16(2).entry(0x010F, 2, 4).text(std::string("Cam\0", 4)).entry(0x0132, 2, 19).u32(8);
            if (!cut) b.u32(uint32_t(b.b.size() + 4));  // just past the end
            TImageInfo info;
            LoadTiff(info, b.b);
            SetPhotoDates(*info.ExifData);
            const TBytes out = WriteTiff(info);
            ASSERT_GT(out.size(), b.b.size());
            const uint32_t ifd0 = Get32(out, 4, big);
            EXPECT_EQ(Get32(out, ifd0 + 2 + 12 * Get16(out, ifd0, big), big), 0u);
            TImageInfo again;
            LoadTiff(again, out);
            EXPECT_EQ(again.ExifData->AsRead->Directories.size(), 1u);
            EXPECT_EQ(std::string(again.ExifData->PhotoDateTag(0x0132)->RawData.begin(),
                                  again.ExifData->PhotoDateTag(0x0132)->RawData.end()),
                      Date);
        }
}

// Entries after an end mark are not read here but are by other readers: a
// growth is refused when one of their values lay past the end of the data,
// where the new bytes go.
TEST(ExifWriter, GrowthRefusedWhenAnUnreadValueLiesPastTheEnd) {
    using namespace test_data;
    for (const bool past : {false, true}) {
        SCOPED_TRACE(past);
        TiffBuilder t(false);
        // IFD0 at 8 (4 entries), Make at 62, Exif at 70, its date at 88 up to 108.
        const Bytes tiff = t.Build({Ifd({t.Ascii(0x010F, "Tervane"), t.Pointer(0x8769, 1), t.Raw(0, 0, 1, 0),
                                         t.Raw(0x9286, 7, 30, past ? 108 : 62)}),
                                    Ifd({t.Ascii(0x9003, "2001:02:03 04:05:06")})});
        ASSERT_EQ(tiff.size(), 108u);
        TImageInfo info;
        LoadTiff(info, tiff);
        SetDate(*info.ExifData, 0x87699004);
        if (!past) {
            EXPECT_GT(WriteTiff(info).size(), tiff.size());
            continue;
        }
        try {
            Write(info);
            ADD_FAILURE() << "not refused";
        } catch (const EImgMetaWriter& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The file cannot be rewritten: tag $9286 after the end mark of an EXIF directory has its value "
                      "past the end of the data, where the new bytes would go.");
        }
    }
}

// A next-directory field that is part of another directory is no link of
// its own: a growth leaves it, and that directory, as they were.
TEST(ExifWriter, NextFieldOverAnotherDirectoryStays) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        Builder b{big, {}};
        // IFD0 at 8 links to IFD1 at 54, which begins in the middle of the
        // Exif directory's next field (52); the date at 72.
        b.text(big ? "MM" : "II").u16(42).u32(8);
        b.u16(2).entry(0x010F, 2, 4).text(std::string("Cam\0", 4)).entry(0x8769, 4, 1).u32(38).u32(54);
        b.u16(1).entry(0x9003, 2, 20).u32(72).u16(0);
        b.u16(1).entry(0x0128, 3, 1).u16(2).u16(0).u32(0).text(Date);
        TImageInfo info;
        LoadTiff(info, b.b);
        ASSERT_NE(info.ExifData->TagByID(0x00020128), nullptr);
        SetDate(*info.ExifData, 0x00010132);  // IFD0 grows and moves
        const TBytes out = WriteTiff(info);
        EXPECT_TRUE(std::equal(b.b.begin() + 38, b.b.end(), out.begin() + 38));
        TImageInfo again;
        LoadTiff(again, out);
        const TTag* unit = again.ExifData->TagByID(0x00020128);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetAsInteger(), 2);
    }
}
