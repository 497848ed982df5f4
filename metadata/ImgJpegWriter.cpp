#include "metadata/ImgJpegWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ImgExifWriter.h"
#include "metadata/ImgIptcReadWrite.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgXmpData.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

namespace {

constexpr uint8_t mSOI = 0xD8;
constexpr uint8_t mEOI = 0xD9;
constexpr uint8_t mSOS = 0xDA;
constexpr uint8_t mAPP0 = 0xE0;
constexpr uint8_t mAPP1 = 0xE1;
constexpr uint8_t mAPP13 = 0xED;
constexpr uint8_t mAPP14 = 0xEE;
constexpr uint8_t mCOM = 0xFE;

// FF E0, length 16, "JFIF", 0, version 1.02, dots per inch, 72 x 72, no
// thumbnail.
constexpr uint8_t DefaultApp0[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                                     0x01, 0x02, 0x01, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00};

// A part of the source copied to the new file unchanged.
struct TSourceRange {
    int64_t Start;
    int64_t Size;
};

// What the walk of the source found before its image data.
struct TSourcePlan {
    std::vector<TSourceRange> Copied;  // the segments kept, in their order
    int64_t ScanStart = -1;            // the FF of the start-of-scan marker
    bool HasAdobeApp14 = false;
    bool RgbFrame = false;  // three components named R, G, B: no YCbCr
    TSourceRange LastExif{0, 0};       // payload of the last EXIF APP1 segment
};

[[noreturn]] void Fail(const std::string& message) { throw EImgMeta(message); }
[[noreturn]] void FailWriter(const std::string& message) { throw EImgMetaWriter(message); }

size_t ReadAt(rtl::TStream& s, int64_t pos, void* buffer, size_t count) {
    if (s.Seek(pos, rtl::TSeekOrigin::soBeginning) != pos) return 0;
    return s.Read(buffer, count);
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

void Put(rtl::TStream& target, const void* bytes, size_t count) {
    if (count > 0 && !target.WriteBuffer(bytes, count)) FailWriter("Error writing the JPEG file to the stream.");
}

// count bytes of the source from pos to the target's end; false when fewer
// came or went.
bool CopyRange(rtl::TStream& source, rtl::TStream& target, int64_t pos, int64_t count) {
    if (count <= 0) return true;
    if (source.Seek(pos, rtl::TSeekOrigin::soBeginning) != pos) return false;
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, 1 << 20)));
    while (count > 0) {
        const size_t want = size_t(std::min<int64_t>(count, int64_t(buffer.size())));
        if (source.Read(buffer.data(), want) != want) return false;
        if (target.Write(buffer.data(), want) != want) return false;
        count -= int64_t(want);
    }
    return true;
}

