#include "metadata/ExifData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "metadata/ExifTagTable.h"
#include "metadata/ExifTags.h"
#include "rtl/StringUtils.h"
#include "rtl/Stream.h"

namespace {

bool GroupHasName(int group, std::string_view text) {
    return rtl::SameText(GroupShortNames[group], text) || rtl::SameText(GroupLongNames[group], text);
}

}  // namespace

TExifData::TExifData(bool bigEndian) : BigEndian(bigEndian) { BuildExifTagDefs(); }

TTag* TExifData::TagByID(TTagID id) const {
    const int i = IndexOfTagID(id);
    return i < 0 ? nullptr : TagByIndex(i);
}

int TExifData::IndexOfTagByName(std::string_view name) const {
    const size_t dot = name.find('.');
    // An empty group names no group, as in the definition table's look-up.
    if (dot == 0) name.remove_prefix(1);
    if (dot == 0 || dot == std::string_view::npos) {
        for (int i = 0; i < TagCount(); ++i)
            if (rtl::SameText(TagByIndex(i)->Name, name)) return i;
        return -1;
    }
    const std::string_view groupText = name.substr(0, dot);
    const std::string_view tagName = name.substr(dot + 1);
    for (int g = 0; g < TagGroupCount; ++g) {
        if (!GroupHasName(g, groupText)) continue;
        for (int i = 0; i < TagCount(); ++i) {
            const TTag* tag = TagByIndex(i);
            if (tag->Group == g && rtl::SameText(tag->Name, tagName)) return i;
        }
    }
    return -1;
}

TTag* TExifData::TagByName(std::string_view name) const {
    const int i = IndexOfTagByName(name);
    return i < 0 ? nullptr : TagByIndex(i);
}

TTag* TExifData::PhotoDateTag(uint16_t number) const {
    const uint16_t usual = number == 0x0132 ? TagParentIFD0 : TagParentExif;
    if (TTag* tag = TagByID(MakeTagID(usual, number))) return tag;
    return TagByID(MakeTagID(usual == TagParentIFD0 ? TagParentExif : TagParentIFD0, number));
}

std::vector<TTag*> TExifData::PhotoDateTags() const {
    std::vector<TTag*> tags;
    for (const uint16_t number : PhotoDateNumbers)
        for (const uint16_t parent : {TagParentIFD0, TagParentExif})
            if (TTag* tag = TagByID(MakeTagID(parent, number))) tags.push_back(tag);
    return tags;
}

rtl::TDateTime PhotoDateOf(const TTag& tag) {
    if (const auto* date = dynamic_cast<const TDateTimeTag*>(&tag)) return date->GetAsDateTime();
    const auto* text = reinterpret_cast<const char*>(tag.RawData.data());
    return TDateTimeTag::ParseExifDateTime(std::string_view(text, strnlen(text, tag.RawData.size())));
}

void SetPhotoDate(TTag& tag, rtl::TDateTime value) {
    if (auto* date = dynamic_cast<TDateTimeTag*>(&tag)) return date->SetAsDateTime(value);
    const std::string text = TDateTimeTag::ExifText(value, tag.Name);
    tag.RawData.assign(text.begin(), text.end());
    tag.RawData.push_back(0);
    tag.Count = int32_t(tag.RawData.size());
    tag.TagType = ttAscii;
    tag.DateAssigned = true;
}

TTag* TExifData::FindParentTag(const TTag& tag) const {
    const int i = TagList.IndexOfParentTag(tag.TagID);
    return i < 0 ? nullptr : TagByIndex(i);
}

TTagOptions TExifData::NewTagOptions() const {
    TTagOptions options = 0;
    if (ExifOptions & 0x08) options |= opLookupText;
    if (ExifOptions & 0x10) options |= opShortList;
    if (ExifOptions & 0x20) options |= opBytesAsText;
    if (BigEndian) options |= opBigEndian;
    return options;
}

TTag* TExifData::AddTagFromDef(const TTagDef* def) {
    if (!def) return nullptr;
    const TTagClass cls = def->TagClass ? def->TagClass : DefaultTagClasses[IsValidTagType(def->TagType) ? def->TagType : 0];
    if (!cls) return nullptr;
    const int i = AddTagWithParents(cls->Create(*def, NewTagOptions()));
    return i < 0 ? nullptr : TagByIndex(i);
}

TTag* TExifData::FindOrAddTagByID(TTagID id) {
    if (TTag* tag = TagByID(id)) return tag;
    return AddTagFromDef(FindExifTagDef(id));
}

TTag* TExifData::FindOrAddTagByName(std::string_view name) {
    if (TTag* tag = TagByName(name)) return tag;
    return AddTagFromDef(FindExifTagDefByName(name));
}

