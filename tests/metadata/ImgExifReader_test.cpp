#include "metadata/ImgExifReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TiffBuilder.h"
#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgJpegWriter.h"
#include "rtl/Stream.h"

using namespace test_data;

namespace {

std::vector<TTagID> Ids(const TExifData& d) {
    std::vector<TTagID> ids;
    for (int i = 0; i < d.TagCount(); ++i) ids.push_back(d.TagByIndex(i)->TagID);
    return ids;
}

std::string Raw(const TTag* t) { return t ? std::string(t->RawData.begin(), t->RawData.end()) : "(none)"; }

bool HasWarning(const TImageInfo& info, std::string_view part) {
    for (const std::string& w : info.Warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

// Loads a TIFF structure as a TIFF file.
void LoadTiff(TImageInfo& info, const Bytes& tiff) {
    info.LoadFromBytes(tiff);
    ASSERT_EQ(info.ImgFormat, ifTiff);
}

}  // namespace

TEST(ExifReader, SignatureAndHeader) {
    const Bytes exif = Text(std::string_view("Exif\0\0MM", 8));
    const Bytes other = Text(std::string_view("Exif\0x", 6));
    rtl::TByteViewStream good(exif.data(), exif.size());
    rtl::TByteViewStream bad(other.data(), other.size());
    EXPECT_TRUE(TExifReader::CheckSignature(good));
    EXPECT_EQ(good.Position(), 6);
    EXPECT_FALSE(TExifReader::CheckSignature(bad));
    EXPECT_EQ(bad.Position(), 0);

    const struct {
        Bytes bytes;
        bool valid, big;
    } cases[] = {
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, true, false},  {{'M', 'M', 0, 42, 0, 0, 0, 8}, true, true},
        {{'I', 'I', 0, 42, 8, 0, 0, 0}, false, false}, {{'M', 'I', 42, 0, 8, 0, 0, 0}, false, false},
        {{'I', 'I', 42, 0, 8}, false, false},  // cut short
    };
    for (const auto& c : cases) {
        TImageInfo info;
        TExifReader reader(info);
        Bytes data = Cat({{0, 0}, c.bytes});
        rtl::TByteViewStream s(data.data(), data.size());
        s.SetPosition(2);
        bool big = !c.big;
        EXPECT_EQ(reader.ReadTiffHeader(s, big), c.valid);
        EXPECT_EQ(reader.TiffHeaderPos, 2);
        if (c.valid) {
            EXPECT_EQ(big, c.big);
            EXPECT_EQ(s.Position(), 10);  // IFD0 at header + 8
        }
    }
}

// The same structure in both byte orders: directory numbers converted,
// values kept as stored, tags in file order with each sub-directory after
// its pointer.
TEST(ExifReader, BothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TiffBuilder t(big);
        const Bytes tiff = t.Build({
            {{t.Ascii(0x010F, "Maker"), t.Ascii(0x0110, "Model 7"), t.Short(0x0112, 6), t.Pointer(0x8769, 1),
              t.Ascii(0x0132, "2020:01:02 03:04:05")}},
            {{t.Ascii(0x9003, "2019:12:31 23:59:58"), t.Ascii(0x9004, "2019:12:31 23:59:59"),
              t.Undefined(0x9000, Text("0230")), t.Shorts(0xA002, {640, 480}), t.Shorts(0x9998, {1, 2, 3})}},
        });
        TImageInfo info;
        TExifReader reader(info);
        rtl::TByteViewStream s(tiff.data(), tiff.size());
        bool order = !big;
        ASSERT_TRUE(reader.ReadTiffHeader(s, order));
        EXPECT_EQ(order, big);
        info.CreateExifData(order);
        reader.ReadFromStream(s, ifTiff);
        const TExifData& exif = *info.ExifData;
        EXPECT_EQ(Ids(exif), (std::vector<TTagID>{0x0001010F, 0x00010110, 0x00010112, 0x00018769, 0x87699003,
                                                  0x87699004, 0x87699000, 0x8769A002, 0x87699998, 0x00010132}));
        EXPECT_TRUE(info.Warnings.empty());
        EXPECT_EQ(reader.Make, "Maker");
        EXPECT_EQ(reader.Model, "Model 7");
        EXPECT_EQ(reader.ExifVersion, Text("0230"));
        EXPECT_EQ(exif.ReadingCount, 0);
        for (int i = 0; i < exif.TagCount(); ++i) {
            const TTag* tag = exif.TagByIndex(i);
            EXPECT_EQ(tag->BigEndian(), big) << tag->Name;
            EXPECT_NE(tag->Options & opShortList, 0);
            EXPECT_NE(tag->Options & opLookupText, 0);
        }
        const TTag* orientation = exif.TagByID(0x00010112);
        EXPECT_EQ(orientation->RawData, t.U16(6));  // stored order
        EXPECT_EQ(orientation->GetAsInteger(), 6);
        const TTag* dims = exif.TagByID(0x8769A002);  // 4 bytes: inside the entry
        EXPECT_EQ(dims->Count, 2);
        EXPECT_EQ(dims->GetAsIntegerArray(), (TExifIntegerArray{640, 480}));
        const TTag* three = exif.TagByID(0x87699998);  // 6 bytes: at the offset
        EXPECT_EQ(three->Count, 3);
        EXPECT_EQ(three->GetAsIntegerArray(), (TExifIntegerArray{1, 2, 3}));
        auto* original = dynamic_cast<const TDateTimeTag*>(exif.TagByName("DateTimeOriginal"));
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(Raw(original), std::string("2019:12:31 23:59:58\0", 20));
        EXPECT_EQ(original->GetAsDateTime(), rtl::EncodeDateTime(2019, 12, 31, 23, 59, 58, 0));
        const auto* pointer = dynamic_cast<const TSubIFDTag*>(exif.TagByID(0x00018769));
        ASSERT_NE(pointer, nullptr);
        EXPECT_TRUE(pointer->ReadOnly());
        EXPECT_EQ(pointer->TiffHeaderPos, 0);
    }
}

