#include "metadata/JpegSegments.h"

#include <algorithm>

TSegmentRead TJpegSegmentCursor::Next(TJpegSegment& s) {
    const int64_t size = Size();
    s = TJpegSegment();
    s.Start = Position;
    int64_t q = Position;
    while (q < size && bytes_[size_t(q)] == 0xFF) ++q;
    if (q >= size) return TSegmentRead::srNoMarker;
    s.Marker = bytes_[size_t(q)];
    s.MarkerPos = q;
    s.PayloadPos = q + 1;
    if (s.Marker == jmEOI) {
        Position = q + 1;
        return TSegmentRead::srSegment;
    }
    if (q + 3 > size) return TSegmentRead::srNoLength;
    s.Length = BigEndian16(&bytes_[size_t(q + 1)]);
    s.PayloadPos = q + 3;
    s.PayloadSize = std::min(s.DeclaredSize(), size - s.PayloadPos);
    Position = s.End();
    return TSegmentRead::srSegment;
}

TJpegWalkEnd ListJpegSegments(std::span<const uint8_t> bytes, std::vector<TJpegSegment>& segments) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != jmSOI) return TJpegWalkEnd::jeNotJpeg;
    TJpegSegmentCursor cursor(bytes, 2);
    while (!cursor.AtEnd()) {
        TJpegSegment seg;
        const TSegmentRead read = cursor.Next(seg);
        if (read == TSegmentRead::srNoMarker) break;
        if (read == TSegmentRead::srNoLength && seg.Marker != jmSOS) break;
        segments.push_back(seg);
        if (seg.Marker == jmEOI) return TJpegWalkEnd::jeEndOfImage;
        if (seg.Marker == jmSOS) return TJpegWalkEnd::jeStartOfScan;
        if (seg.Cut()) return TJpegWalkEnd::jeCutSegment;
    }
    return TJpegWalkEnd::jeEndOfData;
}
