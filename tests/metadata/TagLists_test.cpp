/*
 * Checks the two containers of the tag code: the table of tag definitions and the list that owns
 * live tags. Both rest on ids whose upper half names the parent directory and whose lower half is
 * the tag number. Adding a definition derives its group and default class, and the searches then
 * find rows by full id, number, name or parent. For live tags, the group is found by following
 * parent pointers through the list itself. SampleTable supplies the rows for the searches and the
 * shared table, so its order and size are part of the expected results.
 */
#include "metadata/TagLists.h"

#include <gtest/gtest.h>

namespace {

// The group comes from the upper half of the id alone: 0x87699003 has parent 0x8769 and lands in
// tgExifSub. Parents 0x0000 and 0x83BB are not recognised and give tgUnknown.
TEST(TagDefList, AddTagWorksOutTheGroup) {
    TTagDefList list;
    struct Case {
        TTagID id;
        TTagGroup group;
    } cases[] = {
        {0x87699003, tgExifSub},      {0x00020201, tgExifThumbnail}, {0x00000132, tgUnknown},
        {0x00010132, tgExifPrimary},  {0x88250001, tgExifGps},       {0xA0050001, tgExifInterop},
        {0x927C0001, tgExifMakerNote}, {0x83BB0205, tgUnknown},
    };
    for (const Case& c : cases) {
        list.AddShortRow(c.id, "X", 1, "", "", "", nullptr, false);
        // The list grows through the loop, so the row just added is the last one.
        EXPECT_EQ(list[list.Count() - 1]->Group, c.group) << std::hex << c.id;
    }
}

// A null class asks for the default of the type, and an explicit class is kept. ASCII rows take no
// format text, so theirs stays empty.
TEST(TagDefList, AddTagFields) {
    TTagDefList list;
    list.AddRationalRow(0x0001011A, "XResolution", 1, "Horizontal", "1:a", "%2:.0f", nullptr, true);
    list.AddAsciiRow(0x00010132, "DateTime", 20, "Date", "", TagClassOf<TStringTag>(), false);
    list.AddByteRow(1, "B", 1, "", "", "", nullptr, false);
    list.AddLongRow(2, "L", 1, "", "", "", nullptr, false);
    // 65535 is the largest value the 16-bit Count can hold.
    list.AddUndefinedRow(3, "U", 65535, "", "", "", nullptr, false);
    list.AddSLongRow(4, "SL", 1, "", "", "", nullptr, false);
    list.AddSRationalRow(5, "SR", 1, "", "", "", nullptr, false);
    const TTagDef* d = list[0];
    EXPECT_EQ(d->TagID, 0x0001011Au);
    EXPECT_EQ(d->Name, "XResolution");
    EXPECT_EQ(d->Description, "Horizontal");
    EXPECT_EQ(d->TagType, ttRational);
    EXPECT_EQ(d->Count, 1);
    EXPECT_EQ(d->LookupList, "1:a");
    EXPECT_EQ(d->FormatText, "%2:.0f");
    EXPECT_EQ(d->TagClass, TagClassOf<TFloatTag>());
    EXPECT_TRUE(d->ReadOnly);
    EXPECT_EQ(list[1]->TagType, ttAscii);
    EXPECT_EQ(list[1]->FormatText, "");
    // Both arrays follow the order of the Add calls above, so a new row needs a new entry in each,
    // or the loop reads past their end.
    const TTagType types[] = {ttRational, ttAscii, ttByte, ttLong, ttUndefined, ttSLong, ttSRational};
    const TTagClass classes[] = {TagClassOf<TFloatTag>(),   TagClassOf<TStringTag>(), TagClassOf<TIntegerTag>(),
                                 TagClassOf<TIntegerTag>(), TagClassOf<TBinaryTag>(), TagClassOf<TIntegerTag>(),
                                 TagClassOf<TFloatTag>()};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i]->TagType, types[i]) << i;
        EXPECT_EQ(list[i]->TagClass, classes[i]) << i;
    }
    EXPECT_EQ(list[4]->Count, 65535);
}

