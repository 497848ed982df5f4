#pragma once
// The segments of a JPEG file as the container's segment walk found them,
// kept with the file's bytes so that a rewrite copies segments and image
// data from memory. The walk itself is TImageInfo::ReadJpeg.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "metadata/ImgMetaBase.h"

// JPEG markers the walk tells apart.
constexpr uint8_t jmSOF0 = 0xC0;
constexpr uint8_t jmSOI = 0xD8;
constexpr uint8_t jmEOI = 0xD9;
constexpr uint8_t jmSOS = 0xDA;
constexpr uint8_t jmAPP0 = 0xE0;
constexpr uint8_t jmAPP1 = 0xE1;
constexpr uint8_t jmAPP13 = 0xED;
constexpr uint8_t jmCOM = 0xFE;

// The first read of a metadata-only load; each further read doubles the head.
constexpr size_t MetadataHeadChunk = 65536;

// Why the segment walk ended.
enum class TJpegWalkEnd : uint8_t {
    jeNotJpeg,      // no FF D8 at the start: nothing was read
    jeStartOfScan,  // at the SOS segment, where the image data begins
    jeEndOfImage,   // at an EOI marker before any SOS
    jeEndOfData,    // the data ended between segments or in a marker or length
    jeCutSegment,   // a segment's payload runs past the end of the data
    jeBadLength,    // a segment length below 2 (malformed)
    jeJfifVersion,  // an APP0 JFIF segment whose major version is not 1
};

// One segment. Positions count from the first byte of the file (FF D8).
struct TJpegSegment {
    uint8_t Marker = 0;
    int64_t Start = 0;      // where the segment's bytes begin: its first $FF (or fill byte)
    int64_t MarkerPos = 0;  // the marker byte, after the $FF bytes
    // The length field (payload size + 2); 0 for EOI, which has none.
    uint16_t Length = 0;
    int64_t PayloadPos = 0;
    // Payload bytes present; below Length - 2 only for a cut segment.
    int64_t PayloadSize = 0;
};

struct TJpegLayout {
    // The whole file as read; only its head up to the SOS segment (and some
    // bytes after it) after a metadata-only load.
    TBytes Bytes;
    // Every segment after SOI in file order, up to and including the one the
    // walk ended at (SOS, EOI, a cut segment, one with a bad length, a JFIF
    // APP0 of another major version).
    std::vector<TJpegSegment> Segments;
    TJpegWalkEnd End = TJpegWalkEnd::jeNotJpeg;
    // Index in Segments of the SOS segment, -1 when the walk did not reach it.
    int ScanIndex = -1;

    // Only a walk that reached SOS saw every segment before the image data:
    // a file whose walk stopped earlier must not be rewritten.
    bool ReachedScan() const { return End == TJpegWalkEnd::jeStartOfScan; }
    // Position of the $FF of the SOS marker: the image data is copied from
    // here to the end; -1 when the walk did not reach SOS.
    int64_t ScanPos() const { return ScanIndex < 0 ? -1 : Segments[size_t(ScanIndex)].MarkerPos - 1; }
    std::span<const uint8_t> Payload(const TJpegSegment& segment) const {
        return std::span<const uint8_t>(Bytes).subspan(size_t(segment.PayloadPos), size_t(segment.PayloadSize));
    }
};