// The segment walk of the rewrite, done before anything is written: it
// decides which segments are kept and refuses a source whose metadata could
// not all have been read, so that nothing is lost silently.
TSourcePlan PlanSource(const TImageInfo& info, rtl::TStream& source) {
    TSourcePlan plan;
    const int64_t size = source.Size();
    uint8_t soi[2] = {0, 0};
    if (ReadAt(source, 0, soi, 2) != 2 || soi[0] != 0xFF || soi[1] != mSOI)
        FailWriter("Defective JPEG structure: Start of image ($FFD8) expected.");
    int64_t pos = 0;
    while (pos < size) {
        uint8_t h[4];
        size_t got = ReadAt(source, pos, h, 4);
        if (got >= 1 && h[0] == 0) {
            // Zero bytes between segments: go on at the next $FF.
            uint8_t b = 0;
            source.SetPosition(pos);
            while (source.Read(&b, 1) == 1 && b != 0xFF) {}
            pos = b == 0xFF ? source.Position() - 1 : size;
            got = ReadAt(source, pos, h, 4);
        }
        if (got < 4) Fail("Defective JPEG structure: Incomplete segment header");
        if (h[0] != 0xFF) Fail("Defective JPEG structure: Segment marker ($FF) expected.");
        // Fill bytes before the marker, skipped as the reader skips them.
        while (h[1] == 0xFF) {
            ++pos;
            if (ReadAt(source, pos, h, 4) < 4) Fail("Defective JPEG structure: Incomplete segment header");
        }
        const uint8_t marker = h[1];
        if (marker == mSOI) {
            pos += 2;
            continue;
        }
        if (marker == mSOS) {
            plan.ScanStart = pos;
            return plan;
        }
        if (marker == mEOI) break;
        const int64_t length = (int64_t(h[2]) << 8) | h[3];
        if (length < 2)
            FailWriter(rtl::Format("Defective JPEG structure: Invalid length %d of segment $FF%.2x",
                                   {int(length), unsigned(marker)}));
        const int64_t payloadStart = pos + 4;
        const int64_t payloadSize = length - 2;
        auto payloadHead = [&](size_t n) {
            std::vector<uint8_t> head(size_t(std::min<int64_t>(payloadSize, int64_t(n))));
            head.resize(ReadAt(source, payloadStart, head.data(), head.size()));
            return head;
        };
        bool copy = true;
        switch (marker) {
            case mAPP0: {
                // The reader ends its walk at a JFIF header of another major
                // version: what follows it was never read.
                const auto head = payloadHead(6);
                if (StartsWith(head, std::string_view("JFIF\0", 5)) && head.size() >= 6 && head[5] != 1)
                    FailWriter(rtl::Format(
                        "JFIF version %d is not supported: the segments after it were not read, so the file "
                        "cannot be rewritten.",
                        {int(head[5])}));
                copy = false;
                break;
            }
            case mAPP13:
            case mCOM:
                copy = false;
                break;
            case mAPP1:
                if (StartsWith(payloadHead(6), std::string_view("Exif\0\0", 6)))
                    plan.LastExif = {payloadStart, std::min(payloadSize, size - payloadStart)};
                copy = (info.MetadataKinds & mkXmp) == 0 && StartsWith(payloadHead(28), XmpSignature.substr(0, 28));
                break;
            case mAPP14:
                if (StartsWith(payloadHead(5), "Adobe")) plan.HasAdobeApp14 = true;
                break;
            default:
                // A frame header: precision, height, width, component count,
                // then three bytes per component starting with its id.
                if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                    const auto head = payloadHead(15);
                    if (head.size() >= 15 && head[5] == 3 && head[6] == 'R' && head[9] == 'G' && head[12] == 'B')
                        plan.RgbFrame = true;
                }
                break;
        }
        if (copy) {
            if (pos + 2 + length > size) Fail(rtl::Format("Read/write error in segment $FF%.2x", {unsigned(marker)}));
            plan.Copied.push_back({pos, 2 + length});
        }
        pos += 2 + length;
    }
    FailWriter("Defective JPEG structure: the segments end before the image data (no start of scan), so the "
               "file cannot be rewritten.");
}

// Where the maker note of the container stood in the source's EXIF block,
// as an offset from its TIFF header; 0 when it is not found there with the
// same bytes.
int64_t SourceMakerNoteOffset(const TImageInfo& info, rtl::TStream& source, const TSourceRange& exif) {
    const TTag* note = info.ExifData ? info.ExifData->TagByID(0x8769927C) : nullptr;
    if (!note || note->RawData.size() <= 4 || exif.Size <= 6 + 8) return 0;
    std::vector<uint8_t> tiff(size_t(exif.Size - 6));
    if (ReadAt(source, exif.Start + 6, tiff.data(), tiff.size()) != tiff.size()) return 0;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 0;
    auto get = [&](uint64_t at, int n) -> int64_t {
        if (at + uint64_t(n) > tiff.size()) return -1;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(tiff[size_t(at) + size_t(i)]) << (8 * (big ? n - 1 - i : i));
        return v;
    };
    // The value offset of a tag's entry in the directory at dir.
    auto entryValue = [&](int64_t dir, uint16_t tag) -> int64_t {
        const int64_t n = dir < 0 ? -1 : get(uint64_t(dir), 2);
        for (int64_t i = 0; i < n; ++i) {
            const uint64_t e = uint64_t(dir) + 2 + 12 * uint64_t(i);
            if (get(e, 2) == tag) return get(e + 8, 4);
        }
        return -1;
    };
    const int64_t exifDir = entryValue(get(4, 4), 0x8769);
    const int64_t at = entryValue(exifDir, 0x927C);
    if (at <= 0 || uint64_t(at) + note->RawData.size() > tiff.size()) return 0;
    if (std::memcmp(tiff.data() + at, note->RawData.data(), note->RawData.size()) != 0) return 0;
    return at;
}

