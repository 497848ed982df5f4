#pragma once
// Reads a TIFF structure (the EXIF block of a JPEG APP1 segment after its
// "Exif" signature, or a whole TIFF file) into the container's EXIF tags:
// IFD0 with every sub-directory a pointer tag leads to, IFD1 and the
// thumbnail. Offsets count from the TIFF header; counts, types, tag numbers
// and offsets are converted from the file's byte order, value bytes are kept
// as stored.
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "metadata/ImgMetadata.h"
#include "metadata/JpegSegments.h"
#include "metadata/TagLists.h"
#include "metadata/TagTypes.h"

struct TTagDef;
struct TExifBlockAsRead;

// Most directory entries one file may hold, over all its directories and
// EXIF segments; the rest of a structure beyond it is not read.
constexpr int64_t MaxExifEntriesPerFile = 65536;
// Deepest nesting of sub-directories that is followed.
constexpr int MaxIfdDepth = 8;


// One 12-byte directory entry with tag, type and count in machine order.
struct TIfdEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    // The value field as stored (the value itself, or its offset).
    uint8_t Field[4] = {0, 0, 0, 0};
    // The value field as a 32-bit number in the file's byte order.
    uint32_t Offset = 0;
};

class TBasicExifReader : public TBasicMetadataReader {
public:
    using TBasicMetadataReader::TBasicMetadataReader;

    // Turns one entry into a tag of the EXIF block; its index, or -1.
    virtual int ReadTag(rtl::TStream& stream, const TIfdEntry& entry, std::span<const uint8_t> value, uint32_t parent);
    // The definition of a tag ID; none here.
    virtual const TTagDef* FindTagDef(TTagID id);
    // Reads the directory at the stream's position; its tags get the high
    // 16 bits of parent.
    virtual void ReadIFD(rtl::TStream& stream, uint32_t parent);

    // Stream position of the TIFF header's first byte.
    int64_t TiffHeaderPos = 0;
    bool BigEndian = false;
    // Entries this reader may still read; the container hands the rest of
    // the file's allowance from segment to segment.
    int64_t EntriesLeft = MaxExifEntriesPerFile;

protected:
    // An entry the reader cannot take: raises through Error unless a
    // descendant reads past such problems.
    virtual void EntryError(const std::string& message) { Error(message); }
    uint16_t Get16(const uint8_t* p) const;
    uint32_t Get32(const uint8_t* p) const;
    // The first value of an integer entry from its value bytes.
    uint32_t FirstValue(const TIfdEntry& entry, std::span<const uint8_t> value) const;
    // Position of an offset counted from the TIFF header.
    int64_t HeaderOffset(uint32_t offset) const { return TiffHeaderPos + int64_t(offset); }
    // False (with a warning) when the directory position lies outside the
    // stream, was read before, or nests too deep.
    bool MayReadIFD(rtl::TStream& stream, int64_t position);

    // Where the directories and entries stood, kept in the EXIF block for a
    // rewrite that keeps the structure's bytes; nullptr when not kept.
    TExifBlockAsRead* asRead_ = nullptr;
    // The entry being turned into a tag, as ReadTag records it.
    int32_t readEntry_ = -1;

private:
    // Notes a directory entry in asRead_; its index, or -1.
    int32_t NoteEntry(int64_t position, uint32_t directory, bool keptRaw, bool afterEnd = false);

    std::set<int64_t> visited_;  // directory positions read
    std::set<uint16_t> kinds_;   // parents of the directories read
    int depth_ = 0;
    bool limitWarned_ = false;
    TBytes value_;  // buffer of values stored outside the entry
};

class TExifReader : public TBasicExifReader {
public:
    explicit TExifReader(TImageInfo& imgInfo) : TBasicExifReader(imgInfo) { TiffHeaderPos = -1; }

    // Reads 6 bytes and compares them with ExifSignature; on a match the
    // position stays after them, else it is put back.
    static bool CheckSignature(rtl::TStream& stream);
    // Notes the header position and byte order and moves to IFD0; false
    // (no error) when the bytes are no TIFF header.
    bool ReadTiffHeader(rtl::TStream& stream, bool& bigEndian);
    // IFD0 with its sub-directories, IFD1 and the thumbnail.
    void ReadFromStream(rtl::TStream& stream, uint8_t imgFormat) override;
    int ReadTag(rtl::TStream& stream, const TIfdEntry& entry, std::span<const uint8_t> value, uint32_t parent) override;
    const TTagDef* FindTagDef(TTagID id) override;
    void ReadIFD(rtl::TStream& stream, uint32_t parent) override;

    int64_t ThumbnailPos = -1;
    uint32_t ThumbnailByteCount = 0;
    TBytes ExifVersion;
    std::string Make;
    std::string Model;

private:
    void ReadMakerNote(rtl::TStream& stream, const TIfdEntry& entry);
    // The strips of an uncompressed thumbnail (IFD1 StripOffsets and
    // StripByteCounts) into the EXIF block; when they cannot all be read
    // (no counts, other counts, outside the structure) there are none, and
    // a loss warning says so.
    void ReadThumbnailStrips(rtl::TStream& stream);
    // Keeps the TIFF structure's bytes for the rewrite (JPEG only).
    void KeepStructure(rtl::TStream& stream);
    void ReadIptcBlock(std::span<const uint8_t> value);
};

class TMakerNoteReader : public TBasicExifReader {
public:
    TMakerNoteReader(TImageInfo& imgInfo, int64_t tiffHeaderPos, std::string make, std::string model,
                     TBytes exifVersion, bool bigEndian);

    void ReadFromStream(rtl::TStream& stream, uint8_t imgFormat) override;
    const TTagDef* FindTagDef(TTagID id) override;
    // Fills TagDefs; the base adds nothing.
    virtual void BuildTagDefs(rtl::TStream& stream);
    // Whether the directory at DataStartPos is read; the base says yes.
    virtual bool Prepare(rtl::TStream& stream);

    TBytes ExifVersion;
    std::string Make;
    std::string Model;
    TTagDefList TagDefs;
    int64_t DataStartPos = -1;

protected:
    // A maker note's problems are warnings: the EXIF block stays readable.
    void EntryError(const std::string& message) override { AddWarning(message); }
};

// The virtual constructor of a maker-note reader class.
using TMakerNoteReaderClass = std::unique_ptr<TMakerNoteReader> (*)(TImageInfo& imgInfo, int64_t tiffHeaderPos,
                                                                    const std::string& make, const std::string& model,
                                                                    const TBytes& exifVersion, bool bigEndian);

// The reader class registered for the make (and model); TMakerNoteReader,
// which reads nothing, when none is.
TMakerNoteReaderClass FindMakerNoteReaderClass(std::string_view make, std::string_view model);