TEST(TagDefList, RefusedTypes) {
    TTagDefList list;
    // Codes 11 and 12, float and double, are refused here because no class is given. The ttFloat
    // row further down is accepted because it names TFloatTag.
    for (int type : {0, 11, 12, 14, 255}) {
        try {
            list.AddTag(1, "F", TTagType(type), 1, "", "", "", nullptr, false);
            ADD_FAILURE() << type;
        } catch (const EImgMeta& e) {
            EXPECT_EQ(e.Message(), "[TTagDefList.AddTag] TagType not supported.");
        }
    }
    // A refused row must leave nothing behind in the list.
    EXPECT_EQ(list.Count(), 0);
    list.AddTag(1, "F", ttFloat, 1, "", "", "", TagClassOf<TFloatTag>(), false);
    list.AddTag(2, "S", ttSShort, 1, "", "", "", nullptr, false);
    list.AddTag(3, "I", ttIFD, 1, "", "", "", nullptr, false);
    // ASSERT stops the test here if a row is missing, since the checks below index into the list.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1]->TagClass, TagClassOf<TIntegerTag>());
    EXPECT_EQ(list[2]->TagClass, TagClassOf<TSubIFDTag>());
}

// The order matters because the tests refer to rows by index. DateTime and Orientation each appear
// under two parents, so a search by name or number alone has more than one candidate.
TTagDefList SampleTable() {
    TTagDefList l;
    l.AddLongRow(0x00018769, "ExifOffset", 1, "", "", "", TagClassOf<TSubIFDTag>(), true);
    l.AddAsciiRow(0x00010132, "DateTime", 20, "", "", nullptr, false);
    l.AddShortRow(0x00010112, "Orientation", 1, "", "", "", nullptr, false);
    l.AddShortRow(0x00020112, "Orientation", 1, "", "", "", nullptr, false);
    l.AddAsciiRow(0x87690132, "DateTime", 20, "", "", nullptr, false);
    l.AddAsciiRow(0x87699003, "DateTimeOriginal", 20, "", "", nullptr, false);
    l.AddLongRow(0x8769A005, "InterOpOffset", 1, "", "", "", TagClassOf<TSubIFDTag>(), true);
    return l;
}

TEST(TagDefList, Searches) {
    const TTagDefList l = SampleTable();
    // Searches return the row in the table and not a copy, so plain pointer comparison is enough.
    EXPECT_EQ(l.FindDefByID(0x87690132), l[4]);
    EXPECT_EQ(l.FindDefByID(0x12345678), nullptr);
    // Number 0x0132 occurs in rows 1 and 4, and the first one wins.
    EXPECT_EQ(l.FindDefByNumber(0x0132), l[1]);
    EXPECT_EQ(l.FindDefByNumber(0x9003), l[5]);
    EXPECT_EQ(l.FindDefByNumber(0x0001), nullptr);
    // A prefix limits the search to one group, and case is ignored. "Primary" and "IFD0" mean the
    // same group, as do "Thumbnail" and "IFD1". A leading dot means any group, while a prefix with
    // no name after it finds nothing.
    struct Case {
        const char* text;
        int index;  // -1: none
    } cases[] = {
        {"DateTime", 1},        {"EXIF.DateTime", 4},        {"Primary.DateTime", 1},
        {"ifd0.datetime", 1},   {"IFD0.DateTimeOriginal", -1}, {"Thumbnail.Orientation", 3},
        {"IFD1.Orientation", 3}, {".DateTimeOriginal", 5},     {"GPS.DateTime", -1},
        {"Nothing", -1},        {"", -1},                     {"EXIF.", -1},
    };
    for (const Case& c : cases) {
        const TTagDef* want = c.index < 0 ? nullptr : l[c.index];
        EXPECT_EQ(l.FindDefByName(c.text), want) << c.text;
    }
    // The parent of 0x87690132 is 0x8769, which is the tag number of row 0. Parent 0x0001 is no
    // row's number, so the answer is -1.
    EXPECT_EQ(l.IndexOfParentDef(0x87690132), 0);
    EXPECT_EQ(l.IndexOfParentDef(0x00010132), -1);
}

// Sets just the id and an integer type that TIntegerTag can hold. The list tests look at nothing
// else.
TTagDef TagDef(TTagID id) {
    TTagDef d;
    d.TagID = id;
    d.TagType = ttLong;
    return d;
}

