#include "metadata/ImgExifWriter.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "metadata/ExifData.h"
#include "metadata/JpegSegments.h"
#include "metadata/TagClasses.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

namespace {

constexpr TTagID ParentIFD0 = MakeTagID(TagParentIFD0, 0);
constexpr TTagID ParentIFD1 = MakeTagID(TagParentIFD1, 0);
constexpr TTagID ParentMakerNote = MakeTagID(TagParentMakerNote, 0);
constexpr TTagID ThumbnailOffsetID = MakeTagID(TagParentIFD1, 0x0201);
constexpr TTagID StripOffsetsID = MakeTagID(TagParentIFD1, 0x0111);
constexpr TTagID StripByteCountsID = MakeTagID(TagParentIFD1, 0x0117);

// Bytes of one swappable unit of a type: RATIONAL values are two LONGs.
int SwapUnit(uint8_t type) {
    switch (type) {
        case ttShort:
        case ttSShort:
            return 2;
        case ttLong:
        case ttSLong:
        case ttFloat:
        case ttIFD:
        case ttRational:
        case ttSRational:
            return 4;
        case ttDouble:
            return 8;
        default:
            return 1;
    }
}

// The value bytes of a tag as they go into the file, at out: exactly size
// bytes (missing ones zero), numbers in the block's order even when the tag
// holds them in the other one.
void StoreValueBytes(const TTag& tag, size_t size, bool bigEndian, uint8_t* out) {
    const size_t have = std::min(size, tag.RawData.size());
    std::copy_n(tag.RawData.begin(), have, out);
    std::fill(out + have, out + size, uint8_t(0));
    const size_t unit = size_t(SwapUnit(tag.TagType));
    if (unit > 1 && tag.BigEndian() != bigEndian)
        for (size_t i = 0; i + unit <= size; i += unit) std::reverse(out + i, out + i + unit);
}

// Numbers of the structure in the writer's order.
void Store16(uint8_t* out, uint16_t v, bool bigEndian) {
    out[0] = bigEndian ? uint8_t(v >> 8) : uint8_t(v);
    out[1] = bigEndian ? uint8_t(v) : uint8_t(v >> 8);
}

void Store32(uint8_t* out, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) out[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

bool Writable(const TTag& tag, TTagID parent) {
    return TagParentOf(tag.TagID) == TagParentOf(parent) && (tag.HasData() || (tag.Options & opKeptEmpty)) &&
           !tag.NotWritten();
}

// StripOffsets with the strips back to back from first, in the tag's type
// and byte order.
void SetStripOffsets(TTag& tag, const TTag* counts, uint32_t first) {
    const TExifIntegerArray sizes = counts ? counts->GetAsIntegerArray() : TExifIntegerArray();
    const size_t unit = tag.TagType == ttShort ? 2 : 4;
    if (size_t(std::max<int32_t>(tag.Count, 0)) != sizes.size() || (unit == 4 && tag.TagType != ttLong)) return;
    TBytes raw(sizes.size() * unit);
    uint32_t at = first;
    for (size_t i = 0; i < sizes.size(); ++i) {
        for (size_t b = 0; b < unit; ++b)
            raw[i * unit + b] = uint8_t(at >> (8 * (tag.BigEndian() ? unit - 1 - b : b)));
        at += uint32_t(sizes[i]);
    }
    tag.RawData = std::move(raw);
}

}  // namespace

// The numbers of the structure go out as bytes in the writer's order.
void TExifWriter::Put16(rtl::TStream& stream, uint16_t v) {
    uint8_t b[2];
    Store16(b, v, BigEndian);
    Put(stream, b, 2);
}

void TExifWriter::Put32(rtl::TStream& stream, uint32_t v) {
    uint8_t b[4];
    Store32(b, v, BigEndian);
    Put(stream, b, 4);
}

void TExifWriter::Put(rtl::TStream& stream, const void* bytes, size_t count) {
    if (count > 0 && !stream.WriteBuffer(bytes, count)) Error("Error writing EXIF data to stream.");
}

void TExifWriter::WriteToStream(rtl::TStream& stream, uint8_t imgFormat) {
    imgFormat_ = imgFormat;
    if (imgFormat != ifJpeg) Error("Image format not supported.");
    stream.Seek(0, rtl::TSeekOrigin::soEnd);
    if (const TExifData* exif = ImgInfo().ExifData.get(); exif && exif->AsRead) {
        WriteUpdate(stream, *exif->AsRead);
        return;
    }
    WriteExifHeader(stream);
    TPendingSubIFDs pending;
    TiffHeaderPos = stream.Position();
    WriteTiffHeader(stream);
    WriteIFD(stream, pending, ParentIFD0);
    if (WritesIFD1()) {
        // Where IFD1 really begins.
        const uint32_t ifd1 = OffsetFromHeader(stream.Position());
        stream.SetPosition(nextFieldPos_);
        Put32(stream, ifd1);
        stream.Seek(0, rtl::TSeekOrigin::soEnd);
        WriteIFD(stream, pending, ParentIFD1);
    }
    WriteSubIFDs(stream, pending);
    UpdateSegmentSize(stream, SegmentStart);
}

bool TExifWriter::WritesIFD1() const {
    if (ImgInfo().HasThumbnail()) return true;
    if (const TExifData* exif = ImgInfo().ExifData.get())
        for (const auto& tag : exif->TagList)
            if (Writable(*tag, ParentIFD1)) return true;
    return false;
}

std::vector<TTag*> TExifWriter::DirectoryTags(TTagID parent) const {
    std::vector<TTag*> tags;
    if (const TExifData* exif = ImgInfo().ExifData.get())
        for (const auto& tag : exif->TagList)
            if (Writable(*tag, parent)) tags.push_back(tag.get());
    return tags;
}

void TExifWriter::WriteExifHeader(rtl::TStream& stream) {
    SegmentStart = stream.Position();
    const uint8_t marker[4] = {0xFF, jmAPP1, 0, 0};
    Put(stream, marker, sizeof marker);
    Put(stream, ExifSignature.data(), ExifSignature.size());
}

void TExifWriter::WriteTiffHeader(rtl::TStream& stream) {
    const uint8_t mark[2] = {uint8_t(BigEndian ? 'M' : 'I'), uint8_t(BigEndian ? 'M' : 'I')};
    Put(stream, mark, 2);
    Put16(stream, 42);
    Put32(stream, 8);
}

uint32_t TExifWriter::OffsetFromHeader(int64_t position) {
    if (position <= TiffHeaderPos || position - TiffHeaderPos > int64_t(UINT32_MAX))
        Error("Incorrect stream position");
    return uint32_t(position - TiffHeaderPos);
}

void TExifWriter::WriteIFD(rtl::TStream& stream, TPendingSubIFDs& pending, TTagID parent) {
    if (parent == ParentMakerNote) return;
    const TExifData* exif = ImgInfo().ExifData.get();
    const std::vector<TTag*> tags = DirectoryTags(parent);
    if (tags.size() > 0xFFFF) Error("Too many tags in one EXIF directory.");
    const uint16_t n = uint16_t(tags.size());

    const bool isIFD1 = parent == ParentIFD1;
    // Also a thumbnail of length 0 gets the offset where the data would go.
    const bool thumbnail = isIFD1;
    const int64_t thumbnailSize = thumbnail && exif ? exif->ThumbnailDataSize() : 0;
    const int64_t start = stream.Position();
    uint32_t valueOffset = OffsetFromHeader(start + 2 + 12 * int64_t(n) + 4);
    uint32_t thumbnailOffset = 0;
    if (thumbnail) {
        thumbnailOffset = valueOffset;
        valueOffset += uint32_t(thumbnailSize);
    }

    Put16(stream, n);
    TBytes valueArea;
    for (TTag* tag : tags) {
        if (tag->TagID == ThumbnailOffsetID)
            tag->SetAsInteger(int32_t(thumbnailOffset));
        else if (tag->TagID == StripOffsetsID && isIFD1 && exif && !exif->ThumbnailStrips.empty())
            SetStripOffsets(*tag, exif->TagByID(MakeTagID(TagParentIFD1, 0x0117)),
                            thumbnailOffset + uint32_t(exif->Thumbnail.size()));
        else if (tag->IsSubIFD() && tag->TagID != MakerNoteTagID) {
            // One 32-bit offset, whatever type and count the file gave it.
            pending.push_back(stream.Position());
            Put16(stream, TagNumberOf(tag->TagID));
            Put16(stream, tag->TagType == ttIFD ? ttIFD : ttLong);
            Put32(stream, 1);
            Put32(stream, 0);
            continue;
        }
        WriteTag(stream, valueArea, valueOffset, *tag);
    }
    uint32_t next = 0;
    if (parent == ParentIFD0 && WritesIFD1())
        next = OffsetFromHeader(stream.Position() + 4 + int64_t(valueArea.size()));
    if (parent == ParentIFD0) nextFieldPos_ = stream.Position();
    Put32(stream, next);
    if (isIFD1 && exif) exif->SaveThumbnailToStream(stream);
    Put(stream, valueArea.data(), valueArea.size());
    stream.Seek(0, rtl::TSeekOrigin::soEnd);
}

void TExifWriter::WriteTag(rtl::TStream& stream, TBytes& valueArea, uint32_t valueAreaOffset, const TTag& tag) {
    const uint64_t count = uint64_t(std::max<int32_t>(tag.Count, 0));
    const uint64_t size = ExifValueSize(tag);
    // The entry goes out in one write.
    uint8_t entry[12] = {};
    Store16(entry, TagNumberOf(tag.TagID), BigEndian);
    // An IFD-typed value that is no pointer laid out here keeps its number as
    // a LONG: its old offset may now lead into another written directory.
    Store16(entry + 2, tag.TagType == ttIFD ? ttLong : tag.TagType, BigEndian);
    Store32(entry + 4, uint32_t(count), BigEndian);
    if (size <= 4) {
        StoreValueBytes(tag, size_t(size), BigEndian, entry + 8);
    } else {
        Store32(entry + 8, valueAreaOffset + uint32_t(valueArea.size()), BigEndian);
        const size_t at = valueArea.size();
        valueArea.resize(at + size_t(size));
        StoreValueBytes(tag, size_t(size), BigEndian, valueArea.data() + at);
    }
    Put(stream, entry, sizeof entry);
}

uint64_t ExifValueSize(const TTag& tag) {
    const uint64_t size = uint64_t(std::max<int32_t>(tag.Count, 0)) * uint64_t(tag.ValueSize());
    // Far beyond what a segment holds; stops the size before it overflows.
    if (size > 0x10000) throw EImgMetaWriter("EXIF tag value too large.");
    return size;
}

void TExifWriter::WriteSubIFDs(rtl::TStream& stream, TPendingSubIFDs& pending) {
    // Offsets of the directories written so far: a second pointer to the
    // same directory gets the same offset, so the walk always ends.
    std::map<uint16_t, uint32_t> written;
    while (!pending.empty()) {
        const int64_t entryPos = pending.front();
        pending.pop_front();
        stream.SetPosition(entryPos);
        uint8_t entry[12];
        if (!stream.ReadBuffer(entry, sizeof entry)) Error("Incorrect stream position");
        const uint16_t number = BigEndian ? uint16_t((entry[0] << 8) | entry[1]) : uint16_t(entry[0] | (entry[1] << 8));
        const auto known = written.find(number);
        const uint32_t offset =
            known != written.end() ? known->second : OffsetFromHeader(stream.Seek(0, rtl::TSeekOrigin::soEnd));
        stream.SetPosition(entryPos + 8);
        Put32(stream, offset);
        stream.Seek(0, rtl::TSeekOrigin::soEnd);
        if (known != written.end()) continue;
        written.emplace(number, offset);
        WriteIFD(stream, pending, MakeTagID(number, 0));
    }
}

// ---- update of a block read from a JPEG file

namespace {

constexpr uint16_t NoDirectory = 0xFFFF;

// The largest TIFF structure an APP1 segment holds after its length field
// and the "Exif" signature.
constexpr size_t MaxTiffSize = 65535 - 2 - 6;

// One directory of the updated structure.
struct TDirectoryPlan {
    uint16_t Parent = 0;
    int64_t ReadIndex = -1;        // in TExifBlockAsRead::Directories; -1 for a new one
    uint32_t Offset = 0;           // where it stands in the new structure
    bool Moved = false;            // written anew after the data read
    std::vector<uint32_t> Entries;  // its entries as read, in file order
    std::vector<TTag*> Added;       // tags it gains, in list order
};

// Bytes of the structure read that no write may change: a value kept as
// read (by its tag number), a maker note's directory, the thumbnail.
struct TKeptRange {
    uint64_t From = 0, To = 0;
    uint16_t Number = 0;
};

// A write into the bytes read: a directory entry, a next-directory field or
// the header's IFD0 offset, by the directory it belongs to (NoDirectory for
// the header).
struct TPatch {
    size_t At = 0, Size = 0;
    uint16_t Owner = 0;
};

class TStructureUpdate {
public:
    TStructureUpdate(TExifData& exif, const TExifBlockAsRead& read) : exif_(exif), read_(read), big_(read.BigEndian) {}

