#include "metadata/ExifData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "metadata/ExifTagTable.h"
#include "metadata/ExifTags.h"
#include "rtl/Stream.h"

namespace {

std::vector<TTagID> Ids(const TExifData& d) {
    std::vector<TTagID> ids;
    for (int i = 0; i < d.TagCount(); ++i) ids.push_back(d.TagByIndex(i)->TagID);
    return ids;
}

std::unique_ptr<TTag> NewTag(TTagID id, bool bigEndian = false) {
    return TTag::CreateForDef(*FindExifTagDef(id), bigEndian);
}

// A JPEG image of exactly `size` bytes (at least 23): SOI, a baseline frame
// header of 32 x 16 pixels, a comment filling it up, EOI.
TBytes Jpeg(size_t size) {
    TBytes b = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x20, 0x01, 0x01, 0x11, 0x00};
    size_t rest = size - b.size() - 2;  // after the EOI
    while (rest > 0) {
        const size_t seg = std::min<size_t>(rest, 65535 + 2);
        const size_t len = seg - 2;
        b.insert(b.end(), {0xFF, 0xFE, uint8_t(len >> 8), uint8_t(len & 0xFF)});
        b.insert(b.end(), len - 2, 'x');
        rest -= seg;
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

}  // namespace

TEST(ExifData, NewBlock) {
    for (bool big : {false, true}) {
        TExifData d(big);
        EXPECT_EQ(d.TagCount(), 0);
        EXPECT_EQ(d.BigEndian, big);
        EXPECT_EQ(d.ExifOptions, 0x19);
        EXPECT_FALSE(d.HasThumbnail());
        EXPECT_EQ(ExifTagDefs().Count(), 218);  // the table is built

        // Adding DateTimeOriginal adds its directory's pointer first.
        TTag* tag = d.FindOrAddTagByName("DateTimeOriginal");
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(Ids(d), (std::vector<TTagID>{0x00018769, 0x87699003}));
        auto* date = dynamic_cast<TDateTimeTag*>(tag);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->Options, TTagOptions(opLookupText | opShortList | (big ? opBigEndian : 0)));
        date->SetAsDateTime(rtl::EncodeDateTime(2023, 5, 1, 12, 30, 45, 0));
        EXPECT_EQ(std::string(date->RawData.begin(), date->RawData.end()), std::string("2023:05:01 12:30:45\0", 20));

        TTag* pointer = d.TagByIndex(0);
        ASSERT_NE(dynamic_cast<TSubIFDTag*>(pointer), nullptr);
        EXPECT_TRUE(pointer->ReadOnly());
        EXPECT_EQ(pointer->BigEndian(), big);
        EXPECT_EQ(pointer->Options & (opLookupText | opShortList), 0);
        EXPECT_EQ(pointer->RawData, (TBytes{0, 0, 0, 0}));
        EXPECT_EQ(pointer->GetAsInteger(), 0);

        // Found again, not added twice.
        EXPECT_EQ(d.FindOrAddTagByName("datetimeoriginal"), tag);
        EXPECT_EQ(d.FindOrAddTagByID(0x87699003), tag);
        EXPECT_EQ(d.TagCount(), 2);
    }
}

TEST(ExifData, PointerTagsComeFirst) {
    struct Case {
        const char* name;
        std::vector<TTagID> ids;
    };
    const Case cases[] = {
        {"InterOpIndex", {0x00018769, 0x8769A005, 0xA0050001}},
        {"GPSLatitude", {0x00018825, 0x88250002}},
        {"Thumbnail.Orientation", {0x00020112}},
        {"Make", {0x0001010F}},
        {"EXIF.Make", {0x00018769, 0x8769010F}},
    };
    for (const Case& c : cases) {
        TExifData d(false);
        EXPECT_NE(d.FindOrAddTagByName(c.name), nullptr) << c.name;
        EXPECT_EQ(Ids(d), c.ids) << c.name;
    }
    TExifData d(false);
    EXPECT_EQ(d.FindOrAddTagByName("NoSuchTag"), nullptr);
    EXPECT_EQ(d.FindOrAddTagByName("IFD0.DateTimeOriginal"), nullptr);
    EXPECT_EQ(d.FindOrAddTagByID(0x12345678), nullptr);
    EXPECT_EQ(d.AddTagFromDef(nullptr), nullptr);
    EXPECT_EQ(d.TagCount(), 0);
    // A directory whose number has no pointer row: the tag is refused.
    TTagDef odd = *FindExifTagDef(0x87699003);
    odd.TagID = 0x01320001;
    EXPECT_EQ(d.AddTagFromDef(&odd), nullptr);
    EXPECT_EQ(d.TagCount(), 0);
}

