#include "metadata/ImgIptcReadWrite.h"

#include <gtest/gtest.h>

#include <string>

#include "metadata/ImgIptcData.h"
#include "metadata/ImgMetaEnvironment.h"
#include "rtl/Stream.h"

namespace {

using Bytes = std::string;  // byte strings read best in tests

Bytes BE16(size_t v) { return Bytes{char(v >> 8), char(v & 0xFF)}; }
Bytes BE32(size_t v) { return BE16((v >> 16) & 0xFFFF) + BE16(v & 0xFFFF); }

Bytes Dataset(int record, int dataset, const Bytes& data) {
    return Bytes{'\x1C', char(record), char(dataset)} + BE16(data.size()) + data;
}

// A resource block in the usual form: even name field, pad after odd data.
Bytes Block(uint16_t id, const Bytes& name, const Bytes& data) {
    Bytes b = "8BIM" + BE16(id) + char(name.size()) + name;
    if ((1 + name.size()) % 2) b += '\0';
    b += BE32(data.size()) + data;
    if (data.size() % 2) b += '\0';
    return b;
}

Bytes Payload(const Bytes& blocks) { return Bytes("Photoshop 3.0\0", 14) + blocks; }

void Read(TImageInfo& info, const Bytes& payload) {
    info.CreateIptcData();
    rtl::TByteViewStream s(payload.data(), payload.size());
    TIPTCReader reader(info);
    reader.ReadFromStream(s, ifJpeg);
}

// The whole APP13 segment the writer makes.
Bytes Write(TImageInfo& info) {
    rtl::TMemoryStream out;
    TIPTCWriter writer(info);
    writer.WriteToStream(out, ifJpeg);
    const Bytes seg(out.Bytes().begin(), out.Bytes().end());
    EXPECT_EQ(seg.substr(0, 2), "\xFF\xED");
    EXPECT_EQ(seg.substr(2, 2), BE16(seg.size() - 2));
    return seg;
}

Bytes ReadError(const Bytes& payload) {
    TImageInfo info;
    try {
        Read(info, payload);
    } catch (const EImgMetaReader& e) {
        return e.Message();
    }
    return "no error";
}

Bytes TagBytes(TImageInfo& info, const TTag& tag) {
    rtl::TMemoryStream out;
    TIPTCWriter writer(info);
    writer.WriteIptcTag(out, tag);
    return Bytes(out.Bytes().begin(), out.Bytes().end());
}

std::unique_ptr<TTag> NewTag(TTagID id) { return TTag::CreateForDef(*FindIptcTagDef(id), true); }

constexpr TTagID kKeyWords = 0x83BB0219;
constexpr TTagID kCity = 0x83BB025A;

}  // namespace

TEST(ImgIptcReadWrite, MalformedSegmentsRaise) {
    struct Case {
        const char* what;
        Bytes payload;
        Bytes message;
    } cases[] = {
        {"short signature", "Photoshop", "Incorrect file structure"},
        {"other signature", Bytes("Photoshop 2.5\0", 14) + Block(0x0404, "", ""), "No valid IPTC signature"},
        {"signature only at the end", Payload("8BIM"), "Incorrect file structure"},
        {"block header cut", Payload("8BIM\x04"), "Incorrect file structure"},
        {"name past the end", Payload("8BIM\x04\x04\x20" "ab"), "Incorrect file structure"},
        {"huge resource size", Payload("8BIM\x04\x04" + Bytes(2, '\0') + BE32(0xFFFFFFF0u) + "xx"),
         "Incorrect file structure"},
        {"no tag marker", Payload(Block(0x0404, "", Bytes("\x1D\x02\x19\x00\x00", 5))), "No valid IPTC file"},
        {"dataset header cut", Payload(Block(0x0404, "", "\x1C\x02\x19")), "Incorrect file structure"},
        {"data past the block", Payload(Block(0x0404, "", "\x1C\x02\x19\x7F\xFF" "abc")), "Incorrect file structure"},
        {"extended length cut", Payload(Block(0x0404, "", Bytes("\x1C\x02\x19\x80\x04\x00", 6))), "Incorrect file structure"},
        {"huge extended length", Payload(Block(0x0404, "", "\x1C\x02\x19\x80\x04\xFF\xFF\xFF\xFF" "ab")),
         "Incorrect file structure"},
        {"odd extended size", Payload(Block(0x0404, "", Bytes("\x1C\x02\x19\x80\x03\x00\x00\x01" "a", 9))),
         "Data size 3 not supported for an IPTC extended dataset."},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.payload), c.message) << c.what;
}

