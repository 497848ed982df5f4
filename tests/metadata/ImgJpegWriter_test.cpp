#include "metadata/ImgJpegWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgExifWriter.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgXmpData.h"
#include "rtl/FileIOFaults.h"
#include "rtl/Stream.h"
#include "tests/TestSupport.h"

using testing_support::ScratchDir;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Seg(uint8_t marker, const Bytes& payload) {
    Bytes s(payload.size() + 4);
    s[0] = 0xFF, s[1] = marker, s[2] = uint8_t((payload.size() + 2) >> 8), s[3] = uint8_t(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}
Bytes Text(std::string_view t) { return Bytes(t.begin(), t.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

const Bytes Soi = {0xFF, 0xD8};
const Bytes Jfif = Seg(0xE0, Cat({Text(std::string_view("JFIF\0", 5)), {1, 1, 0, 0, 1, 0, 1, 0, 0}}));
const Bytes DefaultApp0 = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 0x48, 0, 0x48, 0, 0};
const Bytes Icc = Seg(0xE2, Cat({Text(std::string_view("ICC_PROFILE\0", 12)), {1, 1, 9, 8, 7}}));
const Bytes Adobe = Seg(0xEE, Cat({Text("Adobe"), {0, 100, 0, 0, 0, 0, 1}}));
const Bytes Dqt = Seg(0xDB, Cat({{0}, Bytes(64, 3)}));
const Bytes Sof0 = Seg(0xC0, {8, 0, 16, 0, 32, 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
const Bytes Dht = Seg(0xC4, Cat({{0x00}, Bytes(16, 0), {}}));
// Start of scan, entropy-coded data with a stuffed FF 00 and a restart
// marker, EOI and a trailer after it.
const Bytes Scan = Cat({Seg(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD9},
                        Text("trailer")});
const std::string Packet = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
const Bytes Xmp = Seg(0xE1, Cat({Text(XmpSignature), Text(Packet)}));

// An APP13 segment: a resolution resource and the IPTC block with a record
// version and a caption, in the form the writer uses.
Bytes App13() {
    const Bytes res = Cat({Text("8BIM"), {0x03, 0xED, 0, 0, 0, 0, 0, 4}, {0, 0x48, 0, 1}});
    const Bytes iptc = Cat({{0x1C, 2, 0, 0, 2, 0, 4}, {0x1C, 2, 120, 0, 6}, Text("Hello!")});
    const Bytes block = Cat({Text("8BIM"), {0x04, 0x04, 0, 0, 0, 0, 0, uint8_t(iptc.size())}, iptc});
    return Seg(0xED, Cat({Text(std::string_view("Photoshop 3.0\0", 14)), res, block}));
}

// The EXIF APP1 segment of a container holding these tags.
Bytes ExifSegment(bool big, rtl::TDateTime date) {
    TImageInfo info;
    TExifData& exif = *info.CreateExifData(big);
    exif.FindOrAddTagByID(0x00010100)->SetAsInteger(640);
    exif.FindOrAddTagByID(0x0001010F)->SetAsString("Camera");
    dynamic_cast<TDateTimeTag&>(*exif.FindOrAddTagByID(0x87699003)).SetAsDateTime(date);
    exif.FindOrAddTagByID(0x8769A002)->SetAsInteger(640);
    rtl::TMemoryStream out;
    TExifWriter writer(info);
    writer.BigEndian = big;
    writer.WriteToStream(out, ifJpeg);
    return out.Bytes();
}

const rtl::TDateTime OldDate = rtl::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
const rtl::TDateTime NewDate = rtl::EncodeDateTime(2024, 12, 31, 23, 59, 58, 0);

std::unique_ptr<TImageInfo> Load(const Bytes& file) {
    auto info = std::make_unique<TImageInfo>();
    rtl::TByteViewStream s(file.data(), file.size());
    info->LoadFromStream(s);
    return info;
}

std::filesystem::path P(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

Bytes Rewrite(TImageInfo& info, const Bytes& source) {
    rtl::TByteViewStream in(source.data(), source.size());
    rtl::TMemoryStream out;
    SaveImageToStream(info, in, out);
    return out.Bytes();
}

// The container of a file without metadata segments.
Bytes Plain(std::initializer_list<Bytes> segments) {
    Bytes b = Soi;
    for (const Bytes& s : segments) b.insert(b.end(), s.begin(), s.end());
    return Cat({b, Dqt, Sof0, Dht, Scan});
}

enum class TMatch { Whole, Prefix };

// A call that must fail: it raises E with `message` (or a message starting
// with it) and, when `cls` is given, of that class name.
template <class E = EImgMeta, class F>
testing::AssertionResult Raises(F&& run, const std::string& message, TMatch match = TMatch::Whole,
                                const char* cls = nullptr) {
    try {
        run();
    } catch (const E& e) {
        const std::string got = e.Message();
        if (cls != nullptr && std::string(e.ClassName()) != cls)
            return testing::AssertionFailure() << e.ClassName() << " raised, not " << cls << ": " << got;
        const bool matches = match == TMatch::Whole ? got == message : got.compare(0, message.size(), message) == 0;
        if (!matches) return testing::AssertionFailure() << "message \"" << got << "\", not \"" << message << "\"";
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "nothing raised; expected \"" << message << "\"";
}

void ExpectRewriteError(const Bytes& source, const std::string& cls, const std::string& message) {
    TImageInfo info;
    info.ImgFormat = ifJpeg;
    info.Comment = "c";
    EXPECT_TRUE(Raises([&] { Rewrite(info, source); }, message, TMatch::Prefix, cls.c_str()));
}

}  // namespace

TEST(JpegWriter, GoldenRewrite) {
    for (bool big : {false, true}) {
        const Bytes source =
            Cat({Soi, Jfif, Icc, ExifSegment(big, OldDate), Xmp, App13(), Seg(0xFE, Text("first")),
                 Seg(0xFE, Text("second")), Adobe, Dqt, Sof0, Dht, Scan});
        auto info = Load(source);
        ASSERT_TRUE(info->HasExif());
        EXPECT_TRUE(info->WriteJfifSegment);
        dynamic_cast<TDateTimeTag&>(*info->ExifData->TagByName("DateTimeOriginal")).SetAsDateTime(NewDate);
        const Bytes out = Rewrite(*info, source);
        const Bytes expected = Cat({Soi, Jfif, ExifSegment(big, NewDate), Xmp, App13(), Seg(0xFE, Text("first")),
                                    Seg(0xFE, Text("second")), Icc, Adobe, Dqt, Sof0, Dht, Scan});
        EXPECT_EQ(out, expected) << big;
        // The bytes from the start of scan on are the source's.
        ASSERT_GE(out.size(), Scan.size());
        EXPECT_TRUE(std::equal(Scan.begin(), Scan.end(), out.end() - std::ptrdiff_t(Scan.size())));
        // A second rewrite of the result changes nothing.
        EXPECT_EQ(Rewrite(*Load(out), out), out);
    }
}

TEST(JpegWriter, App0Rules) {
    const Bytes exif = ExifSegment(false, OldDate);
    struct Case {
        Bytes source;
        bool writeJfif;
        Bytes head;  // the new file up to its first copied segment
    } cases[] = {
        {Plain({exif}), true, Cat({Soi, DefaultApp0, exif})},
        {Plain({exif}), false, Cat({Soi, exif})},
        {Plain({Jfif, exif}), false, Cat({Soi, exif})},
        {Plain({Jfif, exif}), true, Cat({Soi, Jfif, exif})},
        // No default JFIF header beside an Adobe colour segment.
        {Plain({exif, Adobe}), true, Cat({Soi, exif, Adobe})},
        {Plain({Jfif, exif, Adobe}), true, Cat({Soi, Jfif, exif, Adobe})},
        {Plain({}), false, Cat({Soi, DefaultApp0})},
        {Plain({Adobe}), false, Cat({Soi, Adobe})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto info = Load(cases[i].source);
        info->WriteJfifSegment = cases[i].writeJfif;
        const Bytes out = Rewrite(*info, cases[i].source);
        ASSERT_GE(out.size(), cases[i].head.size()) << i;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(cases[i].head.size())), cases[i].head) << i;
    }
    // Nor beside a frame whose components are named R, G and B.
    const Bytes sofRgb = Seg(0xC0, {8, 0, 16, 0, 32, 3, 'R', 0x11, 0, 'G', 0x11, 0, 'B', 0x11, 0});
    const Bytes rgb = Cat({Soi, exif, Dqt, sofRgb, Dht, Scan});
    auto info = Load(rgb);
    info->WriteJfifSegment = true;
    const Bytes out = Rewrite(*info, rgb);
    const Bytes head = Cat({Soi, exif, Dqt});
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(head.size())), head);
}

TEST(JpegWriter, DroppedAndKeptSegments) {
    const Bytes jfxx = Seg(0xE0, Cat({Text(std::string_view("JFXX\0", 5)), {0x10, 0xFF, 0xD8, 0xFF, 0xD9}}));
    const Bytes otherApp1 = Seg(0xE1, Text("http://ns.adobe.com/xmp/extension/"));
    const Bytes app13NoIptc = Seg(0xED, Cat({Text(std::string_view("Photoshop 3.0\0", 14)), Text("8BIM"),
                                            {0x03, 0xED, 0, 0, 0, 0, 0, 2, 1, 2}}));
    const Bytes vendorApp1 = Seg(0xE1, Text("QVCI\1\2"));
    // The JFXX thumbnail follows the JFIF header, the other APP1 segments
    // the XMP one, and the resource blocks of an APP13 without IPTC come
    // back.
    const Bytes source = Plain({Jfif, Icc, jfxx, otherApp1, app13NoIptc, vendorApp1, {0xFF, 0xFF}, Adobe, Xmp});
    const Bytes app13Written = Seg(0xED, Cat({Text(std::string_view("Photoshop 3.0\0", 14)), Text("8BIM"),
                                             {0x03, 0xED, 0, 0, 0, 0, 0, 2, 1, 2}}));
    EXPECT_EQ(Rewrite(*Load(source), source),
              Cat({Soi, Jfif, jfxx, Xmp, otherApp1, vendorApp1, app13Written, Icc, Adobe, Dqt, Sof0, Dht, Scan}));

    // Zero bytes between segments are skipped, also by the load, which
    // passes over them as a segment of length 0.
    const Bytes gap = Plain({Icc, {0, 0, 0}, Adobe});
    TImageInfo built;
    built.ImgFormat = ifJpeg;
    EXPECT_EQ(Rewrite(built, gap), Cat({Soi, Icc, Adobe, Dqt, Sof0, Dht, Scan}));
    EXPECT_EQ(Rewrite(*Load(gap), gap), Cat({Soi, Icc, Adobe, Dqt, Sof0, Dht, Scan}));
    // A segment of length 1 that is copied goes as its four bytes.
    const Bytes one = Plain({Jfif, {0xFF, 0xE2, 0x00, 0x01}, Icc});
    EXPECT_EQ(Rewrite(*Load(one), one), one);

    // Without the XMP kind, an XMP segment is copied as it stands in its
    // place, the other APP1 segments after the metadata.
    const Bytes withXmp = Plain({Icc, otherApp1, Xmp});
    TImageInfo noXmp;
    noXmp.MetadataKinds = mkExif | mkIptc | mkComment;
    rtl::TByteViewStream s(withXmp.data(), withXmp.size());
    noXmp.LoadFromStream(s);
    EXPECT_EQ(Rewrite(noXmp, withXmp), Cat({Soi, DefaultApp0, otherApp1, Icc, Xmp, Dqt, Sof0, Dht, Scan}));
}

// Segments of a kind the container holds one of: while it holds what the
// last one read gave, every one is copied as it stands, in its kind's place;
// a change to it in a file with several is refused before anything is
// written.
TEST(JpegWriter, RepeatedSegments) {
    const Bytes exif = ExifSegment(false, OldDate);
    const Bytes jfif2 = Seg(0xE0, Cat({Text(std::string_view("JFIF\0", 5)), {1, 2, 1, 0, 72, 0, 72, 0, 0}}));
    const Bytes xmp2 = Seg(0xE1, Cat({Text(XmpSignature), Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")}));
    // Repaired on load (no "<", trailing zero bytes), copied as it was.
    const Bytes xmpOdd = Seg(0xE1, Cat({Text(XmpSignature), Text(Packet.substr(1)), {0, 0, 0}}));
    const Bytes photoshop = Text(std::string_view("Photoshop 3.0\0", 14));
    const Bytes app13b = Seg(0xED, Cat({photoshop, Text("8BIM"), {0x04, 0x25, 0, 0, 0, 0, 0, 3, 7, 8, 9, 0}}));
    // A resource name of even length with its zero byte, and bytes after the
    // last block: the writer's own form differs, the data does not.
    const Bytes app13Odd =
        Seg(0xED, Cat({photoshop, Text("8BIM"), {0x03, 0xED, 2, 'a', 0, 0, 0, 0, 0, 2, 1, 2}, Text("tail")}));
    const Bytes com1 = Seg(0xFE, Text("one")), com2 = Seg(0xFE, Text("two")), comEmpty = Seg(0xFE, {});
    const Bytes noTiff = Seg(0xE1, Cat({Text(std::string_view("Exif\0\0", 6)), Text("no header")}));
    struct Case {
        Bytes source;
        Bytes head;  // the new file before its copied DQT
    } kept[] = {
        {Plain({Jfif, exif, jfif2}), Cat({Soi, Jfif, jfif2, exif})},
        {Plain({exif, Xmp, Icc, xmp2}), Cat({Soi, exif, Xmp, xmp2, Icc})},
        {Plain({exif, xmpOdd}), Cat({Soi, exif, xmpOdd})},
        {Plain({exif, App13(), Icc, app13b}), Cat({Soi, exif, App13(), app13b, Icc})},
        {Plain({exif, app13Odd}), Cat({Soi, exif, app13Odd})},
        {Plain({exif, com1, Icc, comEmpty, com2}), Cat({Soi, exif, com1, comEmpty, com2, Icc})},
        // An EXIF APP1 the reader passes over goes back as it was.
        {Plain({noTiff, exif}), Cat({Soi, exif, noTiff})},
    };
    for (size_t i = 0; i < std::size(kept); ++i) {
        auto info = Load(kept[i].source);
        dynamic_cast<TDateTimeTag&>(*info->ExifData->TagByName("DateTimeOriginal")).SetAsDateTime(NewDate);
        Bytes head = kept[i].head;
        const Bytes newExif = ExifSegment(false, NewDate);
        const auto at = std::search(head.begin(), head.end(), exif.begin(), exif.end());
        ASSERT_NE(at, head.end()) << i;
        std::copy(newExif.begin(), newExif.end(), at);
        EXPECT_EQ(Rewrite(*info, kept[i].source), Cat({head, Dqt, Sof0, Dht, Scan})) << i;
    }

    // Changed, with several of its kind: refused. With one: written anew.
    const Bytes twoComs = Plain({com1, com2});
    auto comment = Load(twoComs);
    comment->Comment = "new";
    EXPECT_TRUE(Raises<EImgMetaWriter>([&] { Rewrite(*comment, twoComs); },
                                       "The file holds 2 COM segments and the last one, the one read, was changed, "
                                       "so the file cannot be rewritten without losing the others."));
    const Bytes oneCom = Plain({comEmpty, com2});
    auto single = Load(oneCom);
    single->Comment = "new";
    EXPECT_EQ(Rewrite(*single, oneCom), Plain({DefaultApp0, Seg(0xFE, Text("new"))}));
    auto xmp = Load(Plain({Xmp, xmp2}));
    xmp->XmpData->Packet += " ";
    auto iptc = Load(Plain({App13(), app13b}));
    iptc->IptcData->ImageResourceBlocks.Items(0)->ResourceData.push_back(0);
    auto twoExif = Load(Plain({exif, exif}));
    struct Refusal {
        TImageInfo& info;
        Bytes source;
        std::string message;
    } refusals[] = {
        {*xmp, Plain({Xmp, xmp2}), "The file holds 2 XMP segments and the last one"},
        {*iptc, Plain({App13(), app13b}), "The file holds 2 APP13 segments and the last one"},
        {*twoExif, Plain({exif, exif}),
         "The file holds 2 EXIF segments; only the last one was read, so the file cannot be rewritten without "
         "losing the others."},
    };
    for (const Refusal& r : refusals)
        EXPECT_TRUE(Raises<EImgMetaWriter>([&] { Rewrite(r.info, r.source); }, r.message, TMatch::Prefix));

    // Segments of a kind not read go back as they were.
    const Bytes unread = Plain({App13(), com1, com2});
    TImageInfo off;
    off.MetadataKinds = mkExif | mkXmp;
    rtl::TByteViewStream s(unread.data(), unread.size());
    off.LoadFromStream(s);
    EXPECT_EQ(Rewrite(off, unread), Plain({DefaultApp0, App13(), com1, com2}));
}

// A refused rewrite leaves the file as it was.
TEST(JpegWriter, RefusedRepeatedSegmentLeavesTheFile) {
    ScratchDir dir;
    const Bytes source = Plain({Jfif, ExifSegment(false, OldDate), ExifSegment(false, OldDate)});
    const std::string photo = dir / "photo.jpg";
    testing_support::WriteAll(P(photo), source);
    TImageInfo info;
    info.LoadFromFile(photo);
    dynamic_cast<TDateTimeTag&>(*info.ExifData->TagByName("DateTimeOriginal")).SetAsDateTime(NewDate);
    EXPECT_THROW(info.Save(), EImgMetaWriter);
    EXPECT_EQ(testing_support::ReadAll(P(photo)), source);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(JpegWriter, XmpSizeLimit) {
    {
        // No segment for an empty packet.
        TImageInfo info;
        info.ImgFormat = ifJpeg;
        info.CreateXmpData();
        EXPECT_EQ(Rewrite(info, Plain({})), Cat({Soi, DefaultApp0, Dqt, Sof0, Dht, Scan}));
    }
    for (size_t size : {size_t(65504), size_t(65505)}) {
        TImageInfo info;
        info.ImgFormat = ifJpeg;
        // A packet the load reads again, padded to the size.
        std::string& packet = info.CreateXmpData()->Packet;
        packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
        packet.resize(size, ' ');
        const Bytes source = Plain({});
        if (size == 65504) {
            const Bytes out = Rewrite(info, source);
            ASSERT_GT(out.size(), 24u);
            EXPECT_EQ(Bytes(out.begin() + 20, out.begin() + 24), (Bytes{0xFF, 0xE1, 0xFF, 0xFF}));
            EXPECT_EQ(out.size(), 2 + 18 + 65537 + Dqt.size() + Sof0.size() + Dht.size() + Scan.size());
        } else {
            EXPECT_TRUE(Raises<EImgMetaWriter>([&] { Rewrite(info, source); },
                                               "[TXMPWriter.WriteXMPHeader] Data size too large."));
        }
    }
}

TEST(JpegWriter, StructureErrors) {
    const Bytes dqtHead = {0xFF, 0xDB, 0x00, 0x43, 0, 3, 3};
    struct Case {
        Bytes source;
        std::string cls, message;
    } cases[] = {
        {Cat({Soi, {0xFF, 0xE2}}), "EImgMeta", "Defective JPEG structure: Incomplete segment header"},
        {Cat({Soi, {0x12, 0x34, 0x56, 0x78}, Scan}), "EImgMeta",
         "Defective JPEG structure: Segment marker ($FF) expected."},
        {Cat({Soi, dqtHead}), "EImgMeta", "Read/write error in segment $FFDB"},
        {Cat({Soi, {0, 0, 0}}), "EImgMeta", "Defective JPEG structure: Incomplete segment header"},
        // A segment length below 2 where the segment is not copied as it stands.
        {Cat({Soi, {0xFF, 0xFE, 0x00, 0x01}, Dqt, Scan}), "EImgMetaWriter",
         "Segment $FFFE has the invalid length 1 and cannot be copied"},
        {Cat({Soi, {0xFF, 0xED, 0x00, 0x00}, Dqt, Scan}), "EImgMetaWriter",
         "Segment $FFED has the invalid length 0 and cannot be copied"},
        // Walks that end before the start of scan.
        {Cat({Soi, Dqt}), "EImgMetaWriter", "Defective JPEG structure: the segments end"},
        {Cat({Soi, Dqt, {0xFF, 0xD9}, Scan}), "EImgMetaWriter", "Defective JPEG structure: the segments end"},
        {Cat({Soi, Seg(0xE0, Cat({Text(std::string_view("JFIF\0", 5)), {2, 0}})), Dqt, Scan}), "EImgMetaWriter",
         "JFIF version 2 is not supported"},
        {Cat({Dqt, Scan}), "EImgMetaWriter", "Defective JPEG structure: Start of image ($FFD8) expected."},
    };
    for (const Case& c : cases) ExpectRewriteError(c.source, c.cls, c.message);
}

TEST(JpegWriter, FormatErrors) {
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    const Bytes unknown = {'I', 'I', 0, 42};
    struct Case {
        Bytes source;
        std::string message;
    } cases[] = {
        {tiff, "Writing of TIFF files not yet implemented."},
        {unknown, "The metadata structure cannot be saved because the file format of the receiving file is not "
                  "known or not supported."},
    };
    for (const Case& c : cases) {
        TImageInfo info;
        EXPECT_TRUE(Raises([&] { Rewrite(info, c.source); }, c.message, TMatch::Whole, "EImgMeta"));
    }
}

TEST(JpegWriter, SaveInPlaceAndElsewhere) {
    ScratchDir dir;
    const Bytes source = Plain({Jfif, ExifSegment(true, OldDate), Seg(0xFE, Text("note"))});
    const std::string photo = dir / "Photo ä.jpg";
    testing_support::WriteAll(P(photo), source);

    TImageInfo info;
    info.LoadFromFile(photo);
    info.Comment = "changed";
    const std::string copy = dir / "copy.jpg";
    info.SaveToFile(copy);
    EXPECT_EQ(testing_support::ReadAll(P(photo)), source);  // the source stays
    const Bytes expected = Cat({Soi, Jfif, ExifSegment(true, OldDate), Seg(0xFE, Text("changed")),
                                Dqt, Sof0, Dht, Scan});
    EXPECT_EQ(testing_support::ReadAll(P(copy)), expected);

    info.WriteJfifSegment = true;
    info.Save();
    EXPECT_EQ(testing_support::ReadAll(P(photo)), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(JpegWriter, FailedSaveLeavesTheFile) {
    ScratchDir dir;
    const Bytes source = Plain({Jfif, ExifSegment(false, OldDate)});
    const std::string photo = dir / "photo.jpg";
    testing_support::WriteAll(P(photo), source);
    for (rtl::TFileStep step : {rtl::TFileStep::fsCreateTemp, rtl::TFileStep::fsWrite, rtl::TFileStep::fsFlush,
                                rtl::TFileStep::fsReplace}) {
        TImageInfo info;
        info.LoadFromFile(photo);
        info.Comment = "new";
        rtl::TFileFaults faults;
        faults.FailAt = step;
        const rtl::TFileFaultScope injected(faults);
        EXPECT_THROW(SaveImageToFile(info, photo, {}, {}), rtl::EOSError) << int(step);
        EXPECT_EQ(testing_support::ReadAll(P(photo)), source) << int(step);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << int(step);
    }
    // A file that cannot be rewritten is not touched either.
    const Bytes broken = Cat({Soi, Jfif, {0xFF, 0xFE, 0x00, 0x01}, Dqt, Scan});
    testing_support::WriteAll(P(photo), broken);
    TImageInfo info;
    info.LoadFromFile(photo);
    info.Comment = "new";
    EXPECT_THROW(info.Save(), EImgMetaWriter);
    EXPECT_EQ(testing_support::ReadAll(P(photo)), broken);
}

TEST(JpegWriter, SourceNameErrors) {
    ScratchDir dir;
    TImageInfo info;
    info.ImgFormat = ifJpeg;
    struct Case {
        std::string target, source, message;
    } cases[] = {
        {dir / "a.jpg", "",
         "The metadata structure is not linked to an image. Specify the name of the file providing the image "
         "data."},
        {dir / "a.jpg", dir / "missing.jpg",
         "File \"" + (dir / "missing.jpg") + "\" providing the image data does not exist."},
    };
    for (const Case& c : cases) EXPECT_TRUE(Raises([&] { info.SaveToFile(c.target, c.source); }, c.message));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a.jpg"));
}

TEST(JpegWriter, DateChangeKeepsEveryOtherByte) {
    // Only the date's bytes change: the maker note, with offsets from the
    // TIFF header inside it, and every other byte of the file stay.
    TImageInfo made;
    TExifData& exif = *made.CreateExifData(false);
    exif.FindOrAddTagByID(0x0001010F)->SetAsString("Canon");
    dynamic_cast<TDateTimeTag&>(*exif.FindOrAddTagByID(0x87699003)).SetAsDateTime(OldDate);
    exif.FindOrAddTagByID(0x8769927C)->SetRawData(Bytes(40, 0x4E));
    rtl::TMemoryStream block;
    TExifWriter(made).WriteToStream(block, ifJpeg);
    const Bytes source = Plain({Jfif, block.Bytes()});
    auto info = Load(source);
    dynamic_cast<TDateTimeTag&>(*info->ExifData->TagByName("DateTimeOriginal")).SetAsDateTime(NewDate);
    const Bytes out = Rewrite(*info, source);
    ASSERT_EQ(out.size(), source.size());
    size_t changed = 0;
    for (size_t i = 0; i < out.size(); ++i) changed += out[i] != source[i];
    EXPECT_EQ(changed, 11u);  // "2001:02:03 04:05:06" -> "2024:12:31 23:59:58"
}

TEST(JpegWriter, NewExifBlockFor74Bytes) {
    // A photo without EXIF gets a little-endian block holding only
    // DateTimeOriginal, right after its JFIF header.
    const Bytes source = Plain({Jfif, Icc, Seg(0xFE, Text("c"))});
    auto info = Load(source);
    ASSERT_EQ(info->ExifData, nullptr);
    TExifData& exif = *info->CreateExifData(false);
    dynamic_cast<TDateTimeTag&>(*exif.FindOrAddTagByName("DateTimeOriginal")).SetAsDateTime(NewDate);
    info->WriteJfifSegment = true;
    const Bytes out = Rewrite(*info, source);
    const Bytes head = Cat({Soi, Jfif});
    ASSERT_GT(out.size(), head.size() + 74);
    const Bytes block(out.begin() + std::ptrdiff_t(head.size()), out.begin() + std::ptrdiff_t(head.size() + 74));
    const Bytes expected = Cat({{0xFF, 0xE1, 0, 72, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0},
                                {1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0},
                                {1, 0, 0x03, 0x90, 2, 0, 20, 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0},
                                Text(std::string_view("2024:12:31 23:59:58\0", 20))});
    EXPECT_EQ(block, expected);
    EXPECT_EQ(out, Cat({head, block, Seg(0xFE, Text("c")), Icc, Dqt, Sof0, Dht, Scan}));
    // It reads back with the date.
    auto again = Load(out);
    auto* date = dynamic_cast<TDateTimeTag*>(again->ExifData->TagByName("DateTimeOriginal"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetAsDateTime(), NewDate);
}

// The load and the rewrite walk the same segments: bytes the walk read as a
// marker without its $FF (a segment hidden behind zero bytes, what follows a
// stray FF 00) mark the image not rewritable and the file stays as it was;
// a segment that begins with $FF is copied byte for byte, whatever its
// marker; an APP13 segment with a block the read did not understand goes
// back as it was while its IPTC data is unchanged.
TEST(JpegWriter, SegmentsTheLoadCouldNotPlace) {
    const Bytes exif = ExifSegment(false, OldDate);
    const Bytes hiddenExif = ExifSegment(true, OldDate);
    const Bytes photoshop = Text(std::string_view("Photoshop 3.0\0", 14));
    const Bytes app13b = Seg(0xED, Cat({photoshop, Text("8BIM"), {0x04, 0x25, 0, 0, 0, 0, 0, 2, 7, 8}}));
    const Bytes unknownBlock =
        Seg(0xED, Cat({photoshop, Text("8BIM"), {0x04, 0x25, 0, 0, 0, 0, 0, 2, 7, 8}, Text("8GIM"),
                       {0x04, 0x26, 0, 0, 0, 0, 0, 2, 5, 6}}));
    const Bytes strayWithLength = {0xFF, 0x00, 0x00, 0x06, 'a', 'b', 'c', 'd'};
    struct Case {
        const char* name;
        Bytes source;
        const char* refusal;  // the start of the load's reason; nullptr: saved
        Bytes kept;           // a segment the saved file holds byte for byte
    } cases[] = {
        {"EXIF hidden behind zero bytes", Plain({exif, {0, 0, 0}, Bytes(hiddenExif.begin() + 1, hiddenExif.end())}),
         "Bytes at position ", {}},
        {"APP13 hidden behind zero bytes",
         Plain({exif, App13(), {0, 0, 0}, Bytes(app13b.begin() + 1, app13b.end())}), "Bytes at position ", {}},
        {"bytes after a stray FF 00 of length 0", Plain({exif, {0xFF, 0, 0, 0, 0, 5, 'a', 'b', 'c'}, Icc}),
         "Bytes at position ", {}},
        {"two zero bytes before a segment", Plain({exif, {0, 0}, Icc}), "Bytes at position ", {}},
        {"a stray FF 00 with a length", Plain({exif, strayWithLength, Icc}), nullptr, strayWithLength},
        {"an APP13 block of another signature", Plain({exif, unknownBlock}), nullptr, unknownBlock},
        {"three zero bytes between segments", Plain({exif, {0, 0, 0}, Icc}), nullptr, Icc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string photo = dir / "photo.jpg";
        testing_support::WriteAll(P(photo), c.source);
        TImageInfo info;
        info.LoadFromFile(photo);
        auto* date = dynamic_cast<TDateTimeTag*>(info.ExifData ? info.ExifData->TagByName("DateTimeOriginal") : nullptr);
        ASSERT_NE(date, nullptr);
        date->SetAsDateTime(NewDate);
        if (c.refusal) {
            EXPECT_EQ(info.NotRewritable.rfind(c.refusal, 0), 0u) << info.NotRewritable;
            EXPECT_TRUE(Raises<EImgMetaWriter>(
                [&] { info.Save(); },
                std::string("The file cannot be rewritten without losing data its load could not read: ") +
                    c.refusal,
                TMatch::Prefix));
            EXPECT_EQ(testing_support::ReadAll(P(photo)), c.source);
            continue;
        }
        EXPECT_EQ(info.NotRewritable, "");
        info.Save();
        const Bytes out = testing_support::ReadAll(P(photo));
        EXPECT_NE(std::search(out.begin(), out.end(), c.kept.begin(), c.kept.end()), out.end());
        auto again = Load(out);
        EXPECT_EQ(again->NotRewritable, "");
        EXPECT_EQ(dynamic_cast<TDateTimeTag&>(*again->ExifData->TagByName("DateTimeOriginal")).GetAsDateTime(),
                  NewDate);
    }

    // Changed IPTC data would be written without the block not understood.
    const Bytes source = Plain({exif, unknownBlock});
    auto info = Load(source);
    info->IptcData->ImageResourceBlocks.Items(0)->ResourceData.push_back(0);
    EXPECT_TRUE(Raises<EImgMetaWriter>([&] { Rewrite(*info, source); },
                                       "The APP13 segment holds data after its resource blocks that its load could "
                                       "not read",
                                       TMatch::Prefix));
}

// A rewrite whose result its own load would refuse is not written: the new
// file is read back in memory first, and the file on disk stays as it was.
TEST(JpegWriter, ResultThatDoesNotLoadIsNotWritten) {
    ScratchDir dir;
    const std::string photo = dir / "photo.jpg";
    const Bytes source = Plain({Jfif, ExifSegment(false, OldDate)});
    testing_support::WriteAll(P(photo), source);
    TImageInfo info;
    info.LoadFromFile(photo);
    dynamic_cast<TDateTimeTag&>(*info.ExifData->TagByName("DateTimeOriginal")).SetAsDateTime(NewDate);
    info.CreateXmpData()->Packet = "no packet";
    EXPECT_TRUE(Raises<EImgMetaWriter>([&] { info.Save(); },
                                       "The rewritten file would not load again, so the file was not rewritten: "
                                       "Error reading XMP data: ",
                                       TMatch::Prefix));
    EXPECT_EQ(testing_support::ReadAll(P(photo)), source);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // A stream target is left empty.
    rtl::TMemoryStream target;
    EXPECT_THROW(WriteJpegImage(info, source, target), EImgMetaWriter);
    EXPECT_EQ(target.Size(), 0);
}