TEST(ExifData, NameLookup) {
    TExifData d(false);
    for (TTagID id : {TTagID(0x00010132), TTagID(0x87699003), TTagID(0x87690132), TTagID(0x00020132)})
        ASSERT_NE(d.FindOrAddTagByID(id), nullptr);
    ASSERT_EQ(Ids(d), (std::vector<TTagID>{0x00010132, 0x00018769, 0x87699003, 0x87690132, 0x00020132}));
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"DateTimeOriginal", 2}, {"datetimeoriginal", 2}, {"Exif.DateTimeOriginal", 2},
        {"EXIF.DateTimeOriginal", 2}, {"IFD0.DateTimeOriginal", -1}, {"Foo.DateTimeOriginal", -1},
        {"DateTime", 0}, {"Primary.DateTime", 0}, {"exif.datetime", 3}, {"Thumbnail.DateTime", 4},
        {"IFD1.DateTime", 4}, {"GPS.DateTime", -1}, {"ExifOffset", 1}, {"", -1}, {".DateTime", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(d.IndexOfTagByName(c.name), c.index) << c.name;
    EXPECT_EQ(d.TagByName("Exif.DateTime"), d.TagByIndex(3));
    EXPECT_EQ(d.TagByName("Nothing"), nullptr);
    EXPECT_EQ(d.TagByID(0x87690132), d.TagByIndex(3));
    EXPECT_EQ(d.FindParentTag(*d.TagByIndex(2)), d.TagByIndex(1));
    EXPECT_EQ(d.FindParentTag(*d.TagByIndex(0)), nullptr);

    // A date text that is no date still counts as a present date-time tag.
    d.TagByIndex(2)->SetRawData(TBytes{'g', 'a', 'r', 'b', 'a', 'g', 'e', 0});
    auto* date = dynamic_cast<TDateTimeTag*>(d.TagByName("DateTimeOriginal"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetAsDateTime(), 0.0);
}

TEST(ExifData, ReplaceAndRemove) {
    TExifData d(false);
    for (TTagID id : {TTagID(0x00010132), TTagID(0x87690132), TTagID(0x00020132)}) d.FindOrAddTagByID(id);
    ASSERT_EQ(Ids(d), (std::vector<TTagID>{0x00010132, 0x00018769, 0x87690132, 0x00020132}));

    // Removing by name takes the first tag of that name.
    EXPECT_TRUE(d.ReplaceTagByName("DateTime", nullptr));
    EXPECT_EQ(Ids(d), (std::vector<TTagID>{0x00018769, 0x87690132, 0x00020132}));
    EXPECT_FALSE(d.ReplaceTagByName("NoSuchTag", nullptr));
    EXPECT_EQ(d.TagCount(), 3);

    // Read-only tags stay.
    EXPECT_FALSE(d.ReplaceTagByName("ExifOffset", nullptr));
    EXPECT_FALSE(d.ReplaceTag(0, NewTag(0x00010110)));
    EXPECT_EQ(d.TagByIndex(0)->TagID, 0x00018769u);
    // A read-only new tag is not put in and stays with the caller.
    std::unique_ptr<TTag> ro = NewTag(0x000100FE);
    ASSERT_TRUE(ro->ReadOnly());
    EXPECT_FALSE(d.ReplaceTag(2, std::move(ro)));
    EXPECT_NE(ro, nullptr);
    EXPECT_EQ(d.TagByIndex(2)->TagID, 0x00020132u);

    // Replacing keeps the place.
    std::unique_ptr<TTag> make = NewTag(0x0001010F);
    TTag* raw = make.get();
    EXPECT_TRUE(d.ReplaceTag(1, std::move(make)));
    EXPECT_EQ(make, nullptr);
    EXPECT_EQ(d.TagByIndex(1), raw);
    EXPECT_EQ(Ids(d), (std::vector<TTagID>{0x00018769, 0x0001010F, 0x00020132}));
    // Index -1 adds.
    EXPECT_TRUE(d.ReplaceTag(-1, NewTag(0x00010110)));
    EXPECT_EQ(d.TagCount(), 4);
    EXPECT_FALSE(d.ReplaceTag(-1, nullptr));

    // AddOrReplaceTag of an existing ID: same place, new tag.
    std::unique_ptr<TTag> again = NewTag(0x0001010F);
    again->SetAsString("Maker");
    raw = again.get();
    EXPECT_EQ(d.AddOrReplaceTag(std::move(again)), 1);
    EXPECT_EQ(d.TagByIndex(1), raw);
    EXPECT_EQ(d.TagCount(), 4);
    EXPECT_EQ(d.AddOrReplaceTag(nullptr), -1);
}

TEST(ExifData, ReadingNotifications) {
    TExifData d(false);
    int begins = 0, ends = 0;
    d.OnBeginReading = [&] { ++begins; };
    d.OnEndReading = [&] { ++ends; };
    d.BeginReading();
    d.BeginReading();
    d.EndReading();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 0);
    d.EndReading();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(d.ReadingCount, 0);
}

