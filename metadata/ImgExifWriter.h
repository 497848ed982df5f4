#pragma once
// Writes the container's EXIF block as one JPEG APP1 segment: "Exif"
// signature, TIFF header, IFD0, the thumbnail directory IFD1 with its image
// and every sub-directory a pointer tag leads to.
#include <cstdint>
#include <deque>
#include <vector>

#include "metadata/ImgMetadata.h"
#include "metadata/TagTypes.h"

class TTag;

// Stream positions of written pointer entries whose value still has to be
// set to their sub-directory's offset, first in first out.
using TPendingSubIFDs = std::deque<int64_t>;

class TExifWriter : public TBasicMetadataWriter {
public:
    explicit TExifWriter(TImageInfo& imgInfo) : TBasicMetadataWriter(imgInfo) {}

    // The whole segment at the stream's end; JPEG (format 1) only.
    // EImgMetaWriter for another format or a segment over 65535 bytes.
    void WriteToStream(rtl::TStream& stream, uint8_t imgFormat) override;

    // SegmentStart := position; FF E1, a zero length, "Exif", 0, 0.
    void WriteExifHeader(rtl::TStream& stream);
    // "II"/"MM", 42 and the IFD0 offset 8.
    void WriteTiffHeader(rtl::TStream& stream);
    // One directory of the tags with the parent's high 16 bits, with its
    // value area (and, for IFD1, the thumbnail).
    void WriteIFD(rtl::TStream& stream, TPendingSubIFDs& pending, TTagID parent);
    // One 12-byte entry; a value over 4 bytes goes to valueArea, which
    // starts at the offset valueAreaOffset.
    void WriteTag(rtl::TStream& stream, TBytes& valueArea, uint32_t valueAreaOffset, const TTag& tag);
    // The pending sub-directories, breadth first.
    void WriteSubIFDs(rtl::TStream& stream, TPendingSubIFDs& pending);
    // Position minus TiffHeaderPos; EImgMetaWriter "Incorrect stream
    // position" for a position not after the header.
    uint32_t OffsetFromHeader(int64_t position);

    bool BigEndian = false;
    int64_t TiffHeaderPos = 0;
    int64_t SegmentStart = -1;
    // Offset from the TIFF header where the maker note's bytes go, so that
    // offsets inside it that count from the header stay right (its offset
    // in the file read); 0: with the other values. When the structure does
    // not fit around that place, the maker note goes with the other values.
    int64_t MakerNoteOffset = 0;

private:
    void WriteStructure(rtl::TStream& stream);
    std::vector<TTag*> DirectoryTags(TTagID parent) const;
    // IFD1 is written for a thumbnail and whenever it holds tags.
    bool WritesIFD1() const;
    // Size of a tag's value in bytes; EImgMetaWriter beyond any segment.
    uint64_t ValueSizeOf(const TTag& tag);
    // Writes the placed maker note first when the directory would overlap it.
    void MakeRoomFor(rtl::TStream& stream, TTagID parent);
    void PlaceMakerNote(rtl::TStream& stream);

    void Put16(rtl::TStream& stream, uint16_t v);
    void Put32(rtl::TStream& stream, uint32_t v);
    void Put(rtl::TStream& stream, const void* bytes, size_t count);

    const TTag* placedNote_ = nullptr;
    bool placedDone_ = false;
    int64_t nextFieldPos_ = 0;  // IFD0's next-directory field
};