    // Built again with more directories moved while a write would change a
    // kept byte or a grown structure would extend a cut-off directory; each
    // round moves one more, so this ends.
    TBytes Build() {
        NoteImageData();
        NoteKeptRanges();
        NoteSharedValues();
        forced_.assign(read_.Directories.size(), false);
        do BuildOnce();
        while (MovesNeeded());
        if (out_.size() > read_.Tiff.size()) CheckNothingLeadsIntoNewBytes();
        if (out_.size() > MaxTiffSize)
            throw EImgMetaWriter(rtl::Format(
                "The EXIF block would grow to %d bytes, more than one JPEG segment holds; the data it "
                "keeps in place (such as the maker note) leaves no room, so the file cannot be rewritten.",
                {(long long)out_.size()}));
        return std::move(out_);
    }

private:
    void BuildOnce() {
        out_ = read_.Tiff;
        dirs_.clear();
        pointers_.clear();
        patches_.clear();
        Plan();
        PlaceThumbnail();
        for (size_t i = 0; i < dirs_.size(); ++i)
            if (dirs_[i].Moved) Relocate(dirs_[i], uint16_t(i));
            else WriteInPlace(dirs_[i], uint16_t(i));
        LinkDirectories();
        if (out_.size() > read_.Tiff.size()) ClearNextPastEnd();
    }