TEST(ExifReader, EntryRules) {
    TiffBuilder t(false);
    const Bytes tiff = t.Build({{{
        t.Raw(0x0100, 3, 0, 0),               // count 0: no tag
        t.Raw(0x0000, 0, 0, 0),               // all zero: skipped
        t.Raw(0x0111, 14, 1, 0),              // no such type
        t.Undefined(0x9999, Text("abcdef")),  // unknown, UNDEFINED
        t.Raw(0x0000, 0, 5, 0),               // tag and type 0: the end
        t.Short(0x0112, 1),
    }}});
    TImageInfo info;
    info.FileName = "x.tif";
    LoadTiff(info, tiff);
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x00019999}));
    EXPECT_EQ(info.Warnings, (std::vector<std::string>{"Incorrect tag type 14: Index=3, TagID=$0111, File:\"x.tif\""}));
    const TTag* unknown = info.ExifData->TagByIndex(0);
    EXPECT_NE(dynamic_cast<const TBinaryTag*>(unknown), nullptr);
    EXPECT_EQ(unknown->Name, "");
    EXPECT_EQ(unknown->Group, tgUnknown);
    EXPECT_FALSE(unknown->ReadOnly());
    EXPECT_EQ(Raw(unknown), "abcdef");
}

TEST(ExifReader, UnknownTagOfTypeFloatEndsTheLoad) {
    for (uint16_t type : {11, 12, 13}) {
        TiffBuilder t(true);
        const Bytes tiff = t.Build({{{t.Short(0x0112, 1), t.Raw(0x9999, type, 1, 0)}}});
        TImageInfo info;
        try {
            info.LoadFromBytes(tiff);
            ADD_FAILURE() << "no error";
        } catch (const EImgMetaReader& e) {
            EXPECT_EQ(e.Message(), "Unknown tag $9999 has invalid datatype (" + std::to_string(type) + ")");
        }
        EXPECT_EQ(info.ExifData, nullptr);
    }
}

