#pragma once
// The EXIF block of one image: one flat, ordered list of tags from every
// directory (the directory is part of each tag's ID), and the thumbnail.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "metadata/ImgMetaBase.h"
#include "metadata/TagClasses.h"
#include "metadata/TagLists.h"
#include "rtl/DateTime.h"

namespace rtl {
class TStream;
}

// Largest thumbnail accepted, in bytes.
constexpr int64_t MaxThumbnailSize = 65000;

// The EXIF block of a JPEG file as the reader found it: the TIFF structure's
// bytes and where each directory and entry stood in them, so that a rewrite
// keeps every byte it does not change at its offset (maker notes and unknown
// tags may hold offsets that count from the TIFF header). Offsets count from
// the TIFF header.
struct TExifEntryAsRead {
    uint32_t Offset = 0;     // of its 12 bytes
    uint32_t Directory = 0;  // index in TExifBlockAsRead::Directories
    // No tag stands for it (a value without bytes, a tag number that a
    // later entry of the directory read again, an entry after the end mark):
    // a rewrite writes it back as stored.
    bool KeptRaw = false;
    // At or after an entry with tag and type 0, where the reader ended the
    // directory: entries a rewrite adds go before it, so they are read.
    bool AfterEnd = false;
};

struct TExifDirectoryAsRead {
    uint16_t Parent = 0;  // the high 16 bits of its tags' IDs
    uint32_t Offset = 0;  // of its entry count
    uint16_t Count = 0;   // entries stored; the next-directory field follows them
};

struct TExifBlockAsRead {
    TBytes Tiff;  // from the TIFF header to the end of the segment
    bool BigEndian = false;
    std::vector<TExifDirectoryAsRead> Directories;
    // Every entry read, in the order read (a directory's own in file order).
    std::vector<TExifEntryAsRead> Entries;
    int64_t ThumbnailOffset = -1;  // of the JPEG thumbnail read; -1 when none
};

// The numbers of the photo's date tags in order of precedence:
// DateTimeOriginal, DateTimeDigitized, DateTime.
constexpr uint16_t PhotoDateNumbers[3] = {0x9003, 0x9004, 0x0132};

constexpr bool IsPhotoDateNumber(uint16_t number) {
    return number == PhotoDateNumbers[0] || number == PhotoDateNumbers[1] || number == PhotoDateNumbers[2];
}

class TExifData {
public:
    // Builds the EXIF tag-definition table when it is not built yet.
    explicit TExifData(bool bigEndian);
    TExifData(const TExifData&) = delete;
    TExifData& operator=(const TExifData&) = delete;

    int TagCount() const { return TagList.Count(); }
    TTag* TagByIndex(int index) const { return TagList.Items(index); }
    int IndexOfTagID(TTagID id) const { return TagList.IndexOfTagID(id); }
    TTag* TagByID(TTagID id) const;
    // "Name" (first tag of that name in any directory) or "Group.Name" (the
    // group by its short or long name); ASCII case ignored; -1 when none.
    int IndexOfTagByName(std::string_view name) const;
    TTag* TagByName(std::string_view name) const;
    // The photo's date tag of one of PhotoDateNumbers, from IFD0 or the Exif
    // directory only (the thumbnail's IFD1 dates no photo): the one of its
    // usual directory (IFD0 for DateTime, Exif for the others) first;
    // nullptr when neither holds it.
    TTag* PhotoDateTag(uint16_t number) const;
    // Every tag of IFD0 and the Exif directory with a photo-date number.
    std::vector<TTag*> PhotoDateTags() const;
    // The pointer tag of the tag's directory: the first tag whose number is
    // the high 16 bits of the tag's ID.
    TTag* FindParentTag(const TTag& tag) const;

    // A new tag of the definition's class with this block's options, added
    // with its missing pointer tags; nullptr for nullptr or when it cannot
    // be placed.
    TTag* AddTagFromDef(const TTagDef* def);
    // The existing tag, else one made from the table row; nullptr when the
    // table has none.
    TTag* FindOrAddTagByID(TTagID id);
    TTag* FindOrAddTagByName(std::string_view name);
    // Replaces the tag of the same ID in place, else adds it with parents.
    int AddOrReplaceTag(std::unique_ptr<TTag> tag);
    // Appends the tag after adding the pointer tags of the sub-directories it
    // needs; -1 (the tag freed) when a pointer has no table row.
    int AddTagWithParents(std::unique_ptr<TTag> tag);
    // Puts newTag at index (or adds it for -1), freeing the tag there; a null
    // newTag removes. Read-only tags are neither replaced, removed nor put
    // in: then nothing changes, newTag stays with the caller and the result
    // is false. False too when newTag could not be placed (it is freed).
    bool ReplaceTag(int index, std::unique_ptr<TTag>&& newTag);
    bool ReplaceTagByName(std::string_view name, std::unique_ptr<TTag>&& newTag);

    // Nesting of a read; the notifications come for the outermost one.
    void BeginReading();
    void EndReading();

    bool HasThumbnail() const { return !Thumbnail.empty(); }
    // The bytes that follow IFD1: the JPEG thumbnail, then the strips.
    int64_t ThumbnailDataSize() const { return int64_t(Thumbnail.size() + ThumbnailStrips.size()); }
    // Reads a JPEG thumbnail of size bytes (the stream's whole size when
    // negative) from the stream's position; with adjustTags the IFD1 tags
    // are rewritten to describe it. EImgMeta for a non-JPEG image, more than
    // MaxThumbnailSize bytes, or fewer bytes than asked for.
    void LoadThumbnailFromStream(rtl::TStream& stream, int64_t size, bool adjustTags);
    void SaveThumbnailToStream(rtl::TStream& stream) const;
    // No thumbnail and no IFD1 tags.
    void RemoveThumbnail();

    TTagList TagList;
    bool BigEndian = false;
    TBytes Thumbnail;
    // The strips of an uncompressed thumbnail, one after the other in the
    // order of IFD1's StripOffsets.
    TBytes ThumbnailStrips;
    int32_t ReadingCount = 0;
    // Bit 3: opLookupText, bit 4: opShortList, bit 5: opBytesAsText for the
    // tags this block creates.
    uint8_t ExifOptions = 0x19;
    std::function<void()> OnBeginReading;
    std::function<void()> OnEndReading;
    // Where the block stood in the JPEG file it was read from; nullptr for
    // a block made in memory or read from a TIFF file.
    std::unique_ptr<TExifBlockAsRead> AsRead;

private:
    TTagOptions NewTagOptions() const;
};

// A photo-date tag's stored text read as a date and time; 0.0 when it is
// no valid one.
rtl::TDateTime PhotoDateOf(const TTag& tag);
// Stores the date as "yyyy:mm:dd hh:nn:ss", an ASCII value of count 20,
// whatever class and type the tag had; EImgMeta for a value out of range.
void SetPhotoDate(TTag& tag, rtl::TDateTime value);
