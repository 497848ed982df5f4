#pragma once
// Saving a loaded container back into a JPEG file: the new file is built in
// memory (SOI, the metadata segments written anew, the source's other
// segments, the source from its start of scan on unchanged) and only then
// put in the target's place through the file layer's safe replace.
// TImageInfo::Save, SaveToFile, WriteJpeg and WriteMetadataSegments are
// defined here.
#include <cstdint>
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

// The whole save of SaveToFile into memory: the source (a JPEG stream from
// its first byte) and the container's metadata give the new file, which
// replaces the target stream's content. The container's Warnings are
// cleared. Raises as SaveToFile does; the target may then hold a part.
void SaveImageToStream(TImageInfo& info, rtl::TStream& source, rtl::TStream& target);

// SaveToFile with the file layer's replace options (tests inject failures
// through them). An existing target is replaced through a flushed temporary
// file beside it; a failure leaves it as it was, raising rtl::EOSError.
void SaveImageToFile(TImageInfo& info, const std::string& targetName, const std::string& sourceName,
                     const rtl::TReplaceOptions& options);
