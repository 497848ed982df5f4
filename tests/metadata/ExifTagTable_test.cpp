#include "metadata/ExifTagTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "metadata/ExifTags.h"

namespace {

int Count(const TTagDefList& list, bool (*pred)(const TTagDef&)) {
    int n = 0;
    for (const auto& d : list) n += pred(*d) ? 1 : 0;
    return n;
}

bool NamesClass(const TTagDef& d) {
    return d.TagClass != TagClassOf<TIntegerTag>() && d.TagClass != TagClassOf<TFloatTag>() &&
           d.TagClass != TagClassOf<TStringTag>() && d.TagClass != TagClassOf<TBinaryTag>();
}

}  // namespace

// First in the file: the first use of the table comes from several threads.
TEST(ExifTagTable, BuiltOnceWhenFirstUsedFromSeveralThreads) {
    std::vector<const TTagDefList*> seen(8, nullptr);
    std::vector<int> counts(8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const TTagDef* d = FindExifTagDefByName("DateTimeOriginal");
            seen[size_t(i)] = &ExifTagDefs();
            counts[size_t(i)] = d ? ExifTagDefs().Count() : -1;
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[size_t(i)], seen[0]);
        EXPECT_EQ(counts[size_t(i)], 218);
    }
    BuildExifTagDefs();  // a second build changes nothing
    EXPECT_EQ(&ExifTagDefs(), seen[0]);
    EXPECT_EQ(ExifTagDefs().Count(), 218);
}

TEST(ExifTagTable, Census) {
    const TTagDefList& t = ExifTagDefs();
    ASSERT_EQ(t.Count(), 218);

    std::map<TTagGroup, int> groups;
    std::map<uint16_t, int> parents;
    std::map<TTagType, int> types;
    std::set<TTagClass> classes;
    for (const auto& d : t) {
        ++groups[d->Group];
        ++parents[TagParentOf(d->TagID)];
        ++types[d->TagType];
        if (NamesClass(*d)) classes.insert(d->TagClass);
    }
    EXPECT_EQ(parents, (std::map<uint16_t, int>{{0x0001, 65}, {0x0002, 13}, {0x8769, 103}, {0x8825, 32}, {0xA005, 5}}));
    EXPECT_EQ(groups, (std::map<TTagGroup, int>{
                          {tgExifPrimary, 65}, {tgExifThumbnail, 13}, {tgExifSub, 103}, {tgExifGps, 32}, {tgExifInterop, 5}}));
    EXPECT_EQ(types, (std::map<TTagType, int>{{ttShort, 59}, {ttAscii, 54}, {ttRational, 44}, {ttLong, 28},
                                              {ttUndefined, 26}, {ttSRational, 4}, {ttByte, 2}, {ttSLong, 1}}));
    EXPECT_EQ(Count(t, NamesClass), 29);
    EXPECT_EQ(classes.size(), 12u);
    EXPECT_EQ(Count(t, [](const TTagDef& d) { return d.ReadOnly; }), 10);
    EXPECT_EQ(Count(t, [](const TTagDef& d) { return !d.LookupList.empty(); }), 49);
    EXPECT_EQ(Count(t, [](const TTagDef& d) { return !d.FormatText.empty(); }), 10);
    EXPECT_EQ(Count(t, [](const TTagDef& d) { return d.Description.empty(); }), 12);
    EXPECT_EQ(Count(t, [](const TTagDef& d) { return d.Count == 65535; }), 4);

    // The table starts with two interoperability rows and ends with the GPS rows.
    EXPECT_EQ(t[0]->Name, "InterOpIndex");
    EXPECT_EQ(t[1]->Name, "InterOpVersion");
    for (int i = 218 - 32; i < 218; ++i) EXPECT_EQ(t[i]->Group, tgExifGps) << i;
}

TEST(ExifTagTable, SharedNamesComeInDirectoryOrder) {
    // IFD0, then the EXIF sub-directory, then IFD1.
    const std::map<TTagGroup, int> rank = {{tgExifPrimary, 0}, {tgExifSub, 1}, {tgExifThumbnail, 2}};
    std::map<std::string, std::vector<TTagGroup>> byName;
    for (const auto& d : ExifTagDefs()) byName[d->Name].push_back(d->Group);
    int shared = 0;
    for (const auto& [name, gs] : byName) {
        if (gs.size() < 2 || gs[0] == gs[1]) continue;
        ++shared;
        for (size_t i = 1; i < gs.size(); ++i) EXPECT_LT(rank.at(gs[i - 1]), rank.at(gs[i])) << name;
    }
    EXPECT_EQ(shared, 16);
}

