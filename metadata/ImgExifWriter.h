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
struct TExifBlockAsRead;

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

private:
    // A block read from a JPEG file: its structure as read, every byte kept
    // at its offset (maker notes and unknown tags may hold offsets from the
    // TIFF header). Values that keep their size are changed where they
    // stand; a directory that gains or loses entries, and a value that
    // grows, go after the data read, and only the pointers to them change.
    // EImgMetaWriter when that does not fit in one segment.
    void WriteUpdate(rtl::TStream& stream, const TExifBlockAsRead& read);
    std::vector<TTag*> DirectoryTags(TTagID parent) const;
    // IFD1 is written for a thumbnail and whenever it holds tags.
    bool WritesIFD1() const;

    void Put16(rtl::TStream& stream, uint16_t v);
    void Put32(rtl::TStream& stream, uint32_t v);
    void Put(rtl::TStream& stream, const void* bytes, size_t count);

    int64_t nextFieldPos_ = 0;  // IFD0's next-directory field
};

// Size of a tag's value in bytes; EImgMetaWriter beyond any segment.
uint64_t ExifValueSize(const TTag& tag);