TEST(ExifData, ThumbnailLimits) {
    struct Case {
        size_t size;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {{23, nullptr}, {65000, nullptr}, {65001, "Thumbnail too large."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TExifData d(true);
        d.FindOrAddTagByID(0x00020132);  // an IFD1 tag, removed by the adjusting load
        const TBytes jpeg = Jpeg(c.size);
        ASSERT_EQ(jpeg.size(), c.size);
        rtl::TByteViewStream s(jpeg.data(), jpeg.size());
        if (c.error) {
            try {
                d.LoadThumbnailFromStream(s, -1, true);
                ADD_FAILURE();
            } catch (const EImgMeta& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
            EXPECT_FALSE(d.HasThumbnail());
            continue;
        }
        d.LoadThumbnailFromStream(s, -1, true);
        EXPECT_EQ(d.Thumbnail, jpeg);
        EXPECT_EQ(d.ThumbnailDataSize(), int64_t(c.size));
        EXPECT_EQ(Ids(d), (std::vector<TTagID>{0x00020103, 0x00020100, 0x00020101, 0x00020201, 0x00020202}));
        EXPECT_EQ(d.TagByID(0x00020103)->GetAsInteger(), 6);
        EXPECT_EQ(d.TagByID(0x00020100)->GetAsInteger(), 32);
        EXPECT_EQ(d.TagByID(0x00020101)->GetAsInteger(), 16);
        EXPECT_EQ(d.TagByID(0x00020201)->GetAsInteger(), 0);
        EXPECT_EQ(d.TagByID(0x00020202)->GetAsInteger(), int32_t(c.size));
        EXPECT_TRUE(d.TagByID(0x00020100)->BigEndian());

        rtl::TMemoryStream out;
        d.SaveThumbnailToStream(out);
        EXPECT_EQ(out.Bytes(), jpeg);

        d.FindOrAddTagByName("DateTimeOriginal");
        d.RemoveThumbnail();
        EXPECT_FALSE(d.HasThumbnail());
        EXPECT_EQ(Ids(d), (std::vector<TTagID>{0x00018769, 0x87699003}));
    }
}

TEST(ExifData, ThumbnailRefused) {
    TExifData d(false);
    // Not a JPEG image: a PNG signature.
    const TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    rtl::TByteViewStream p(png.data(), png.size());
    try {
        d.LoadThumbnailFromStream(p, -1, false);
        ADD_FAILURE();
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), "Only jpeg images accepted for thumbnail.");
    }
    EXPECT_EQ(p.Position(), 0);
    EXPECT_FALSE(d.HasThumbnail());

    // Fewer bytes than the size asks for: what came is kept.
    const TBytes jpeg = Jpeg(100);
    rtl::TByteViewStream s(jpeg.data(), jpeg.size());
    try {
        d.LoadThumbnailFromStream(s, 500, false);
        ADD_FAILURE();
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), "Could not read thumbnail image.");
    }
    EXPECT_EQ(d.Thumbnail, jpeg);
    EXPECT_EQ(d.TagCount(), 0);  // without adjusting, no tags

    // A part of the stream.
    rtl::TByteViewStream part(jpeg.data(), jpeg.size());
    d.LoadThumbnailFromStream(part, 40, false);
    EXPECT_EQ(d.ThumbnailDataSize(), 40);

    // A stream that takes fewer bytes than given.
    rtl::TByteViewStream readOnly(jpeg.data(), 0);
    EXPECT_THROW(d.SaveThumbnailToStream(readOnly), EImgMeta);
}

