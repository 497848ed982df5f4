#include "metadata/ImgIptcReadWrite.h"

#include <algorithm>

#include "metadata/ImgIptcData.h"
#include "metadata/ImgMetaEnvironment.h"
#include "metadata/JpegSegments.h"
#include "metadata/TagClasses.h"
#include "metadata/TagLists.h"
#include "rtl/CodePage.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr const char* kIncorrectStructure = "Incorrect file structure";

uint32_t BigEndianAt(std::span<const uint8_t> data, size_t pos, size_t size) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | data[pos + i];
    return v;
}

void PutBigEndian(rtl::TStream& stream, uint32_t value, int size) {
    uint8_t b[4];
    for (int i = 0; i < size; ++i) b[i] = uint8_t(value >> (8 * (size - 1 - i)));
    stream.WriteBuffer(b, size_t(size));
}

// Dataset text as UTF-8: kept when it is UTF-8 already, else taken as the
// ANSI code page's (Windows-1252 when the program gave no converter).
std::string TextToUtf8(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    if (rtl::IsValidUtf8(bytes)) return std::string(bytes);
    if (ImgMetaEnvironment().AnsiToUtf8) return ImgMetaEnvironment().AnsiToUtf8(bytes);
    return rtl::Windows1252ToUtf8(bytes);
}

std::string StoredText(const TTag& tag) {
    size_t n = tag.RawData.size();
    while (n > 0 && tag.RawData[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(tag.RawData.data()), n);
}

// Length field of a dataset: 2 bytes below 32768, else $8002 or $8004 and
// the length in 2 or 4 bytes.
void WriteDatasetLength(rtl::TStream& stream, size_t length) {
    if (length < 32768) {
        PutBigEndian(stream, uint32_t(length), 2);
    } else if (length < 65536) {
        PutBigEndian(stream, 0x8002, 2);
        PutBigEndian(stream, uint32_t(length), 2);
    } else {
        PutBigEndian(stream, 0x8004, 2);
        PutBigEndian(stream, uint32_t(length), 4);
    }
}

void WriteDatasetHeader(rtl::TStream& stream, TTagID id) {
    const uint8_t head[3] = {kTagMarker, IptcRecordOf(id), IptcDatasetOf(id)};
    stream.WriteBuffer(head, 3);
}

// A resource block's size and data, then a zero byte when the size is odd.
// The pad is not counted in the size, so the block's data stays as it was.
void WriteResourceData(rtl::TStream& stream, const TBytes& data) {
    PutBigEndian(stream, uint32_t(data.size()), 4);
    if (!data.empty()) stream.WriteBuffer(data.data(), data.size());
    if (data.size() % 2 != 0) WriteStreamByte(stream, 0);
}

// A text value, padded with a zero byte to an even length.
void WriteTextDataset(rtl::TStream& stream, TTagID id, std::string_view text) {
    WriteDatasetHeader(stream, id);
    const bool pad = text.size() % 2 != 0;
    WriteDatasetLength(stream, text.size() + (pad ? 1 : 0));
    stream.WriteBuffer(text.data(), text.size());
    if (pad) WriteStreamByte(stream, 0);
}

}  // namespace

// ---- reader

TIptcData& TIPTCReader::Iptc() {
    if (!ImgInfo().IptcData) ImgInfo().IptcData = std::make_unique<TIptcData>();
    return *ImgInfo().IptcData;
}

void TIPTCReader::ReadFromStream(rtl::TStream& stream, uint8_t imgFormat) {
    imgFormat_ = imgFormat;
    char signature[PhotoshopSignature.size()];
    if (stream.Read(signature, sizeof signature) != sizeof signature) Error(kIncorrectStructure);
    if (std::string_view(signature, sizeof signature) != PhotoshopSignature) Error("No valid IPTC signature");
    TIptcData& iptc = Iptc();
    while ((BlocksEnd = stream.Position()) < stream.Size()) {
        char blockSig[4];
        // Fewer bytes than a signature, or something else: the blocks end.
        if (stream.Read(blockSig, 4) != 4 || std::string_view(blockSig, 4) != ResourceBlockSignature) break;
        if (stream.Position() >= stream.Size()) Error(kIncorrectStructure);
        uint16_t id = 0;
        std::string name;
        TBytes data;
        ReadImageResourceBlock(stream, id, name, data);
        if (id == IptcResourceID) {
            iptc.AddImageResourceBlock(id, name, {});
            ReadIptcRecords(data);
        } else {
            iptc.AddImageResourceBlock(id, name, data);
        }
    }
}

