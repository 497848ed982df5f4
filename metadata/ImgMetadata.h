#pragma once
// The metadata container of one image file, and the bases of the metadata
// readers and writers that fill it and write it out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/ImgMetaBase.h"
#include "rtl/DateTime.h"

namespace rtl {
class TStream;
}

class TExifData;
class TIptcData;
class TXMPData;
struct TJpegLayout;

// Image formats (ImgFormat and the readers' and writers' format).
constexpr uint8_t ifUnknown = 0;
constexpr uint8_t ifJpeg = 1;
constexpr uint8_t ifTiff = 2;

// Bits of MetadataKinds.
constexpr uint8_t mkExif = 0x01;
constexpr uint8_t mkExifNoMakerNotes = 0x02;
constexpr uint8_t mkXmp = 0x04;
constexpr uint8_t mkIptc = 0x08;
constexpr uint8_t mkComment = 0x10;
constexpr uint8_t DefaultMetadataKinds = mkExif | mkXmp | mkIptc | mkComment;  // $1D

class TImageInfo {
public:
    TImageInfo();
    ~TImageInfo();
    TImageInfo(const TImageInfo&) = delete;
    TImageInfo& operator=(const TImageInfo&) = delete;

    // Each clears Warnings, frees the old object and puts an empty one in
    // its place.
    TExifData* CreateExifData(bool bigEndian);
    TIptcData* CreateIptcData();
    TXMPData* CreateXmpData();

    bool HasExif() const;       // EXIF block with at least one tag
    bool HasIptc() const;       // IPTC data with at least one dataset
    bool HasXmp() const;        // an XMP packet object
    bool HasComment() const;    // a non-empty JPEG comment
    bool HasThumbnail() const;  // an EXIF thumbnail or a JFXX one

    // Raises EImgMeta with the message.
    [[noreturn]] void Error(const std::string& message) const;

    // Loading, through the readers of metadata/ImgJpegReader.h.
    void LoadFromFile(const std::string& fileName);
    // The same metadata as LoadFromFile from only the head of a JPEG file,
    // read up to its start-of-scan segment (the whole file when there is
    // none, and for TIFF). Sets MetadataOnly: the result cannot be saved.
    void LoadMetadataFromFile(const std::string& fileName);
    void LoadFromStream(rtl::TStream& stream);
    // The whole image in memory (taken over, kept for the rewrite).
    void LoadFromBytes(TBytes bytes);
    uint8_t DetectImageFormat(rtl::TStream& stream);
    void ReadJpeg(rtl::TStream& stream);
    void ReadTiff(rtl::TStream& stream);
    // Saving, through the rewriter of metadata/ImgJpegWriter.h.
    void Save();
    void SaveToFile(const std::string& targetName, const std::string& sourceName = {});
    void WriteJpeg(rtl::TStream& source, rtl::TStream& target);
    void WriteMetadataSegments(rtl::TStream& target);

    std::string FileName;
    rtl::TDateTime FileDate = 0;
    int64_t FileSize = 0;
    uint8_t ImgFormat = ifUnknown;
    int32_t ImgWidth = 0;
    int32_t ImgHeight = 0;
    std::vector<std::string> Warnings;
    uint8_t MetadataKinds = DefaultMetadataKinds;
    TBytes JfifData;
    TBytes JfxxThumbnail;
    bool WriteJfifSegment = false;
    std::string Comment;
    std::unique_ptr<TExifData> ExifData;
    std::unique_ptr<TIptcData> IptcData;
    std::unique_ptr<TXMPData> XmpData;
    // The JPEG file as read with its segments and where the walk ended
    // (metadata/ImgJpegReader.h); nullptr when no JPEG was read.
    std::shared_ptr<const TJpegLayout> JpegLayout;
    // Loaded by LoadMetadataFromFile: the image data was not read, and every
    // save raises EImgMetaWriter. The other loads clear it.
    bool MetadataOnly = false;
    // Why a rewrite would lose something of the file: the load skipped, cut
    // short or did not understand it (the first such warning). Every save
    // raises EImgMetaWriter while it is set; empty when nothing was lost.
    // Each load clears it.
    std::string NotRewritable;
};

// Common base of the readers and writers: the container it works for and
// the image format it was last asked to read or write. A reader or writer
// lives for one segment.
class TBasicMetadataReaderWriter {
public:
    explicit TBasicMetadataReaderWriter(TImageInfo& imgInfo) : imgInfo_(imgInfo) {}
    virtual ~TBasicMetadataReaderWriter() = default;
    TBasicMetadataReaderWriter(const TBasicMetadataReaderWriter&) = delete;
    TBasicMetadataReaderWriter& operator=(const TBasicMetadataReaderWriter&) = delete;

    // Appends the message to the container's warnings.
    void AddWarning(std::string_view message);
    // A warning about something the read skipped, cut short or did not
    // understand: it also marks the image not rewritable.
    void AddLossWarning(std::string_view message);

    TImageInfo& ImgInfo() const { return imgInfo_; }
    uint8_t ImgFormat() const { return imgFormat_; }

protected:
    uint8_t imgFormat_ = ifUnknown;

private:
    TImageInfo& imgInfo_;
};

class TBasicMetadataReader : public TBasicMetadataReaderWriter {
public:
    using TBasicMetadataReaderWriter::TBasicMetadataReaderWriter;

    // Raises EImgMetaReader with the message unchanged.
    [[noreturn]] virtual void Error(const std::string& message);
    // The base only notes the format.
    virtual void ReadFromStream(rtl::TStream& stream, uint8_t imgFormat);
};

class TBasicMetadataWriter : public TBasicMetadataReaderWriter {
public:
    using TBasicMetadataReaderWriter::TBasicMetadataReaderWriter;

    // Raises EImgMetaWriter with the message unchanged.
    [[noreturn]] virtual void Error(const std::string& message);
    // The base only notes the format.
    virtual void WriteToStream(rtl::TStream& stream, uint8_t imgFormat);

    // Patches the 16-bit big-endian length of the segment whose marker
    // stands at start: the bytes from its length field to the stream's
    // position. Nothing for a negative start; EImgMetaWriter above 65535.
    // The stream is left at its end.
    void UpdateSegmentSize(rtl::TStream& stream, int64_t start);
};