    // Numbers of the structure being written, or of the one read.
    uint16_t Get16(size_t at, const TBytes* from = nullptr) const {
        const TBytes& b = from ? *from : out_;
        return big_ ? uint16_t(b[at] << 8 | b[at + 1]) : uint16_t(b[at + 1] << 8 | b[at]);
    }
    uint32_t Get32(size_t at, const TBytes* from = nullptr) const {
        const TBytes& b = from ? *from : out_;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * (big_ ? 3 - i : i));
        return v;
    }
    uint32_t Append(const uint8_t* bytes, size_t size) {
        const size_t at = out_.size();
        out_.insert(out_.end(), bytes, bytes + size);
        return uint32_t(at);
    }
    // Records a write of size bytes at `at` in the bytes read.
    void Patched(size_t at, size_t size, uint16_t owner) {
        if (at < read_.Tiff.size()) patches_.push_back({at, size, owner});
    }

    uint16_t DirectoryOf(uint16_t parent) const {
        for (size_t i = 0; i < dirs_.size(); ++i)
            if (dirs_[i].Parent == parent) return uint16_t(i);
        return NoDirectory;
    }

    uint16_t NumberOf(uint32_t entry) const { return Get16(read_.Entries[entry].Offset, &read_.Tiff); }
    // Bytes of an entry's value as read.
    uint64_t ReadValueSize(uint32_t entry) const {
        const size_t at = read_.Entries[entry].Offset;
        return uint64_t(Get32(at + 4, &read_.Tiff)) * uint64_t(TagTypeSize(Get16(at + 2, &read_.Tiff)));
    }
    // Entries of a moved directory that go back: those read but neither
    // removed nor replaced by an added tag.
    bool Kept(uint32_t entry) const { return (read_.Entries[entry].KeptRaw || live_[entry]) && !dropped_[entry]; }