TEST(ImgIptcReadWrite, BlocksEndAtTheNextMarkerOrTheSegmentsEnd) {
    const Bytes iptc = Dataset(2, 90, "Rome");
    for (const Bytes& tail : {Bytes(), Bytes("\xFF\xE1\x00\x10"), Bytes("\0\0", 2)}) {
        TImageInfo info;
        Read(info, Payload(Block(0x0404, "", iptc)) + tail);
        ASSERT_EQ(info.IptcData->TagCount(), 1);
        EXPECT_EQ(info.IptcData->TagByID(kCity)->GetAsString(), "Rome");
    }
}

TEST(ImgIptcReadWrite, StandardBlockListIsReadAndWrittenBackInOrder) {
    const Bytes iptc = Dataset(2, 90, "Rome") + Dataset(2, 25, "a");
    ASSERT_EQ(iptc.size() % 2, 1u);
    const Bytes thumb(101, 'T');
    const Bytes payload = Payload(Block(0x0404, "", iptc) + Block(0x040C, "", thumb));
    TImageInfo info;
    Read(info, payload);
    ASSERT_EQ(info.IptcData->ImageResourceBlockCount(), 2);
    EXPECT_EQ(info.IptcData->TagCount(), 2);
    const Bytes seg = Write(info);
    // Odd sizes get a pad byte after the data, not counted: the data stays as read.
    const Bytes want = Bytes("Photoshop 3.0\0", 14) + "8BIM\x04\x04" + Bytes(2, '\0') + BE32(iptc.size()) + iptc +
                       '\0' + "8BIM\x04\x0C" + Bytes(2, '\0') + BE32(101) + thumb + '\0';
    EXPECT_EQ(seg.substr(4), want);
}

TEST(ImgIptcReadWrite, ResourceNames) {
    struct Case {
        Bytes name, field;
    } cases[] = {
        {"", Bytes(2, '\0')},
        {"ab", Bytes("\x03" "ab\0", 4)},
        {"abc", "\x03" "abc"},
    };
    for (const Case& c : cases) {
        TImageInfo info;
        info.CreateIptcData()->AddImageResourceBlock(0x0409, c.name, TBytes{1, 2, 3, 4, 5, 6, 7});
        const Bytes seg = Write(info);
        EXPECT_EQ(seg.substr(18, 6), "8BIM\x04\x09");
        EXPECT_EQ(seg.substr(24, c.field.size()), c.field);
        // A kept block of 7 bytes keeps the data size 7; a zero byte follows.
        EXPECT_EQ(seg.substr(24 + c.field.size()), BE32(7) + Bytes("\1\2\3\4\5\6\7\0", 8));
        TImageInfo back;
        Read(back, seg.substr(4));
        uint16_t id;
        std::string name;
        TBytes data;
        back.IptcData->GetImageResourceBlock(0, id, name, data);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(data.size(), 7u);
    }
    TImageInfo info;
    info.CreateIptcData()->AddImageResourceBlock(0x0409, Bytes(300, 'n'), {});
    const Bytes seg = Write(info);
    EXPECT_EQ(seg.substr(24, 1), "\xFF");
    ASSERT_EQ(info.Warnings.size(), 1u);
    EXPECT_EQ(info.Warnings[0], "Image resource name \"" + Bytes(300, 'n') + "\" too long.");
}

