// The JPEG segment walk, the head read of a metadata-only load and the TIFF
// reader. The file is in memory (only its head, up to the image data, for a
// metadata-only load); every reader sees only the bytes of its own segment.
#include "metadata/ImgJpegReader.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "metadata/ExifData.h"
#include "metadata/ImgExifReader.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgIptcReadWrite.h"
#include "metadata/ImgMetadata.h"
#include "metadata/ImgXmpData.h"
#include "rtl/FileIO.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

namespace {

// Follows the segment boundaries of a JPEG file's head as TJpegWalk does,
// to tell whether the head holds every byte the walk over the whole file
// would look at. It keeps its place between calls, so a growing head is not
// scanned again from its start.
class THeadScan {
public:
    // True when the walk over bytes ends where it ends over the whole file.
    // When false, Needed is the least head size that can change that.
    bool Complete(std::span<const uint8_t> b) {
        const int64_t size = int64_t(b.size());
        Needed = size + 1;
        if (size < 2) return false;
        if (b[0] != 0xFF || b[1] != jmSOI) return true;
        TJpegSegmentCursor cursor(b, pos_);
        while (!cursor.AtEnd()) {
            TJpegSegment seg;
            const TSegmentRead read = cursor.Next(seg);
            if (read == TSegmentRead::srNoMarker) return false;
            if (seg.Marker == jmEOI) return true;
            if (read == TSegmentRead::srNoLength) return false;
            if (seg.End() > size) {
                Needed = seg.End();
                return false;
            }
            if (seg.Marker == jmSOS) return true;
            if (seg.Marker == jmAPP0) {
                const std::span<const uint8_t> payload = cursor.Payload(seg);
                if (IsJfifPayload(payload) && payload[5] != 1) return true;
            }
            pos_ = cursor.Position;
        }
        return false;
    }

    int64_t Needed = 0;

private:
    int64_t pos_ = 2;  // the start of the first segment not yet passed
};

// One walk over the segments of a JPEG file held in memory.
class TJpegWalk {
public:
    TJpegWalk(TImageInfo& info, TJpegLayout& layout) : info_(info), layout_(layout) {}

    void Run() {
        const TBytes& b = layout_.Bytes;
        std::vector<TJpegSegment>& segments = layout_.Segments;
        layout_.End = ListJpegSegments(b, segments);
        if (layout_.End == TJpegWalkEnd::jeNotJpeg) return;
        for (size_t i = 0; i < segments.size(); ++i) {
            const TJpegSegment& seg = segments[i];
            // Bytes between segments that the walk took for a marker: a
            // rewrite could not put them back where they stood.
            if (!HasMarkerByte(b, seg) && !IsZeroGap(b, seg))
                Lost(rtl::Format("Bytes at position %d that are no JPEG segment (no $FF before the marker $%.2x) "
                                 "were passed over.",
                                 {(long long)seg.Start, seg.Marker}));
            if (seg.Marker == jmSOS) {
                layout_.ScanIndex = int(i);
                break;
            }
            if (seg.Marker == jmEOI) break;
            if (seg.Length < 2) {
                // No payload: the walk goes on after the length field.
                info_.Warnings.push_back(rtl::Format("Segment $FF%.2x at position %d has the invalid length %d.",
                                                     {seg.Marker, (long long)seg.MarkerPos - 1, seg.Length}));
                continue;
            }
            if (!Handle(seg)) {
                // Stopped without the after-read step.
                segments.resize(i + 1);
                return;
            }
            if (seg.Cut())
                info_.Warnings.push_back(
                    rtl::Format("Segment $FF%.2x at position %d is cut off by the end of the file.",
                                {seg.Marker, (long long)seg.MarkerPos - 1}));
        }
        info_.WriteJfifSegment = sawApp0_ && info_.HasExif();
    }

private:
    // Something the walk could not place: the image is not rewritable.
    void Lost(const std::string& message) {
        info_.Warnings.push_back(message);
        if (info_.NotRewritable.empty()) info_.NotRewritable = message;
    }