    // Which tag stands for which entry read, what each directory gains and
    // loses, and which directories must move.
    void Plan() {
        dirs_.reserve(read_.Directories.size() + 2);
        for (size_t i = 0; i < read_.Directories.size() && i < NoDirectory; ++i)
            dirs_.push_back({read_.Directories[i].Parent, int64_t(i), read_.Directories[i].Offset, forced_[i], {}, {}});
        live_.assign(read_.Entries.size(), nullptr);
        dropped_.assign(read_.Entries.size(), false);
        for (size_t i = 0; i < read_.Entries.size(); ++i)
            if (read_.Entries[i].Directory < dirs_.size()) dirs_[read_.Entries[i].Directory].Entries.push_back(uint32_t(i));
        std::vector<TTag*> added;
        for (const auto& owned : exif_.TagList) {
            TTag* tag = owned.get();
            const uint16_t parent = TagParentOf(tag->TagID);
            // The maker note's own directory lies inside its bytes.
            if (parent == TagParentMakerNote || !Writable(*tag, tag->TagID)) continue;
            const int32_t e = tag->ReadEntry;
            if (e >= 0 && size_t(e) < read_.Entries.size() && !read_.Entries[size_t(e)].KeptRaw && !live_[size_t(e)] &&
                read_.Entries[size_t(e)].Directory < dirs_.size() &&
                dirs_[read_.Entries[size_t(e)].Directory].Parent == parent)
                live_[size_t(e)] = tag;
            else
                added.push_back(tag);
        }
        for (TDirectoryPlan& d : dirs_) {
            // A maker note stored as a directory goes back as read.
            if (d.Parent == TagParentMakerNote) continue;
            for (uint32_t e : d.Entries)
                if (!read_.Entries[e].KeptRaw && !live_[e]) d.Moved = true;  // an entry removed
        }
        for (TTag* tag : added) {
            const uint16_t parent = TagParentOf(tag->TagID);
            uint16_t d = DirectoryOf(parent);
            if (d == NoDirectory) {
                // A new directory needs a way to it: IFD0 and IFD1 have
                // theirs, a sub-directory its pointer tag.
                const bool reachable = parent == TagParentIFD0 || parent == TagParentIFD1 ||
                                       std::any_of(exif_.TagList.begin(), exif_.TagList.end(), [&](const auto& t) {
                                           return t->IsSubIFD() && TagNumberOf(t->TagID) == parent;
                                       });
                if (!reachable) continue;
                d = uint16_t(dirs_.size());
                dirs_.push_back({parent, -1, 0, true, {}, {}});
            }
            if (dirs_[d].Parent == TagParentMakerNote) continue;
            dirs_[d].Added.push_back(tag);
            dirs_[d].Moved = true;
            // An entry of that number without a value (a pointer of count 0)
            // gives way to the added tag.
            for (uint32_t e : dirs_[d].Entries)
                if (read_.Entries[e].KeptRaw && !read_.Entries[e].AfterEnd && NumberOf(e) == TagNumberOf(tag->TagID) &&
                    ReadValueSize(e) == 0)
                    dropped_[e] = true;
        }
        newDate_ = NewPhotoDate();
    }

    // The TIFF header and the thumbnail's bytes as read: no value changed
    // in place may overwrite them.
    void NoteImageData() {
        imageData_.push_back({0, 8});
        if (read_.ThumbnailOffset >= 0 && !exif_.Thumbnail.empty())
            imageData_.push_back({uint64_t(read_.ThumbnailOffset), exif_.Thumbnail.size()});
        if (exif_.ThumbnailStrips.empty()) return;
        const TTag* offsets = exif_.TagByID(StripOffsetsID);
        const TTag* counts = exif_.TagByID(StripByteCountsID);
        if (!offsets || !counts) return;
        const TExifIntegerArray at = offsets->GetAsIntegerArray();
        const TExifIntegerArray size = counts->GetAsIntegerArray();
        for (size_t i = 0; i < at.size() && i < size.size(); ++i)
            imageData_.push_back({uint64_t(uint32_t(at[i])), uint64_t(uint32_t(size[i]))});
    }

