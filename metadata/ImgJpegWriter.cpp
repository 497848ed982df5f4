#include "metadata/ImgJpegWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgExifWriter.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgIptcReadWrite.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgXmpData.h"
#include "metadata/JpegSegments.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

namespace {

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
    std::vector<TSourceRange> Copied;  // the segments kept in place, in their order
    // APP0 segments other than JFIF (a JFXX thumbnail), copied after the
    // APP0 written; APP1 segments that are neither the EXIF block nor the
    // XMP packet (Extended XMP, vendor data), copied after the XMP segment.
    std::vector<TSourceRange> OtherApp0;
    std::vector<TSourceRange> OtherApp1;
    // The segments of each kind the container reads, in their order: JFIF
    // APP0, EXIF APP1, XMP APP1 (with the XMP kind), APP13, COM.
    std::vector<TSourceRange> Jfif, Exif, Xmp, App13, Com;
    int CommentsWithText = 0;  // COM segments with a payload
    int64_t ScanStart = -1;    // the FF of the start-of-scan marker
    bool FromLoad = false;  // the source is the file loaded, walked by the load
    bool HasAdobeApp14 = false;
    bool RgbFrame = false;  // three components named R, G, B: no YCbCr
};

// How the segments of one kind reach the new file.
enum class TKindWrite : uint8_t {
    kwNew,   // written anew from the container (or not at all)
    kwCopy,  // the source's segments, every one as it stands
};

struct TKindWrites {
    TKindWrite Jfif = TKindWrite::kwNew;
    TKindWrite Xmp = TKindWrite::kwNew;
    TKindWrite App13 = TKindWrite::kwNew;
    TKindWrite Comment = TKindWrite::kwNew;
};

[[noreturn]] void Fail(const std::string& message) { throw EImgMeta(message); }
[[noreturn]] void FailWriter(const std::string& message) { throw EImgMetaWriter(message); }

void Put(rtl::TStream& target, const void* bytes, size_t count) {
    if (count > 0 && !target.WriteBuffer(bytes, count)) FailWriter("Error writing the JPEG file to the stream.");
}

void PutRange(rtl::TStream& target, std::span<const uint8_t> source, const TSourceRange& r) {
    Put(target, source.data() + r.Start, size_t(r.Size));
}

void PutRanges(rtl::TStream& target, std::span<const uint8_t> source, const std::vector<TSourceRange>& ranges) {
    for (const TSourceRange& r : ranges) PutRange(target, source, r);
}

std::span<const uint8_t> Bytes(std::span<const uint8_t> source, const TSourceRange& r) {
    return source.subspan(size_t(r.Start), size_t(r.Size));
}

// The payload of a whole segment (marker and length before it).
std::span<const uint8_t> PayloadOf(std::span<const uint8_t> source, const TSourceRange& r) {
    return source.subspan(size_t(r.Start + 4), size_t(r.Size - 4));
}

// The source bytes are those the container was loaded from.
bool IsLoadedSource(const TJpegLayout& layout, std::span<const uint8_t> source) {
    return source.size() == layout.Bytes.size() &&
           (source.data() == layout.Bytes.data() || std::equal(source.begin(), source.end(), layout.Bytes.begin()));
}