void TIPTCReader::ReadImageResourceBlock(rtl::TStream& stream, uint16_t& resourceID, std::string& resourceName,
                                         TBytes& resourceData) {
    auto left = [&stream] { return std::max<int64_t>(stream.Size() - stream.Position(), 0); };
    uint8_t head[3];
    if (!stream.ReadBuffer(head, 3)) Error(kIncorrectStructure);
    resourceID = uint16_t((head[0] << 8) | head[1]);
    const size_t n = head[2];
    resourceName.clear();
    if (n == 0) {
        stream.Seek(1, rtl::TSeekOrigin::soCurrent);
    } else {
        if (int64_t(n) > left()) Error(kIncorrectStructure);
        resourceName.resize(n);
        stream.ReadBuffer(resourceName.data(), n);
        if (resourceName.back() == '\0') resourceName.pop_back();
        if ((1 + n) % 2 != 0) stream.Seek(1, rtl::TSeekOrigin::soCurrent);
    }
    uint8_t sizeBytes[4];
    if (!stream.ReadBuffer(sizeBytes, 4)) Error(kIncorrectStructure);
    const uint32_t size = BigEndianAt(sizeBytes, 0, 4);
    // Never more than the segment still holds.
    if (int64_t(size) > left()) Error(kIncorrectStructure);
    resourceData.resize(size);
    if (size > 0) stream.ReadBuffer(resourceData.data(), size);
    if (size % 2 != 0 && left() > 0) stream.Seek(1, rtl::TSeekOrigin::soCurrent);
}

void TIPTCReader::ReadIptcRecords(std::span<const uint8_t> data) {
    TIptcData& iptc = Iptc();
    iptc.ClearTags();
    size_t pos = 0;
    while (pos + 2 < data.size()) {
        if (data[pos] == 0) break;
        if (data[pos] != kTagMarker) Error("No valid IPTC file");
        ++pos;
        std::span<const uint8_t> value;
        std::unique_ptr<TTag> tag = ReadIptcDataset(data, pos, &value);
        if (!tag) continue;
        const TTagID id = tag->TagID;
        auto* multi = dynamic_cast<TIptcMultiStringTag*>(tag.get());
        auto* held = multi ? dynamic_cast<TIptcMultiStringTag*>(iptc.TagByID(id)) : nullptr;
        if (held) {
            // One more value of a repeatable dataset, kept whole.
            held->AppendValueAsRead(StoredText(*multi));
            iptc.NoteDatasetAsRead(id, value, true);
        } else if (tag->TagType == ttUndefined && iptc.TagByID(id)) {
            // A dataset the table does not know, repeated: kept as read.
            iptc.NoteDatasetAsRead(id, value, true);
        } else {
            iptc.AddTag(std::move(tag));
            iptc.NoteDatasetAsRead(id, value, false);
        }
    }
    iptc.NoteBlockAsRead(data);
}

