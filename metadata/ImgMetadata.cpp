#include "metadata/ImgMetadata.h"

#include "metadata/ExifData.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgJpegWriter.h"
#include "metadata/ImgXmpData.h"
#include "metadata/JpegSegments.h"
#include "rtl/FileIO.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

namespace {

// The JPEG file in bytes becomes the container's layout and is walked.
void ReadJpegBytes(TImageInfo& info, TBytes bytes) {
    auto layout = std::make_shared<TJpegLayout>();
    layout->Bytes = std::move(bytes);
    info.MetadataOnly = false;
    info.JpegLayout = layout;
    ReadJpegLayout(info, *layout);
}

TBytes RestOf(rtl::TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    TBytes bytes(size_t(left > 0 ? left : 0));
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace

TImageInfo::TImageInfo() = default;
TImageInfo::~TImageInfo() = default;

TExifData* TImageInfo::CreateExifData(bool bigEndian) {
    Warnings.clear();
    ExifData.reset();
    ExifData = std::make_unique<TExifData>(bigEndian);
    return ExifData.get();
}

TIptcData* TImageInfo::CreateIptcData() {
    Warnings.clear();
    IptcData.reset();
    IptcData = std::make_unique<TIptcData>();
    return IptcData.get();
}

TXMPData* TImageInfo::CreateXmpData() {
    Warnings.clear();
    XmpData.reset();
    XmpData = std::make_unique<TXMPData>();
    return XmpData.get();
}

bool TImageInfo::HasExif() const { return ExifData && ExifData->TagCount() > 0; }
bool TImageInfo::HasIptc() const { return IptcData && IptcData->TagCount() > 0; }
bool TImageInfo::HasXmp() const { return XmpData != nullptr; }
bool TImageInfo::HasComment() const { return !Comment.empty(); }
bool TImageInfo::HasThumbnail() const { return (ExifData && ExifData->HasThumbnail()) || !JfxxThumbnail.empty(); }

void TImageInfo::Error(const std::string& message) const { throw EImgMeta(message); }

void TBasicMetadataReaderWriter::AddWarning(std::string_view message) {
    imgInfo_.Warnings.emplace_back(message);
}

void TBasicMetadataReaderWriter::AddLossWarning(std::string_view message) {
    AddWarning(message);
    if (imgInfo_.NotRewritable.empty()) imgInfo_.NotRewritable = message;
}

void TBasicMetadataReader::Error(const std::string& message) { throw EImgMetaReader(message); }

void TBasicMetadataReader::ReadFromStream(rtl::TStream&, uint8_t imgFormat) { imgFormat_ = imgFormat; }

void TBasicMetadataWriter::Error(const std::string& message) { throw EImgMetaWriter(message); }

void TBasicMetadataWriter::WriteToStream(rtl::TStream&, uint8_t imgFormat) { imgFormat_ = imgFormat; }

void TBasicMetadataWriter::UpdateSegmentSize(rtl::TStream& stream, int64_t start) {
    if (start < 0) return;
    const int64_t end = stream.Position();
    const int64_t size = end - (start + 2);
    if (size < 0 || size > 65535)
        Error(rtl::Format("Segment size %d exceeds the JPEG limit of 65535 bytes.", {(long long)size}));
    const uint8_t length[2] = {uint8_t(size >> 8), uint8_t(size & 0xFF)};
    stream.SetPosition(start + 2);
    stream.WriteBuffer(length, 2);
    stream.Seek(0, rtl::TSeekOrigin::soEnd);
}

// ---- loading

void TImageInfo::LoadFromFile(const std::string& fileName) {
    rtl::TFileHeadReader file;
    rtl::TFileResult r = file.Open(fileName);
    if (r) r = file.ReadAll();
    file.Close();
    if (!r) {
        if (r.NotFound()) Error(rtl::Format("File \"%s\" not found.", {fileName}));
        Error(r.Message);
    }
    Warnings.clear();
    FileName = fileName;
    FileDate = file.LastWriteTime;
    FileSize = int64_t(file.Bytes.size());
    LoadFromBytes(std::move(file.Bytes));
}

void TImageInfo::LoadMetadataFromFile(const std::string& fileName) {
    TBytes bytes;
    int64_t size = 0;
    rtl::TDateTime date = 0;
    const rtl::TFileResult r = ReadImageHead(fileName, bytes, size, date);
    if (!r) {
        if (r.NotFound()) Error(rtl::Format("File \"%s\" not found.", {fileName}));
        Error(r.Message);
    }
    Warnings.clear();
    FileName = fileName;
    FileDate = date;
    FileSize = size;
    try {
        LoadFromBytes(std::move(bytes));
    } catch (...) {
        MetadataOnly = true;
        throw;
    }
    MetadataOnly = true;
}

void TImageInfo::LoadFromStream(rtl::TStream& stream) { LoadFromBytes(RestOf(stream)); }

void TImageInfo::LoadFromBytes(TBytes bytes) {
    Warnings.clear();
    NotRewritable.clear();
    MetadataOnly = false;
    JpegLayout.reset();
    rtl::TByteViewStream stream(bytes);
    ImgFormat = DetectImageFormat(stream);
    switch (ImgFormat) {
        case ifJpeg:
            ReadJpegBytes(*this, std::move(bytes));
            break;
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
    if (got >= 2 && b[0] == 0xFF && b[1] == jmSOI) return ifJpeg;
    if (got >= 4 && b[0] == 'I' && b[1] == 'I' && (b[2] | b[3] << 8) == 42) return ifTiff;
    if (got >= 4 && b[0] == 'M' && b[1] == 'M' && (b[2] << 8 | b[3]) == 42) return ifTiff;
    return ifUnknown;
}

void TImageInfo::ReadJpeg(rtl::TStream& stream) { ReadJpegBytes(*this, RestOf(stream)); }

void TImageInfo::ReadTiff(rtl::TStream& stream) { ReadTiffStructure(*this, stream); }

// ---- saving

void TImageInfo::Save() { SaveToFile(FileName, {}); }

void TImageInfo::SaveToFile(const std::string& targetName, const std::string& sourceName) {
    SaveImageToFile(*this, targetName, sourceName, {});
}

void TImageInfo::WriteJpeg(rtl::TStream& source, rtl::TStream& target) {
    TBytes holder;
    WriteJpegImage(*this, StreamBytes(source, holder), target);
}

void TImageInfo::WriteMetadataSegments(rtl::TStream& target) { WriteJpegMetadata(*this, target); }
