// A date rewrite of the small files in tests/fixtures/metadata (made by
// tests/fixtures/make_metadata_fixtures.py) keeps every segment, resource
// block, dataset and tag it does not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgJpegWriter.h"
#include "metadata/ImgMetadata.h"
#include "rtl/Stream.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

const rtl::TDateTime NewDate = rtl::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);

Bytes Fixture(const std::string& name) {
    return testing_support::ReadAll(testing_support::SourcePath("tests/fixtures/metadata/" + name));
}

// The segments of a file before its image data, each with its bytes.
std::vector<Bytes> Segments(const Bytes& file) {
    TImageInfo info;
    info.LoadFromBytes(file);
    std::vector<Bytes> out;
    for (const TJpegSegment& s : info.JpegLayout->Segments)
        if (s.Marker != jmSOS) out.emplace_back(file.begin() + s.Start, file.begin() + s.End());
    return out;
}

bool Has(const std::vector<Bytes>& segments, const Bytes& segment) {
    return std::find(segments.begin(), segments.end(), segment) != segments.end();
}

// Written anew: JFIF and EXIF. The XMP, APP13 and COM segments, unchanged,
// go back as they were.
bool IsRewritten(const Bytes& segment) {
    const std::string head(segment.begin() + 4, segment.begin() + std::min<size_t>(segment.size(), 8));
    return (segment[1] == jmAPP0 && head.rfind("JFIF", 0) == 0) || (segment[1] == jmAPP1 && head.rfind("Exif", 0) == 0);
}

// Sets the three dates the way the photo-date writer does.
Bytes Redate(const Bytes& file, TImageInfo& info) {
    info.LoadFromBytes(file);
    for (const char* name : {"DateTimeOriginal", "DateTimeDigitized", "DateTime"})
        dynamic_cast<TDateTimeTag&>(*info.ExifData->TagByName(name)).SetAsDateTime(NewDate);
    info.WriteJfifSegment = true;
    rtl::TByteViewStream source(file.data(), file.size());
    rtl::TMemoryStream target;
    SaveImageToStream(info, source, target);
    return target.Bytes();
}

std::vector<TTagID> TagIds(const TExifData& exif, uint16_t parent) {
    std::vector<TTagID> ids;
    for (int i = 0; i < exif.TagCount(); ++i)
        if (TagParentOf(exif.TagByIndex(i)->TagID) == parent) ids.push_back(exif.TagByIndex(i)->TagID);
    return ids;
}

class PreservedMetadata : public ::testing::TestWithParam<const char*> {};

// Every segment but the rewritten JFIF and EXIF ones comes back byte for
// byte, in the same order among those of its kind, the image data is the
// same, every tag of IFD0 and IFD1 is there again with its value, and the
// new file reads back with the new date.
TEST_P(PreservedMetadata, RewriteKeepsWhatItDoesNotChange) {
    const Bytes file = Fixture(GetParam());
    ASSERT_FALSE(file.empty()) << GetParam();
    TImageInfo info;
    const Bytes out = Redate(file, info);
    const std::vector<Bytes> was = Segments(file), now = Segments(out);
    for (const Bytes& segment : was)
        if (!IsRewritten(segment)) EXPECT_TRUE(Has(now, segment)) << "segment $FF" << std::hex << int(segment[1]);
    // Segments of one marker keep their order.
    auto kept = [](const std::vector<Bytes>& segments, uint8_t marker) {
        std::vector<Bytes> out;
        for (const Bytes& s : segments)
            if (s[1] == marker && !IsRewritten(s)) out.push_back(s);
        return out;
    };
    for (uint8_t marker : {jmAPP0, jmAPP1, jmAPP13, jmCOM})
        EXPECT_EQ(kept(now, marker), kept(was, marker)) << "segments $FF" << std::hex << int(marker);
    const int64_t scan = info.JpegLayout->ScanPos();
    ASSERT_GE(out.size(), file.size() - size_t(scan));
    EXPECT_TRUE(std::equal(file.begin() + scan, file.end(), out.end() - std::ptrdiff_t(file.size() - size_t(scan))));

    TImageInfo before, again;
    before.LoadFromBytes(file);
    again.LoadFromBytes(out);
    for (uint16_t parent : {TagParentIFD0, TagParentIFD1}) {
        EXPECT_EQ(TagIds(*again.ExifData, parent), TagIds(*before.ExifData, parent)) << parent;
        for (TTagID id : TagIds(*before.ExifData, parent)) {
            if (id == 0x00010132 || id == 0x00020201 || id == 0x00020111) continue;  // the date, moved offsets
            const TTag* was = before.ExifData->TagByID(id);
            if (dynamic_cast<const TSubIFDTag*>(was)) continue;
            const TTag* now = again.ExifData->TagByID(id);
            ASSERT_NE(now, nullptr) << std::hex << id;
            EXPECT_EQ(now->RawData, was->RawData) << std::hex << id;
            EXPECT_EQ(now->Count, was->Count) << std::hex << id;
        }
    }
    EXPECT_EQ(again.ExifData->ThumbnailStrips, before.ExifData->ThumbnailStrips);
    ASSERT_EQ(again.IptcData != nullptr, before.IptcData != nullptr);
    if (before.IptcData) {
        ASSERT_EQ(again.IptcData->ImageResourceBlockCount(), before.IptcData->ImageResourceBlockCount());
        for (int i = 0; i < before.IptcData->ImageResourceBlockCount(); ++i) {
            const TAdobeImageResourceBlock& was = *before.IptcData->ImageResourceBlocks.Items(i);
            const TAdobeImageResourceBlock& now = *again.IptcData->ImageResourceBlocks.Items(i);
            EXPECT_EQ(now.ResourceID, was.ResourceID) << i;
            EXPECT_EQ(now.ResourceName, was.ResourceName) << i;
            EXPECT_EQ(now.ResourceData, was.ResourceData) << i;
        }
        // The IPTC datasets, when there are any, byte for byte.
        const TBytes* was = before.IptcData->BlockAsRead();
        const TBytes* now = again.IptcData->BlockAsRead();
        ASSERT_EQ(now != nullptr, was != nullptr);
        if (was) EXPECT_EQ(*now, *was);
    }
    EXPECT_EQ(dynamic_cast<TDateTimeTag&>(*again.ExifData->TagByName("DateTimeOriginal")).GetAsDateTime(), NewDate);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PreservedMetadata,
                         ::testing::Values("app13_resources_only.jpg", "iptc_unknown_datasets.jpg",
                                           "iptc_app13_and_ifd0.jpg", "iptc_app13_first_and_ifd0.jpg",
                                           "ifd1_strip_thumbnail.jpg", "ifd1_resolution_only.jpg",
                                           "ifd1_empty_thumbnail.jpg", "empty_text_tags.jpg",
                                           "extended_xmp_vendor_app1.jpg", "jfxx_thumbnail.jpg",
                                           "repeated_app13.jpg", "repeated_comments.jpg", "repeated_xmp.jpg",
                                           // The segment walk.
                                           "stray_ff00_segment.jpg", "app13_unknown_block_signature.jpg"));