std::unique_ptr<TTag> TIPTCReader::ReadIptcDataset(std::span<const uint8_t> data, size_t& position,
                                                   std::span<const uint8_t>* value) {
    size_t pos = position;
    if (data.size() < pos || data.size() - pos < 4) Error(kIncorrectStructure);
    const uint8_t record = data[pos];
    const uint8_t dataset = data[pos + 1];
    size_t length = BigEndianAt(data, pos + 2, 2);
    pos += 4;
    if (length & 0x8000) {
        const size_t k = length & 0x7FFF;
        if (k != 2 && k != 4)
            Error(rtl::Format("Data size %d not supported for an IPTC extended dataset.", {(long long)k}));
        if (data.size() - pos < k) Error(kIncorrectStructure);
        length = BigEndianAt(data, pos, k);
        pos += k;
    }
    if (data.size() - pos < length) Error(kIncorrectStructure);
    const std::span<const uint8_t> bytes = data.subspan(pos, length);
    position = pos + length;
    if (value) *value = bytes;

    const TTagDef* def = FindIptcTagDef(IptcTagID(record, dataset));
    if (!def) {
        // Not in the table: an opaque tag holding the data bytes.
        TTagDef unknown;
        unknown.TagID = IptcTagID(record, dataset);
        unknown.TagType = ttUndefined;
        unknown.TagClass = DefaultTagClasses[ttUndefined];
        unknown.Group = tgUnknown;
        std::unique_ptr<TTag> tag = TTag::CreateForDef(unknown, true);
        tag->SetRawData(bytes.data(), bytes.size());
        return tag;
    }
    std::unique_ptr<TTag> tag = TTag::CreateForDef(*def, true);
    switch (def->TagType) {
        case ttAscii: {
            const std::string text = TextToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (auto* multi = dynamic_cast<TIptcMultiStringTag*>(tag.get())) {
                // Kept whole: a value with ", " in it stays one value.
                multi->AppendValueAsRead(text);
            } else if (auto* date = dynamic_cast<TIptcDateTag*>(tag.get())) {
                date->FormatText = "yyyymmdd";
                date->SetAsString(text);
                date->FormatText.clear();
            } else if (auto* time = dynamic_cast<TIptcTimeTag*>(tag.get())) {
                time->FormatText = "hhnnss";
                time->SetAsString(text);
                time->FormatText.clear();
            } else {
                try {
                    tag->SetAsString(text);
                } catch (const EImgMeta& e) {
                    // A value the class refuses (an urgency that is no
                    // digit) is kept as it came.
                    auto* plain = dynamic_cast<TStringTag*>(tag.get());
                    if (!plain) throw;
                    AddWarning(e.Message());
                    plain->TStringTag::SetAsString(text);
                }
            }
            break;
        }
        case ttShort:
            // A dataset too short for a number leaves the tag empty.
            if (bytes.size() >= 2) tag->SetAsInteger(int32_t(BigEndianAt(bytes, 0, 2)));
            break;
        default:
            AddWarning(rtl::Format("Tag \"%s\" has an unsupported type.", {def->Name}));
    }
    return tag;
}

// ---- writer

void TIPTCWriter::WriteToStream(rtl::TStream& stream, uint8_t imgFormat) {
    imgFormat_ = imgFormat;
    if (imgFormat != ifJpeg) Error("Image format not supported.");
    WriteIptcHeader(stream);
    if (TIptcData* iptc = ImgInfo().IptcData.get()) {
        if (iptc->ImageResourceBlockCount() == 0 && iptc->TagCount() > 0)
            iptc->AddImageResourceBlock(IptcResourceID, "", {});
        for (const auto& block : iptc->ImageResourceBlocks) {
            if (block->ResourceID == IptcResourceID) {
                WriteIptcBlock(stream, block->ResourceName);
                continue;
            }
            WriteResourceBlockHeader(stream, block->ResourceID, block->ResourceName);
            WriteResourceData(stream, block->ResourceData);
        }
    }
    UpdateSegmentSize(stream, SegmentStart);
}

void TIPTCWriter::WriteIptcHeader(rtl::TStream& stream) {
    SegmentStart = stream.Position();
    const uint8_t marker[4] = {0xFF, jmAPP13, 0, 0};
    stream.WriteBuffer(marker, 4);
    stream.WriteBuffer(PhotoshopSignature.data(), PhotoshopSignature.size());
}

void TIPTCWriter::WriteResourceBlockHeader(rtl::TStream& stream, uint16_t resourceID, std::string_view resourceName) {
    stream.WriteBuffer(ResourceBlockSignature.data(), ResourceBlockSignature.size());
    PutBigEndian(stream, resourceID, 2);
    if (resourceName.empty()) {
        PutBigEndian(stream, 0, 2);
        return;
    }
    std::string name(resourceName);
    if (name.size() > 255) {
        AddWarning(rtl::Format("Image resource name \"%s\" too long.", {resourceName}));
        name.resize(255);
    }
    if (name.size() % 2 == 0) name += '\0';
    WriteStreamByte(stream, uint8_t(name.size()));
    stream.WriteBuffer(name.data(), name.size());
}

void TIPTCWriter::WriteIptcBlock(rtl::TStream& stream, std::string_view resourceName) {
    WriteResourceBlockHeader(stream, IptcResourceID, resourceName);
    const TIptcData* iptc = ImgInfo().IptcData.get();
    if (const TBytes* asRead = iptc ? iptc->BlockAsRead() : nullptr) {
        WriteResourceData(stream, *asRead);
        return;
    }
    rtl::TMemoryStream buffer;
    if (iptc)
        for (const auto& tag : iptc->TagList) WriteIptcTag(buffer, *tag);
    WriteResourceData(stream, buffer.Bytes());
}

