#pragma once
// The segments of a JPEG file held in memory: the marker bytes and the
// signatures of the metadata segments, and the one cursor that every walk
// over the segments uses.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Markers told apart.
constexpr uint8_t jmSOF0 = 0xC0;
constexpr uint8_t jmSOF3 = 0xC3;
constexpr uint8_t jmDHT = 0xC4;
constexpr uint8_t jmJPG = 0xC8;
constexpr uint8_t jmDAC = 0xCC;
constexpr uint8_t jmSOF15 = 0xCF;
constexpr uint8_t jmSOI = 0xD8;
constexpr uint8_t jmEOI = 0xD9;
constexpr uint8_t jmSOS = 0xDA;
constexpr uint8_t jmAPP0 = 0xE0;
constexpr uint8_t jmAPP1 = 0xE1;
constexpr uint8_t jmAPP13 = 0xED;
constexpr uint8_t jmAPP14 = 0xEE;
constexpr uint8_t jmCOM = 0xFE;

// Payload signatures.
inline constexpr std::string_view JfifSignature{"JFIF\0", 5};
inline constexpr std::string_view JfxxSignature{"JFXX\0", 5};
inline constexpr std::string_view ExifSignature{"Exif\0\0", 6};

// A frame header (SOF0-SOF15; DHT, JPG and DAC share the range).
constexpr bool IsFrameMarker(uint8_t m) {
    return m >= jmSOF0 && m <= jmSOF15 && m != jmDHT && m != jmJPG && m != jmDAC;
}

inline bool StartsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), prefix.size()) == prefix;
}

inline uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// "II" and 42 little-endian, or "MM" and 42 big-endian.
inline bool IsTiffHead(std::span<const uint8_t> b) {
    return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

// An APP1 payload the EXIF reader reads: the signature and a whole TIFF
// header after it (an EXIF APP1 without one is passed over).
inline bool IsExifPayload(std::span<const uint8_t> payload) {
    return StartsWith(payload, ExifSignature) && payload.size() >= ExifSignature.size() + 8 &&
           IsTiffHead(payload.subspan(ExifSignature.size()));
}

// An APP0 payload read as the JFIF header: the signature and a version byte.
inline bool IsJfifPayload(std::span<const uint8_t> payload) {
    return StartsWith(payload, JfifSignature) && payload.size() > JfifSignature.size();
}

// One segment. Positions count from the first byte of the bytes walked.
struct TJpegSegment {
    uint8_t Marker = 0;
    int64_t Start = 0;      // where the segment's bytes begin: its first $FF (or fill byte)
    int64_t MarkerPos = 0;  // the marker byte, after the $FF bytes
    // The length field (payload size + 2); 0 for EOI, which has none.
    uint16_t Length = 0;
    int64_t PayloadPos = 0;
    // Payload bytes present; below Length - 2 only for a cut segment.
    int64_t PayloadSize = 0;

    // The payload size the length field gives (0 for a length below 2).
    int64_t DeclaredSize() const { return Length >= 2 ? Length - 2 : 0; }
    // Where the next segment begins by the length field; may lie past the
    // end of the bytes.
    int64_t End() const { return PayloadPos + DeclaredSize(); }
    bool Cut() const { return PayloadSize < DeclaredSize(); }
};

enum class TSegmentRead : uint8_t {
    srSegment,   // a marker, and its length unless it is EOI
    srNoMarker,  // the bytes end before a marker (or in fill bytes)
    srNoLength,  // the bytes end inside the length field; Marker is set
};

// Reads the segments of bytes one after the other from a position: $FF fill
// bytes, the marker (the first byte that is not $FF), then for every marker
// but EOI the big-endian length. Never reads outside the bytes.
class TJpegSegmentCursor {
public:
    explicit TJpegSegmentCursor(std::span<const uint8_t> bytes, int64_t position = 2)
        : Position(position), bytes_(bytes) {}

    // Where the next segment begins.
    int64_t Position;

    // The segment at Position; Position moves to the segment's End() (past
    // EOI for EOI). Position is unchanged unless a segment was read.
    TSegmentRead Next(TJpegSegment& segment);
    int64_t Size() const { return int64_t(bytes_.size()); }
    bool AtEnd() const { return Position >= Size(); }
    std::span<const uint8_t> Payload(const TJpegSegment& s) const {
        return bytes_.subspan(size_t(s.PayloadPos), size_t(s.PayloadSize));
    }

private:
    std::span<const uint8_t> bytes_;
};

// Why a walk over the segments ended.
enum class TJpegWalkEnd : uint8_t {
    jeNotJpeg,      // no FF D8 at the start: nothing was read
    jeStartOfScan,  // at the SOS segment, where the image data begins
    jeEndOfImage,   // at an EOI marker before any SOS
    jeEndOfData,    // the data ended between segments or in a marker or length
    jeCutSegment,   // a segment's payload runs past the end of the data
    jeJfifVersion,  // an APP0 JFIF segment whose major version is not 1
};

// The one segment walk of the load and the rewrite: every segment after SOI
// in file order, up to and including SOS, EOI or a cut segment (segments of
// length 0 or 1 included; the walk goes on after their length field). Ends
// with jeNotJpeg, jeStartOfScan, jeEndOfImage, jeEndOfData or jeCutSegment.
TJpegWalkEnd ListJpegSegments(std::span<const uint8_t> bytes, std::vector<TJpegSegment>& segments);

// A segment with no $FF before its marker: bytes between segments that the
// walk read as a marker. Only three zero bytes (marker 0, length 0) hold
// nothing; any other such segment cannot be placed.
inline bool HasMarkerByte(std::span<const uint8_t> bytes, const TJpegSegment& s) {
    return bytes[size_t(s.Start)] == 0xFF;
}
inline bool IsZeroGap(std::span<const uint8_t> bytes, const TJpegSegment& s) {
    return !HasMarkerByte(bytes, s) && s.Marker == 0 && s.Length == 0;
}