TEST(ExifTagTable, Searches) {
    struct ByName {
        const char* text;
        TTagID id;  // 0: not found
    };
    const ByName byName[] = {
        {"DateTimeOriginal", 0x87699003}, {"DateTime", 0x00010132},         {"datetime", 0x00010132},
        {"Thumbnail.DateTime", 0x00020132}, {"IFD1.DateTime", 0x00020132},  {"Exif.DateTime", 0x87690132},
        {"primary.DATETIME", 0x00010132}, {"GPS.DateTime", 0},              {"Exif.FocalLength", 0x8769920A},
        {"Exif.FocalPlaneXResolution", 0x8769A20E}, {"Exif.FocalPlaneResolutionX", 0},
        {"IFD0.DateTimeOriginal", 0},     {"Thumbnail.Orientation", 0x00020112}, {".Orientation", 0x00010112},
        {"ImageNumber", 0x87699211},      {"Exif.ImageHistory", 0x87699213}, {"SecurityClassification", 0x87699212},
        {"INTEROP.InterOpIndex", 0xA0050001}, {"InterOperability.RelatedImageWidth", 0xA0051001},
        {"GPS.GPSLatitude", 0x88250002},  {"Rating", 0x00014746},            {"NoSuchTag", 0},
        {"", 0},
    };
    for (const ByName& c : byName) {
        const TTagDef* d = FindExifTagDefByName(c.text);
        EXPECT_EQ(d ? d->TagID : 0u, c.id) << c.text;
    }

    struct ByID {
        TTagID id;
        const char* name;
    };
    const ByID byID[] = {{0x00010101, "ImageHeight"}, {0x00020101, "ThumbnailHeight"}, {0x000183BB, "IPTC/NAA"},
                         {0x87699003, "DateTimeOriginal"}, {0x12345678, nullptr}, {0x00000132, nullptr}};
    for (const ByID& c : byID) {
        const TTagDef* d = FindExifTagDef(c.id);
        EXPECT_EQ(d ? d->Name : std::string("(none)"), c.name ? c.name : "(none)") << std::hex << c.id;
    }
    EXPECT_EQ(FindExifTagDef(0x000183BB)->TagType, ttLong);

    struct ByNumber {
        uint16_t number;
        TTagID id;
    };
    const ByNumber byNumber[] = {{0x8769, 0x00018769}, {0x8825, 0x00018825}, {0xA005, 0x8769A005},
                                 {0x0001, 0xA0050001}, {0x0002, 0xA0050002}, {0x0132, 0x00010132},
                                 {0x0112, 0x00010112}, {0x0100, 0x00010100}, {0x9C9B, 0x00019C9B},
                                 {0xFFFF, 0}};
    for (const ByNumber& c : byNumber) {
        const TTagDef* d = FindExifTagDefByNumber(c.number);
        EXPECT_EQ(d ? d->TagID : 0u, c.id) << std::hex << c.number;
    }
}

TEST(ExifTagTable, RowsInFull) {
    struct Row {
        TTagID id;
        TTagClass cls;
        const char* format;
        bool readOnly;
    };
    const Row rows[] = {
        {0x00018769, TagClassOf<TSubIFDTag>(), "", true},
        {0x00018825, TagClassOf<TSubIFDTag>(), "", false},
        {0x8769A005, TagClassOf<TSubIFDTag>(), "", true},
        {0x00020201, TagClassOf<TOffsetTag>(), "", false},
        {0x87699003, TagClassOf<TDateTimeTag>(), "", false},
        {0x87699202, TagClassOf<TApertureTag>(), "F/%2:.1f", false},
        {0x87699201, TagClassOf<TShutterSpeedTag>(), "", false},
        {0x8769927C, TagClassOf<TMakerNoteTag>(), "", true},
        {0x88250004, TagClassOf<TGPSPositionTag>(), "%0:.0f\xC2\xB0 %1:.0f' %2:.3f\"", false},
        {0x8769A405, TagClassOf<TIntegerTag>(), "%d mm", false},
        {0x0001C4A5, TagClassOf<TBinaryTag>(), "", true},
    };
    for (const Row& r : rows) {
        const TTagDef* d = FindExifTagDef(r.id);
        ASSERT_NE(d, nullptr) << std::hex << r.id;
        EXPECT_EQ(d->TagClass, r.cls) << d->Name;
        EXPECT_EQ(d->FormatText, r.format) << d->Name;
        EXPECT_EQ(d->ReadOnly, r.readOnly) << d->Name;
    }
    EXPECT_EQ(FindExifTagDefByName("GPSAltitudeRef")->LookupList, "0: Above sea level,1:Below sea level");
    EXPECT_EQ(FindExifTagDefByName("Thumbnail.Orientation")->LookupList,
              FindExifTagDefByName("Exif.Orientation")->LookupList);
    EXPECT_EQ(FindExifTagDefByName("ExifVersion")->Count, 4);
    EXPECT_EQ(FindExifTagDefByName("TransferFunction")->Count, 768);
    EXPECT_EQ(FindExifTagDefByName("GPSDateStamp")->Count, 11);
    EXPECT_EQ(FindExifTagDefByName("DateTime")->Description, "Date/time");
}