TEST(ExifReader, ThumbnailDirectory) {
    const struct {
        size_t size;
        const char* error;
    } cases[] = {{500, nullptr}, {65000, nullptr}, {65001, "Thumbnail too large."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TiffBuilder t(false);
        const Bytes thumb = ThumbnailJpeg(c.size);
        std::vector<Ifd> ifds = {{{t.Short(0x0112, 1)}, 1},
                                 {{t.Short(0x0103, 6), {}, t.Long(0x0202, uint32_t(c.size))}}};
        uint32_t at = 0;
        t.Build(ifds, thumb, {}, &at);  // where the thumbnail lands
        ifds[1].Entries[1] = t.Long(0x0201, at);
        TImageInfo info;
        if (c.error) {
            try {
                info.LoadFromBytes(t.Build(ifds, thumb));
                ADD_FAILURE() << "no error";
            } catch (const EImgMeta& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
            EXPECT_EQ(info.ExifData, nullptr);
            continue;
        }
        LoadTiff(info, t.Build(ifds, thumb));
        EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x00010112, 0x00020103, 0x00020201, 0x00020202}));
        EXPECT_EQ(info.ExifData->Thumbnail, thumb);
        EXPECT_TRUE(info.HasThumbnail());
    }
}

TEST(ExifReader, ThumbnailCutOffEndsTheLoad) {
    TiffBuilder t(true);
    const Bytes thumb = ThumbnailJpeg(300);
    std::vector<Ifd> ifds = {{{t.Short(0x0112, 1)}, 1}, {{t.Long(0x0201, 0), t.Long(0x0202, 301)}}};
    uint32_t at = 0;
    t.Build(ifds, thumb, {}, &at);
    ifds[1].Entries[0] = t.Long(0x0201, at);
    TImageInfo info;
    try {
        info.LoadFromBytes(t.Build(ifds, thumb));
        ADD_FAILURE() << "no error";
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), "Could not read thumbnail image.");
    }
    EXPECT_EQ(info.ExifData, nullptr);
}

TEST(ExifReader, ThumbnailNotJpegEndsTheLoad) {
    TiffBuilder t(false);
    const Bytes png = Text("\x89PNG\r\n\x1a\n....");
    std::vector<Ifd> ifds = {{{t.Short(0x0112, 1)}, 1}, {{t.Long(0x0201, 0), t.Long(0x0202, uint32_t(png.size()))}}};
    uint32_t at = 0;
    t.Build(ifds, png, {}, &at);
    ifds[1].Entries[0] = t.Long(0x0201, at);
    TImageInfo info;
    EXPECT_THROW(info.LoadFromBytes(t.Build(ifds, png)), EImgMeta);
    EXPECT_EQ(info.ExifData, nullptr);
}

// A second page of a TIFF file (or any IFD1 of more than 10 entries) is not
// read, nor is its thumbnail.
TEST(ExifReader, LargeIfd1IsNotRead) {
    TiffBuilder t(true);
    Ifd second;
    for (uint16_t i = 0; i < 11; ++i) second.Entries.push_back(t.Short(uint16_t(0x0100 + i), i));
    TImageInfo info;
    LoadTiff(info, t.Build({{{t.Short(0x0112, 3), t.Ascii(0x010F, "M")}, 1}, second}));
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x00010112, 0x0001010F}));
    EXPECT_EQ(info.Warnings, (std::vector<std::string>{"More thumbnail tags than expected."}));
    EXPECT_FALSE(info.HasThumbnail());
}

TEST(ExifReader, MakerNoteStaysOpaque) {
    TiffBuilder t(false);
    const Bytes note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'I', 'I', 42,  0,   8, 0, 0, 0,
                        1,   0,   1,   0,   7,   0, 4, 0,    0, 0, '0', '2', '1', '0', 0, 0, 0, 0};
    TImageInfo info;
    LoadTiff(info, t.Build({{{t.Ascii(0x010F, "NIKON"), t.Pointer(0x8769, 1)}}, {{t.Undefined(0x927C, note)}}}));
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x0001010F, 0x00018769, 0x8769927C}));
    EXPECT_EQ(info.ExifData->TagByID(0x8769927C)->RawData, note);
    EXPECT_TRUE(info.Warnings.empty());
    EXPECT_EQ(FindMakerNoteReaderClass("NIKON", "D70"), FindMakerNoteReaderClass("", ""));
}

