#include "metadata/ImgIptcData.h"

#include <gtest/gtest.h>

#include <string>

#include "metadata/ImgMetaEnvironment.h"

namespace {

template <class T = TTag>
std::unique_ptr<T> NewTag(TTagID id) {
    const TTagDef* def = FindIptcTagDef(id);
    EXPECT_NE(def, nullptr) << id;
    std::unique_ptr<TTag> tag = TTag::CreateForDef(*def, true);
    T* typed = dynamic_cast<T*>(tag.get());
    EXPECT_NE(typed, nullptr) << id;
    tag.release();
    return std::unique_ptr<T>(typed);
}

std::string Raw(const TTag& tag) { return std::string(tag.RawData.begin(), tag.RawData.end()); }

constexpr TTagID kKeyWords = 0x83BB0219;
constexpr TTagID kCity = 0x83BB025A;
constexpr TTagID kUrgency = 0x83BB020A;
constexpr TTagID kDateCreated = 0x83BB0237;
constexpr TTagID kTimeCreated = 0x83BB023C;
constexpr TTagID kCharset = 0x83BB015A;

}  // namespace

TEST(ImgIptcData, TableRows) {
    EXPECT_EQ(IptcTagDefs().Count(), 49);
    struct Case {
        TTagID id;
        const char* name;
        TTagType type;
        uint16_t count;
        const char* cls;
    } cases[] = {
        {kCharset, "CodedCharacterSet", ttAscii, 32, "TIptcCodedCharacterSetTag"},
        {0x83BB0200, "RecordVersion", ttShort, 1, "TIntegerTag"},
        {0x83BB0204, "ObjectAttr", ttAscii, 68, "TIptcObjectAttrTag"},
        {kUrgency, "Urgency", ttAscii, 1, "TIptcUrgencyTag"},
        {kKeyWords, "KeyWords", ttAscii, 64, "TIptcMultiStringTag"},
        {0x83BB0225, "ExpireDate", ttAscii, 8, "TIptcStringTag"},
        {0x83BB022D, "RefService", ttAscii, 65535, "TIptcMultiStringTag"},
        {kDateCreated, "DateCreated", ttAscii, 8, "TIptcDateTag"},
        {kTimeCreated, "TimeCreated", ttAscii, 11, "TIptcTimeTag"},
        {0x83BB0278, "ImageCaption", ttAscii, 2000, "TIptcStringTag"},
        {0x83BB0287, "LangID", ttAscii, 3, "TIptcStringTag"},
    };
    for (const Case& c : cases) {
        const TTagDef* def = FindIptcTagDef(c.id);
        ASSERT_NE(def, nullptr) << c.name;
        EXPECT_EQ(def->Name, c.name);
        EXPECT_EQ(def->TagType, c.type) << c.name;
        EXPECT_EQ(def->Count, c.count) << c.name;
        EXPECT_FALSE(def->ReadOnly);
        EXPECT_TRUE(def->FormatText.empty());
        EXPECT_STREQ(def->TagClass ? def->TagClass->ClassName : "TIntegerTag", c.cls) << c.name;
    }
    EXPECT_EQ(FindIptcTagDef(0x83BB0201), nullptr);
    EXPECT_EQ(FindIptcTagDef(0x0000025A), nullptr);
    EXPECT_EQ(FindIptcTagDef(0x83BB0283)->LookupList, "P:Portrait,L:Landscape,S:Square");
    EXPECT_EQ(IptcTagID(2, 55), kDateCreated);
}

TEST(ImgIptcData, StringTagTakesMaxLengthFromTheDefinition) {
    auto tag = NewTag<TIptcStringTag>(kCity);
    EXPECT_EQ(tag->MaxLength, 32);
    EXPECT_EQ(tag->Count, 1);
    tag->SetAsString("abc");
    EXPECT_EQ(Raw(*tag), std::string("abc\0", 4));
    EXPECT_EQ(tag->Count, 4);
    tag->SetAsString("");
    EXPECT_TRUE(tag->RawData.empty());
    EXPECT_EQ(tag->Count, 0);
}