// The rewrite's plan from the source's segments, made before anything is
// written: which segments are kept, and a refusal for a source whose
// metadata could not all have been read, so that nothing is lost silently.
// The segments are those the load walked when the source is the file
// loaded, else those the same walk finds.
TSourcePlan PlanSource(const TImageInfo& info, std::span<const uint8_t> source) {
    TSourcePlan plan;
    if (source.size() < 2 || source[0] != 0xFF || source[1] != jmSOI)
        FailWriter("Defective JPEG structure: Start of image ($FFD8) expected.");
    std::vector<TJpegSegment> own;
    const TJpegLayout* layout = info.JpegLayout.get();
    const bool loaded = layout && IsLoadedSource(*layout, source);
    plan.FromLoad = loaded;
    const TJpegWalkEnd end = loaded ? layout->End : ListJpegSegments(source, own);
    const std::vector<TJpegSegment>& segments = loaded ? layout->Segments : own;
    for (const TJpegSegment& seg : segments) {
        const uint8_t marker = seg.Marker;
        if (marker == jmSOS) {
            plan.ScanStart = seg.MarkerPos - 1;
            if (!HasMarkerByte(source, seg)) break;
            return plan;
        }
        if (marker == jmEOI) break;
        // Three zero bytes between segments hold nothing; any other bytes the
        // walk read as a marker without $FF could not be put back in place.
        if (IsZeroGap(source, seg)) continue;
        if (!HasMarkerByte(source, seg)) Fail("Defective JPEG structure: Segment marker ($FF) expected.");
        const std::span<const uint8_t> payload = source.subspan(size_t(seg.PayloadPos), size_t(seg.PayloadSize));
        std::vector<TSourceRange>* keep = &plan.Copied;
        switch (marker) {
            case jmAPP0:
                // The reader ends its walk at a JFIF header of another major
                // version: what follows it was never read.
                if (IsJfifPayload(payload)) {
                    if (payload[5] != 1)
                        FailWriter(rtl::Format(
                            "JFIF version %d is not supported: the segments after it were not read, so the file "
                            "cannot be rewritten.",
                            {int(payload[5])}));
                    keep = &plan.Jfif;
                } else {
                    keep = &plan.OtherApp0;
                }
                break;
            case jmAPP13:
                keep = &plan.App13;
                break;
            case jmCOM:
                keep = &plan.Com;
                if (!payload.empty()) ++plan.CommentsWithText;
                break;
            case jmAPP1:
                if (IsExifPayload(payload)) {
                    keep = &plan.Exif;
                } else if (StartsWith(payload, XmpSignature)) {
                    // Without the XMP kind the packet is copied as it stands.
                    if (info.MetadataKinds & mkXmp) keep = &plan.Xmp;
                } else {
                    keep = &plan.OtherApp1;
                }
                break;
            case jmAPP14:
                if (StartsWith(payload, "Adobe")) plan.HasAdobeApp14 = true;
                break;
            default:
                // A frame header: precision, height, width, component count,
                // then three bytes per component starting with its id.
                if (IsFrameMarker(marker) && payload.size() >= 15 && payload[5] == 3 && payload[6] == 'R' &&
                    payload[9] == 'G' && payload[12] == 'B')
                    plan.RgbFrame = true;
                break;
        }
        // A cut segment ends the walk before the image data, which refuses
        // the file below.
        const bool always = keep == &plan.Copied || keep == &plan.OtherApp0 || keep == &plan.OtherApp1;
        if (always && seg.Cut()) Fail(rtl::Format("Read/write error in segment $FF%.2x", {unsigned(marker)}));
        // A length below 2 leaves no payload; the walk goes on after the
        // length field. Such a segment is copied as its four bytes where
        // every segment of its kind is copied; elsewhere it would be lost.
        if (seg.Length < 2 && !always)
            FailWriter(rtl::Format("Segment $FF%.2x has the invalid length %d and cannot be copied as it stands, so "
                                   "the file cannot be rewritten.",
                                   {unsigned(marker), int(seg.Length)}));
        keep->push_back({seg.MarkerPos - 1, 2 + int64_t(std::max<uint16_t>(seg.Length, 2))});
    }
    // The bytes end in fill bytes, a marker, a length field or zero bytes.
    const int64_t walked = segments.empty() ? 2 : segments.back().End();
    if (end == TJpegWalkEnd::jeEndOfData &&
        (walked < int64_t(source.size()) || (!segments.empty() && IsZeroGap(source, segments.back()))))
        Fail("Defective JPEG structure: Incomplete segment header");
    FailWriter("Defective JPEG structure: the segments end before the image data (no start of scan), so the "
               "file cannot be rewritten.");
}

// The container holds only the last segment read of each kind. When it
// still holds what that one gave, every segment of the kind is copied as it
// stands; when it changed, a file with more than one such segment (counted:
// those holding data) is refused rather than saved without the others.
TKindWrite KindWrite(const char* kind, const std::vector<TSourceRange>& segments, int counted, bool unchanged) {
    if (segments.empty()) return TKindWrite::kwNew;
    if (unchanged) return TKindWrite::kwCopy;
    if (counted > 1)
        FailWriter(rtl::Format("The file holds %d %s segments and the last one, the one read, was changed, so the "
                               "file cannot be rewritten without losing the others.",
                               {counted, kind}));
    return TKindWrite::kwNew;
}