    // Every value stored outside its entry, the maker note's directories and
    // the thumbnail, sorted by start, with the furthest end so far.
    void NoteKeptRanges() {
        for (size_t i = 0; i < read_.Entries.size(); ++i) {
            const uint64_t n = ReadValueSize(uint32_t(i));
            if (n <= 4) continue;
            const uint64_t from = Get32(read_.Entries[i].Offset + 8, &read_.Tiff);
            kept_.push_back({from, from + n, NumberOf(uint32_t(i))});
        }
        for (const TExifDirectoryAsRead& d : read_.Directories)
            if (d.Parent == TagParentMakerNote)
                kept_.push_back({d.Offset, d.Offset + 2 + 12 * uint64_t(d.Count) + 4, TagParentMakerNote});
        for (size_t i = 1; i < imageData_.size(); ++i)
            kept_.push_back({imageData_[i].first, imageData_[i].first + imageData_[i].second, TagNumberOf(ThumbnailOffsetID)});
        std::sort(kept_.begin(), kept_.end(), [](const TKeptRange& a, const TKeptRange& b) { return a.From < b.From; });
        furthest_.resize(kept_.size());
        for (size_t i = 0; i < kept_.size(); ++i)
            furthest_[i] = i > 0 && kept_[furthest_[i - 1]].To >= kept_[i].To ? furthest_[i - 1] : i;
    }

    // A kept range overlapping [from, to), or nullptr.
    const TKeptRange* KeptOver(uint64_t from, uint64_t to) const {
        const auto end = std::lower_bound(kept_.begin(), kept_.end(), to,
                                          [](const TKeptRange& r, uint64_t v) { return r.From < v; });
        if (end == kept_.begin()) return nullptr;
        const TKeptRange& r = kept_[furthest_[size_t(end - kept_.begin()) - 1]];
        return r.To > from ? &r : nullptr;
    }

    // Directories to move before the next round: those whose write changed
    // a kept byte, and, when the structure grew, those whose next-directory
    // field the end of the data cut off (the new bytes would be read as
    // it). EImgMetaWriter when the header itself lies in a kept value.
    bool MovesNeeded() {
        bool more = false;
        const auto move = [&](uint16_t d) {
            if (d < forced_.size() && !forced_[d]) more = forced_[d] = true;
        };
        for (const TPatch& p : patches_) {
            const size_t to = std::min(p.At + p.Size, read_.Tiff.size());
            if (std::equal(out_.begin() + ptrdiff_t(p.At), out_.begin() + ptrdiff_t(to),
                           read_.Tiff.begin() + ptrdiff_t(p.At)))
                continue;
            const TKeptRange* r = KeptOver(p.At, to);
            if (!r && !OverOtherDirectory(p.At, to, p.Owner)) continue;
            if (!r && p.Owner != NoDirectory && !dirs_[p.Owner].Moved) {
                move(p.Owner);
                continue;
            }
            if (!r)
                throw EImgMetaWriter("The file cannot be rewritten: the TIFF header lies inside an EXIF directory.");
            if (p.Owner == NoDirectory || dirs_[p.Owner].Moved)
                throw EImgMetaWriter(rtl::Format(
                    "The file cannot be rewritten without changing data kept as read: the TIFF header lies "
                    "inside the value of tag $%.4x.",
                    {r->Number}));
            move(p.Owner);
        }
        if (out_.size() > read_.Tiff.size())
            for (const TDirectoryPlan& d : dirs_)
                if (!d.Moved && d.ReadIndex >= 0 && d.Parent != TagParentMakerNote &&
                    NextField(read_.Directories[size_t(d.ReadIndex)]) + 4 > read_.Tiff.size())
                    move(uint16_t(d.ReadIndex));
        return more;
    }

    // Entries after an end mark are not read here, but other readers take
    // them: a value of theirs that lay past the end of the data would now
    // be read from the bytes the update appended.
    void CheckNothingLeadsIntoNewBytes() const {
        for (size_t i = 0; i < read_.Entries.size(); ++i) {
            if (!read_.Entries[i].AfterEnd) continue;
            const uint64_t n = ReadValueSize(uint32_t(i));
            if (n > 4 && Get32(read_.Entries[i].Offset + 8, &read_.Tiff) + n > read_.Tiff.size())
                throw EImgMetaWriter(rtl::Format(
                    "The file cannot be rewritten: tag $%.4x after the end mark of an EXIF directory has its value "
                    "past the end of the data, where the new bytes would go.",
                    {NumberOf(uint32_t(i))}));
        }
    }

    static size_t NextField(const TExifDirectoryAsRead& d) { return d.Offset + 2 + 12 * size_t(d.Count); }

    // Whether [from, to) overlaps a directory read other than owner's.
    bool OverOtherDirectory(uint64_t from, uint64_t to, uint16_t owner) const {
        for (size_t i = 0; i < read_.Directories.size(); ++i) {
            const TExifDirectoryAsRead& d = read_.Directories[i];
            if (i != owner && d.Offset < to && from < NextField(d) + 4) return true;
        }
        return false;
    }

    // A next-directory offset read that led past the end of the data would
    // now lead into what the update appended: it becomes 0.
    void ClearNextPastEnd() {
        for (size_t i = 0; i < dirs_.size(); ++i) {
            const TDirectoryPlan& d = dirs_[i];
            if (d.Moved || d.ReadIndex < 0 || d.Parent == TagParentMakerNote) continue;
            const size_t field = NextField(read_.Directories[size_t(d.ReadIndex)]);
            // A field that is part of other data is no link of its own.
            if (field + 4 > read_.Tiff.size() || Get32(field) < read_.Tiff.size() ||
                Get32(field) != Get32(field, &read_.Tiff) || KeptOver(field, field + 4) ||
                OverOtherDirectory(field, field + 4, uint16_t(i)))
                continue;
            Store32(&out_[field], 0, big_);
            Patched(field, 4, uint16_t(i));
        }
    }