TEST(ImgIptcData, MultiStringValues) {
    auto tag = NewTag<TIptcMultiStringTag>(kKeyWords);
    tag->AddValue("alpha");
    tag->AddValue("beta");
    EXPECT_EQ(tag->GetAsString(), "alpha, beta");
    EXPECT_EQ(Raw(*tag), std::string("alpha\x01" "beta\0", 11));

    tag->SetAsString("one, two, three");
    EXPECT_EQ(Raw(*tag), std::string("one\x01two\x01three\0", 14));
    tag->SetAsString("");
    EXPECT_TRUE(tag->RawData.empty());
    EXPECT_EQ(tag->Count, 0);

    tag->AddValue(std::string(70, 'k'));
    EXPECT_EQ(tag->GetAsString(), std::string(64, 'k'));
    // A cut never splits a character: 63 bytes and a two-byte letter.
    tag->SetAsString("");
    tag->AddValue(std::string(63, 'k') + "\xC3\xA9z");
    EXPECT_EQ(tag->GetAsString(), std::string(63, 'k'));
    // The reader's form is kept whole.
    tag->SetAsString("");
    tag->AppendValueAsRead(std::string(70, 'r') + ", x");
    EXPECT_EQ(tag->GetAsString(), std::string(70, 'r') + ", x");
}

TEST(ImgIptcData, CodedCharacterSet) {
    auto tag = NewTag(kCharset);
    tag->SetAsString("utf8");
    EXPECT_EQ(Raw(*tag), std::string("\x1B%G\0", 4));
    EXPECT_EQ(tag->GetAsString(), "UTF8");
    tag->SetAsString("\x1B(B");
    EXPECT_EQ(tag->GetAsString(), "ESC ( B");
}

TEST(ImgIptcData, Urgency) {
    auto tag = NewTag(kUrgency);
    for (const char* ok : {"5", "05", ""}) {
        tag->SetAsString(ok);
        EXPECT_EQ(tag->GetAsString(), ok);
    }
    tag->SetAsString("7");
    for (const char* bad : {"10", "x", "-1"}) {
        try {
            tag->SetAsString(bad);
            ADD_FAILURE() << bad;
        } catch (const EImgMeta& e) {
            EXPECT_EQ(e.Message(), "Tag \"Urgency\" can only contain one numeric character 0..9");
        }
        EXPECT_EQ(tag->GetAsString(), "7");
    }
}

TEST(ImgIptcData, DateTag) {
    auto tag = NewTag<TIptcDateTag>(kDateCreated);
    tag->SetAsString("2024-05-01");
    EXPECT_EQ(Raw(*tag), std::string("20240501\0", 9));
    EXPECT_EQ(tag->GetAsString(), "2024-05-01");
    EXPECT_DOUBLE_EQ(tag->AsDate(), rtl::EncodeDate(2024, 5, 1));
    EXPECT_THROW(tag->SetAsString("1 May 2024"), rtl::EConvertError);
    EXPECT_EQ(tag->GetAsString(), "2024-05-01");

    tag->TStringTag::SetAsString("2024");
    EXPECT_EQ(tag->AsDate(), 0.0);
    tag->TStringTag::SetAsString("2024ab01");
    EXPECT_THROW(tag->AsDate(), rtl::EConvertError);
    tag->TStringTag::SetAsString("20240230");
    EXPECT_THROW(tag->AsDate(), rtl::EConvertError);

    tag->FormatText = "yyyymmdd";
    tag->SetAsString("20231231");
    EXPECT_EQ(Raw(*tag), std::string("20231231\0", 9));
    tag->SetAsString("2023123x");  // refused by the strict parser: day 0
    EXPECT_EQ(Raw(*tag), std::string("18991230\0", 9));
}