TEST(ExifReader, IptcBlockOfATiffFile) {
    TiffBuilder t(true);
    const Bytes iptc = {0x1C, 0x02, 0x05, 0x00, 0x04, 'T', 'e', 's', 't', 0x1C, 0x02, 0x5A, 0x00, 0x03, 'B', 'e', 'r'};
    TImageInfo info;
    LoadTiff(info, t.Build({{{t.Short(0x0112, 1), {0x83BB, 7, uint32_t(iptc.size()), iptc}}}}));
    ASSERT_TRUE(info.HasIptc());
    EXPECT_EQ(info.IptcData->TagCount(), 2);
    EXPECT_EQ(info.IptcData->TagByIndex(0)->GetAsString(), "Test");
    EXPECT_EQ(info.ExifData->TagCount(), 2);

    // A broken block fails the load and leaves no IPTC data.
    const Bytes broken = {0x1C, 0x02, 0x05, 0x00, 0x40, 'T', 'e', 's', 't'};
    TImageInfo bad;
    EXPECT_THROW(bad.LoadFromBytes(t.Build({{{{0x83BB, 7, uint32_t(broken.size()), broken}}}})), EImgMetaReader);
    EXPECT_EQ(bad.IptcData, nullptr);
    EXPECT_EQ(bad.ExifData, nullptr);
}

// A pointer entry of type IFD to a sub-directory with a pointer definition is
// followed once.
TEST(ExifReader, PointerOfTypeIfd) {
    TiffBuilder t(false);
    Entry pointer = t.Pointer(0x8769, 1);
    pointer.Type = 13;
    TImageInfo info;
    LoadTiff(info, t.Build({{{pointer}}, {{t.Ascii(0x9003, "2001:02:03 04:05:06")}}}));
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x00018769, 0x87699003}));
    EXPECT_TRUE(info.Warnings.empty());
}

// An IFD-typed entry that is no known pointer leads to a directory of its
// own kind, unless it is a photo date of IFD0 or the Exif directory: a date
// is written there.
TEST(ExifReader, PhotoDateOfTypeIfdIsNoDirectory) {
    TiffBuilder t(false);
    Entry date = t.Pointer(0x0132, 1);
    Entry other = t.Pointer(0x010F, 2);
    date.Type = other.Type = 13;
    TImageInfo info;
    LoadTiff(info, t.Build({{{other, date}}, {{t.Short(0x0001, 7)}}, {{t.Short(0x0002, 8)}}}));
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x0001010F, 0x010F0002, 0x00010132}));
    ASSERT_NE(info.ExifData->PhotoDateTag(0x0132), nullptr);
    EXPECT_TRUE(info.Warnings.empty());
}