    // A thumbnail that is not the one read goes after the data read.
    void PlaceThumbnail() {
        const TBytes& thumb = exif_.Thumbnail;
        if (thumb.empty()) return;
        const int64_t at = read_.ThumbnailOffset;
        if (at >= 0 && uint64_t(at) + thumb.size() <= read_.Tiff.size() &&
            std::equal(thumb.begin(), thumb.end(), read_.Tiff.begin() + at))
            return;
        const uint32_t offset = Append(thumb.data(), thumb.size());
        if (TTag* tag = exif_.TagByID(ThumbnailOffsetID)) tag->SetAsInteger(int32_t(offset));
    }

    // The child directory a pointer entry leads to, or NoDirectory; a maker
    // note stored as a directory keeps its offset.
    uint16_t ChildOf(const TTag& tag) const {
        if ((!tag.IsSubIFD() && tag.TagType != ttIFD) || tag.TagID == MakerNoteTagID) return NoDirectory;
        return DirectoryOf(TagNumberOf(tag.TagID));
    }

    // Whether the value bytes at [at, at + size) are the entry's value as
    // read and belong to no other entry, to no directory, to neither the
    // TIFF header nor the thumbnail.
    bool OwnsValue(uint32_t entry, uint64_t at, uint64_t size) const {
        if (at + size > read_.Tiff.size() || size <= 4 || ReadValueSize(entry) != size ||
            Get32(read_.Entries[entry].Offset + 8, &read_.Tiff) != at)
            return false;
        return !sharedValue_[entry];
    }