TEST(ImgIptcReadWrite, RepeatedDatasets) {
    TImageInfo info;
    Read(info, Payload(Block(0x0404, "", Dataset(2, 25, "alpha") + Dataset(2, 90, "Paris") + Dataset(2, 25, "beta") +
                                              Dataset(2, 90, "Rome"))));
    TIptcData& iptc = *info.IptcData;
    ASSERT_EQ(iptc.TagCount(), 2);
    EXPECT_EQ(iptc.TagByIndex(0)->GetAsString(), "alpha, beta");
    EXPECT_EQ(iptc.TagByIndex(1)->GetAsString(), "Rome");
    // Unchanged, the block comes back as it was read.
    const Bytes read = Dataset(2, 25, "alpha") + Dataset(2, 90, "Paris") + Dataset(2, 25, "beta") +
                       Dataset(2, 90, "Rome");
    Bytes seg = Write(info);
    EXPECT_EQ(seg.substr(26, 4), BE32(read.size()));
    EXPECT_EQ(seg.substr(30, read.size()), read);
    // Once a tag changed, it is written from the tags: the keywords where
    // the first one stood, one city.
    iptc.TagByIndex(1)->SetAsString("Nice");
    seg = Write(info);
    const Bytes data = Dataset(2, 25, "alpha") + Dataset(2, 25, "beta") + Dataset(2, 90, "Nice");
    EXPECT_EQ(seg.substr(26, 4), BE32(data.size()));
    EXPECT_EQ(seg.substr(30, data.size()), data);
}

// Datasets the table does not know, of any record, are kept with their
// bytes in their order; a repeated one comes back where it first stood.
TEST(ImgIptcReadWrite, UnknownRecordsAndDatasetsAreKept) {
    TImageInfo info;
    const Bytes data = Dataset(1, 0, Bytes("\0\4", 2)) + Dataset(3, 90, "x") + Dataset(2, 1, "y") +
                       Dataset(8, 10, "z") + Dataset(2, 90, "Rome") + Dataset(2, 1, "yy");
    Read(info, Payload(Block(0x0404, "", data + Bytes("\0\x1C\x02\x05", 4))));
    ASSERT_EQ(info.IptcData->TagCount(), 5);
    const TTagID ids[] = {IptcTagID(1, 0), IptcTagID(3, 90), IptcTagID(2, 1), IptcTagID(8, 10), kCity};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(info.IptcData->TagByIndex(i)->TagID, ids[i]) << i;
    EXPECT_EQ(info.IptcData->TagByIndex(1)->RawData, TBytes({'x'}));
    Bytes seg = Write(info);
    EXPECT_EQ(seg.substr(30, data.size() + 4), data + Bytes("\0\x1C\x02\x05", 4));
    // Written from the tags, a repeated one comes back where it first stood.
    info.IptcData->TagByID(kCity)->SetAsString("Nice");
    const Bytes kept = Dataset(1, 0, Bytes("\0\4", 2)) + Dataset(3, 90, "x") + Dataset(2, 1, "y") +
                       Dataset(2, 1, "yy") + Dataset(8, 10, "z") + Dataset(2, 90, "Nice");
    seg = Write(info);
    EXPECT_EQ(seg.substr(26, 4), BE32(kept.size()));
    EXPECT_EQ(seg.substr(30, kept.size()), kept);
}

