// Loading of the container: format detection, the JPEG segment walk that
// hands each metadata segment to its reader, and TIFF files read as one
// EXIF structure. The file is read once into memory (only its head, up to
// the image data, for a metadata-only load); every reader sees only the
// bytes of its own segment.
#include "metadata/ImgJpegReader.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <string_view>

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

constexpr std::string_view JfifSignature{"JFIF\0", 5};
constexpr std::string_view JfxxSignature{"JFXX\0", 5};

bool IsNotFound(const rtl::TFileResult& r) {
    if (r.Step != rtl::TFileStep::fsOpen) return false;
#ifdef _WIN32
    return r.ErrorCode == 2 || r.ErrorCode == 3;  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
#else
    return r.ErrorCode == ENOENT || r.ErrorCode == ENOTDIR || r.ErrorCode == EISDIR;
#endif
}

bool StartsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), prefix.size()) == prefix;
}

uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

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
        while (pos_ < size) {
            int64_t q = pos_;
            while (q < size && b[size_t(q)] == 0xFF) ++q;
            if (q >= size) return false;
            const uint8_t marker = b[size_t(q)];
            if (marker == jmEOI) return true;
            if (q + 3 > size) return false;
            const uint16_t length = BigEndian16(&b[size_t(q + 1)]);
            const int64_t end = q + 3 + (length >= 2 ? length - 2 : 0);
            if (marker != jmSOS && length < 2) return true;
            if (end > size) {
                Needed = end;
                return false;
            }
            if (marker == jmSOS) return true;
            if (marker == jmAPP0) {
                const std::span<const uint8_t> payload = b.subspan(size_t(q + 3), size_t(end - q - 3));
                if (StartsWith(payload, JfifSignature) && payload.size() > 5 && payload[5] != 1) return true;
            }
            pos_ = end;
        }
        return false;
    }

    int64_t Needed = 0;

private:
    int64_t pos_ = 2;  // the start of the first segment not yet passed
};

