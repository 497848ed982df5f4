#pragma once
// The Photoshop APP13 segment of a JPEG file: its image-resource blocks and
// the IPTC datasets inside resource $0404, read into and written from the
// container's IPTC data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "metadata/ImgMetadata.h"

class TTag;

// "Photoshop 3.0" and a zero byte.
inline constexpr std::string_view PhotoshopSignature{"Photoshop 3.0\0", 14};
inline constexpr std::string_view ResourceBlockSignature{"8BIM", 4};

class TIPTCReader : public TBasicMetadataReader {
public:
    using TBasicMetadataReader::TBasicMetadataReader;

    // Reads one APP13 payload from the stream's position to its end (the
    // stream holds this segment's payload only) into the container's
    // IptcData. EImgMetaReader for a malformed segment.
    void ReadFromStream(rtl::TStream& stream, uint8_t imgFormat) override;
    // One block after its "8BIM" signature.
    void ReadImageResourceBlock(rtl::TStream& stream, uint16_t& resourceID, std::string& resourceName,
                                TBytes& resourceData);
    // The datasets of one IPTC block; the held tags are replaced.
    void ReadIptcRecords(std::span<const uint8_t> data);
    // One dataset at position (after its tag marker); the position moves
    // past it. The tag, or nullptr for a dataset that is not kept; value
    // receives the dataset's data bytes.
    std::unique_ptr<TTag> ReadIptcDataset(std::span<const uint8_t> data, size_t& position,
                                          std::span<const uint8_t>* value = nullptr);

    // Where the walk over the resource blocks ended, from the stream's
    // start: bytes after it (a block of another signature) were not read.
    int64_t BlocksEnd = 0;

private:
    TIptcData& Iptc();
};

// Whether the container's IPTC data is what was read from the APP13 segment
// (its bytes from the marker on): it writes these very bytes, or what a new
// read of them writes. False when the segment does not read.
bool HoldsIptcSegment(TImageInfo& info, std::span<const uint8_t> segment);
// Whether the APP13 segment (its bytes from the marker on) holds bytes other
// than zeros after the resource blocks its read understood, which a new
// segment written from the container would drop. False when it does not read.
bool HasUnreadIptcBytes(std::span<const uint8_t> segment);

class TIPTCWriter : public TBasicMetadataWriter {
public:
    explicit TIPTCWriter(TImageInfo& imgInfo) : TBasicMetadataWriter(imgInfo) {}

    // The whole APP13 segment at the stream's position (JPEG only).
    void WriteToStream(rtl::TStream& stream, uint8_t imgFormat) override;
    void WriteIptcHeader(rtl::TStream& stream);
    void WriteResourceBlockHeader(rtl::TStream& stream, uint16_t resourceID, std::string_view resourceName);
    void WriteIptcBlock(rtl::TStream& stream, std::string_view resourceName);
    // A tag as one or more datasets: the bytes it was read with while its
    // value is unchanged, else its stored value.
    void WriteIptcTag(rtl::TStream& stream, const TTag& tag);

    // Position of the APP13 marker; -1 until the header is written.
    int64_t SegmentStart = -1;
};
