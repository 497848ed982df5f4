#include "metadata/ImgJpegReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TiffBuilder.h"
#include "metadata/ExifData.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgMetadata.h"
#include "metadata/ImgXmpData.h"
#include "rtl/Stream.h"
#include "tests/TestSupport.h"

using namespace test_data;

namespace {

// The stored text of a tag up to its zero byte; "-" for no tag.
std::string DateText(const TImageInfo& info, const char* name) {
    const TTag* tag = info.ExifData ? info.ExifData->TagByName(name) : nullptr;
    if (!tag) return "-";
    const std::string raw(tag->RawData.begin(), tag->RawData.end());
    return raw.substr(0, raw.find('\0'));
}

std::vector<uint8_t> Markers(const TJpegLayout& layout) {
    std::vector<uint8_t> m;
    for (const TJpegSegment& s : layout.Segments) m.push_back(s.Marker);
    return m;
}

Bytes SmallExif(bool big = false) {
    TiffBuilder t(big);
    return t.Build({{{t.Pointer(0x8769, 1)}}, {{t.Ascii(0x9003, "2021:06:07 08:09:10")}}});
}

Bytes XmpSegment(std::string_view packet) { return Segment(0xE1, Cat({Text(XmpSignature), Text(packet)})); }

}  // namespace

