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

// The value bytes of a tag as they go into the file: exactly size bytes
// (missing ones zero), numbers in the block's order even when the tag holds
// them in the other one.
TBytes ValueBytes(const TTag& tag, size_t size, bool bigEndian) {
    TBytes bytes(size, 0);
    std::copy_n(tag.RawData.begin(), std::min(size, tag.RawData.size()), bytes.begin());
    const size_t unit = size_t(SwapUnit(tag.TagType));
    if (unit > 1 && tag.BigEndian() != bigEndian)
        for (size_t i = 0; i + unit <= bytes.size(); i += unit) std::reverse(bytes.begin() + i, bytes.begin() + i + unit);
    return bytes;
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
    const uint8_t b[2] = {BigEndian ? uint8_t(v >> 8) : uint8_t(v), BigEndian ? uint8_t(v) : uint8_t(v >> 8)};
    Put(stream, b, 2);
}

void TExifWriter::Put32(rtl::TStream& stream, uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[BigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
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
        for (int i = 0; i < exif->TagCount(); ++i)
            if (Writable(*exif->TagByIndex(i), ParentIFD1)) return true;
    return false;
}

std::vector<TTag*> TExifWriter::DirectoryTags(TTagID parent) const {
    std::vector<TTag*> tags;
    if (const TExifData* exif = ImgInfo().ExifData.get())
        for (int i = 0; i < exif->TagCount(); ++i)
            if (TTag* tag = exif->TagByIndex(i); Writable(*tag, parent)) tags.push_back(tag);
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
    const TBytes gap(size_t(MakerNoteOffset - at), 0);
    Put(stream, gap.data(), gap.size());
    const TBytes bytes = ValueBytes(*placedNote_, size_t(ValueSizeOf(*placedNote_)), BigEndian);
    Put(stream, bytes.data(), bytes.size());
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
    Put16(stream, TagNumberOf(tag.TagID));
    // An IFD-typed value that is no pointer laid out here keeps its number as
    // a LONG: its old offset may now lead into another written directory.
    Put16(stream, tag.TagType == ttIFD ? ttLong : tag.TagType);
    Put32(stream, uint32_t(count));
    if (size <= 4) {
        TBytes field = ValueBytes(tag, size_t(size), BigEndian);
        field.resize(4, 0);
        Put(stream, field.data(), 4);
        return;
    }
    if (&tag == placedNote_) {
        Put32(stream, uint32_t(MakerNoteOffset));
        return;
    }
    Put32(stream, valueAreaOffset + uint32_t(valueArea.size()));
    const TBytes bytes = ValueBytes(tag, size_t(size), BigEndian);
    valueArea.insert(valueArea.end(), bytes.begin(), bytes.end());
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