    // Per entry read: whether its value (over 4 bytes) overlaps another
    // entry's value, a directory, the header or the thumbnail. One sweep
    // over the ranges sorted by start: a range overlaps another when one
    // before it reaches past its start or the next starts before its end.
    void NoteSharedValues() {
        struct TRange {
            uint64_t From, To;
            int64_t Entry;  // -1 for a directory or image data
        };
        std::vector<TRange> ranges;
        ranges.reserve(read_.Entries.size() + read_.Directories.size() + imageData_.size());
        for (size_t i = 0; i < read_.Entries.size(); ++i) {
            const uint64_t n = ReadValueSize(uint32_t(i));
            if (n <= 4) continue;
            const uint64_t from = Get32(read_.Entries[i].Offset + 8, &read_.Tiff);
            ranges.push_back({from, from + n, int64_t(i)});
        }
        for (const TExifDirectoryAsRead& d : read_.Directories)
            ranges.push_back({d.Offset, d.Offset + 2 + 12 * uint64_t(d.Count) + 4, -1});
        for (const auto& [from, n] : imageData_) ranges.push_back({from, from + n, -1});
        std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.From < b.From; });
        sharedValue_.assign(read_.Entries.size(), false);
        uint64_t reach = 0;  // the furthest end of the ranges before
        for (size_t i = 0; i < ranges.size(); ++i) {
            const TRange& r = ranges[i];
            if (r.Entry >= 0)
                sharedValue_[size_t(r.Entry)] = (i > 0 && reach > r.From) ||
                                                (i + 1 < ranges.size() && ranges[i + 1].From < r.To);
            reach = std::max(reach, r.To);
        }
    }

    // Whether a tag is new or differs from its entry read.
    bool ChangedFromRead(const TTag& tag) const {
        const int32_t own = tag.ReadEntry;
        if (own < 0 || size_t(own) >= live_.size() || live_[size_t(own)] != &tag) return true;
        const size_t at = read_.Entries[size_t(own)].Offset;
        const uint64_t size = ExifValueSize(tag);
        if (Get16(at + 2, &read_.Tiff) != tag.TagType || int64_t(Get32(at + 4, &read_.Tiff)) != tag.Count ||
            size != ReadValueSize(uint32_t(own)))
            return true;
        TBytes now(static_cast<size_t>(size));
        StoreValueBytes(tag, now.size(), big_, now.data());
        const size_t from = size <= 4 ? at + 8 : Get32(at + 8, &read_.Tiff);
        return !std::equal(now.begin(), now.end(), read_.Tiff.begin() + ptrdiff_t(from));
    }

    // The new photo date: the first date tag of IFD0 and the Exif directory
    // that was given a date (also the one it held), is new or changed;
    // nullptr when the dates were neither set nor changed.
    TTag* NewPhotoDate() const {
        for (TTag* tag : exif_.PhotoDateTags())
            if (Writable(*tag, tag->TagID) && (tag->DateAssigned || ChangedFromRead(*tag))) return tag;
        return nullptr;
    }

    // The tag whose new date an entry read with a date number in IFD0 or the
    // Exif directory takes when no tag of the model stands for it (the
    // earlier of two of one number, one after the end mark); nullptr for
    // another entry or when the dates did not change.
    TTag* DateFor(uint32_t entry, const TDirectoryPlan& d) const {
        if (!read_.Entries[entry].KeptRaw || (d.Parent != TagParentIFD0 && d.Parent != TagParentExif) ||
            !IsPhotoDateNumber(NumberOf(entry)))
            return nullptr;
        return newDate_;
    }

    // The 12 bytes of a tag's entry; a value over 4 bytes goes after the data.
    void NewEntry(const TTag& tag, uint8_t* entry) {
        const uint64_t size = ExifValueSize(tag);
        Store16(entry, TagNumberOf(tag.TagID), big_);
        // An IFD-typed value that is no pointer keeps its number as a LONG.
        Store16(entry + 2, tag.TagType == ttIFD && ChildOf(tag) == NoDirectory ? ttLong : tag.TagType, big_);
        Store32(entry + 4, uint32_t(std::max<int32_t>(tag.Count, 0)), big_);
        std::fill(entry + 8, entry + 12, uint8_t(0));
        if (size <= 4) {
            StoreValueBytes(tag, size_t(size), big_, entry + 8);
            return;
        }
        value_.resize(size_t(size));
        StoreValueBytes(tag, size_t(size), big_, value_.data());
        Store32(entry + 8, Append(value_.data(), value_.size()), big_);
    }

    // The entry of a tag read at entry, as it stands at `at` in out_ (its
    // old place or a copy of it) in directory owner: left alone when
    // unchanged, its value changed where it stands when it keeps its size,
    // else written anew.
    void UpdateEntry(const TTag& tag, uint32_t entry, size_t at, uint16_t owner) {
        if (ChildOf(tag) != NoDirectory) {
            pointers_.push_back({at, ChildOf(tag), owner});
            return;
        }
        const uint64_t size = ExifValueSize(tag);
        const uint16_t type = Get16(at + 2);
        const uint32_t count = Get32(at + 4);
        if (type == tag.TagType && int64_t(count) == std::max<int32_t>(tag.Count, 0)) {
            value_.resize(size_t(size));
            StoreValueBytes(tag, size_t(size), big_, value_.data());
            if (size <= 4) {
                const auto field = out_.begin() + ptrdiff_t(at + 8);
                if (std::equal(value_.begin(), value_.end(), field)) return;
                std::copy(value_.begin(), value_.end(), field);
                std::fill(field + ptrdiff_t(size), field + 4, uint8_t(0));
                Patched(at + 8, 4, owner);
                return;
            }
            const uint32_t from = Get32(at + 8);
            if (std::equal(value_.begin(), value_.end(), read_.Tiff.begin() + std::min<size_t>(from, read_.Tiff.size()),
                           read_.Tiff.begin() + std::min<size_t>(uint64_t(from) + size, read_.Tiff.size())))
                return;
            if (OwnsValue(entry, from, size)) {
                std::copy(value_.begin(), value_.end(), out_.begin() + from);
                return;
            }
        }
        uint8_t bytes[12];
        NewEntry(tag, bytes);
        // The entry keeps its number: a date may stand for another one's.
        std::copy(bytes + 2, bytes + 12, out_.begin() + ptrdiff_t(at + 2));
        Patched(at, 12, owner);
    }

    // The tag an entry read is written from: its own, or the changed date of
    // its number; nullptr when it goes back as stored.
    TTag* SourceOf(uint32_t entry, const TDirectoryPlan& d) const {
        return live_[entry] ? live_[entry] : DateFor(entry, d);
    }

    void WriteInPlace(const TDirectoryPlan& d, uint16_t index) {
        if (d.Parent == TagParentMakerNote) return;
        for (uint32_t e : d.Entries)
            if (TTag* tag = SourceOf(e, d)) UpdateEntry(*tag, e, read_.Entries[e].Offset, index);
    }

    // The directory after the data read: its entries as read (those removed
    // left out) and those it gains, in ascending tag order; what followed
    // its end mark after them, as read.
    void Relocate(TDirectoryPlan& d, uint16_t index) {
        const size_t n = Written(d);
        if (n > 0xFFFF) throw EImgMetaWriter("Too many tags in one EXIF directory.");
        if (out_.size() % 2) out_.push_back(0);  // directories start on a word boundary
        const size_t at = out_.size();
        d.Offset = uint32_t(at);
        out_.resize(at + 2 + 12 * n + 4);
        Store16(&out_[at], uint16_t(n), big_);
        // Entries read by their index, those added after them by theirs.
        order_.clear();
        for (uint32_t e : d.Entries)
            if (Kept(e) && !read_.Entries[e].AfterEnd) order_.push_back({NumberOf(e), e});
        for (size_t i = 0; i < d.Added.size(); ++i)
            order_.push_back({TagNumberOf(d.Added[i]->TagID), uint32_t(read_.Entries.size() + i)});
        std::stable_sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // What follows the end mark stays after it, out of this reader's
        // sight; an added tag must not sort after any of it.
        uint16_t highest = 0;
        for (const TTag* tag : d.Added) highest = std::max(highest, TagNumberOf(tag->TagID));
        for (uint32_t e : d.Entries) {
            if (!Kept(e) || !read_.Entries[e].AfterEnd) continue;
            const uint16_t number = NumberOf(e);
            if (number != 0 && number < highest)
                throw EImgMetaWriter(rtl::Format(
                    "The file cannot be rewritten: directory $%.4x holds entries after one of tag and type 0, "
                    "where its reading ends, and tag $%.4x cannot be added before them in tag order.",
                    {d.Parent, highest}));
            order_.push_back({number, e});
        }
        size_t p = at + 2;
        for (const auto& [number, e] : order_) {
            if (e >= read_.Entries.size()) {
                TTag& tag = *d.Added[e - read_.Entries.size()];
                uint8_t bytes[12];
                NewEntry(tag, bytes);
                if (ChildOf(tag) != NoDirectory) pointers_.push_back({p, ChildOf(tag), index});
                std::copy(bytes, bytes + 12, out_.begin() + ptrdiff_t(p));
            } else {
                const size_t from = read_.Entries[e].Offset;
                std::copy(read_.Tiff.begin() + ptrdiff_t(from), read_.Tiff.begin() + ptrdiff_t(from + 12),
                          out_.begin() + ptrdiff_t(p));
                if (TTag* tag = SourceOf(e, d)) UpdateEntry(*tag, e, p, index);
            }
            p += 12;
        }
        // The next-directory offset as read, unless it led past the data
        // read; IFD0's is set with the links.
        uint32_t next = 0;
        if (d.ReadIndex >= 0) {
            const size_t field = NextField(read_.Directories[size_t(d.ReadIndex)]);
            if (field + 4 <= read_.Tiff.size()) next = Get32(field, &read_.Tiff);
            if (next >= read_.Tiff.size()) next = 0;
        }
        Store32(&out_[p], next, big_);
    }

    // IFD0 from the header, IFD1 from IFD0, every moved directory from its
    // pointer entry.
    void LinkDirectories() {
        const uint16_t ifd0 = DirectoryOf(TagParentIFD0);
        const uint16_t ifd1 = DirectoryOf(TagParentIFD1);
        if (ifd0 != NoDirectory && dirs_[ifd0].Moved) {
            Store32(&out_[4], dirs_[ifd0].Offset, big_);
            Patched(4, 4, NoDirectory);
        }
        if (ifd0 != NoDirectory) {
            const TDirectoryPlan& d0 = dirs_[ifd0];
            // IFD1 that has lost every entry and holds no thumbnail is left out.
            const bool ifd1Empty = ifd1 != NoDirectory && dirs_[ifd1].Moved && exif_.Thumbnail.empty() &&
                                   Written(dirs_[ifd1]) == 0;
            if (ifd1 != NoDirectory && (dirs_[ifd1].Moved || d0.Moved)) {
                const size_t field = d0.Offset + 2 + 12 * size_t(Get16(d0.Offset));
                if (field + 4 > out_.size()) throw EImgMetaWriter("IFD0 has no room for the offset of IFD1.");
                Store32(&out_[field], ifd1Empty ? 0 : dirs_[ifd1].Offset, big_);
                Patched(field, 4, ifd0);
            }
        }
        std::vector<bool> linked(dirs_.size(), false);
        for (const TPointer& ptr : pointers_) {
            linked[ptr.Child] = true;
            if (!dirs_[ptr.Child].Moved) continue;
            // One 32-bit offset, whatever type and count it was read with.
            const size_t at = ptr.At;
            const uint16_t type = Get16(at + 2);
            Store16(&out_[at + 2], type == ttIFD ? ttIFD : ttLong, big_);
            Store32(&out_[at + 4], 1, big_);
            Store32(&out_[at + 8], dirs_[ptr.Child].Offset, big_);
            Patched(at, 12, ptr.Owner);
        }
        for (size_t i = 0; i < dirs_.size(); ++i)
            if (dirs_[i].Moved && !linked[i] && dirs_[i].Parent != TagParentIFD0 && dirs_[i].Parent != TagParentIFD1)
                throw EImgMetaWriter(rtl::Format(
                    "The file cannot be rewritten: directory $%.4x would move, but no pointer the update writes "
                    "leads to it.",
                    {dirs_[i].Parent}));
    }

    size_t Written(const TDirectoryPlan& d) const {
        size_t n = d.Added.size();
        for (uint32_t e : d.Entries) n += Kept(e) ? 1 : 0;
        return n;
    }

    struct TPointer {
        size_t At = 0;       // of the pointer entry in out_
        uint16_t Child = 0;  // the directory it leads to
        uint16_t Owner = 0;  // the directory it stands in
    };

    TExifData& exif_;
    const TExifBlockAsRead& read_;
    const bool big_;
    TBytes out_;
    TBytes value_;
    std::vector<TDirectoryPlan> dirs_;
    std::vector<TTag*> live_;     // the tag standing for each entry read
    std::vector<bool> dropped_;   // entries read that an added tag replaces
    std::vector<bool> forced_;    // directories read that must move
    std::vector<bool> sharedValue_;  // entries read whose value bytes belong to something else too
    TTag* newDate_ = nullptr;
    std::vector<TPointer> pointers_;
    std::vector<TPatch> patches_;
    std::vector<TKeptRange> kept_;
    std::vector<size_t> furthest_;  // per kept range: the one reaching furthest up to it
    std::vector<std::pair<uint16_t, uint32_t>> order_;  // of a relocated directory's entries
    std::vector<std::pair<uint64_t, uint64_t>> imageData_;  // offset and size of the header and thumbnail
};

}  // namespace

void TExifWriter::WriteUpdate(rtl::TStream& stream, const TExifBlockAsRead& read) {
    BigEndian = read.BigEndian;
    const TBytes tiff = TStructureUpdate(*ImgInfo().ExifData, read).Build();
    WriteExifHeader(stream);
    TiffHeaderPos = stream.Position();
    Put(stream, tiff.data(), tiff.size());
    UpdateSegmentSize(stream, SegmentStart);
}