TEST(ImgIptcData, TimeTag) {
    ImgMetaEnvironment().UtcBiasMinutes = [] { return -90; };
    auto tag = NewTag<TIptcTimeTag>(kTimeCreated);
    tag->SetAsString("12:34:56");
    EXPECT_EQ(Raw(*tag), std::string("123456+0130\0", 12));
    EXPECT_EQ(tag->GetAsString(), "12:34:56");
    EXPECT_DOUBLE_EQ(tag->AsTime(), rtl::EncodeTime(12, 34, 56, 0));
    tag->FormatText = "hhnnss";
    tag->SetAsString("25xx00");
    EXPECT_EQ(Raw(*tag), std::string("000000+0130\0", 12));
    tag->TStringTag::SetAsString("12345");
    EXPECT_EQ(tag->AsTime(), 0.0);
    ImgMetaEnvironment().UtcBiasMinutes = nullptr;
}

TEST(ImgIptcData, AddTagReplacesByIDOrAppends) {
    TIptcData iptc;
    EXPECT_EQ(iptc.AddTag(nullptr), -1);
    auto city1 = NewTag(kCity);
    city1->SetAsString("Paris");
    EXPECT_EQ(iptc.AddTag(std::move(city1)), 0);
    EXPECT_EQ(iptc.AddTag(NewTag(kKeyWords)), 1);
    auto city2 = NewTag(kCity);
    city2->SetAsString("Rome");
    EXPECT_EQ(iptc.AddTag(std::move(city2)), 0);
    EXPECT_EQ(iptc.TagCount(), 2);
    EXPECT_EQ(iptc.TagByID(kCity)->GetAsString(), "Rome");
    EXPECT_EQ(iptc.IndexOfTagID(kKeyWords), 1);
    EXPECT_EQ(iptc.TagByID(kUrgency), nullptr);
    EXPECT_EQ(iptc.IndexOfTagID(kUrgency), -1);
}

TEST(ImgIptcData, AppendTagValueOnlyOntoMultiStringTags) {
    TIptcData iptc;
    auto source = NewTag(kCity);
    source->SetAsString("extra");
    auto city = NewTag(kCity);
    city->SetAsString("Paris");
    iptc.AppendTagValue(*source, *city);
    EXPECT_EQ(city->GetAsString(), "Paris");
    auto words = NewTag(kKeyWords);
    words->SetAsString("a");
    iptc.AppendTagValue(*source, *words);
    EXPECT_EQ(words->GetAsString(), "a, extra");
}

TEST(ImgIptcData, ResourceBlocksAreCopiesAndSurviveClearTags) {
    TIptcData iptc;
    TBytes data = {1, 2, 3};
    iptc.AddImageResourceBlock(0x040C, "thumb", data);
    data[0] = 9;
    iptc.AddImageResourceBlock(0x0404, "", {});
    iptc.AddTag(NewTag(kCity));
    iptc.ClearTags();
    EXPECT_EQ(iptc.TagCount(), 0);
    ASSERT_EQ(iptc.ImageResourceBlockCount(), 2);
    uint16_t id = 0;
    std::string name;
    TBytes got;
    iptc.GetImageResourceBlock(0, id, name, got);
    EXPECT_EQ(id, 0x040C);
    EXPECT_EQ(name, "thumb");
    EXPECT_EQ(got, (TBytes{1, 2, 3}));
    iptc.GetImageResourceBlock(1, id, name, got);
    EXPECT_EQ(id, 0x0404);
    EXPECT_TRUE(got.empty());
}

TEST(ImgIptcData, DatasetsAsReadHoldWhileTheValueIsUnchanged) {
    TIptcData iptc;
    auto city = NewTag(kCity);
    city->SetAsString("Caf\xC3\xA9");
    iptc.AddTag(std::move(city));
    const TBytes latin1 = {'C', 'a', 'f', 0xE9};
    iptc.NoteDatasetAsRead(kCity, latin1, false);
    const TTag& held = *iptc.TagByID(kCity);
    ASSERT_NE(iptc.DatasetsAsRead(held), nullptr);
    EXPECT_EQ(*iptc.DatasetsAsRead(held), std::vector<TBytes>{latin1});
    iptc.TagByID(kCity)->SetAsString("Nice");
    EXPECT_EQ(iptc.DatasetsAsRead(held), nullptr);
}
