#include "metadata/ImgExifWriter.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "metadata/ExifData.h"
#include "metadata/JpegSegments.h"
#include "metadata/TagClasses.h"
#include "rtl/Stream.h"

namespace {

constexpr TTagID ParentIFD0 = MakeTagID(TagParentIFD0, 0);
constexpr TTagID ParentIFD1 = MakeTagID(TagParentIFD1, 0);
constexpr TTagID ParentMakerNote = MakeTagID(TagParentMakerNote, 0);
constexpr TTagID ThumbnailOffsetID = MakeTagID(TagParentIFD1, 0x0201);
constexpr TTagID StripOffsetsID = MakeTagID(TagParentIFD1, 0x0111);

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

TBytes ValueBytes(const TTag& tag, size_t size, bool bigEndian) {
    TBytes bytes(size);
    StoreValueBytes(tag, size, bigEndian, bytes.data());
    return bytes;
}

// Numbers of the structure in the writer's order.
void Store16(uint8_t* out, uint16_t v, bool bigEndian) {
    out[0] = bigEndian ? uint8_t(v >> 8) : uint8_t(v);
    out[1] = bigEndian ? uint8_t(v) : uint8_t(v >> 8);
}

void Store32(uint8_t* out, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) out[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

// The placed maker note does not fit where it belongs.
struct TPlacementFailed {};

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
    const int64_t start = stream.Seek(0, rtl::TSeekOrigin::soEnd);
    placedNote_ = nullptr;
    if (MakerNoteOffset > 0 && ImgInfo().ExifData) {
        TTag* note = ImgInfo().ExifData->TagByID(MakerNoteTagID);
        if (note && Writable(*note, MakeTagID(TagParentExif, 0)) && ValueSizeOf(*note) > 4) placedNote_ = note;
    }
    if (placedNote_) {
        // The maker note at its old offset; when the rest does not fit
        // around it, the plain layout.
        try {
            WriteStructure(stream);
            return;
        } catch (const TPlacementFailed&) {
        } catch (const EImgMetaWriter&) {
        }
        placedNote_ = nullptr;
        if (!stream.SetSize(start)) Error("Error writing EXIF data to stream.");
        stream.Seek(0, rtl::TSeekOrigin::soEnd);
    }
    WriteStructure(stream);
}

void TExifWriter::WriteStructure(rtl::TStream& stream) {
    placedDone_ = false;
    WriteExifHeader(stream);
    TPendingSubIFDs pending;
    TiffHeaderPos = stream.Position();
    WriteTiffHeader(stream);
    WriteIFD(stream, pending, ParentIFD0);
    if (WritesIFD1()) {
        MakeRoomFor(stream, ParentIFD1);
        // Where IFD1 really begins, also when the maker note came first.
        const uint32_t ifd1 = OffsetFromHeader(stream.Position());
        stream.SetPosition(nextFieldPos_);
        Put32(stream, ifd1);
        stream.Seek(0, rtl::TSeekOrigin::soEnd);
        WriteIFD(stream, pending, ParentIFD1);
    }
    WriteSubIFDs(stream, pending);
    if (placedNote_ && !placedDone_) PlaceMakerNote(stream);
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

void TExifWriter::MakeRoomFor(rtl::TStream& stream, TTagID parent) {
    if (!placedNote_ || placedDone_ || parent == ParentMakerNote) return;
    int64_t size = 2 + 4;
    for (const TTag* tag : DirectoryTags(parent)) {
        size += 12;
        if (tag != placedNote_ && ValueSizeOf(*tag) > 4) size += int64_t(ValueSizeOf(*tag));
    }
    if (parent == ParentIFD1 && ImgInfo().ExifData) size += ImgInfo().ExifData->ThumbnailDataSize();
    const int64_t at = stream.Seek(0, rtl::TSeekOrigin::soEnd) - TiffHeaderPos;
    const int64_t noteEnd = MakerNoteOffset + int64_t(ValueSizeOf(*placedNote_));
    if (at + size <= MakerNoteOffset || at >= noteEnd) return;
    // IFD0 stays at offset 8, where the TIFF header points.
    if (parent == ParentIFD0) throw TPlacementFailed();
    PlaceMakerNote(stream);
}

void TExifWriter::PlaceMakerNote(rtl::TStream& stream) {
    const int64_t at = stream.Seek(0, rtl::TSeekOrigin::soEnd) - TiffHeaderPos;
    if (at > MakerNoteOffset) throw TPlacementFailed();
    static constexpr uint8_t zeros[256] = {};
    for (int64_t gap = MakerNoteOffset - at; gap > 0; gap -= int64_t(sizeof zeros))
        Put(stream, zeros, size_t(std::min<int64_t>(gap, int64_t(sizeof zeros))));
    const TTag& note = *placedNote_;
    const size_t size = size_t(ValueSizeOf(note));
    // Bytes without numbers to turn go out as they are held.
    if (note.RawData.size() >= size && SwapUnit(note.TagType) == 1) {
        Put(stream, note.RawData.data(), size);
    } else {
        const TBytes bytes = ValueBytes(note, size, BigEndian);
        Put(stream, bytes.data(), bytes.size());
    }
    placedDone_ = true;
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
    MakeRoomFor(stream, parent);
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
    const uint64_t size = ValueSizeOf(tag);
    // The entry goes out in one write.
    uint8_t entry[12] = {};
    Store16(entry, TagNumberOf(tag.TagID), BigEndian);
    // An IFD-typed value that is no pointer laid out here keeps its number as
    // a LONG: its old offset may now lead into another written directory.
    Store16(entry + 2, tag.TagType == ttIFD ? ttLong : tag.TagType, BigEndian);
    Store32(entry + 4, uint32_t(count), BigEndian);
    if (size <= 4) {
        StoreValueBytes(tag, size_t(size), BigEndian, entry + 8);
    } else if (&tag == placedNote_) {
        Store32(entry + 8, uint32_t(MakerNoteOffset), BigEndian);
    } else {
        Store32(entry + 8, valueAreaOffset + uint32_t(valueArea.size()), BigEndian);
        const size_t at = valueArea.size();
        valueArea.resize(at + size_t(size));
        StoreValueBytes(tag, size_t(size), BigEndian, valueArea.data() + at);
    }
    Put(stream, entry, sizeof entry);
}

uint64_t TExifWriter::ValueSizeOf(const TTag& tag) {
    const uint64_t size = uint64_t(std::max<int32_t>(tag.Count, 0)) * uint64_t(tag.ValueSize());
    // Far beyond what a segment holds; stops the size before it overflows.
    if (size > 0x10000) Error("EXIF tag value too large.");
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
        if (known == written.end()) MakeRoomFor(stream, MakeTagID(number, 0));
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