bool IsTiffHead(std::span<const uint8_t> b) {
    return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

// One walk over the segments of a JPEG file held in memory.
class TJpegWalk {
public:
    TJpegWalk(TImageInfo& info, TJpegLayout& layout) : info_(info), layout_(layout) {}

    void Run() {
        const TBytes& b = layout_.Bytes;
        const int64_t size = int64_t(b.size());
        if (size < 2 || b[0] != 0xFF || b[1] != jmSOI) {
            layout_.End = TJpegWalkEnd::jeNotJpeg;
            return;
        }
        layout_.End = TJpegWalkEnd::jeEndOfData;
        int64_t p = 2;
        while (p < size) {
            TJpegSegment seg;
            seg.Start = p;
            int64_t q = p;
            while (q < size && b[size_t(q)] == 0xFF) ++q;
            if (q >= size) break;
            seg.Marker = b[size_t(q)];
            seg.MarkerPos = q;
            seg.PayloadPos = q + 1;
            if (seg.Marker == jmEOI) {
                layout_.Segments.push_back(seg);
                layout_.End = TJpegWalkEnd::jeEndOfImage;
                break;
            }
            if (q + 3 > size) {
                if (seg.Marker == jmSOS) Reached(seg);
                break;
            }
            seg.Length = BigEndian16(&b[size_t(q + 1)]);
            seg.PayloadPos = q + 3;
            if (seg.Marker == jmSOS) {
                seg.PayloadSize = std::min<int64_t>(seg.Length >= 2 ? seg.Length - 2 : 0, size - seg.PayloadPos);
                Reached(seg);
                break;
            }
            if (seg.Length < 2) {
                layout_.Segments.push_back(seg);
                layout_.End = TJpegWalkEnd::jeBadLength;
                info_.Warnings.push_back(rtl::Format("Segment $FF%.2x at position %d has the invalid length %d.",
                                                     {seg.Marker, (long long)q - 1, seg.Length}));
                break;
            }
            const int64_t n = seg.Length - 2;
            seg.PayloadSize = std::min<int64_t>(n, size - seg.PayloadPos);
            layout_.Segments.push_back(seg);
            if (!Handle(seg)) return;  // stopped without the after-read step
            if (seg.PayloadSize < n) {
                layout_.End = TJpegWalkEnd::jeCutSegment;
                info_.Warnings.push_back(
                    rtl::Format("Segment $FF%.2x at position %d is cut off by the end of the file.",
                                {seg.Marker, (long long)q - 1}));
                break;
            }
            p = seg.PayloadPos + n;
        }
        info_.WriteJfifSegment = sawApp0_ && info_.HasExif();
    }

private:
    void Reached(const TJpegSegment& seg) {
        layout_.ScanIndex = int(layout_.Segments.size());
        layout_.Segments.push_back(seg);
        layout_.End = TJpegWalkEnd::jeStartOfScan;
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
        if (StartsWith(payload, JfifSignature) && payload.size() > 5) {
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

void TImageInfo::LoadFromFile(const std::string& fileName) {
    TBytes bytes;
    const rtl::TFileResult r = rtl::ReadWholeFile(fileName, bytes);
    if (!r) {
        if (IsNotFound(r)) Error(rtl::Format("File \"%s\" not found.", {fileName}));
        Error(r.Message);
    }
    Warnings.clear();
    FileName = fileName;
    FileSize = int64_t(bytes.size());
    LoadFromBytes(std::move(bytes));
}

void TImageInfo::LoadMetadataFromFile(const std::string& fileName) {
    rtl::TFileHeadReader file;
    rtl::TFileResult r = file.Open(fileName);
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
    if (!r) {
        if (IsNotFound(r)) Error(rtl::Format("File \"%s\" not found.", {fileName}));
        Error(r.Message);
    }
    Warnings.clear();
    FileName = fileName;
    const int64_t got = int64_t(file.Bytes.size());
    FileSize = file.AtEnd ? got : std::max(file.FileSize, got);
    try {
        LoadFromBytes(std::move(file.Bytes));
    } catch (...) {
        MetadataOnly = true;
        throw;
    }
    MetadataOnly = true;
}

void TImageInfo::LoadFromStream(rtl::TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    TBytes bytes(size_t(left > 0 ? left : 0));
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    LoadFromBytes(std::move(bytes));
}

void TImageInfo::LoadFromBytes(TBytes bytes) {
    Warnings.clear();
    MetadataOnly = false;
    JpegLayout.reset();
    auto layout = std::make_shared<TJpegLayout>();
    layout->Bytes = std::move(bytes);
    rtl::TByteViewStream stream(layout->Bytes);
    ImgFormat = DetectImageFormat(stream);
    switch (ImgFormat) {
        case ifJpeg: {
            JpegLayout = layout;
            TJpegWalk(*this, *layout).Run();
            break;
        }
        case ifTiff:
            ReadTiff(stream);
            break;
        default:
            Error("Unknown image format.");
    }
}

uint8_t TImageInfo::DetectImageFormat(rtl::TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t b[8] = {};
    const size_t got = stream.Read(b, sizeof b);
    stream.SetPosition(start);
    if (got >= 2 && b[0] == 0xFF && b[1] == 0xD8) return ifJpeg;
    if (got >= 4 && b[0] == 'I' && b[1] == 'I' && (b[2] | b[3] << 8) == 42) return ifTiff;
    if (got >= 4 && b[0] == 'M' && b[1] == 'M' && (b[2] << 8 | b[3]) == 42) return ifTiff;
    return ifUnknown;
}

void TImageInfo::ReadJpeg(rtl::TStream& stream) {
    auto layout = std::make_shared<TJpegLayout>();
    const int64_t left = stream.Size() - stream.Position();
    layout->Bytes.resize(size_t(left > 0 ? left : 0));
    layout->Bytes.resize(stream.Read(layout->Bytes.data(), layout->Bytes.size()));
    MetadataOnly = false;
    JpegLayout = layout;
    TJpegWalk(*this, *layout).Run();
}

void TImageInfo::ReadTiff(rtl::TStream& stream) {
    TExifReader reader(*this);
    bool bigEndian = false;
    if (!reader.ReadTiffHeader(stream, bigEndian)) return;
    CreateExifData(bigEndian);
    try {
        reader.ReadFromStream(stream, ifTiff);
    } catch (...) {
        ExifData.reset();
        throw;
    }
}
