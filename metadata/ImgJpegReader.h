#pragma once
// The readers of the container's image formats: the JPEG segment walk that
// hands each metadata segment to its reader, keeping the segments with the
// file's bytes so that a rewrite copies segments and image data from
// memory, and TIFF files read as one EXIF structure.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "metadata/ImgMetaBase.h"
#include "metadata/JpegSegments.h"
#include "rtl/DateTime.h"

class TImageInfo;
namespace rtl {
class TStream;
struct TFileResult;
}  // namespace rtl

// The first read of a metadata-only load; each further read doubles the head.
constexpr size_t MetadataHeadChunk = 65536;

struct TJpegLayout {
    // The whole file as read; only its head up to the SOS segment (and some
    // bytes after it) after a metadata-only load.
    TBytes Bytes;
    // Every segment after SOI in file order, up to and including the one the
    // walk ended at (SOS, EOI, a cut segment, a JFIF APP0 of another major
    // version). A segment whose length is below 2 has no payload.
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

// The segment walk over layout.Bytes into the container.
void ReadJpegLayout(TImageInfo& info, TJpegLayout& layout);
// A TIFF structure at the stream's position into the container's EXIF block.
void ReadTiffStructure(TImageInfo& info, rtl::TStream& stream);
// The head of a file up to the end of its JPEG segments before the image
// data, read in doubling chunks from MetadataHeadChunk (a TIFF file and a
// JPEG without a start of scan are read whole). fileSize: the file's size;
// fileDate: its last-write time (local; 0 when unknown).
rtl::TFileResult ReadImageHead(const std::string& fileName, TBytes& bytes, int64_t& fileSize,
                               rtl::TDateTime& fileDate);
