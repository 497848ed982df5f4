#include "metadata/ImgMetadata.h"

#include "metadata/ExifData.h"
#include "metadata/ImgIptcData.h"
#include "metadata/ImgXmpData.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"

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
