/*
 * Builds tag definitions and searches the owning lists of definitions and tags. The typed row
 * methods hand their arguments to AddTag with a fixed type, and AddTag settles the class, derives
 * the group from the ID and appends the entry. Both list classes answer group and parent-index
 * questions through the same two templates, so they follow one rule. A definition's group is
 * worked out against the entries present when it is added, so the pointer tag of a directory
 * without a fixed number has to be added before the tags inside it.
 */
#include "metadata/TagLists.h"

#include "rtl/StringUtils.h"

// The flag, not the result, tells a fixed number from an open one. TagParentNone gives tgUnknown
// with fixed true, which ends the walk in GroupByParents at once; a number without a case gives
// tgUnknown with fixed false, and the walk goes on to the list.
TTagGroup FixedGroupOfParent(uint16_t parent, bool& fixed) {
    fixed = true;
    switch (parent) {
        case TagParentNone: return tgUnknown;
        case TagParentIFD0: return tgExifPrimary;
        case TagParentIFD1: return tgExifThumbnail;
        case TagParentExif: return tgExifSub;
        case TagParentGps: return tgExifGps;
        case TagParentMakerNote: return tgExifMakerNote;
        case TagParentInterop: return tgExifInterop;
        default: fixed = false; return tgUnknown;
    }
}

namespace {

// The group rule over any list of entries with a TagID: a fixed directory
// number, else the group of the first entry whose tag number is the ID's
// high 16 bits. A chain that comes back to an ID already seen (an entry that
// is its own parent, or a cycle) ends as tgUnknown.
template <class List>
TTagGroup GroupByParents(const List& list, TTagID id) {
    // A chain without a cycle visits the starting ID and then each entry at most once, so Count()
    // + 1 rounds are enough to reach its end. Running out of rounds means the chain loops.
    const int limit = list.Count();
    for (int steps = 0; steps <= limit; ++steps) {
        bool fixed;
        const uint16_t parent = TagParentOf(id);
        TTagGroup g = FixedGroupOfParent(parent, fixed);
        if (fixed) return g;
        // For the ID 0x12340005 and an entry 0x87691234, the parent 0x1234 is not fixed, so the
        // walk moves to that entry, whose parent 0x8769 gives tgExifSub.
        const TTagID* next = nullptr;
        for (const auto& e : list)
            if (TagNumberOf(e->TagID) == parent) {
                next = &e->TagID;
                break;
            }
        // An entry that is its own parent stops here at once; longer cycles are left to the round
        // limit.
        if (!next || *next == id) return tgUnknown;
        id = *next;
    }
    return tgUnknown;
}

// Looks one level up and compares tag numbers only. When two directories hold the same number, the
// earlier entry in the list is taken.
template <class List>
int IndexOfParent(const List& list, TTagID id) {
    const uint16_t parent = TagParentOf(id);
    int i = 0;
    for (const auto& e : list) {
        if (TagNumberOf(e->TagID) == parent) return i;
        ++i;
    }
    return -1;
}

}  // namespace

// ---- TTagDefList

void TTagDefList::AddTag(TTagID id, std::string_view name, TTagType type, uint16_t count,
                         std::string_view description, std::string_view lookupList, std::string_view formatText,
                         TTagClass tagClass, bool readOnly) {
    // Classes of the types without a class of their own here: FLOAT and DOUBLE
    // (and no type) need one given.
    static constexpr bool refused[TagTypeCount] = {true,  false, false, false, false, false, false,
                                                   false, false, false, false, true,  true,  false};
    // A given class skips the type check altogether, so the type is then stored as it came.
    if (!tagClass) {
        // The validity test has to stand first: it keeps the index into refused within its
        // TagTypeCount entries.
        if (!IsValidTagType(type) || refused[type]) throw EImgMeta("[TTagDefList.AddTag] TagType not supported.");
        tagClass = DefaultTagClasses[type];
    }
    auto def = std::make_unique<TTagDef>();
    def->TagID = id;
    // Done before Add, so the new entry cannot be found as its own parent. GroupOfTag is virtual,
    // so a derived list's rule applies here too.
    def->Group = GroupOfTag(id);
    def->TagType = type;
    def->Count = count;
    def->Name = name;
    def->Description = description;
    def->LookupList = lookupList;
    def->FormatText = formatText;
    def->ReadOnly = readOnly;
    def->TagClass = tagClass;
    Add(std::move(def));
}

// These methods differ only in the type they pass on. AddAsciiRow stands apart because it has no
// format text parameter.
#define TV_TYPED_ROW(Func, Type)                                                                                    \
    void TTagDefList::Func(TTagID id, std::string_view name, uint16_t count, std::string_view description,          \
                           std::string_view lookupList, std::string_view formatText, TTagClass tagClass,             \
                           bool readOnly) {                                                                          \
        AddTag(id, name, Type, count, description, lookupList, formatText, tagClass, readOnly);                      \
    }
TV_TYPED_ROW(AddByteRow, ttByte)
TV_TYPED_ROW(AddShortRow, ttShort)
TV_TYPED_ROW(AddLongRow, ttLong)
TV_TYPED_ROW(AddRationalRow, ttRational)
TV_TYPED_ROW(AddUndefinedRow, ttUndefined)
TV_TYPED_ROW(AddSLongRow, ttSLong)
TV_TYPED_ROW(AddSRationalRow, ttSRational)
#undef TV_TYPED_ROW

void TTagDefList::AddAsciiRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                              std::string_view lookupList, TTagClass tagClass, bool readOnly) {
    AddTag(id, name, ttAscii, count, description, lookupList, "", tagClass, readOnly);
}

TTagDef* TTagDefList::FindDefByID(TTagID id) const {
    for (const auto& d : *this)
        if (d->TagID == id) return d.get();
    return nullptr;
}

// Ignores the directory half of the ID, so a number used in several directories gives whichever
// definition was listed first.
TTagDef* TTagDefList::FindDefByNumber(uint16_t number) const {
    for (const auto& d : *this)
        if (TagNumberOf(d->TagID) == number) return d.get();
    return nullptr;
}

// The text is split at its first dot, so a name that contains a dot itself is reached only with a
// prefix: "G.A.B" looks for "A.B" in group "G". An empty prefix, as in ".Name", matches every
// group.
TTagDef* TTagDefList::FindDefByName(std::string_view text) const {
    std::string_view group, name = text;
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        group = text.substr(0, dot);
        name = text.substr(dot + 1);
    }
    for (const auto& d : *this) {
        if (!rtl::SameText(d->Name, name)) continue;
        if (group.empty()) return d.get();
        // A group value beyond the name tables is treated as entry 0, which keeps both lookups in
        // range.
        const int g = d->Group < TagGroupCount ? d->Group : 0;
        if (rtl::SameText(GroupShortNames[g], group) || rtl::SameText(GroupLongNames[g], group)) return d.get();
    }
    return nullptr;
}

TTagGroup TTagDefList::GroupOfTag(TTagID id) const { return GroupByParents(*this, id); }

int TTagDefList::IndexOfParentDef(TTagID id) const { return IndexOfParent(*this, id); }

// ---- TTagList

TTagGroup TTagList::GroupOfTag(TTagID id) const { return GroupByParents(*this, id); }

int TTagList::IndexOfParentTag(TTagID id) const { return IndexOfParent(*this, id); }

// Compares the whole ID, so the same tag number under another directory is no match.
int TTagList::IndexOfTagID(TTagID id) const {
    int i = 0;
    for (const auto& t : *this) {
        if (t->TagID == id) return i;
        ++i;
    }
    return -1;
}