// A segment from its marker and payload; EImgMetaWriter when the payload
// does not fit the 16-bit length.
void WriteSegment(TBasicMetadataWriter& writer, rtl::TStream& target, uint8_t marker, const void* payload,
                  size_t size) {
    const int64_t start = target.Seek(0, rtl::TSeekOrigin::soEnd);
    const uint8_t head[4] = {0xFF, marker, 0, 0};
    Put(target, head, 4);
    Put(target, payload, size);
    writer.UpdateSegmentSize(target, start);
}

void WriteMetadata(TImageInfo& info, rtl::TStream& target, bool defaultApp0Allowed, int64_t makerNoteOffset) {
    TBasicMetadataWriter plain(info);
    const uint8_t soi[2] = {0xFF, mSOI};
    Put(target, soi, 2);
    const bool exifWithoutApp0 = info.HasExif() && (info.MetadataKinds & (mkExif | mkExifNoMakerNotes)) != 0 &&
                                 !info.WriteJfifSegment;
    if (!exifWithoutApp0) {
        if (!info.JfifData.empty())
            WriteSegment(plain, target, mAPP0, info.JfifData.data(), info.JfifData.size());
        else if (defaultApp0Allowed)
            Put(target, DefaultApp0, sizeof DefaultApp0);
    }
    if (info.HasExif()) {
        TExifWriter writer(info);
        writer.BigEndian = info.ExifData->BigEndian;
        writer.MakerNoteOffset = makerNoteOffset;
        writer.WriteToStream(target, ifJpeg);
    }
    // An empty packet would make a segment that no load accepts.
    if ((info.MetadataKinds & mkXmp) && info.HasXmp() && !info.XmpData->Packet.empty())
        TXMPWriter(info).WriteToStream(target, ifJpeg);
    if ((info.MetadataKinds & mkIptc) && info.HasIptc()) TIPTCWriter(info).WriteToStream(target, ifJpeg);
    if ((info.MetadataKinds & mkComment) && info.HasComment())
        WriteSegment(plain, target, mCOM, info.Comment.data(), info.Comment.size());
}

// The file layer's codes for a path that is not there.
bool IsNotFound(const rtl::TFileResult& r) {
#ifdef _WIN32
    return r.ErrorCode == 2 || r.ErrorCode == 3;  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
#else
    return r.ErrorCode == ENOENT || r.ErrorCode == ENOTDIR;
#endif
}

std::filesystem::path NativePath(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// A target that does not exist yet: nothing can be lost, it is written
// directly and removed again when the write fails.
void WriteNewFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = NativePath(name);
    bool ok;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        ok = f.is_open();
        if (ok) {
            f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            f.close();
            ok = !f.fail();
        }
    }
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw rtl::EOSError(rtl::Format("Cannot create \"%s\".", {name}), 0);
    }
}

}  // namespace

// ---- XMP segment

void TXMPWriter::WriteToStream(rtl::TStream& stream, uint8_t imgFormat) {
    imgFormat_ = imgFormat;
    rtl::TMemoryStream packet;
    if (ImgInfo().XmpData) ImgInfo().XmpData->SaveToStream(packet);
    WriteXMPHeader(stream, packet.Size());
    Put(stream, packet.Memory(), packet.Bytes().size());
}

void TXMPWriter::WriteXMPHeader(rtl::TStream& stream, int64_t packetSize) {
    const int64_t length = 2 + XmpSignatureSize + packetSize;
    if (length > 65535) Error("[TXMPWriter.WriteXMPHeader] Data size too large.");
    const uint8_t head[4] = {0xFF, mAPP1, uint8_t(length >> 8), uint8_t(length & 0xFF)};
    Put(stream, head, 4);
    Put(stream, XmpSignature.data(), XmpSignature.size());
}

// ---- container

void TImageInfo::Save() { SaveToFile(FileName, {}); }

void TImageInfo::SaveToFile(const std::string& targetName, const std::string& sourceName) {
    SaveImageToFile(*this, targetName, sourceName, {});
}

void TImageInfo::WriteMetadataSegments(rtl::TStream& target) { WriteMetadata(*this, target, true, 0); }

// The source bytes are those the container was loaded from.
static bool IsLoadedSource(const TJpegLayout& layout, rtl::TStream& source) {
    if (source.Size() != int64_t(layout.Bytes.size())) return false;
    source.SetPosition(0);
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(source.Size(), 1 << 20)));
    for (size_t done = 0; done < layout.Bytes.size();) {
        const size_t n = source.Read(buffer.data(), std::min(buffer.size(), layout.Bytes.size() - done));
        if (n == 0 || std::memcmp(buffer.data(), layout.Bytes.data() + done, n) != 0) return false;
        done += n;
    }
    return true;
}