TKindWrites DecideKindWrites(TImageInfo& info, std::span<const uint8_t> source, const TSourcePlan& plan) {
    if (plan.Exif.size() > 1)
        FailWriter(rtl::Format("The file holds %d EXIF segments; only the last one was read, so the file cannot be "
                               "rewritten without losing the others.",
                               {int(plan.Exif.size())}));
    const uint8_t kinds = info.MetadataKinds;
    TKindWrites w;
    if (!plan.Jfif.empty()) {
        const std::span<const uint8_t> last = PayloadOf(source, plan.Jfif.back());
        w.Jfif = KindWrite("JFIF APP0", plan.Jfif, int(plan.Jfif.size()),
                           std::equal(last.begin(), last.end(), info.JfifData.begin(), info.JfifData.end()));
    }
    if (!plan.Xmp.empty()) {
        const std::span<const uint8_t> last = PayloadOf(source, plan.Xmp.back()).subspan(XmpSignature.size());
        w.Xmp = KindWrite("XMP", plan.Xmp, int(plan.Xmp.size()),
                          info.XmpData && IsXmpPacketOf(info.XmpData->Packet, last));
    }
    // Without its kind a segment was never read: it goes back as it was.
    if (!plan.App13.empty()) {
        w.App13 = KindWrite("APP13", plan.App13, int(plan.App13.size()),
                            !(kinds & mkIptc) || HoldsIptcSegment(info, Bytes(source, plan.App13.back())));
        // A segment written anew holds only the blocks the read understood.
        if (w.App13 == TKindWrite::kwNew && HasUnreadIptcBytes(Bytes(source, plan.App13.back())))
            FailWriter("The APP13 segment holds data after its resource blocks that its load could not read, and "
                       "the IPTC data changed, so the file cannot be rewritten without losing that data.");
    }
    if (!plan.Com.empty()) {
        bool unchanged = !(kinds & mkComment);
        if (!unchanged && plan.CommentsWithText == 0) unchanged = info.Comment.empty();
        if (!unchanged) {
            // The comment read is the last one with text.
            for (auto r = plan.Com.rbegin(); r != plan.Com.rend(); ++r) {
                if (r->Size == 4) continue;
                const std::span<const uint8_t> text = PayloadOf(source, *r);
                unchanged = std::string_view(reinterpret_cast<const char*>(text.data()), text.size()) == info.Comment;
                break;
            }
        }
        w.Comment = KindWrite("COM", plan.Com, plan.CommentsWithText, unchanged);
    }
    return w;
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

// Segments 1 to 6 of the new file; with a plan of the source, its other
// APP0 segments after the APP0, its other APP1 segments after the XMP
// segment, and the segments of each kind to copy in that kind's place.
void WriteMetadata(TImageInfo& info, rtl::TStream& target, bool defaultApp0Allowed,
                   std::span<const uint8_t> source = {}, const TSourcePlan* plan = nullptr,
                   const TKindWrites& writes = {}) {
    using enum TKindWrite;
    TBasicMetadataWriter plain(info);
    const uint8_t soi[2] = {0xFF, jmSOI};
    Put(target, soi, 2);
    const bool exifWithoutApp0 = info.HasExif() && (info.MetadataKinds & (mkExif | mkExifNoMakerNotes)) != 0 &&
                                 !info.WriteJfifSegment;
    if (!exifWithoutApp0) {
        if (writes.Jfif == kwCopy)
            PutRanges(target, source, plan->Jfif);
        else if (!info.JfifData.empty())
            WriteSegment(plain, target, jmAPP0, info.JfifData.data(), info.JfifData.size());
        else if (defaultApp0Allowed)
            Put(target, DefaultApp0, sizeof DefaultApp0);
    }
    if (plan) PutRanges(target, source, plan->OtherApp0);
    if (info.HasExif()) {
        TExifWriter writer(info);
        writer.BigEndian = info.ExifData->BigEndian;
        writer.WriteToStream(target, ifJpeg);
    }
    // An empty packet would make a segment that no load accepts.
    if (writes.Xmp == kwCopy)
        PutRanges(target, source, plan->Xmp);
    else if ((info.MetadataKinds & mkXmp) && info.HasXmp() && !info.XmpData->Packet.empty())
        TXMPWriter(info).WriteToStream(target, ifJpeg);
    if (plan) PutRanges(target, source, plan->OtherApp1);
    // Every resource block read comes back, also without IPTC datasets.
    if (writes.App13 == kwCopy)
        PutRanges(target, source, plan->App13);
    else if ((info.MetadataKinds & mkIptc) && info.IptcData &&
             (info.HasIptc() || info.IptcData->ImageResourceBlockCount() > 0))
        TIPTCWriter(info).WriteToStream(target, ifJpeg);
    if (writes.Comment == kwCopy)
        PutRanges(target, source, plan->Com);
    else if ((info.MetadataKinds & mkComment) && info.HasComment())
        WriteSegment(plain, target, jmCOM, info.Comment.data(), info.Comment.size());
}

// Reads an unsigned number of size bytes from the TIFF bytes.
uint32_t TiffNumber(const TBytes& tiff, size_t at, int size, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint32_t(tiff[at + size_t(i)]) << (8 * (bigEndian ? size - 1 - i : i));
    return v;
}

// The new head differs from the source's only in the values of date tags,
// each written where it stood with its size, and no byte of such a value
// belongs to anything else the load reads (the header, a directory, another
// entry or value, the thumbnail): a new load would read what the first one
// read, with the new dates, so it need not run.
bool OnlyDatesPatched(const TImageInfo& info, const TSourcePlan& plan, std::span<const uint8_t> source,
                      std::span<const uint8_t> head) {
    const TExifData* exif = info.ExifData.get();
    if (!plan.FromLoad || !exif || !exif->AsRead || plan.Exif.size() != 1 || !exif->ThumbnailStrips.empty() ||
        head.size() != size_t(plan.ScanStart))
        return false;
    const TExifBlockAsRead& read = *exif->AsRead;
    const TBytes& t = read.Tiff;
    const size_t tiffStart = size_t(plan.Exif[0].Start) + 4 + ExifSignature.size();
    // The value range of each entry, [start, end) from the TIFF header;
    // empty for a value inside its entry.
    auto valueOf = [&](const TExifEntryAsRead& e) -> std::pair<uint64_t, uint64_t> {
        const uint64_t size = uint64_t(TiffNumber(t, e.Offset + 4, 4, read.BigEndian)) *
                              uint64_t(TagTypeSize(TiffNumber(t, e.Offset + 2, 2, read.BigEndian)));
        if (size <= 4) return {0, 0};
        const uint64_t at = TiffNumber(t, e.Offset + 8, 4, read.BigEndian);
        return {at, at + size};
    };
    auto overlaps = [](uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) { return a0 < b1 && b0 < a1; };
    std::vector<std::pair<uint64_t, uint64_t>> dates;
    for (int i = 0; i < exif->TagCount(); ++i) {
        const auto* date = dynamic_cast<const TDateTimeTag*>(exif->TagByIndex(i));
        if (!date || date->ReadEntry < 0 || size_t(date->ReadEntry) >= read.Entries.size()) continue;
        const TExifEntryAsRead& entry = read.Entries[size_t(date->ReadEntry)];
        const auto [from, to] = valueOf(entry);
        if (to == 0 || to > t.size() || to - from != date->RawData.size() || tiffStart + to > head.size() ||
            !std::equal(date->RawData.begin(), date->RawData.end(), head.begin() + std::ptrdiff_t(tiffStart + from)))
            return false;
        if (overlaps(from, to, 0, 8)) return false;
        for (const TExifDirectoryAsRead& d : read.Directories)
            if (overlaps(from, to, d.Offset, uint64_t(d.Offset) + 2 + 12 * uint64_t(d.Count) + 4)) return false;
        for (const TExifEntryAsRead& other : read.Entries) {
            if (&other == &entry) continue;
            const auto [otherFrom, otherTo] = valueOf(other);
            if (overlaps(from, to, other.Offset, other.Offset + 12) || overlaps(from, to, otherFrom, otherTo))
                return false;
        }
        if (read.ThumbnailOffset >= 0 &&
            overlaps(from, to, uint64_t(read.ThumbnailOffset), uint64_t(read.ThumbnailOffset) + exif->Thumbnail.size()))
            return false;
        dates.push_back({tiffStart + from, tiffStart + to});
    }
    // Every other byte is the source's.
    size_t at = 0;
    std::sort(dates.begin(), dates.end());
    for (const auto& [from, to] : dates) {
        if (from < at) return false;
        if (!std::equal(head.begin() + std::ptrdiff_t(at), head.begin() + std::ptrdiff_t(from),
                        source.begin() + std::ptrdiff_t(at)))
            return false;
        at = size_t(to);
    }
    return std::equal(head.begin() + std::ptrdiff_t(at), head.end(), source.begin() + std::ptrdiff_t(at));
}

// A rewrite never leaves a file its own load refuses, cannot rewrite again
// or reads without the dates the container holds: the new head (and the
// start of scan after it) is loaded again in memory first, with the kinds
// given (those whose segments the load read already and the rewrite copied
// need no second read).
void CheckReadBack(const TImageInfo& info, uint8_t kinds, std::span<const uint8_t> head,
                   std::span<const uint8_t> tail) {
    TBytes bytes;
    bytes.reserve(head.size() + 4);
    bytes.assign(head.begin(), head.end());
    bytes.insert(bytes.end(), tail.begin(), tail.begin() + std::ptrdiff_t(std::min<size_t>(tail.size(), 4)));
    TImageInfo again;
    again.MetadataKinds = kinds;
    try {
        again.LoadFromBytes(std::move(bytes));
    } catch (const rtl::Exception& e) {
        FailWriter(std::string("The rewritten file would not load again, so the file was not rewritten: ") +
                   e.what());
    }
    const TJpegLayout* layout = again.JpegLayout.get();
    if (!layout || !layout->ReachedScan() || size_t(layout->ScanPos()) != head.size())
        FailWriter("The rewritten file's segments would not be read up to its image data, so the file was not "
                   "rewritten.");
    if (!again.NotRewritable.empty())
        FailWriter("The rewritten file would hold data its load could not read, so the file was not rewritten: " +
                   again.NotRewritable);
    if (!info.ExifData || !(info.MetadataKinds & (mkExif | mkExifNoMakerNotes))) return;
    for (int i = 0; i < info.ExifData->TagCount(); ++i) {
        const TTag* date = info.ExifData->TagByIndex(i);
        // A photo date may be of any class; other dates are date tags.
        const uint16_t parent = TagParentOf(date->TagID);
        const bool photo = (parent == TagParentIFD0 || parent == TagParentExif) && IsPhotoDateNumber(TagNumberOf(date->TagID));
        if (!photo && !dynamic_cast<const TDateTimeTag*>(date)) continue;
        if (!date->HasData()) continue;
        const TTag* now = again.ExifData ? again.ExifData->TagByID(date->TagID) : nullptr;
        if (!now || (!photo && !dynamic_cast<const TDateTimeTag*>(now)) || now->RawData != date->RawData)
            FailWriter(rtl::Format("The rewritten file would not hold the date of %s, so the file was not "
                                   "rewritten.",
                                   {date->Name}));
    }
}

std::filesystem::path NativePath(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// A target that does not exist yet: nothing can be lost, it is written
// directly and removed again when the write fails.
void WriteNewFile(const std::string& name, std::span<const std::span<const uint8_t>> parts) {
    const std::filesystem::path path = NativePath(name);
    bool ok;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        ok = f.is_open();
        if (ok) {
            for (const std::span<const uint8_t> bytes : parts)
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
    const uint8_t head[4] = {0xFF, jmAPP1, uint8_t(length >> 8), uint8_t(length & 0xFF)};
    Put(stream, head, 4);
    Put(stream, XmpSignature.data(), XmpSignature.size());
}

// ---- container

// A metadata-only load did not read the image data: nothing may be saved
// from it.
static void RefuseMetadataOnly(const TImageInfo& info) {
    if (info.MetadataOnly)
        FailWriter("Only the metadata of the file was read, not its image data, so it cannot be saved.");
}

// A load that skipped, cut short or did not understand part of the file:
// a rewrite would drop it.
static void RefuseUnread(const TImageInfo& info) {
    if (!info.NotRewritable.empty())
        FailWriter("The file cannot be rewritten without losing data its load could not read: " +
                   info.NotRewritable);
}

void WriteJpegMetadata(TImageInfo& info, rtl::TStream& target) {
    RefuseUnread(info);
    WriteMetadata(info, target, true);
}

void WriteJpegImage(TImageInfo& info, std::span<const uint8_t> source, rtl::TStream& target) {
    const std::span<const uint8_t> tail = WriteJpegHead(info, source, target);
    Put(target, tail.data(), tail.size());
}

std::span<const uint8_t> WriteJpegHead(TImageInfo& info, std::span<const uint8_t> source, rtl::TStream& target) {
    RefuseMetadataOnly(info);
    RefuseUnread(info);
    // Every check runs before the first byte is written. A load whose walk
    // stopped before the image data has not seen every metadata segment,
    // and the rewrite would drop the unread ones.
    const TJpegLayout* layout = info.JpegLayout.get();
    if (layout && !layout->ReachedScan())
        FailWriter("The JPEG segments were not read up to the image data, so the file cannot be rewritten "
                   "without losing data.");
    const TSourcePlan plan = PlanSource(info, source);
    const TKindWrites writes = DecideKindWrites(info, source, plan);
    // The new head is built in memory and read back before the target gets
    // it; it is about as long as the old one: one buffer for it.
    rtl::TMemoryStream own;
    auto* memory = dynamic_cast<rtl::TMemoryStream*>(&target);
    rtl::TMemoryStream& head = memory ? *memory : own;
    head.SetSize(0);
    head.SetPosition(0);
    head.Bytes().reserve(size_t(plan.ScanStart) + 4096);
    // A default JFIF header would make decoders read Adobe or RGB-coded colours
    // as YCbCr.
    WriteMetadata(info, head, !plan.HasAdobeApp14 && !plan.RgbFrame, source, &plan, writes);
    PutRanges(head, source, plan.Copied);
    const std::span<const uint8_t> tail = source.subspan(size_t(plan.ScanStart));
    uint8_t kinds = info.MetadataKinds;
    if (plan.FromLoad && writes.Xmp == TKindWrite::kwCopy) kinds &= uint8_t(~mkXmp);
    if (plan.FromLoad && writes.App13 == TKindWrite::kwCopy) kinds &= uint8_t(~mkIptc);
    try {
        if (!OnlyDatesPatched(info, plan, source, head.Bytes())) CheckReadBack(info, kinds, head.Bytes(), tail);
    } catch (...) {
        head.SetSize(0);
        throw;
    }
    if (!memory) {
        target.SetSize(0);
        target.SetPosition(0);
        Put(target, own.Memory(), own.Bytes().size());
    }
    return tail;
}

std::span<const uint8_t> StreamBytes(rtl::TStream& stream, TBytes& holder) {
    if (auto* view = dynamic_cast<rtl::TByteViewStream*>(&stream)) return view->View();
    if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(&stream)) return memory->Bytes();
    holder.resize(size_t(std::max<int64_t>(stream.Size(), 0)));
    stream.SetPosition(0);
    holder.resize(stream.Read(holder.data(), holder.size()));
    return holder;
}

std::span<const uint8_t> SaveImageHeadToStream(TImageInfo& info, std::span<const uint8_t> source,
                                               rtl::TStream& target) {
    RefuseMetadataOnly(info);
    info.Warnings.clear();
    if (info.ImgFormat == ifUnknown) {
        rtl::TByteViewStream view(source);
        info.ImgFormat = info.DetectImageFormat(view);
    }
    switch (info.ImgFormat) {
        case ifJpeg:
            return WriteJpegHead(info, source, target);
        case ifTiff:
            info.Error(rtl::Format("Writing of %s files not yet implemented.", {"TIFF"}));
        default:
            info.Error(
                "The metadata structure cannot be saved because the file format of the receiving file is not "
                "known or not supported.");
    }
}

void SaveImageToStream(TImageInfo& info, rtl::TStream& source, rtl::TStream& target) {
    source.SetPosition(0);
    TBytes holder;
    const std::span<const uint8_t> tail = SaveImageHeadToStream(info, StreamBytes(source, holder), target);
    Put(target, tail.data(), tail.size());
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
        if (r.NotFound())
            info.Error(rtl::Format("File \"%s\" providing the image data does not exist.", {source}));
        throw rtl::EOSError(r.Message, r.ErrorCode);
    }
    // The image data goes to the file from the source's bytes.
    rtl::TMemoryStream head;
    const std::span<const uint8_t> tail = SaveImageHeadToStream(info, sourceBytes, head);
    if (targetName.empty()) info.Error("No file name given for the image to be saved.");

    const std::span<const uint8_t> parts[2] = {head.Bytes(), tail};
    const rtl::TFileResult r = rtl::ReplaceFileContent(targetName, parts, options);
    if (r) return;
    if (r.NotFound()) {
        WriteNewFile(targetName, parts);
        return;
    }
    throw rtl::EOSError(r.Message, r.ErrorCode);
}
