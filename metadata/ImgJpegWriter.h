#pragma once
// Saving a loaded container back into a JPEG file: the new file is built in
// memory (SOI, the metadata segments written anew, the source's other
// segments, the source from its start of scan on unchanged) and only then
// put in the target's place through the file layer's safe replace.
#include <cstdint>
#include <span>
#include <string>

#include "metadata/ImgMetadata.h"
#include "rtl/FileIO.h"

namespace rtl {
class TStream;
}

// The XMP namespace signature's size in an APP1 payload, and the largest
// packet an APP1 segment holds.
constexpr int64_t XmpSignatureSize = 29;
constexpr int64_t MaxXmpPacketSize = 65535 - 2 - XmpSignatureSize;

// Writes the container's XMP packet as one APP1 segment.
class TXMPWriter : public TBasicMetadataWriter {
public:
    using TBasicMetadataWriter::TBasicMetadataWriter;

    void WriteToStream(rtl::TStream& stream, uint8_t imgFormat) override;
    // FF E1, the length 31 + packetSize and the signature; EImgMetaWriter
    // "[TXMPWriter.WriteXMPHeader] Data size too large." beyond 65535.
    void WriteXMPHeader(rtl::TStream& stream, int64_t packetSize);
};

// The metadata segments of the container from SOI to COM (what
// TImageInfo::WriteMetadataSegments writes).
void WriteJpegMetadata(TImageInfo& info, rtl::TStream& target);
// The new file from the source's bytes into the target (what
// TImageInfo::WriteJpeg writes): the metadata segments, the source's other
// APP0 and APP1 segments after the APP0 and XMP ones, its other segments in
// their order, the source from its start of scan on. The source's JFIF,
// XMP, APP13 and COM segments go back as they stand, every one of them,
// while the container holds what the last one of its kind gave; a change to
// it in a file with several of that kind, and a file with several EXIF
// segments, raise EImgMetaWriter. Every check runs before the target is
// touched.
void WriteJpegImage(TImageInfo& info, std::span<const uint8_t> source, rtl::TStream& target);
// WriteJpegImage without the image data: the result is the source from its
// start of scan to its end, which follows the target's bytes unchanged.
std::span<const uint8_t> WriteJpegHead(TImageInfo& info, std::span<const uint8_t> source, rtl::TStream& target);
// The bytes of a stream from its start: those of a memory stream or view
// themselves, else read into holder.
std::span<const uint8_t> StreamBytes(rtl::TStream& stream, TBytes& holder);

// The whole save of SaveToFile into memory: the source (a JPEG stream from
// its first byte) and the container's metadata give the new file, which
// replaces the target stream's content. The container's Warnings are
// cleared. Raises as SaveToFile does; the target may then hold a part.
void SaveImageToStream(TImageInfo& info, rtl::TStream& source, rtl::TStream& target);
// The same from the source's bytes, without copying the image data: the
// target receives the new file up to its start of scan, the result is the
// rest (a part of source).
std::span<const uint8_t> SaveImageHeadToStream(TImageInfo& info, std::span<const uint8_t> source,
                                               rtl::TStream& target);

// SaveToFile with the file layer's replace options (tests inject failures
// through them). An existing target is replaced through a flushed temporary
// file beside it; a failure leaves it as it was, raising rtl::EOSError.
void SaveImageToFile(TImageInfo& info, const std::string& targetName, const std::string& sourceName,
                     const rtl::TReplaceOptions& options);