// The sample photos with what exiftool -a -G1 -s shows of them: frame size,
// byte order, DateTimeOriginal, CreateDate (DateTimeDigitized) and
// ModifyDate (DateTime) of the EXIF block, ThumbnailLength, XMP, IPTC and
// the comment.
TEST(JpegReader, SamplePhotos) {
    const struct {
        const char* name;
        int width, height;
        int big;  // -1: no EXIF block
        const char *original, *digitized, *modified;
        int thumbnail;
        bool xmp, iptc;
        const char* comment;
        bool writeJfif;
    } photos[] = {
        {"BlueSquare.jpg", 360, 216, 1, "-", "-", "2005:09:07 15:09:51", 1725, true, true, "", true},
        {"Canon_40D.jpg", 100, 68, 0, "2008:05:30 15:56:01", "2008:05:30 15:56:01", "2008:07:31 10:38:11", 1378, false,
         false, "", true},
        {"Canon_40D_photoshop_import.jpg", 100, 77, 1, "-", "-", "2008:07:31 10:05:49", 2022, false, false, "", true},
        {"Canon_DIGITAL_IXUS_400.jpg", 100, 75, 0, "2004:08:27 13:52:55", "2004:08:27 13:52:55", "2008:07:31 17:15:01",
         1805, true, false, "", true},
        {"Canon_PowerShot_S40.jpg", 480, 360, 0, "2003:12:14 12:01:44", "2003:12:14 12:01:44", "2003:12:14 12:01:44",
         5448, false, false, "", true},
        {"DSCN0010.jpg", 640, 480, 0, "2008:10:22 16:28:39", "2008:10:22 16:28:39", "2008:11:01 21:15:07", 6702, true,
         false, "", false},  // no APP0
        {"Fujifilm_FinePix6900ZOOM.jpg", 100, 75, 1, "2001:02:19 06:40:05", "2001:02:19 06:40:05",
         "2008:07:31 17:17:56", 1428, false, false, "", true},
        {"Fujifilm_FinePix_E500.jpg", 59, 100, 1, "2006:08:17 09:24:48", "2006:08:17 09:24:48", "2008:07:31 16:49:10",
         0, false, false, "", true},
        {"Kodak_CX7530.jpg", 100, 78, 0, "2005:08:13 09:47:23", "2005:08:13 09:47:23", "2008:07:31 10:39:26", 1918,
         false, false, "", true},
        {"Konica_Minolta_DiMAGE_Z3.jpg", 70, 100, 1, "2005:03:10 15:10:48", "2005:03:10 15:10:48",
         "2008:07:31 16:45:37", 1234, false, false, "", true},
        {"Nikon_COOLPIX_P1.jpg", 100, 75, 0, "2008:03:07 09:55:46", "2008:03:07 09:55:46", "2008:07:31 17:43:03", 1639,
         false, false, "", true},
        {"Nikon_D70.jpg", 100, 66, 0, "2008:03:15 09:52:01", "-", "2008:07:31 10:03:44", 1700, true, false,
         "comment in GIMP 2.4.5", true},
        {"Olympus_C8080WZ.jpg", 100, 72, 0, "2006:10:22 15:44:29", "2006:10:22 15:44:29", "2008:07:31 13:03:47", 1061,
         false, false, "", true},
        {"PaintTool_sample.jpg", 88, 100, 0, "-", "-", "-", 2251, false, false, "", true},
        {"Panasonic_DMC-FZ30.jpg", 100, 75, 0, "2008:07:16 11:33:20", "2008:07:16 11:33:20", "2008:07:31 16:39:24",
         1607, false, false, "", true},
        {"Pentax_K10D.jpg", 100, 72, 0, "2008:05:04 16:47:24", "2008:05:04 16:47:24", "2008:07:31 15:56:49", 1349, true,
         false, "", true},
        {"Ricoh_Caplio_RR330.jpg", 100, 75, 0, "2004:08:31 19:52:58", "2004:08:31 19:52:58", "2008:07:31 17:36:21",
         1307, false, false, "", true},
        {"Samsung_Digimax_i50_MP3.jpg", 100, 75, 0, "2006:08:15 17:50:57", "2006:08:15 17:50:57", "2008:07:31 19:03:37",
         1418, false, false, "", true},
        {"Sony_HDR-HC3.jpg", 100, 64, 0, "2007:06:15 04:42:32", "2007:06:15 04:42:32", "2008:07:31 17:20:21", 1232,
         false, false, "", true},
        {"invalid_image01551.jpg", 61, 58, -1, "-", "-", "-", 0, true, false, "", false},
        {"invalid_image02206.jpg", 65, 65, -1, "-", "-", "-", 0, true, false, "", false},
        {"long_description.jpg", 100, 73, 1, "-", "-", "2008:07:31 10:50:00", 1322, true, false, "", true},
        {"no_exif.jpg", 322, 466, 1, "-", "-", "2014:09:22 10:56:35", 0, true, true, "", true},
    };
    for (const auto& p : photos) {
        SCOPED_TRACE(p.name);
        const std::string path = testing_support::PhotoPath(p.name);
        TImageInfo info;
        ASSERT_NO_THROW(info.LoadFromFile(path));
        EXPECT_EQ(info.FileName, path);
        EXPECT_EQ(info.FileSize, int64_t(testing_support::ReadAll(path).size()));
        EXPECT_EQ(info.ImgFormat, ifJpeg);
        EXPECT_EQ(info.ImgWidth, p.width);
        EXPECT_EQ(info.ImgHeight, p.height);
        EXPECT_EQ(info.HasExif(), p.big >= 0);
        if (info.ExifData) {
            EXPECT_EQ(info.ExifData->BigEndian, p.big == 1);
        }
        EXPECT_EQ(DateText(info, "DateTimeOriginal"), p.original);
        EXPECT_EQ(DateText(info, "DateTimeDigitized"), p.digitized);
        EXPECT_EQ(DateText(info, "DateTime"), p.modified);
        EXPECT_EQ(info.ExifData ? info.ExifData->ThumbnailDataSize() : 0, p.thumbnail);
        EXPECT_EQ(info.HasXmp(), p.xmp);
        EXPECT_EQ(info.HasIptc(), p.iptc);
        EXPECT_EQ(info.Comment, p.comment);
        EXPECT_EQ(info.WriteJfifSegment, p.writeJfif);
        EXPECT_TRUE(info.Warnings.empty()) << info.Warnings.front();
        ASSERT_NE(info.JpegLayout, nullptr);
        EXPECT_TRUE(info.JpegLayout->ReachedScan());
        const int64_t scan = info.JpegLayout->ScanPos();
        ASSERT_GT(scan, 0);
        EXPECT_EQ(info.JpegLayout->Bytes[size_t(scan)], 0xFF);
        EXPECT_EQ(info.JpegLayout->Bytes[size_t(scan) + 1], 0xDA);
    }
}