TEST(ImgIptcReadWrite, ExtendedLengthDatasetIsReadWhole) {
    const Bytes big(70000, 'r');
    const Bytes data = Bytes("\x1C\x02\x2D\x80\x04", 5) + BE32(70000) + big + Dataset(2, 90, "Rome");
    TImageInfo info;
    info.CreateIptcData();
    TIPTCReader reader(info);
    reader.ReadIptcRecords(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    ASSERT_EQ(info.IptcData->TagCount(), 2);
    EXPECT_EQ(info.IptcData->TagByIndex(0)->GetAsString(), big);
    EXPECT_EQ(info.IptcData->TagByIndex(1)->GetAsString(), "Rome");
    // Kept as read, with the same length form.
    EXPECT_EQ(TagBytes(info, *info.IptcData->TagByIndex(0)), data.substr(0, 9 + 70000));
}

TEST(ImgIptcReadWrite, KeptDatasetsAreWrittenWithTheBytesThatWereRead) {
    const Bytes datasets[] = {
        Dataset(2, 90, "Caf\xE9"),                         // Windows-1252, not UTF-8
        Dataset(2, 25, "one, two"),                        // one keyword holding ", "
        Dataset(2, 25, Bytes(70, 'k')),                    // longer than the keyword limit
        Dataset(2, 105, "odd"),                            // odd length, no pad
        Dataset(2, 55, "2024xx01"),                        // a date the strict parser refuses
        Dataset(2, 60, "123456"),                          // a time without its zone
        Dataset(2, 10, "x"),                               // an urgency that is no digit
        Bytes("\x1C\x02\x00\x00\x01\x07", 6),              // RecordVersion of one byte
        Bytes("\x1C\x02\x78\x80\x02", 5) + BE16(3) + "abc",  // extended form for a short value
    };
    Bytes data;
    for (const Bytes& d : datasets) data += d;
    TImageInfo info;
    Read(info, Payload(Block(0x0404, "", data)));
    EXPECT_EQ(info.IptcData->TagByID(kCity)->GetAsString(), "Caf\xC3\xA9");
    EXPECT_EQ(info.IptcData->TagByID(kKeyWords)->GetAsString(), "one, two, " + Bytes(70, 'k'));
    EXPECT_EQ(info.Warnings.size(), 1u);  // the urgency
    const Bytes seg = Write(info);
    Bytes want;
    for (const Bytes& d : datasets) want += d;
    EXPECT_EQ(seg.substr(30, want.size()), want);
    // Written from the tags (one changed), the others keep their bytes; the
    // length takes its short form.
    info.IptcData->TagByID(kCity)->SetAsString("Nice");
    want.replace(0, datasets[0].size(), Dataset(2, 90, "Nice"));
    want.replace(want.size() - 10, 7, Bytes("\x1C\x02\x78\x00\x03", 5));
    EXPECT_EQ(Write(info).substr(30, want.size()), want);
}

TEST(ImgIptcReadWrite, ChangedTagsAreWrittenFromTheirValue) {
    TImageInfo info;
    Read(info, Payload(Block(0x0404, "", Dataset(2, 90, "Rome") + Dataset(2, 25, "a"))));
    info.IptcData->TagByID(kCity)->SetAsString("Nice");
    info.IptcData->TagByID(kKeyWords)->SetAsString("x, y");
    const Bytes seg = Write(info);
    const Bytes want = Dataset(2, 90, Bytes("Nice", 4)) + Dataset(2, 25, Bytes("x\0", 2)) + Dataset(2, 25, Bytes("y\0", 2));
    EXPECT_EQ(seg.substr(30, want.size()), want);
}

TEST(ImgIptcReadWrite, DatasetEncoding) {
    ImgMetaEnvironment().UtcBiasMinutes = [] { return 0; };
    TImageInfo info;
    info.CreateIptcData();
    struct Case {
        const char* what;
        TTagID id;
        std::function<void(TTag&)> set;
        Bytes bytes;
    } cases[] = {
        {"three characters", kCity, [](TTag& t) { t.SetAsString("abc"); }, Bytes("\x1C\x02\x5A\x00\x04" "abc\0", 9)},
        {"record version", 0x83BB0200, [](TTag& t) { t.SetAsInteger(4); }, Bytes("\x1C\x02\x00\x00\x02\x00\x04", 7)},
        {"date", 0x83BB0237, [](TTag& t) { dynamic_cast<TIptcDateTag&>(t).SetAsDate(rtl::EncodeDate(2024, 5, 1)); },
         Bytes("\x1C\x02\x37\x00\x08" "20240501", 13)},
        {"time", 0x83BB023C, [](TTag& t) { dynamic_cast<TIptcTimeTag&>(t).SetAsTime(rtl::EncodeTime(1, 2, 3, 0)); },
         Bytes("\x1C\x02\x3C\x00\x0C" "010203+0000\0", 17)},
        {"empty keyword", kKeyWords, [](TTag& t) { t.SetAsString("a, , b"); },
         Bytes("\x1C\x02\x19\x00\x02" "a\0" "\x1C\x02\x19\x00\x00" "\x1C\x02\x19\x00\x02" "b\0", 19)},
        {"40000 bytes", 0x83BB022D, [](TTag& t) { t.SetAsString(Bytes(40000, 'v')); },
         Bytes("\x1C\x02\x2D\x80\x02", 5) + BE16(40000) + Bytes(40000, 'v')},
        {"70000 bytes", 0x83BB0278, [](TTag& t) { t.SetAsString(Bytes(70000, 'v')); },
         Bytes("\x1C\x02\x78\x80\x04", 5) + BE32(70000) + Bytes(70000, 'v')},
    };
    for (const Case& c : cases) {
        auto tag = NewTag(c.id);
        c.set(*tag);
        EXPECT_EQ(TagBytes(info, *tag), c.bytes) << c.what;
    }
    auto little = TTag::CreateForDef(*FindIptcTagDef(0x83BB0200), false);
    little->SetAsInteger(0x0104);
    EXPECT_EQ(TagBytes(info, *little), Bytes("\x1C\x02\x00\x00\x02\x01\x04", 7));
    ImgMetaEnvironment().UtcBiasMinutes = nullptr;
}

TEST(ImgIptcReadWrite, TagsWithoutBlocksGetOneIptcBlock) {
    TImageInfo info;
    auto tag = NewTag(kCity);
    tag->SetAsString("Rome");
    info.CreateIptcData()->AddTag(std::move(tag));
    const Bytes seg = Write(info);
    EXPECT_EQ(seg.substr(4), Payload("8BIM\x04\x04" + Bytes(2, '\0') + BE32(9) + Dataset(2, 90, Bytes("Rome", 4)) +
                                     Bytes(1, '\0')));
    EXPECT_EQ(info.IptcData->ImageResourceBlockCount(), 1);
}

TEST(ImgIptcReadWrite, OnlyJpegIsWritten) {
    TImageInfo info;
    info.CreateIptcData();
    rtl::TMemoryStream out;
    TIPTCWriter writer(info);
    EXPECT_EQ(writer.SegmentStart, -1);
    try {
        writer.WriteToStream(out, ifTiff);
        ADD_FAILURE();
    } catch (const EImgMetaWriter& e) {
        EXPECT_EQ(e.Message(), "Image format not supported.");
    }
}

TEST(ImgIptcReadWrite, ReadIptcRecordsCreatesTheDataAndReplacesHeldTags) {
    TImageInfo info;
    TIPTCReader reader(info);
    const Bytes one = Dataset(2, 90, "Rome");
    reader.ReadIptcRecords(std::span(reinterpret_cast<const uint8_t*>(one.data()), one.size()));
    ASSERT_NE(info.IptcData, nullptr);
    const Bytes two = Dataset(2, 25, "k");
    reader.ReadIptcRecords(std::span(reinterpret_cast<const uint8_t*>(two.data()), two.size()));
    ASSERT_EQ(info.IptcData->TagCount(), 1);
    EXPECT_EQ(info.IptcData->TagByIndex(0)->TagID, kKeyWords);
    reader.ReadIptcRecords({});
    EXPECT_EQ(info.IptcData->TagCount(), 0);
}

TEST(ImgIptcReadWrite, EveryCutAndEveryFlippedByteFailsCleanly) {
    const Bytes data = Dataset(2, 25, "alpha") + Bytes("\x1C\x02\x78\x80\x04", 5) + BE32(3) + "cap" +
                       Dataset(2, 0, Bytes("\x00\x04", 2)) + Dataset(1, 90, "\x1B%G") + Dataset(2, 55, "20240501");
    const Bytes payload = Payload(Block(0x0404, "ab", data) + Block(0x040C, "", "thumb"));
    auto tryRead = [](const Bytes& p) {
        TImageInfo info;
        try {
            Read(info, p);
            Write(info);
        } catch (const EImgMetaReader&) {
        }
    };
    for (size_t n = 0; n <= payload.size(); ++n) tryRead(payload.substr(0, n));
    for (size_t i = 14; i < payload.size(); ++i)
        for (char flip : {'\xFF', '\x80', '\0'}) {
            Bytes p = payload;
            p[i] = flip;
            tryRead(p);
        }
}
