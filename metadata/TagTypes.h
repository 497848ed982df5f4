#pragma once
// Tag IDs, TIFF value types and the tag definition record.
#include <cstdint>
#include <memory>
#include <string>

#include "metadata/ImgMetaBase.h"

// Tag number in the low 16 bits; in the high 16 bits the tag number of the
// pointer to the directory holding the tag, or a fixed group number.
using TTagID = uint32_t;

constexpr uint16_t TagParentNone = 0x0000;
constexpr uint16_t TagParentIFD0 = 0x0001;
constexpr uint16_t TagParentIFD1 = 0x0002;
constexpr uint16_t TagParentExif = 0x8769;
constexpr uint16_t TagParentGps = 0x8825;
constexpr uint16_t TagParentMakerNote = 0x927C;
constexpr uint16_t TagParentInterop = 0xA005;
constexpr uint16_t TagParentIptc = 0x83BB;

constexpr uint16_t TagNumberOf(TTagID id) { return uint16_t(id & 0xFFFFu); }
constexpr uint16_t TagParentOf(TTagID id) { return uint16_t(id >> 16); }
constexpr TTagID MakeTagID(uint16_t parent, uint16_t number) { return (TTagID(parent) << 16) | number; }

// The maker note in the EXIF directory; its number is the parent of the tags
// read from inside it.
constexpr TTagID MakerNoteTagID = MakeTagID(TagParentExif, TagParentMakerNote);

// TIFF value types; codes 0 and above 13 are no type.
enum TTagType : uint8_t {
    ttByte = 1,
    ttAscii = 2,
    ttShort = 3,
    ttLong = 4,
    ttRational = 5,
    ttSByte = 6,
    ttUndefined = 7,
    ttSShort = 8,
    ttSLong = 9,
    ttSRational = 10,
    ttFloat = 11,
    ttDouble = 12,
    ttIFD = 13,
};
constexpr int TagTypeCount = 14;

// Size of one value in bytes, by type code; 0 for no type.
inline constexpr uint8_t TagTypeSizes[TagTypeCount] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

constexpr bool IsValidTagType(unsigned code) { return code >= 1 && code <= 13; }
constexpr int TagTypeSize(unsigned code) { return code < unsigned(TagTypeCount) ? TagTypeSizes[code] : 0; }

// Tag options, one bit each.
using TTagOptions = uint8_t;
constexpr TTagOptions opBigEndian = 1;    // RawData holds big-endian numbers
constexpr TTagOptions opLookupText = 2;   // string and binary tags show values through the lookup list
constexpr TTagOptions opReadOnly = 4;     // the tag set neither replaces nor removes the tag
constexpr TTagOptions opShortList = 8;    // at most MaxShownValues values, then " [...]"
constexpr TTagOptions opBytesAsText = 16; // binary tags show their bytes as characters
constexpr TTagOptions opNotWritten = 32;  // the EXIF writer leaves the tag out
constexpr TTagOptions opKeptEmpty = 64;   // read without value bytes (an empty text): written back so

class TTag;
struct TTagDef;

// A class reference: the virtual constructor of one tag class. Made with
// TagClassOf<TSomeTag>() (metadata/TagClasses.h).
struct TTagClassInfo {
    const char* ClassName;
    std::unique_ptr<TTag> (*Create)(const TTagDef& def, TTagOptions options);
};
using TTagClass = const TTagClassInfo*;

// What the library knows about a tag before it meets one.
struct TTagDef {
    TTagID TagID = 0;
    TTagGroup Group = tgUnknown;  // set by the list from the ID
    std::string Name;
    std::string Description;
    TTagType TagType = ttUndefined;
    uint16_t Count = 1;          // 65535 for open-length UNDEFINED rows
    std::string LookupList;      // per value, separated by "|"
    std::string FormatText;      // per value, separated by "|"
    TTagClass TagClass = nullptr;
    bool ReadOnly = false;
};