TEST(TagList, GroupOfTag) {
    TTagList tags;
    // Well-known parents are resolved without any entry in the list. Others need a pointer tag
    // whose number equals the parent.
    EXPECT_EQ(tags.GroupOfTag(0xA0050001), tgExifInterop);
    EXPECT_EQ(tags.GroupOfTag(0x12340001), tgUnknown);
    tags.Add(std::make_unique<TIntegerTag>(TagDef(0x00011234), 0));  // pointer to a directory 1234 in IFD0
    EXPECT_EQ(tags.GroupOfTag(0x12340001), tgExifPrimary);
    tags.Add(std::make_unique<TIntegerTag>(TagDef(0x12345678), 0));  // pointer to 5678 inside 1234
    // This takes two steps: parent 5678 leads to tag 0x12345678, whose parent 1234 leads to
    // 0x00011234, whose parent 0001 is the primary group.
    EXPECT_EQ(tags.GroupOfTag(0x56780001), tgExifPrimary);
    EXPECT_EQ(tags.GroupOfTag(0xA0050001), tgExifInterop);
    EXPECT_EQ(tags.GroupOfTag(0x83BB0205), tgUnknown);
    // An entry that is its own parent, and a cycle of two, end as unknown.
    TTagList loops;
    // Tag 0x44444444 has number 4444 and parent 4444, so it points at itself. The next two point
    // at each other: 5555 leads to 0x66665555, and 6666 leads back to 0x55556666. Following
    // parents without a limit would never end.
    loops.Add(std::make_unique<TIntegerTag>(TagDef(0x44444444), 0));
    loops.Add(std::make_unique<TIntegerTag>(TagDef(0x55556666), 0));
    loops.Add(std::make_unique<TIntegerTag>(TagDef(0x66665555), 0));
    EXPECT_EQ(loops.GroupOfTag(0x44444444), tgUnknown);
    EXPECT_EQ(loops.GroupOfTag(0x44440001), tgUnknown);
    EXPECT_EQ(loops.GroupOfTag(0x55550001), tgUnknown);
}

TEST(TagList, IndexesAndOwnership) {
    TTagList tags;
    tags.Add(std::make_unique<TIntegerTag>(TagDef(0x00018769), 0));
    tags.Add(std::make_unique<TIntegerTag>(TagDef(0x87699003), 0));
    // Inserting at 0 moves the two earlier tags up to indexes 1 and 2, which the searches below
    // rely on.
    tags.Insert(0, std::make_unique<TIntegerTag>(TagDef(0x00010132), 0));
    EXPECT_EQ(tags.Count(), 3);
    EXPECT_EQ(tags.IndexOfTagID(0x87699003), 2);
    EXPECT_EQ(tags.IndexOfTagID(0x1), -1);
    EXPECT_EQ(tags.IndexOfParentTag(0x87699003), 1);
    EXPECT_EQ(tags.IndexOfParentTag(0x00010132), -1);
    EXPECT_EQ(tags.IndexOf(tags[1]), 1);
    // Extract removes the tag without destroying it and passes ownership to the caller. The tag
    // can therefore go back in through Replace, which drops the one at index 0.
    auto taken = tags.Extract(0);
    EXPECT_EQ(taken->TagID, 0x00010132u);
    EXPECT_EQ(tags.Count(), 2);
    tags.Replace(0, std::move(taken));
    EXPECT_EQ(tags[0]->TagID, 0x00010132u);
    tags.Delete(1);
    EXPECT_EQ(tags.Count(), 1);
    // One tag is left, so index 1 is the first invalid one. Bad indexes throw, while the searches
    // above answer -1.
    EXPECT_THROW(tags.Items(1), rtl::ERangeError);
    EXPECT_THROW(tags.Delete(-1), rtl::ERangeError);
    EXPECT_THROW(tags.Insert(5, nullptr), rtl::ERangeError);
    try {
        tags.Items(7);
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (7)");
    }
    tags.Clear();
    EXPECT_TRUE(tags.Empty());
}

// A process-wide table built once on first use, as the tag tables are.
const TTagDefList& SharedTable() {
    // A local static is initialised once, on the first call, even when several threads arrive
    // together. Later calls return the same object.
    static const TTagDefList table = SampleTable();
    return table;
}

TEST(TagDefList, BuiltOnceOnFirstUse) {
    // Equal addresses show that the second call did not build another table.
    EXPECT_EQ(&SharedTable(), &SharedTable());
    EXPECT_EQ(SharedTable().Count(), 7);
}

}  // namespace