void TIPTCWriter::WriteIptcTag(rtl::TStream& stream, const TTag& tag) {
    const TIptcData* iptc = ImgInfo().IptcData.get();
    if (const std::vector<TBytes>* asRead = iptc ? iptc->DatasetsAsRead(tag) : nullptr) {
        for (const TBytes& data : *asRead) {
            WriteDatasetHeader(stream, tag.TagID);
            WriteDatasetLength(stream, data.size());
            if (!data.empty()) stream.WriteBuffer(data.data(), data.size());
        }
        return;
    }
    switch (tag.TagType) {
        case ttAscii: {
            const std::string_view raw(reinterpret_cast<const char*>(tag.RawData.data()), tag.RawData.size());
            if (dynamic_cast<const TIptcMultiStringTag*>(&tag)) {
                const std::string_view text = raw.substr(0, std::min(raw.find('\0'), raw.size()));
                size_t start = 0;
                for (;;) {
                    const size_t sep = text.find(IptcMultiValueSeparator, start);
                    WriteTextDataset(stream, tag.TagID, text.substr(start, sep - start));
                    if (sep == std::string_view::npos) break;
                    start = sep + 1;
                }
            } else {
                WriteTextDataset(stream, tag.TagID, StoredText(tag));
            }
            break;
        }
        case ttShort: {
            WriteDatasetHeader(stream, tag.TagID);
            PutBigEndian(stream, 2, 2);
            // Big-endian whatever order the tag keeps its bytes in.
            const uint8_t b0 = tag.RawData.size() > 0 ? tag.RawData[0] : 0;
            const uint8_t b1 = tag.RawData.size() > 1 ? tag.RawData[1] : 0;
            PutBigEndian(stream, tag.BigEndian() ? (b0 << 8) | b1 : (b1 << 8) | b0, 2);
            break;
        }
        case ttUndefined:
            WriteDatasetHeader(stream, tag.TagID);
            WriteDatasetLength(stream, tag.RawData.size());
            if (!tag.RawData.empty()) stream.WriteBuffer(tag.RawData.data(), tag.RawData.size());
            break;
        default:
            Error(rtl::Format("Tag \"%s\" has an unsupported type.", {tag.Name}));
    }
}

// ---- comparison with a segment as read

namespace {

// The APP13 segment the writer makes of the container's IPTC data.
TBytes WrittenIptcSegment(TImageInfo& info) {
    rtl::TMemoryStream out;
    TIPTCWriter(info).WriteToStream(out, ifJpeg);
    return out.Bytes();
}

}  // namespace

bool HoldsIptcSegment(TImageInfo& info, std::span<const uint8_t> segment) {
    const TIptcData* iptc = info.IptcData.get();
    // The writer would add an IPTC block first: not what any read gives.
    if (!iptc || (iptc->ImageResourceBlockCount() == 0 && iptc->TagCount() > 0) || segment.size() < 4) return false;
    const TBytes written = WrittenIptcSegment(info);
    if (std::equal(written.begin(), written.end(), segment.begin(), segment.end())) return true;
    // Bytes the writer puts otherwise (padding, what follows the last block):
    // the same data when a new read of the segment writes the same.
    TImageInfo again;
    try {
        again.CreateIptcData();
        rtl::TByteViewStream payload(segment.subspan(4));
        TIPTCReader(again).ReadFromStream(payload, ifJpeg);
        return WrittenIptcSegment(again) == written;
    } catch (const rtl::Exception&) {
        return false;
    }
}

bool HasUnreadIptcBytes(std::span<const uint8_t> segment) {
    if (segment.size() < 4) return false;
    const std::span<const uint8_t> payload = segment.subspan(4);
    TImageInfo scratch;
    scratch.CreateIptcData();
    rtl::TByteViewStream stream(payload);
    TIPTCReader reader(scratch);
    try {
        reader.ReadFromStream(stream, ifJpeg);
    } catch (const rtl::Exception&) {
        return false;
    }
    const auto rest = payload.subspan(size_t(std::clamp<int64_t>(reader.BlocksEnd, 0, int64_t(payload.size()))));
    return std::any_of(rest.begin(), rest.end(), [](uint8_t b) { return b != 0; });
}
