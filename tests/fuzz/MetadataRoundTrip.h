#pragma once
// One round trip of the metadata library over arbitrary bytes: load as an
// image, read every EXIF tag, set the photo's date as the program does, save
// to memory and load the result again. Errors the library raises on purpose
// (rtl::Exception) are expected for malformed input; anything else (a crash,
// a sanitizer report, another exception, a saved file that does not load
// back with the new date, a lost tag or segment, the bytes of a value other
// than the dates changed, a maker note moved, a save of an image the load
// marked not rewritable) is a bug.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgJpegWriter.h"
#include "metadata/ImgMetadata.h"
#include "metadata/ImgXmpData.h"
#include "metadata/JpegSegments.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Stream.h"

namespace fuzz_support {

// Reads each EXIF and IPTC tag's value as text, as a viewer would.
inline void ReadAllTags(const TImageInfo& info) {
    auto read = [](TTag* tag) {
        try {
            (void)tag->GetAsString();
        } catch (const rtl::Exception&) {
        }
    };
    if (info.ExifData)
        for (int i = 0; i < info.ExifData->TagCount(); ++i) read(info.ExifData->TagByIndex(i));
    if (info.IptcData)
        for (int i = 0; i < info.IptcData->TagCount(); ++i) read(info.IptcData->TagByIndex(i));
}

// The segments before the image data that a rewrite of unchanged XMP,
// IPTC and comments copies unchanged: all but SOI, the JFIF APP0 and the
// EXIF APP1, which it writes anew (repeated ones too, each kept).
inline std::vector<std::vector<uint8_t>> CopiedSegments(const TJpegLayout& layout) {
    std::vector<std::vector<uint8_t>> out;
    for (const TJpegSegment& s : layout.Segments) {
        // Three zero bytes between segments hold nothing; other bytes
        // without $FF before a marker refuse the rewrite.
        if (IsZeroGap(layout.Bytes, s)) continue;
        if (s.Marker == jmSOS || s.Marker == jmEOI || s.Marker == jmSOI) continue;
        const std::span<const uint8_t> payload = layout.Payload(s);
        if (s.Marker == jmAPP0 && IsJfifPayload(payload)) continue;
        if (s.Marker == jmAPP1 && IsExifPayload(payload)) continue;
        out.emplace_back(layout.Bytes.begin() + (s.MarkerPos - 1), layout.Bytes.begin() + s.End());
    }
    return out;
}

[[noreturn]] inline void RoundTripFailed(const char* why) {
    std::fprintf(stderr, "metadata round trip: %s\n", why);
    std::abort();
}

// The photo's date entries: the three date numbers in IFD0 and the Exif
// directory (a date elsewhere, IFD1's for one, is a value like any other).
inline bool IsPhotoDateEntry(uint16_t parent, uint16_t number) {
    return (parent == TagParentIFD0 || parent == TagParentExif) &&
           (number == 0x0132 || number == 0x9003 || number == 0x9004);
}

// Entries whose value the rewrite may change: the pointers to directories
// and to the thumbnail or its strips, which move with them.
inline bool IsPointerEntry(uint16_t parent, uint16_t number) {
    switch (number) {
        case TagParentExif:
        case TagParentGps:
        case TagParentInterop:
            return parent != TagParentMakerNote;
        case 0x0201:  // JPEGInterchangeFormat
        case 0x0111:  // StripOffsets
            return parent == TagParentIFD1;
        default:
            return false;
    }
}

// One entry of an EXIF block as read: its directory, number, which of the
// entries of that number in the directory it is, type, count and value
// bytes.
struct TEntryValue {
    uint16_t Parent = 0, Number = 0;
    int Occurrence = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    std::vector<uint8_t> Bytes;

    auto Key() const { return std::tuple(Parent, Number, Occurrence); }
};

inline uint32_t ReadNumber(const std::vector<uint8_t>& tiff, size_t at, int size, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint32_t(tiff[at + size_t(i)]) << (8 * (bigEndian ? size - 1 - i : i));
    return v;
}

// Every entry of the block as read, sorted by directory, number and
// occurrence; a value outside the block is left empty.
inline std::vector<TEntryValue> EntryValues(const TExifBlockAsRead& read) {
    std::vector<TEntryValue> out;
    const std::vector<uint8_t>& t = read.Tiff;
    for (const TExifEntryAsRead& e : read.Entries) {
        if (size_t(e.Offset) + 12 > t.size() || e.Directory >= read.Directories.size()) continue;
        TEntryValue v;
        v.Parent = read.Directories[e.Directory].Parent;
        v.Number = uint16_t(ReadNumber(t, e.Offset, 2, read.BigEndian));
        v.Type = uint16_t(ReadNumber(t, e.Offset + 2, 2, read.BigEndian));
        v.Count = ReadNumber(t, e.Offset + 4, 4, read.BigEndian);
        const uint64_t size = uint64_t(v.Count) * uint64_t(TagTypeSize(v.Type));
        const uint64_t at = size <= 4 ? e.Offset + 8 : ReadNumber(t, e.Offset + 8, 4, read.BigEndian);
        if (at + size <= t.size()) v.Bytes.assign(t.begin() + std::ptrdiff_t(at), t.begin() + std::ptrdiff_t(at + size));
        out.push_back(std::move(v));
    }
    std::stable_sort(out.begin(), out.end(), [](const TEntryValue& a, const TEntryValue& b) {
        return std::tie(a.Parent, a.Number) < std::tie(b.Parent, b.Number);
    });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].Parent == out[i - 1].Parent && out[i].Number == out[i - 1].Number)
            out[i].Occurrence = out[i - 1].Occurrence + 1;
    return out;
}

