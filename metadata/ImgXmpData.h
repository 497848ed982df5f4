#pragma once
// The XMP packet of a JPEG file, kept as the bytes that were read so that a
// save writes it back unchanged, with the signature test of its APP1 segment.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {
class TStream;
}

// The XMP namespace text and its zero byte: the signature at the start of
// an XMP APP1 payload.
inline constexpr std::string_view XmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};

class TXMPData {
public:
    TXMPData() = default;
    TXMPData(const TXMPData&) = delete;
    TXMPData& operator=(const TXMPData&) = delete;

    // Reads size bytes (-1: up to the stream's end) from the current
    // position, repairs a missing "<" before "?xpacket" and drops trailing
    // zero bytes, puts the position back and parses. Raises EImgMetaReader
    // with the XML checker's message when the packet is not well-formed.
    void ReadFromStream(rtl::TStream& stream, int64_t size = -1);
    // Checks the packet (no entity is expanded, nothing external is opened)
    // and fills NameValues; on failure NameValues is empty and
    // EImgMetaReader is raised with the checker's message.
    void Parse();
    // Writes the packet's bytes; nothing when it is empty.
    void SaveToStream(rtl::TStream& stream) const;

    // The packet as read (after the repairs), normally UTF-8 XML.
    std::string Packet;
    // "name=value" lines: the attributes and child elements of each
    // rdf:Description below the document element's rdf:RDF.
    std::vector<std::string> NameValues;
};

// Whether packet is what TXMPData::ReadFromStream keeps of bytes.
bool IsXmpPacketOf(std::string_view packet, std::span<const uint8_t> bytes);

// Reads 29 bytes and compares them with XmpSignature; on a match the
// position stays after them, otherwise it is put back.
bool CheckXmpSignature(rtl::TStream& stream);