// Malformed structures end, allocate nothing beyond the data and keep what
// could be read.
TEST(ExifReader, Malformed) {
    TiffBuilder t(true);
    const Entry tag = t.Short(0x0112, 1);
    const struct {
        const char* name;
        Bytes tiff;
        std::vector<TTagID> ids;
        const char* warning;
    } cases[] = {
        {"IFD1 is IFD0", t.Build({{{tag}, 0}}), {0x00010112}, "was already read"},
        {"Exif IFD is IFD0", t.Build({{{tag, t.Pointer(0x8769, 0)}}}), {0x00010112, 0x00018769}, "was already read"},
        {"Interop IFD is the Exif IFD",
         t.Build({{{t.Pointer(0x8769, 1)}}, {{t.Pointer(0xA005, 1), t.Ascii(0x9003, "x")}}}),
         {0x00018769, 0x8769A005, 0x87699003},
         "was already read"},
        {"IFD1 is the Exif IFD",
         t.Build({{{t.Pointer(0x8769, 1)}, 1}, {{tag}}}),
         {0x00018769, 0x87690112},
         "was already read"},
        {"IFD0 past the end", t.Build({{{tag}}}, {}, 0x7FFFFFF0u), {}, "beyond the end of the data"},
        {"Exif IFD past the end",
         t.Build({{{tag, t.Raw(0x8769, 4, 1, 0xFFFFFFF0u)}}}),
         {0x00010112, 0x00018769},
         "beyond the end of the data"},
        {"huge count", t.Build({{{t.Raw(0x010F, 2, 0x40000000u, 8), tag}}}), {0x00010112}, "beyond the end"},
        {"largest count of doubles",
         t.Build({{{t.Raw(0x9999, 12, 0xFFFFFFFFu, 8), tag}}}),
         {0x00010112},
         "beyond the end"},
        {"value offset past the end",
         t.Build({{{t.Raw(0x010F, 2, 20, 0xFFFFFFFFu), tag}}}),
         {0x00010112},
         "beyond the end"},
        {"value reaches past the end",
         Cat({t.Build({{{tag, t.Raw(0x010F, 2, 20, 30)}}}), Text("0123456789")}),
         {0x00010112},
         "beyond the end"},
        {"entry cut off",
         Cut(t.Build({{{tag, tag}}}), 30),
         {0x00010112},
         "Read incomplete IFD record at stream position 22."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImageInfo info;
        LoadTiff(info, c.tiff);
        ASSERT_NE(info.ExifData, nullptr);
        EXPECT_EQ(Ids(*info.ExifData), c.ids);
        EXPECT_TRUE(HasWarning(info, c.warning)) << (info.Warnings.empty() ? "" : info.Warnings[0]);
    }
}

// Two pointers of one number lead to two directories of one kind, whose
// tags the block holds once: the dates read, the rewrite is refused.
TEST(ExifReader, SecondDirectoryOfOneKindIsNotRewritable) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        TiffBuilder t(big);
        const Bytes file = Jpeg({ExifSegment(t.Build({{{t.Pointer(0x8769, 1), t.Pointer(0x8769, 2)}},
                                                      {{t.Ascii(0x9003, "2001:02:03 04:05:06")}},
                                                      {{t.Short(0x8827, 100)}}}))});
        TImageInfo info;
        info.LoadFromBytes(file);
        ASSERT_NE(info.ExifData, nullptr);
        EXPECT_EQ(Raw(info.ExifData->TagByID(0x87699003)), std::string("2001:02:03 04:05:06\0", 20));
        EXPECT_NE(info.NotRewritable.find("is a second directory $8769"), std::string::npos) << info.NotRewritable;
        rtl::TMemoryStream out;
        EXPECT_THROW(SaveImageHeadToStream(info, file, out), EImgMetaWriter);
        EXPECT_EQ(out.Size(), 0);
    }
}

// At most MaxExifEntriesPerFile entries are read from one file.
TEST(ExifReader, EntryLimit) {
    TiffBuilder t(false);
    Ifd first{{t.Pointer(0x8769, 1)}};
    for (int i = 0; i < 65534; ++i) first.Entries.push_back(t.Short(0x9999, uint16_t(i)));
    TImageInfo info;
    LoadTiff(info, t.Build({first, {{t.Short(0x9201, 1), t.Short(0x9202, 2), t.Short(0x9203, 3)}}}));
    // The pointer and its three entries come first; of the rest 65532 fit.
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x00018769, 0x87699201, 0x87699202, 0x87699203, 0x00019999}));
    EXPECT_EQ(info.ExifData->TagByID(0x00019999)->GetAsInteger(), 65531);
    EXPECT_TRUE(HasWarning(info, "More than 65536 IFD entries"));
}

// Within a JPEG file the EXIF reader sees its own segment only: an offset
// into the bytes after the segment reads nothing.
TEST(ExifReader, ReadsOnlyItsSegment) {
    TiffBuilder t(false);
    const Bytes tiff = t.Build({{{t.Short(0x0112, 1), t.Raw(0x010F, 2, 8, 40)}}});
    ASSERT_LT(tiff.size(), 40u);
    const Bytes file = Jpeg({ExifSegment(tiff), Segment(0xFE, Text("Maker\0\0\0Maker\0\0\0"))});
    TImageInfo info;
    info.LoadFromBytes(file);
    ASSERT_TRUE(info.HasExif());
    EXPECT_EQ(Ids(*info.ExifData), (std::vector<TTagID>{0x00010112}));
    EXPECT_TRUE(HasWarning(info, "beyond the end of the data"));
    EXPECT_TRUE(info.JpegLayout->ReachedScan());
}