namespace {

// An empty group before the point names no group: the look-ups find the
// tag of that name wherever it is, and nothing is added twice.
TEST(ExifData, EmptyGroupFindsTheExistingTag) {
    TExifData d(false);
    TTag* first = d.FindOrAddTagByName("DateTimeOriginal");
    ASSERT_NE(first, nullptr);
    const int count = d.TagCount();
    EXPECT_EQ(d.FindOrAddTagByName(".DateTimeOriginal"), first);
    EXPECT_EQ(d.TagCount(), count);
}

// A tag whose directory has no pointer row is freed, and the replace says
// it did not store it.
TEST(ExifData, ReplaceTagOfAnUnplaceableTagIsFalse) {
    TExifData d(false);
    TTagDef def;
    def.TagID = 0x12340001;  // parent $1234: no pointer row
    def.TagType = ttAscii;
    def.TagClass = TagClassOf<TStringTag>();
    std::unique_ptr<TTag> tag = TTag::CreateForDef(def, false);
    EXPECT_FALSE(d.ReplaceTag(-1, std::move(tag)));
    EXPECT_EQ(d.TagCount(), 0);
}

}  // namespace

// The photo's dates come from IFD0 and the Exif directory only, the usual
// directory first; a date entry of any class takes the date as ASCII text.
TEST(ExifData, PhotoDatesComeFromIfd0AndExifOnly) {
    TExifData exif(false);
    // A tag of the table's class, else an unnamed one (DateTimeOriginal in IFD0).
    const auto add = [&](TTagID id, const char* text) {
        TTagDef unnamed;
        unnamed.TagID = id;
        unnamed.TagType = ttAscii;
        std::unique_ptr<TTag> tag = FindExifTagDef(id) ? NewTag(id) : std::make_unique<TTag>(unnamed, 0);
        tag->RawData.assign(text, text + 20);
        tag->Count = 20;
        return exif.TagList.Items(exif.TagList.Add(std::move(tag)));
    };
    add(0x00020132, "2001:01:01 01:01:01");  // IFD1: the thumbnail's
    EXPECT_TRUE(exif.PhotoDateTags().empty());
    EXPECT_EQ(exif.PhotoDateTag(0x0132), nullptr);

    TTag* exifDateTime = add(0x87690132, "2002:01:01 01:01:01");
    EXPECT_EQ(exif.PhotoDateTag(0x0132), exifDateTime);
    TTag* ifd0DateTime = add(0x00010132, "2003:01:01 01:01:01");
    TTag* ifd0Original = add(0x00019003, "2004:01:01 01:01:01");
    TTag* exifOriginal = add(0x87699003, "2005:01:01 01:01:01");
    EXPECT_EQ(exif.PhotoDateTag(0x0132), ifd0DateTime);
    EXPECT_EQ(exif.PhotoDateTag(0x9003), exifOriginal);
    EXPECT_EQ(exif.PhotoDateTag(0x9004), nullptr);
    EXPECT_EQ(exif.PhotoDateTags(), (std::vector<TTag*>{ifd0Original, exifOriginal, ifd0DateTime, exifDateTime}));
    EXPECT_EQ(PhotoDateOf(*ifd0Original), rtl::EncodeDateTime(2004, 1, 1, 1, 1, 1, 0));

    // A value of another type becomes the date's text.
    ifd0Original->TagType = ttLong;
    ifd0Original->RawData = {1, 2, 3, 4};
    ifd0Original->Count = 1;
    SetPhotoDate(*ifd0Original, rtl::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
    EXPECT_EQ(ifd0Original->TagType, ttAscii);
    EXPECT_EQ(ifd0Original->Count, 20);
    EXPECT_EQ(std::string(ifd0Original->RawData.begin(), ifd0Original->RawData.end()),
              std::string("2020:01:02 03:04:05\0", 20));
    EXPECT_THROW(SetPhotoDate(*ifd0Original, rtl::EncodeDateTime(9999, 12, 31, 0, 0, 0, 0) + 2), EImgMeta);
}