TEST(JpegReader, FileErrors) {
    TImageInfo info;
    const std::string missing = testing_support::PhotoPath("no such photo.jpg");
    try {
        info.LoadFromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EImgMeta& e) {
        EXPECT_EQ(e.Message(), "File \"" + missing + "\" not found.");
    }
    EXPECT_EQ(info.FileName, "");

    testing_support::ScratchDir dir;
    testing_support::WriteAll(dir.Path() / "a.txt", Text("not an image"));
    EXPECT_THROW(
        {
            try {
                info.LoadFromFile(dir / "a.txt");
            } catch (const EImgMeta& e) {
                EXPECT_EQ(e.Message(), "Unknown image format.");
                throw;
            }
        },
        EImgMeta);
    EXPECT_EQ(info.ImgFormat, ifUnknown);
    EXPECT_EQ(info.FileSize, 12);
}

TEST(JpegReader, DetectImageFormat) {
    const struct {
        Bytes bytes;
        uint8_t format;
    } cases[] = {
        {{0xFF, 0xD8}, ifJpeg},
        {{0xFF, 0xD8, 0x00}, ifJpeg},
        {{'I', 'I', 0x2A, 0x00}, ifTiff},
        {{'M', 'M', 0x00, 0x2A, 0, 0, 0, 8}, ifTiff},
        {{'I', 'I', 0x00, 0x2A}, ifUnknown},
        {{'M', 'M', 0x2A, 0x00}, ifUnknown},
        {{'I', 'I', 0x2A}, ifUnknown},
        {{0xFF}, ifUnknown},
        {{}, ifUnknown},
    };
    for (const auto& c : cases) {
        const Bytes data = Cat({{1, 2, 3}, c.bytes});
        rtl::TByteViewStream s(data.data(), data.size());
        s.SetPosition(3);
        TImageInfo info;
        EXPECT_EQ(info.DetectImageFormat(s), c.format);
        EXPECT_EQ(s.Position(), 3);
    }
}

// Segments, positions and payloads as the walk records them.
TEST(JpegReader, Layout) {
    const Bytes file = Jpeg({JfifSegment(), ExifSegment(SmallExif()), Segment(0xE2, Text("ICC_PROFILE"))});
    TImageInfo info;
    info.LoadFromBytes(file);
    const TJpegLayout& layout = *info.JpegLayout;
    EXPECT_EQ(layout.Bytes, file);
    EXPECT_EQ(Markers(layout), (std::vector<uint8_t>{0xE0, 0xE1, 0xE2, 0xC0, 0xDA}));
    EXPECT_EQ(layout.End, TJpegWalkEnd::jeStartOfScan);
    EXPECT_EQ(layout.ScanIndex, 4);
    const TJpegSegment& app0 = layout.Segments[0];
    EXPECT_EQ(app0.Start, 2);
    EXPECT_EQ(app0.MarkerPos, 3);
    EXPECT_EQ(app0.Length, 16);
    EXPECT_EQ(app0.PayloadPos, 6);
    EXPECT_EQ(app0.PayloadSize, 14);
    const TJpegSegment& app2 = layout.Segments[2];
    const auto payload = layout.Payload(app2);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "ICC_PROFILE");
    const Bytes tail = ScanAndEnd();
    EXPECT_EQ(layout.ScanPos(), int64_t(file.size() - tail.size()));
    EXPECT_EQ(DateText(info, "DateTimeOriginal"), "2021:06:07 08:09:10");
    EXPECT_EQ(info.JfifData, Bytes(file.begin() + 6, file.begin() + 20));
}