// Two EXIF segments: only the last is read, so the date rewrite is refused
// rather than saved without the other.
TEST(PreservedMetadataRefused, TwoExifSegments) {
    const Bytes file = Fixture("refused_two_exif_segments.jpg");
    ASSERT_FALSE(file.empty());
    TImageInfo info;
    try {
        Redate(file, info);
        ADD_FAILURE();
    } catch (const EImgMetaWriter& e) {
        EXPECT_EQ(e.Message().substr(0, 32), "The file holds 2 EXIF segments; ");
    }
}

// The IFD0 copy of the IPTC data never takes the place of the APP13
// datasets, whichever segment comes first.
TEST(PreservedMetadataIptc, Ifd0CopyDoesNotReplaceApp13) {
    for (const char* name : {"iptc_app13_and_ifd0.jpg", "iptc_app13_first_and_ifd0.jpg"}) {
        TImageInfo info;
        info.LoadFromBytes(Fixture(name));
        ASSERT_TRUE(info.IptcData) << name;
        const TTag* caption = info.IptcData->TagByID(IptcTagID(2, 120));
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_EQ(caption->GetAsString(), "News caption") << name;
        EXPECT_TRUE(info.ExifData->TagByID(0x000183BB)->HasData()) << name;
    }
}

// The strips of an uncompressed thumbnail move with the EXIF block and the
// new StripOffsets lead to the same pixels; strips that lie outside the
// block leave the photo readable, but it is never rewritten without them.
TEST(PreservedMetadataStrips, StripsMoveAndMustLieInTheBlock) {
    const Bytes file = Fixture("ifd1_strip_thumbnail.jpg");
    TImageInfo info;
    info.LoadFromBytes(file);
    ASSERT_EQ(info.ExifData->ThumbnailStrips.size(), 192u);
    EXPECT_EQ(info.ExifData->ThumbnailStrips[3], 32);  // the second pixel's red

    // StripOffsets (LONG, 2) points past the end of the segment.
    Bytes broken = file;
    const TTag* offsets = info.ExifData->TagByID(0x00020111);
    const Bytes marker = offsets->RawData;
    const auto at = std::search(broken.begin(), broken.end(), marker.begin(), marker.end());
    ASSERT_NE(at, broken.end());
    at[5] = 0x40;  // the second offset + $4000
    // The photo loads with its dates and without the strips; only its
    // rewrite is refused.
    TImageInfo bad;
    ASSERT_NO_THROW(bad.LoadFromBytes(broken));
    EXPECT_TRUE(bad.ExifData->ThumbnailStrips.empty());
    EXPECT_NE(bad.ExifData->TagByName("DateTimeOriginal"), nullptr);
    EXPECT_EQ(bad.NotRewritable, "The thumbnail image could not be read: a strip lies outside the EXIF data.");
    rtl::TMemoryStream out;
    EXPECT_THROW(SaveImageHeadToStream(bad, broken, out), EImgMetaWriter);
}

}  // namespace