// Every value kept as read is in the saved block with the same bytes; every
// entry of a date tag set (each entry of its directory and number) holds the
// new date.
inline void CompareEntryValues(const TExifBlockAsRead& was, const TExifBlockAsRead& now,
                               const std::vector<TTagID>& changed, const std::vector<uint8_t>& newDate) {
    auto isChanged = [&](const TEntryValue& v) {
        return std::find(changed.begin(), changed.end(), MakeTagID(v.Parent, v.Number)) != changed.end();
    };
    const std::vector<TEntryValue> before = EntryValues(was), after = EntryValues(now);
    for (const TEntryValue& v : before) {
        // The program dates every photo date entry, also one whose tag the
        // model does not hold as a date.
        if (isChanged(v) || IsPhotoDateEntry(v.Parent, v.Number) || IsPointerEntry(v.Parent, v.Number)) continue;
        const auto it = std::lower_bound(after.begin(), after.end(), v,
                                         [](const TEntryValue& a, const TEntryValue& b) { return a.Key() < b.Key(); });
        if (it == after.end() || it->Key() != v.Key()) RoundTripFailed("an EXIF entry was lost");
        if (it->Type != v.Type || it->Count != v.Count || it->Bytes != v.Bytes) {
            std::fprintf(stderr, "entry %04x.%04x #%d\n", v.Parent, v.Number, v.Occurrence);
            RoundTripFailed(v.Number == TagNumberOf(MakerNoteTagID) ? "the maker note's bytes changed"
                                                                     : "the bytes of a value kept as read changed");
        }
    }
    for (const TEntryValue& v : after)
        if (isChanged(v) && v.Bytes != newDate) {
            std::fprintf(stderr, "entry %04x.%04x #%d: %s\n", v.Parent, v.Number, v.Occurrence,
                         std::string(v.Bytes.begin(), v.Bytes.end()).c_str());
            RoundTripFailed("a date entry does not hold the new date");
        }
}

// The offset from the TIFF header of the maker note's value as read, -1
// when there is none outside its entry.
inline int64_t MakerNoteOffset(const TImageInfo& info) {
    const TExifData* exif = info.ExifData.get();
    const TTag* note = exif ? exif->TagByID(MakerNoteTagID) : nullptr;
    if (!note || !exif->AsRead || note->ReadEntry < 0 || note->RawData.size() <= 4) return -1;
    const TExifBlockAsRead& read = *exif->AsRead;
    const size_t at = read.Entries[size_t(note->ReadEntry)].Offset + 8;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(read.Tiff[at + size_t(i)]) << (8 * (read.BigEndian ? 3 - i : i));
    return v;
}