TEST(JpegReader, WriteJfifSegmentAfterTheWalk) {
    const struct {
        const char* name;
        Bytes file;
        bool expected;
    } cases[] = {
        {"EXIF only", Jpeg({ExifSegment(SmallExif())}), false},
        {"JFIF and EXIF", Jpeg({JfifSegment(), ExifSegment(SmallExif(true))}), true},
        {"other APP0 and EXIF", Jpeg({Segment(0xE0, Text("AVI1")), ExifSegment(SmallExif())}), true},
        {"JFIF only", Jpeg({JfifSegment()}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImageInfo info;
        info.WriteJfifSegment = !c.expected;
        info.LoadFromBytes(c.file);
        EXPECT_EQ(info.WriteJfifSegment, c.expected);
        EXPECT_TRUE(info.JpegLayout->ReachedScan());
    }
}

TEST(JpegReader, SegmentKinds) {
    // Fill bytes before a marker, a progressive frame, two comments and an
    // empty one, a JFXX thumbnail, an XMP extension segment.
    Bytes jfxx = Cat({Text(std::string_view("JFXX\0\x10", 6)), Bytes(100, 0xAB)});
    const Bytes file =
        Jpeg({Segment(0xE0, jfxx), Cat({{0xFF, 0xFF}, ExifSegment(SmallExif())}), Segment(0xC2, {8, 0, 16, 0, 32}),
              Segment(0xFE, Text("first")), Segment(0xFE, Text("second")), Segment(0xFE, {}),
              Segment(0xE1, Text("http://ns.adobe.com/xmp/extension/\0abc"))},
             false);
    TImageInfo info;
    info.LoadFromBytes(file);
    EXPECT_EQ(info.JfxxThumbnail, Bytes(100, 0xAB));
    EXPECT_TRUE(info.JfifData.empty());
    EXPECT_TRUE(info.HasExif());
    EXPECT_TRUE(info.HasThumbnail());
    EXPECT_EQ(info.ImgWidth, 0);
    EXPECT_EQ(info.ImgHeight, 0);
    EXPECT_EQ(info.Comment, "second");
    EXPECT_FALSE(info.HasXmp());
    EXPECT_TRUE(info.WriteJfifSegment);
    const TJpegSegment& exif = info.JpegLayout->Segments[1];
    EXPECT_EQ(exif.Marker, 0xE1);
    EXPECT_EQ(exif.MarkerPos, exif.Start + 3);  // after FF FF FF
    EXPECT_TRUE(info.JpegLayout->ReachedScan());
}

TEST(JpegReader, XmpAndIptcSegments) {
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
        "<?xpacket end='w'?>";
    TImageInfo info;
    info.LoadFromBytes(Jpeg({XmpSegment(packet)}));
    ASSERT_TRUE(info.HasXmp());
    EXPECT_EQ(info.XmpData->Packet, packet);

    // Without the XMP bit the packet is passed over.
    TImageInfo plain;
    plain.MetadataKinds = mkExif;
    plain.LoadFromBytes(Jpeg({XmpSegment(packet)}));
    EXPECT_FALSE(plain.HasXmp());
    // Without any EXIF or XMP bit no APP1 is read.
    TImageInfo none;
    none.MetadataKinds = mkComment;
    none.LoadFromBytes(Jpeg({ExifSegment(SmallExif())}));
    EXPECT_EQ(none.ExifData, nullptr);

    TImageInfo broken;
    try {
        broken.LoadFromBytes(
            Jpeg({Segment(0xFE, Text("kept")), XmpSegment("<x:a><b></x:a>"), Segment(0xFE, Text("no"))}));
        ADD_FAILURE() << "no error";
    } catch (const EImgMetaReader& e) {
        EXPECT_EQ(e.Message().rfind("Error reading XMP data: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(broken.XmpData, nullptr);
    EXPECT_EQ(broken.Comment, "kept");  // earlier segments stay, later ones are not read

    const Bytes iptc = Cat({Text(std::string_view("Photoshop 3.0\0", 14)),
                            Text("8BIM"),
                            {0x04, 0x04, 0, 0, 0, 0, 0, 9},
                            {0x1C, 0x02, 0x05, 0x00, 0x04, 'T', 'e', 's', 't', 0}});
    TImageInfo withIptc;
    withIptc.LoadFromBytes(Jpeg({Segment(0xED, iptc)}));
    ASSERT_TRUE(withIptc.HasIptc());
    EXPECT_EQ(withIptc.IptcData->TagByIndex(0)->GetAsString(), "Test");

    TImageInfo badIptc;
    try {
        badIptc.LoadFromBytes(Jpeg({Segment(0xED, Text(std::string_view("Photoshop 2.0\0", 14)))}));
        ADD_FAILURE() << "no error";
    } catch (const EImgMetaReader& e) {
        EXPECT_EQ(e.Message(), "No valid IPTC signature");
    }
    EXPECT_EQ(badIptc.IptcData, nullptr);
}

TEST(JpegReader, ExifSegmentErrors) {
    // A TIFF header that is none: the segment is passed over.
    TImageInfo info;
    info.LoadFromBytes(Jpeg({ExifSegment(Text("XX*\0\x08\0\0\0"))}));
    EXPECT_EQ(info.ExifData, nullptr);
    EXPECT_TRUE(info.JpegLayout->ReachedScan());

    // A malformed structure fails the load and leaves no EXIF block.
    TiffBuilder t(false);
    TImageInfo bad;
    bad.Comment = "old";
    EXPECT_THROW(
        bad.LoadFromBytes(Jpeg({ExifSegment(t.Build({{{t.Raw(0x9999, 11, 1, 0)}}})), Segment(0xFE, Text("new"))})),
        EImgMetaReader);
    EXPECT_EQ(bad.ExifData, nullptr);
    EXPECT_EQ(bad.Comment, "old");
}

// Walks that stop before the image data: the container tells so and keeps
// what was read before.
TEST(JpegReader, WalkStopsEarly) {
    const Bytes exif = ExifSegment(SmallExif());
    const Bytes full = Jpeg({JfifSegment(), exif});
    const struct {
        const char* name;
        Bytes file;
        TJpegWalkEnd end;
        bool hasExif;
        const char* warning;
    } cases[] = {
        {"JFIF version 2", Jpeg({JfifSegment(2), exif}), TJpegWalkEnd::jeJfifVersion, false, nullptr},
        {"cut EXIF segment", Bytes(full.begin(), full.begin() + 20 + 4 + 10), TJpegWalkEnd::jeCutSegment, false,
         "is cut off by the end of the file."},
        {"cut in a length", Cat({{0xFF, 0xD8}, exif, {0xFF, 0xC4, 0x00}}), TJpegWalkEnd::jeEndOfData, true, nullptr},
        {"cut after a segment", Cat({{0xFF, 0xD8}, exif}), TJpegWalkEnd::jeEndOfData, true, nullptr},
        {"EOI first", Cat({{0xFF, 0xD8}, exif, {0xFF, 0xD9}, ScanAndEnd()}), TJpegWalkEnd::jeEndOfImage, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImageInfo info;
        info.WriteJfifSegment = true;
        ASSERT_NO_THROW(info.LoadFromBytes(c.file));
        ASSERT_NE(info.JpegLayout, nullptr);
        EXPECT_EQ(info.JpegLayout->End, c.end);
        EXPECT_FALSE(info.JpegLayout->ReachedScan());
        EXPECT_EQ(info.JpegLayout->ScanPos(), -1);
        EXPECT_EQ(info.HasExif(), c.hasExif);
        if (c.warning) {
            ASSERT_EQ(info.Warnings.size(), 1u);
            EXPECT_NE(info.Warnings[0].find(c.warning), std::string::npos) << info.Warnings[0];
        } else {
            EXPECT_TRUE(info.Warnings.empty());
        }
    }
    // The JFIF header of another version is kept and the flag left alone.
    TImageInfo v2;
    v2.WriteJfifSegment = true;
    v2.LoadFromBytes(Jpeg({JfifSegment(2), exif}));
    EXPECT_EQ(v2.JfifData.size(), 14u);
    EXPECT_EQ(v2.JfifData[5], 2);
    EXPECT_TRUE(v2.WriteJfifSegment);
}

// A segment length of 0 or 1 is passed over: the walk goes on after the
// length field, so the EXIF block, comment and IPTC data after it are read.
TEST(JpegReader, SegmentLengthBelowTwoIsPassedOver) {
    const Bytes exif = ExifSegment(SmallExif());
    const Bytes com = Segment(0xFE, Text("after"));
    for (const Bytes& bad : {Bytes{0xFF, 0xE2, 0x00, 0x01}, Bytes{0xFF, 0xFE, 0x00, 0x00}}) {
        SCOPED_TRACE(int(bad[3]));
        TImageInfo info;
        ASSERT_NO_THROW(info.LoadFromBytes(Cat({{0xFF, 0xD8}, bad, exif, com, ScanAndEnd()})));
        EXPECT_TRUE(info.JpegLayout->ReachedScan());
        EXPECT_TRUE(info.HasExif());
        EXPECT_EQ(info.Comment, "after");
        EXPECT_TRUE(info.NotRewritable.empty());
    }
}

TEST(JpegReader, LoadFromStreamAtItsPosition) {
    const Bytes file = Jpeg({ExifSegment(SmallExif(true))});
    const Bytes data = Cat({Text("prefix"), file});
    rtl::TMemoryStream stream(data.data(), data.size());
    stream.SetPosition(6);
    TImageInfo info;
    info.LoadFromStream(stream);
    EXPECT_EQ(info.ImgFormat, ifJpeg);
    EXPECT_EQ(DateText(info, "DateTimeOriginal"), "2021:06:07 08:09:10");
    EXPECT_EQ(info.JpegLayout->Bytes, file);
}

// A second load replaces what the new file holds and keeps the rest.
TEST(JpegReader, SecondLoad) {
    TImageInfo info;
    info.LoadFromBytes(Jpeg({ExifSegment(SmallExif()), Segment(0xFE, Text("first"))}));
    info.LoadFromBytes(Jpeg({JfifSegment()}));
    EXPECT_EQ(info.Comment, "first");
    EXPECT_TRUE(info.HasExif());
    EXPECT_EQ(info.JfifData.size(), 14u);

    TiffBuilder t(true);
    info.LoadFromBytes(t.Build({{{t.Short(0x0112, 1)}}}));
    EXPECT_EQ(info.ImgFormat, ifTiff);
    EXPECT_EQ(info.JpegLayout, nullptr);
    EXPECT_EQ(info.ExifData->TagCount(), 1);
}

// Every cut of a real photo and every byte of its EXIF segment set to $FF
// either loads or fails with the library's exception.
TEST(JpegReader, DamagedPhotoNeverCrashes) {
    const Bytes photo = testing_support::PhotoBytes("Canon_40D.jpg");
    ASSERT_EQ(photo.size(), 7958u);
    int loaded = 0;
    auto tryLoad = [&](Bytes bytes) {
        TImageInfo info;
        try {
            info.LoadFromBytes(std::move(bytes));
            ++loaded;
        } catch (const EImgMeta&) {
        }
    };
    for (size_t n = 0; n < photo.size(); n += 7) tryLoad(Bytes(photo.begin(), photo.begin() + std::ptrdiff_t(n)));
    for (size_t i = 24; i < 24 + 2474; ++i) {
        Bytes b = photo;
        b[i] = 0xFF;
        tryLoad(std::move(b));
    }
    EXPECT_GT(loaded, 0);
}