    // False when the walk ends here without the after-read step.
    bool Handle(const TJpegSegment& seg) {
        const std::span<const uint8_t> payload = layout_.Payload(seg);
        switch (seg.Marker) {
            case jmSOF0:
                if (payload.size() >= 5) {
                    info_.ImgHeight = BigEndian16(&payload[1]);
                    info_.ImgWidth = BigEndian16(&payload[3]);
                }
                return true;
            case jmAPP0:
                return ReadApp0(payload);
            case jmAPP1:
                ReadApp1(payload);
                return true;
            case jmAPP13:
                if (info_.MetadataKinds & mkIptc) ReadIptc(payload);
                return true;
            case jmCOM:
                if ((info_.MetadataKinds & mkComment) && !payload.empty())
                    info_.Comment.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
                return true;
            default:
                return true;
        }
    }

    bool ReadApp0(std::span<const uint8_t> payload) {
        sawApp0_ = true;
        // A JFIF header too short for its version byte, or a JFXX one too
        // short for its extension code, is passed over like any other APP0.
        if (IsJfifPayload(payload)) {
            info_.JfifData.assign(payload.begin(), payload.end());
            if (payload[5] != 1) {
                layout_.End = TJpegWalkEnd::jeJfifVersion;
                return false;
            }
        } else if (StartsWith(payload, JfxxSignature) && payload.size() > 5) {
            info_.JfxxThumbnail.assign(payload.begin() + 6, payload.end());
        }
        return true;
    }

    void ReadApp1(std::span<const uint8_t> payload) {
        const uint8_t kinds = info_.MetadataKinds;
        if (!(kinds & (mkExif | mkExifNoMakerNotes | mkXmp))) return;
        rtl::TByteViewStream stream(payload);
        if (TExifReader::CheckSignature(stream)) {
            TExifReader reader(info_);
            reader.EntriesLeft = entriesLeft_;
            bool bigEndian = false;
            if (!reader.ReadTiffHeader(stream, bigEndian)) return;
            info_.CreateExifData(bigEndian);
            try {
                reader.ReadFromStream(stream, ifJpeg);
            } catch (...) {
                info_.ExifData.reset();
                throw;
            }
            entriesLeft_ = reader.EntriesLeft;
        } else if ((kinds & mkXmp) && CheckXmpSignature(stream)) {
            info_.CreateXmpData();
            try {
                info_.XmpData->ReadFromStream(stream, int64_t(payload.size() - XmpSignature.size()));
            } catch (const std::exception& e) {
                info_.XmpData.reset();
                throw EImgMetaReader(std::string("Error reading XMP data: ") + e.what());
            }
        }
    }

    void ReadIptc(std::span<const uint8_t> payload) {
        rtl::TByteViewStream stream(payload);
        TIPTCReader reader(info_);
        info_.CreateIptcData();
        try {
            reader.ReadFromStream(stream, ifJpeg);
        } catch (...) {
            info_.IptcData.reset();
            throw;
        }
    }

    TImageInfo& info_;
    TJpegLayout& layout_;
    bool sawApp0_ = false;
    // EXIF entries the file may still hold, over all its EXIF segments.
    int64_t entriesLeft_ = MaxExifEntriesPerFile;
};

}  // namespace

void ReadJpegLayout(TImageInfo& info, TJpegLayout& layout) { TJpegWalk(info, layout).Run(); }

rtl::TFileResult ReadImageHead(const std::string& fileName, TBytes& bytes, int64_t& fileSize,
                               rtl::TDateTime& fileDate) {
    rtl::TFileHeadReader file;
    rtl::TFileResult r = file.Open(fileName);
    fileDate = file.LastWriteTime;
    THeadScan scan;
    size_t want = MetadataHeadChunk;
    while (r) {
        r = file.ReadTo(want);
        if (!r || file.AtEnd) break;
        // A TIFF file's directories may point anywhere in it.
        if (IsTiffHead(file.Bytes)) {
            r = file.ReadAll();
            break;
        }
        if (scan.Complete(file.Bytes)) break;
        want = std::max(file.Bytes.size() * 2, size_t(scan.Needed));
    }
    file.Close();
    const int64_t got = int64_t(file.Bytes.size());
    fileSize = file.AtEnd ? got : std::max(file.FileSize, got);
    bytes = std::move(file.Bytes);
    return r;
}

void ReadTiffStructure(TImageInfo& info, rtl::TStream& stream) {
    TExifReader reader(info);
    bool bigEndian = false;
    if (!reader.ReadTiffHeader(stream, bigEndian)) return;
    info.CreateExifData(bigEndian);
    try {
        reader.ReadFromStream(stream, ifTiff);
    } catch (...) {
        info.ExifData.reset();
        throw;
    }
}