// Runs the round trip; returns whether the input loaded as a JPEG and was
// saved again.
inline bool MetadataRoundTrip(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // The last byte chooses the options: whether XMP is read (else its
    // segment is copied as it is) and whether missing date tags are added
    // or only the present ones changed.
    const uint8_t options = size > 0 ? data[size - 1] : 0;
    TImageInfo info;
    if (options & 2) info.MetadataKinds &= uint8_t(~mkXmp);
    try {
        info.LoadFromBytes(bytes);
    } catch (const rtl::Exception&) {
        return false;
    }
    ReadAllTags(info);
    if (info.ImgFormat != ifJpeg) return false;

    // The program's rule: every date tag of IFD0 and the Exif directory
    // takes the new date; only when there is none, and adding is on,
    // DateTimeOriginal is added (with a new EXIF block when the file has
    // none).
    const bool add = (options & 1) != 0;
    const rtl::TDateTime newDate = rtl::EncodeDateTime(2021, 7, 14, 9, 26, 53, 0);
    std::vector<TTagID> changed;
    std::vector<uint8_t> newDateBytes;
    auto setDate = [&](TTag& tag) {
        SetPhotoDate(tag, newDate);
        changed.push_back(tag.TagID);
        newDateBytes = tag.RawData;
    };
    try {
        const std::vector<TTag*> dates = info.ExifData ? info.ExifData->PhotoDateTags() : std::vector<TTag*>();
        for (TTag* tag : dates) setDate(*tag);
        if (dates.empty() && add) {
            if (!info.ExifData) info.CreateExifData(size > 1 && (data[size - 2] & 1) != 0);
            if (TTag* tag = info.ExifData->FindOrAddTagByID(MakeTagID(TagParentExif, PhotoDateNumbers[0]))) setDate(*tag);
        }
    } catch (const rtl::Exception&) {
        return false;
    }
    // Nothing written: the program does not save.
    if (changed.empty()) return false;

    // The maker note as read: its bytes and where its value stood.
    const TTag* note = info.ExifData ? info.ExifData->TagByID(MakerNoteTagID) : nullptr;
    const std::vector<uint8_t> noteBytes = note ? note->RawData : std::vector<uint8_t>();
    const int64_t noteAt = MakerNoteOffset(info);

    rtl::TByteViewStream source(bytes.data(), bytes.size());
    rtl::TMemoryStream target;
    try {
        SaveImageToStream(info, source, target);
    } catch (const rtl::Exception&) {
        return false;
    }
    // A load that skipped, cut or did not understand data is never saved.
    if (!info.NotRewritable.empty()) RoundTripFailed("an image marked not rewritable was saved");

    // What was saved loads again, as a JPEG, with the same options.
    TImageInfo again;
    again.MetadataKinds = info.MetadataKinds;
    try {
        again.LoadFromBytes(target.Bytes());
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "%s - %s\n", rtl::ExceptionClassName(e), e.what());
        RoundTripFailed("the saved file does not load");
    }
    if (again.ImgFormat != ifJpeg) RoundTripFailed("the saved file is no JPEG");
    // The image data from the start of scan on is copied unchanged.
    if (info.JpegLayout && info.JpegLayout->ReachedScan()) {
        const int64_t from = info.JpegLayout->ScanPos();
        const std::vector<uint8_t>& out = target.Bytes();
        const size_t tail = bytes.size() - size_t(from);
        if (out.size() < tail || !std::equal(bytes.begin() + from, bytes.end(), out.end() - std::ptrdiff_t(tail)))
            RoundTripFailed("the image data changed");
        if (!again.JpegLayout || !again.JpegLayout->ReachedScan() ||
            size_t(again.JpegLayout->ScanPos()) != out.size() - tail)
            RoundTripFailed("the saved file's start of scan moved");
    }
    // Every segment the rewrite copies, every IFD0 and IFD1 tag, every
    // resource block and the IPTC datasets are in the saved file.
    if (info.JpegLayout && again.JpegLayout) {
        // Each as often as it was there, in its order among its kind (by
        // marker; the XMP packets apart from the other APP1 segments).
        const auto kept = CopiedSegments(*again.JpegLayout);
        std::vector<size_t> next(257, 0);
        for (const auto& segment : CopiedSegments(*info.JpegLayout)) {
            const bool xmp = segment[1] == jmAPP1 && StartsWith(std::span(segment).subspan(4), XmpSignature);
            size_t& from = next[xmp ? 256 : segment[1]];
            while (from < kept.size() && kept[from] != segment) ++from;
            if (from == kept.size()) RoundTripFailed("a segment was lost");
            ++from;
        }
    }
    // Every EXIF value but the photo's dates and the pointers keeps its bytes.
    if (info.ExifData && info.ExifData->AsRead) {
        static const TExifBlockAsRead none;
        const TExifBlockAsRead* now = again.ExifData && again.ExifData->AsRead ? again.ExifData->AsRead.get() : &none;
        CompareEntryValues(*info.ExifData->AsRead, *now, changed, newDateBytes);
    }
    if (info.IptcData && (info.MetadataKinds & mkIptc) &&
        (info.IptcData->TagCount() > 0 || info.IptcData->ImageResourceBlockCount() > 0)) {
        if (!again.IptcData) RoundTripFailed("the APP13 segment was lost");
        const TIptcData& was = *info.IptcData;
        const TIptcData& now = *again.IptcData;
        if (now.ImageResourceBlockCount() != was.ImageResourceBlockCount())
            RoundTripFailed("a resource block was lost");
        for (int i = 0; i < was.ImageResourceBlockCount(); ++i)
            if (now.ImageResourceBlocks.Items(i)->ResourceData != was.ImageResourceBlocks.Items(i)->ResourceData)
                RoundTripFailed("a resource block changed");
        if (was.BlockAsRead() && (!now.BlockAsRead() || *now.BlockAsRead() != *was.BlockAsRead()))
            RoundTripFailed("the IPTC datasets changed");
    }
    if (note) {
        const TTag* now = again.ExifData ? again.ExifData->TagByID(MakerNoteTagID) : nullptr;
        if (!now || now->RawData != noteBytes) RoundTripFailed("the maker note's bytes changed");
        if (MakerNoteOffset(again) != noteAt) RoundTripFailed("the maker note moved");
    }
    ReadAllTags(again);
    // By ID: a malformed file may hold a date tag in another directory too.
    for (TTagID id : changed) {
        const TTag* date = again.ExifData ? again.ExifData->TagByID(id) : nullptr;
        if (!date || PhotoDateOf(*date) != newDate) RoundTripFailed("a date set is not in the saved file");
    }
    return true;
}

}  // namespace fuzz_support