// A metadata-only load did not read the image data: nothing may be saved
// from it.
static void RefuseMetadataOnly(const TImageInfo& info) {
    if (info.MetadataOnly)
        FailWriter("Only the metadata of the file was read, not its image data, so it cannot be saved.");
}

void TImageInfo::WriteJpeg(rtl::TStream& source, rtl::TStream& target) {
    RefuseMetadataOnly(*this);
    // Every check runs before the first byte is written. A load whose walk
    // stopped before the image data has not seen every metadata segment,
    // and the rewrite would drop the unread ones.
    if (JpegLayout && !JpegLayout->ReachedScan())
        FailWriter("The JPEG segments were not read up to the image data, so the file cannot be rewritten "
                   "without losing data.");
    const TSourcePlan plan = PlanSource(*this, source);
    if (JpegLayout && plan.ScanStart != JpegLayout->ScanPos() && IsLoadedSource(*JpegLayout, source))
        FailWriter("The JPEG segments were not read up to the image data, so the file cannot be rewritten "
                   "without losing data.");
    target.SetSize(0);
    target.SetPosition(0);
    // The maker note stays where it was: offsets inside it may count from
    // the TIFF header.
    const int64_t makerNoteOffset = SourceMakerNoteOffset(*this, source, plan.LastExif);
    // A default JFIF header would make decoders read Adobe or RGB-coded colours
    // as YCbCr.
    WriteMetadata(*this, target, !plan.HasAdobeApp14 && !plan.RgbFrame, makerNoteOffset);
    for (const TSourceRange& r : plan.Copied) {
        if (!CopyRange(source, target, r.Start, r.Size)) {
            uint8_t marker[2] = {0, 0};
            ReadAt(source, r.Start, marker, 2);
            Fail(rtl::Format("Read/write error in segment $FF%.2x", {unsigned(marker[1])}));
        }
    }
    if (!CopyRange(source, target, plan.ScanStart, source.Size() - plan.ScanStart))
        Fail("Writing error of compressed data.");
}

void SaveImageToStream(TImageInfo& info, rtl::TStream& source, rtl::TStream& target) {
    RefuseMetadataOnly(info);
    info.Warnings.clear();
    source.SetPosition(0);
    if (info.ImgFormat == ifUnknown) info.ImgFormat = info.DetectImageFormat(source);
    switch (info.ImgFormat) {
        case ifJpeg:
            info.WriteJpeg(source, target);
            break;
        case ifTiff:
            info.Error(rtl::Format("Writing of %s files not yet implemented.", {"TIFF"}));
        default:
            info.Error(
                "The metadata structure cannot be saved because the file format of the receiving file is not "
                "known or not supported.");
    }
}

void SaveImageToFile(TImageInfo& info, const std::string& targetName, const std::string& sourceName,
                     const rtl::TReplaceOptions& options) {
    RefuseMetadataOnly(info);
    const std::string source = sourceName.empty() ? info.FileName : sourceName;
    if (source.empty())
        info.Error(
            "The metadata structure is not linked to an image. Specify the name of the file providing the image "
            "data.");
    // The source is read whole and closed before the target is touched.
    std::vector<uint8_t> sourceBytes;
    if (const rtl::TFileResult r = rtl::ReadWholeFile(source, sourceBytes); !r) {
        if (r.Step == rtl::TFileStep::fsOpen && IsNotFound(r))
            info.Error(rtl::Format("File \"%s\" providing the image data does not exist.", {source}));
        throw rtl::EOSError(r.Message, r.ErrorCode);
    }
    rtl::TByteViewStream sourceStream(sourceBytes.data(), sourceBytes.size());
    rtl::TMemoryStream target;
    target.Bytes().reserve(sourceBytes.size() + 65536);
    SaveImageToStream(info, sourceStream, target);
    if (targetName.empty()) info.Error("No file name given for the image to be saved.");

    const rtl::TFileResult r = rtl::ReplaceFileContent(targetName, target.Bytes(), options);
    if (r) return;
    if (r.Step == rtl::TFileStep::fsOpen && IsNotFound(r)) {
        WriteNewFile(targetName, target.Bytes());
        return;
    }
    throw rtl::EOSError(r.Message, r.ErrorCode);
}
