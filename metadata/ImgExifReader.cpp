#include "metadata/ImgExifReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "metadata/ExifData.h"
#include "metadata/ExifTagTable.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgIptcReadWrite.h"
#include "metadata/TagClasses.h"
#include "rtl/Format.h"
#include "rtl/ScopeExit.h"
#include "rtl/Stream.h"

namespace {

constexpr TTagID ParentIFD0 = MakeTagID(TagParentIFD0, 0);
constexpr TTagID ParentIFD1 = MakeTagID(TagParentIFD1, 0);
constexpr TTagID ParentMakerNote = MakeTagID(TagParentMakerNote, 0);
// A TIFF file's IFD1 with more tags than this is a second page, not read.
constexpr uint16_t MaxThumbnailTags = 10;

constexpr TTagID IdMake = MakeTagID(TagParentIFD0, 0x010F), IdExifMake = MakeTagID(TagParentExif, 0x010F);
constexpr TTagID IdModel = MakeTagID(TagParentIFD0, 0x0110), IdExifModel = MakeTagID(TagParentExif, 0x0110);
constexpr TTagID IdIptcNaa = MakeTagID(TagParentIFD0, TagParentIptc);
constexpr TTagID IdThumbnailOffset = MakeTagID(TagParentIFD1, 0x0201);
constexpr TTagID IdThumbnailSize = MakeTagID(TagParentIFD1, 0x0202);
constexpr TTagID IdStripOffsets = MakeTagID(TagParentIFD1, 0x0111);
constexpr TTagID IdStripByteCounts = MakeTagID(TagParentIFD1, 0x0117);
constexpr TTagID IdExifVersion = MakeTagID(TagParentExif, 0x9000);

// ExifOptions bits that become tag options of the tags read.
constexpr uint8_t ExifOptLookupText = 0x08;
constexpr uint8_t ExifOptShortList = 0x10;

bool IsZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

// ---- TBasicExifReader

uint16_t TBasicExifReader::Get16(const uint8_t* p) const {
    return BigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t TBasicExifReader::Get32(const uint8_t* p) const {
    return BigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t TBasicExifReader::FirstValue(const TIfdEntry& entry, std::span<const uint8_t> value) const {
    const int size = TagTypeSize(entry.Type);
    if (size == 1 && !value.empty()) return value[0];
    if (size == 2 && value.size() >= 2) return Get16(value.data());
    if (value.size() >= 4) return Get32(value.data());
    return 0;
}

bool TBasicExifReader::MayReadIFD(rtl::TStream& stream, int64_t position) {
    if (EntriesLeft <= 0) {
        if (!limitWarned_)
            AddLossWarning(rtl::Format("More than %d IFD entries: the rest of the EXIF data is not read.",
                                   {(long long)MaxExifEntriesPerFile}));
        limitWarned_ = true;
        return false;
    }
    if (position < 0 || position + 2 > stream.Size()) {
        AddLossWarning(
            rtl::Format("IFD at stream position %d lies beyond the end of the data.", {(long long)position}));
        return false;
    }
    if (depth_ >= MaxIfdDepth) {
        AddLossWarning(rtl::Format("IFD at stream position %d is nested too deep; not read.", {(long long)position}));
        return false;
    }
    if (!visited_.insert(position).second) {
        AddLossWarning(
            rtl::Format("IFD at stream position %d was already read; not read again.", {(long long)position}));
        return false;
    }
    return true;
}

const TTagDef* TBasicExifReader::FindTagDef(TTagID) { return nullptr; }

void TBasicExifReader::ReadIFD(rtl::TStream& stream, uint32_t parent) {
    if (!MayReadIFD(stream, stream.Position())) return;
    uint8_t countBytes[2];
    const uint16_t n = stream.Read(countBytes, 2) == 2 ? Get16(countBytes) : 0;
    // A JPEG's IFD1 is its thumbnail directory, whatever its size (an
    // uncompressed thumbnail has a dozen tags); in a TIFF file it may be a
    // second page.
    if (parent == ParentIFD1 && n > MaxThumbnailTags && imgFormat_ != ifJpeg) {
        AddLossWarning("More thumbnail tags than expected.");
        return;
    }
    ++depth_;
    const rtl::TScopeExit leave([this] { --depth_; });

    int64_t p = stream.Position();
    uint32_t directory = 0;
    if (asRead_) {
        // Tags of a second directory of one kind (two pointers of one number)
        // replace those of the first: a rewrite could keep only one of them.
        const uint16_t kind = uint16_t(parent >> 16);
        if (!kinds_.insert(kind).second)
            AddLossWarning(rtl::Format("IFD at stream position %d is a second directory $%.4x; its tags replace "
                                       "those of the first.",
                                       {(long long)(p - 2), kind}));
        directory = uint32_t(asRead_->Directories.size());
        asRead_->Directories.push_back({uint16_t(parent >> 16), uint32_t(p - 2 - TiffHeaderPos), n});
    }
    const int64_t streamSize = stream.Size();
    // Values of bytes in memory are taken where they lie.
    const auto* view = dynamic_cast<const rtl::TByteViewStream*>(&stream);
    for (int i = 1; i <= n; ++i) {
        if (EntriesLeft <= 0) {
            MayReadIFD(stream, p);  // warns once
            break;
        }
        --EntriesLeft;
        stream.SetPosition(p);
        uint8_t raw[12];
        if (stream.Read(raw, 12) != 12) {
            AddLossWarning(rtl::Format("Read incomplete IFD record at stream position %d.", {(long long)p}));
            break;
        }
        if (IsZero(raw, 12)) {
            NoteEntry(p, directory, true);
            p += 12;
            continue;
        }
        if (IsZero(raw, 4)) {
            // Tag and type 0: the end of the directory. What the count still
            // covers goes back as stored.
            for (int k = i; k <= n && p + 12 <= streamSize; ++k, p += 12) NoteEntry(p, directory, true, true);
            break;
        }
        readEntry_ = NoteEntry(p, directory, false);

        TIfdEntry entry;
        entry.Tag = Get16(raw);
        entry.Type = Get16(raw + 2);
        entry.Count = Get32(raw + 4);
        std::memcpy(entry.Field, raw + 8, 4);
        entry.Offset = Get32(raw + 8);
        if (!IsValidTagType(entry.Type)) {
            AddLossWarning(rtl::Format("Incorrect tag type %d: Index=%d, TagID=$%.04x, File:\"%s\"",
                                   {entry.Type, i, entry.Tag, ImgInfo().FileName}));
            p += 12;
            continue;
        }
        const uint64_t size = uint64_t(entry.Count) * uint64_t(TagTypeSize(entry.Type));
        // An empty text is kept as it was read; other empty values are not.
        if (size == 0 && entry.Type != ttAscii) {
            if (asRead_) asRead_->Entries[size_t(readEntry_)].KeptRaw = true;
            p += 12;
            continue;
        }
        std::span<const uint8_t> value;
        if (size <= 4) {
            value = std::span<const uint8_t>(raw + 8, size_t(size));
        } else {
            const int64_t at = HeaderOffset(entry.Offset);
            // Values are taken only whole from inside the data: nothing is
            // allocated by a size the data cannot hold.
            if (at >= streamSize || size > uint64_t(streamSize - at) || entry.Count > uint32_t(INT32_MAX)) {
                AddLossWarning(rtl::Format("Tag $%.4x: its value of %u bytes at offset %u lies beyond the end of the data.",
                                       {entry.Tag, (unsigned long long)size, entry.Offset}));
                p += 12;
                continue;
            }
            if (view) {
                value = view->View().subspan(size_t(at), size_t(size));
            } else {
                value_.resize(size_t(size));
                stream.SetPosition(at);
                stream.Read(value_.data(), value_.size());
                value = value_;
            }
        }
        const int64_t subIfd = HeaderOffset(FirstValue(entry, value));
        const int index = ReadTag(stream, entry, value, parent);
        // A photo date's value is its date, never a directory: a rewrite
        // stores the date there (other readers do not follow it either).
        const uint16_t kind = uint16_t(parent >> 16);
        const bool photoDate = (kind == TagParentIFD0 || kind == TagParentExif) && IsPhotoDateNumber(entry.Tag);
        if (entry.Type == ttIFD && index >= 0 && !photoDate && !ImgInfo().ExifData->TagByIndex(index)->IsSubIFD()) {
            if (subIfd < streamSize) {
                stream.SetPosition(subIfd);
                ReadIFD(stream, uint32_t(entry.Tag) << 16);
            }
        }
        p += 12;
    }
    stream.SetPosition(p);
}

int32_t TBasicExifReader::NoteEntry(int64_t position, uint32_t directory, bool keptRaw, bool afterEnd) {
    if (!asRead_) return -1;
    asRead_->Entries.push_back({uint32_t(position - TiffHeaderPos), directory, keptRaw, afterEnd});
    return int32_t(asRead_->Entries.size() - 1);
}

int TBasicExifReader::ReadTag(rtl::TStream&, const TIfdEntry& entry, std::span<const uint8_t> value, uint32_t parent) {
    TExifData* exif = ImgInfo().ExifData.get();
    if (!exif) Error("No EXIF block to read the tags into.");
    const TTagID id = (parent & 0xFFFF0000u) | entry.Tag;
    const TTagDef* def = FindTagDef(id);
    TTagDef unnamed;
    if (!def) {
        if (entry.Type < ttByte || entry.Type > ttSRational) {
            EntryError(rtl::Format("Unknown tag $%.4x has invalid datatype (%d)", {entry.Tag, entry.Type}));
            return -1;
        }
        unnamed.TagID = id;
        unnamed.TagType = TTagType(entry.Type);
        unnamed.TagClass = DefaultTagClasses[entry.Type];
        unnamed.Group = tgUnknown;
        def = &unnamed;
    }
    TTagOptions options = BigEndian ? opBigEndian : 0;
    if (exif->ExifOptions & ExifOptShortList) options |= opShortList;
    if (exif->ExifOptions & ExifOptLookupText) options |= opLookupText;
    const TTagClass cls = def->TagClass ? def->TagClass : DefaultTagClasses[def->TagType];
    if (!cls) return -1;
    std::unique_ptr<TTag> tag = cls->Create(*def, options);
    tag->TagType = TTagType(entry.Type);
    tag->RawData.assign(value.begin(), value.end());
    tag->Count = int32_t(entry.Count);
    if (value.empty()) tag->Options |= opKeptEmpty;
    tag->ReadEntry = asRead_ ? readEntry_ : -1;
    // A tag number read again in the directory replaces the tag in place;
    // the earlier entry still goes back as stored.
    const int existing = exif->IndexOfTagID(id);
    if (existing < 0) return exif->AddTagWithParents(std::move(tag));
    const int32_t earlier = exif->TagByIndex(existing)->ReadEntry;
    if (asRead_ && earlier >= 0 && size_t(earlier) < asRead_->Entries.size())
        asRead_->Entries[size_t(earlier)].KeptRaw = true;
    exif->TagList.Replace(existing, std::move(tag));
    return existing;
}

// ---- TExifReader

bool TExifReader::CheckSignature(rtl::TStream& stream) {
    const int64_t start = stream.Position();
    char sig[6];
    if (stream.Read(sig, 6) == 6 && std::string_view(sig, 6) == ExifSignature) return true;
    stream.SetPosition(start);
    return false;
}

bool TExifReader::ReadTiffHeader(rtl::TStream& stream, bool& bigEndian) {
    TiffHeaderPos = stream.Position();
    uint8_t h[8];
    if (stream.Read(h, 8) != 8) return false;
    if (h[0] == 'M' && h[1] == 'M')
        BigEndian = true;
    else if (h[0] == 'I' && h[1] == 'I')
        BigEndian = false;
    else
        return false;
    bigEndian = BigEndian;
    if (Get16(h + 2) != 42) return false;
    stream.SetPosition(HeaderOffset(Get32(h + 4)));
    return true;
}

void TExifReader::ReadFromStream(rtl::TStream& stream, uint8_t imgFormat) {
    ThumbnailPos = -1;
    ThumbnailByteCount = 0;
    imgFormat_ = imgFormat;
    TExifData* exif = ImgInfo().ExifData.get();
    if (!exif) Error("No EXIF block to read the tags into.");
    exif->BeginReading();
    const rtl::TScopeExit end([exif] { exif->EndReading(); });
    if (imgFormat == ifJpeg) KeepStructure(stream);
    ReadIFD(stream, ParentIFD0);
}

void TExifReader::KeepStructure(rtl::TStream& stream) {
    TExifData& exif = *ImgInfo().ExifData;
    exif.AsRead = std::make_unique<TExifBlockAsRead>();
    asRead_ = exif.AsRead.get();
    asRead_->BigEndian = BigEndian;
    const int64_t back = stream.Position();
    asRead_->Tiff.resize(size_t(std::max<int64_t>(stream.Size() - TiffHeaderPos, 0)));
    stream.SetPosition(TiffHeaderPos);
    asRead_->Tiff.resize(stream.Read(asRead_->Tiff.data(), asRead_->Tiff.size()));
    stream.SetPosition(back);
}

const TTagDef* TExifReader::FindTagDef(TTagID id) { return FindExifTagDef(id); }

int TExifReader::ReadTag(rtl::TStream& stream, const TIfdEntry& entry, std::span<const uint8_t> value,
                         uint32_t parent) {
    const int index = TBasicExifReader::ReadTag(stream, entry, value, parent);
    if (index < 0) return index;
    TTag* tag = ImgInfo().ExifData->TagByIndex(index);
    if (tag->IsOffset()) static_cast<TOffsetTag*>(tag)->TiffHeaderPos = TiffHeaderPos;
    switch (tag->TagID) {
        case IdMake:
        case IdExifMake:
            Make = tag->GetAsString();
            break;
        case IdModel:
        case IdExifModel:
            Model = tag->GetAsString();
            break;
        case IdIptcNaa:
            // In a JPEG file the IPTC data is that of the APP13 segment; the
            // IFD0 copy stays an opaque tag and never replaces it.
            if (!value.empty() && imgFormat_ == ifTiff) ReadIptcBlock(value);
            break;
        case IdThumbnailOffset:
            ThumbnailPos = HeaderOffset(FirstValue(entry, value));
            break;
        case IdThumbnailSize:
            ThumbnailByteCount = FirstValue(entry, value);
            break;
        case IdExifVersion:
            ExifVersion.assign(value.begin(), value.end());
            break;
        case MakerNoteTagID: {
            const uint8_t kinds = ImgInfo().MetadataKinds;
            if ((kinds & mkExif) && !(kinds & mkExifNoMakerNotes)) ReadMakerNote(stream, entry);
            break;
        }
        default:
            break;
    }
    if (tag->IsSubIFD()) {
        const int64_t back = stream.Position();
        stream.SetPosition(HeaderOffset(FirstValue(entry, value)));
        ReadIFD(stream, uint32_t(entry.Tag) << 16);
        stream.SetPosition(back);
    }
    return index;
}

void TExifReader::ReadIFD(rtl::TStream& stream, uint32_t parent) {
    TBasicExifReader::ReadIFD(stream, parent);
    if (parent == ParentIFD0) {
        uint8_t b[4];
        if (stream.Read(b, 4) != 4) return;
        const uint32_t next = Get32(b);
        if (next > 0 && HeaderOffset(next) < stream.Size()) {
            stream.SetPosition(HeaderOffset(next));
            ReadIFD(stream, ParentIFD1);
        }
    } else if (parent == ParentIFD1) {
        if (imgFormat_ == ifJpeg) ReadThumbnailStrips(stream);
        if (ThumbnailPos == -1 || ThumbnailByteCount == 0) return;
        stream.SetPosition(ThumbnailPos);
        // A thumbnail cut off by the end of the data fails as the load would,
        // without a buffer of the size it claims.
        if (ThumbnailByteCount <= MaxThumbnailSize && int64_t(ThumbnailByteCount) > stream.Size() - ThumbnailPos) {
            int width = 0, height = 0;
            if (!JpegImageSize(stream, width, height)) throw EImgMeta("Only jpeg images accepted for thumbnail.");
            throw EImgMeta("Could not read thumbnail image.");
        }
        ImgInfo().ExifData->LoadThumbnailFromStream(stream, ThumbnailByteCount, false);
        if (asRead_) asRead_->ThumbnailOffset = ThumbnailPos - TiffHeaderPos;
    }
}

void TExifReader::ReadThumbnailStrips(rtl::TStream& stream) {
    TExifData& exif = *ImgInfo().ExifData;
    exif.ThumbnailStrips.clear();
    const TTag* offsets = exif.TagByID(IdStripOffsets);
    const TTag* counts = exif.TagByID(IdStripByteCounts);
    if (!offsets && !counts) return;
    // The strips move with the EXIF block: all of them must lie in it.
    const TExifIntegerArray at = offsets ? offsets->GetAsIntegerArray() : TExifIntegerArray();
    const TExifIntegerArray size = counts ? counts->GetAsIntegerArray() : TExifIntegerArray();
    // The image loads without them: its dates stay readable.
    const auto unreadable = [this](const char* why) {
        AddLossWarning(std::string("The thumbnail image could not be read: ") + why);
    };
    if (at.empty()) return unreadable("IFD1 has StripByteCounts but no StripOffsets.");
    if (size.empty()) return unreadable("IFD1 has StripOffsets but no StripByteCounts.");
    if (at.size() != size.size()) return unreadable("StripOffsets and StripByteCounts differ in number.");
    int64_t total = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const int64_t from = HeaderOffset(uint32_t(at[i]));
        const int64_t n = int64_t(uint32_t(size[i]));
        total += n;
        if (from < TiffHeaderPos || n > stream.Size() - from) return unreadable("a strip lies outside the EXIF data.");
        if (total > MaxThumbnailSize) return unreadable("its strips exceed 65000 bytes.");
    }
    TBytes strips(static_cast<size_t>(total));
    size_t done = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const size_t n = size_t(uint32_t(size[i]));
        stream.SetPosition(HeaderOffset(uint32_t(at[i])));
        if (n > 0 && !stream.ReadBuffer(strips.data() + done, n)) return unreadable("a strip lies outside the EXIF data.");
        done += n;
    }
    exif.ThumbnailStrips = std::move(strips);
}

void TExifReader::ReadMakerNote(rtl::TStream& stream, const TIfdEntry& entry) {
    // A value of 4 bytes or less stands in the entry: no directory there.
    if (uint64_t(entry.Count) * uint64_t(TagTypeSize(entry.Type)) <= 4) return;
    const int64_t back = stream.Position();
    stream.SetPosition(HeaderOffset(entry.Offset));
    const TMakerNoteReaderClass cls = FindMakerNoteReaderClass(Make, Model);
    std::unique_ptr<TMakerNoteReader> reader = cls(ImgInfo(), TiffHeaderPos, Make, Model, ExifVersion, BigEndian);
    reader->EntriesLeft = EntriesLeft;
    reader->ReadFromStream(stream, imgFormat_);
    EntriesLeft = reader->EntriesLeft;
    stream.SetPosition(back);
}

void TExifReader::ReadIptcBlock(std::span<const uint8_t> value) {
    TImageInfo& info = ImgInfo();
    info.CreateIptcData();
    try {
        TIPTCReader reader(info);
        reader.ReadIptcRecords(value);
    } catch (...) {
        info.IptcData.reset();
        throw;
    }
}

// ---- TMakerNoteReader

TMakerNoteReader::TMakerNoteReader(TImageInfo& imgInfo, int64_t tiffHeaderPos, std::string make, std::string model,
                                   TBytes exifVersion, bool bigEndian)
    : TBasicExifReader(imgInfo), ExifVersion(std::move(exifVersion)), Make(std::move(make)), Model(std::move(model)) {
    TiffHeaderPos = tiffHeaderPos;
    BigEndian = bigEndian;
}

void TMakerNoteReader::ReadFromStream(rtl::TStream& stream, uint8_t imgFormat) {
    if (DataStartPos == -1) DataStartPos = stream.Position();
    imgFormat_ = imgFormat;
    BuildTagDefs(stream);
    if (TagDefs.Empty()) return;
    stream.SetPosition(DataStartPos);
    if (Prepare(stream)) ReadIFD(stream, ParentMakerNote);
}

const TTagDef* TMakerNoteReader::FindTagDef(TTagID id) { return TagDefs.FindDefByID(id); }

void TMakerNoteReader::BuildTagDefs(rtl::TStream&) {}

bool TMakerNoteReader::Prepare(rtl::TStream&) { return true; }

// ---- maker-note reader registry

namespace {

struct TMakerNoteReaderRow {
    std::string_view Makes;  // separated by ";"
    std::string_view Model;  // empty: every model
    TMakerNoteReaderClass Class;
};

// No maker note is decoded: every make gets the reader that reads nothing.
constexpr std::array<TMakerNoteReaderRow, 0> MakerNoteReaders{};

std::unique_ptr<TMakerNoteReader> CreateBaseMakerNoteReader(TImageInfo& imgInfo, int64_t tiffHeaderPos,
                                                            const std::string& make, const std::string& model,
                                                            const TBytes& exifVersion, bool bigEndian) {
    return std::make_unique<TMakerNoteReader>(imgInfo, tiffHeaderPos, make, model, exifVersion, bigEndian);
}

bool MakeListHas(std::string_view makes, std::string_view make) {
    while (!makes.empty()) {
        const size_t cut = makes.find(';');
        if (SameTextNoCase(makes.substr(0, cut), make)) return true;
        if (cut == std::string_view::npos) break;
        makes.remove_prefix(cut + 1);
    }
    return false;
}

}  // namespace

TMakerNoteReaderClass FindMakerNoteReaderClass(std::string_view make, std::string_view model) {
    for (const TMakerNoteReaderRow& row : MakerNoteReaders)
        if (MakeListHas(row.Makes, make) && (row.Model.empty() || SameTextNoCase(row.Model, model))) return row.Class;
    return &CreateBaseMakerNoteReader;
}