int TExifData::AddOrReplaceTag(std::unique_ptr<TTag> tag) {
    if (!tag) return -1;
    const int i = IndexOfTagID(tag->TagID);
    if (i >= 0) {
        TagList.Replace(i, std::move(tag));
        return i;
    }
    return AddTagWithParents(std::move(tag));
}

int TExifData::AddTagWithParents(std::unique_ptr<TTag> tag) {
    if (!tag) return -1;
    const uint16_t parent = TagParentOf(tag->TagID);
    const TTag* found = parent != TagParentIFD0 && parent != TagParentIFD1 ? FindParentTag(*tag) : nullptr;
    if (parent != TagParentIFD0 && parent != TagParentIFD1 && !(found && found->IsSubIFD())) {
        // Only a sub-directory pointer row can stand for the directory:
        // any other row of that number would replace an unrelated tag. With
        // such a row, only that pointer tag itself leads the writer there,
        // not a tag of the same number in another directory.
        const TTagDef* def = FindExifTagDefByNumber(parent);
        const bool pointerRow = def && def->TagClass == TagClassOf<TSubIFDTag>();
        if (!pointerRow && !found) return -1;
        if (pointerRow && !TagByID(def->TagID) &&
            AddOrReplaceTag(TTag::CreateForDef<TSubIFDTag>(*def, BigEndian)) < 0)
            return -1;
    }
    return TagList.Add(std::move(tag));
}

bool TExifData::ReplaceTag(int index, std::unique_ptr<TTag>&& newTag) {
    if (newTag && newTag->ReadOnly()) return false;
    if (index == -1) {
        if (!newTag) return false;
        // A tag whose directory has no pointer row is freed, not stored.
        return AddOrReplaceTag(std::move(newTag)) >= 0;
    }
    if (TagByIndex(index)->ReadOnly()) return false;
    if (newTag)
        TagList.Replace(index, std::move(newTag));
    else
        TagList.Delete(index);
    return true;
}

bool TExifData::ReplaceTagByName(std::string_view name, std::unique_ptr<TTag>&& newTag) {
    if (newTag && newTag->ReadOnly()) return false;
    return ReplaceTag(IndexOfTagByName(name), std::move(newTag));
}

void TExifData::BeginReading() {
    if (++ReadingCount == 1 && OnBeginReading) OnBeginReading();
}

void TExifData::EndReading() {
    if (--ReadingCount == 0 && OnEndReading) OnEndReading();
}

void TExifData::LoadThumbnailFromStream(rtl::TStream& stream, int64_t size, bool adjustTags) {
    Thumbnail.clear();
    if (adjustTags) RemoveThumbnail();
    int width = 0, height = 0;
    const int64_t n = size < 0 ? stream.Size() : size;
    {
        // The JPEG check sees only the thumbnail's own bytes: those after
        // it are not saved with it.
        const int64_t start = stream.Position();
        TBytes own(size_t(std::max<int64_t>(0, std::min(n, stream.Size() - start))));
        own.resize(stream.Read(own.data(), own.size()));
        stream.SetPosition(start);
        if (!JpegImageSize(own, width, height)) throw EImgMeta("Only jpeg images accepted for thumbnail.");
    }
    if (n > MaxThumbnailSize) throw EImgMeta("Thumbnail too large.");
    Thumbnail.resize(size_t(n));
    const size_t got = n > 0 ? stream.Read(Thumbnail.data(), size_t(n)) : 0;
    if (got < size_t(n)) {
        Thumbnail.resize(got);
        throw EImgMeta("Could not read thumbnail image.");
    }
    if (!adjustTags) return;
    static constexpr TTagID kCompression = 0x00020103, kWidth = 0x00020100, kHeight = 0x00020101,
                            kOffset = 0x00020201, kSize = 0x00020202;
    const struct {
        TTagID id;
        int32_t value;
    } values[] = {{kCompression, 6}, {kWidth, width}, {kHeight, height}, {kOffset, 0}, {kSize, int32_t(n)}};
    for (const auto& v : values)
        if (TTag* tag = FindOrAddTagByID(v.id)) tag->SetAsInteger(v.value);
}

void TExifData::SaveThumbnailToStream(rtl::TStream& stream) const {
    for (const TBytes* bytes : {&Thumbnail, &ThumbnailStrips})
        if (!bytes->empty() && stream.Write(bytes->data(), bytes->size()) < bytes->size())
            throw EImgMeta("Error writing thumbnail image to stream.");
}

void TExifData::RemoveThumbnail() {
    Thumbnail.clear();
    ThumbnailStrips.clear();
    // Taken out from the end (cheap) and the others put back in order.
    std::vector<std::unique_ptr<TTag>> tags;
    tags.reserve(size_t(TagCount()));
    while (TagCount() > 0) tags.push_back(TagList.Extract(TagCount() - 1));
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
        if ((*it)->Group != tgExifThumbnail) TagList.Add(std::move(*it));
}
