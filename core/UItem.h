#pragma once
// One file or folder during a run: the values read from disk with their
// snapshot, the raw file times, the EXIF dates, the values the calculation
// asks for, and the four filters.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <windows.h>

#include "rtl/DateTime.h"
#include "rtl/Stream.h"
#include "rtl/Wildcard.h"

class TAppContext;

// One name-filter line taken apart: which items it may match and its masks.
struct TNameFilterLine {
    enum TKind : uint8_t { nkNone, nkAny, nkFolders, nkFiles, nkTree };

    // An empty or "#" line gives nkNone.
    explicit TNameFilterLine(std::string_view line);

    TKind Kind = nkNone;
    rtl::WildcardMask Mask;
    rtl::WildcardMask TreeMask;  // nkTree: the mask, a delimiter and "*"
};

// Work that cannot change between the items of one run, kept by the engine
// for the run and handed to each item: the volume test of the folder read
// last and the parsed name-filter lines.
class TItemCache {
public:
    // IsNtfsVolume of an item in `folder` (its path up to the last
    // delimiter); the volume is examined again only when the folder changes.
    bool IsNtfsFolder(std::string_view folder, const std::string& itemPath);
    // The items of `folder` lie where the folder itself lies, which gave
    // `ntfs`: a folder that is no reparse point holds no other volume.
    void SetFolderVolume(std::string_view folder, bool ntfs);
    // How often the volume was examined.
    int32_t VolumeLookups() const { return volumeLookups_; }
    // The parsed form of a trimmed pattern line.
    const TNameFilterLine& Line(std::string_view line);

private:
    std::string folder_;
    bool folderKnown_ = false;
    bool folderNtfs_ = false;
    int32_t volumeLookups_ = 0;
    std::map<std::string, TNameFilterLine, std::less<>> lines_;
};

class TItemData {
public:
    // rtl::Exception when `context` is null. `cache`, when given, outlives
    // the item.
    explicit TItemData(TAppContext* context, TItemCache* cache = nullptr);
    virtual ~TItemData();
    TItemData(const TItemData&) = delete;
    TItemData& operator=(const TItemData&) = delete;

    TAppContext* Context = nullptr;  // not owned
    rtl::TDateTime Accessed = 0;          // as read, then as requested
    uint32_t Attributes = 0;
    bool Compressed = false;         // compressed on disk when read (0x800)
    rtl::TDateTime Created = 0;
    std::string Path;                // with the long-path prefix; the name's case as on disk
    rtl::TDateTime Modified = 0;
    rtl::TDateTime Photo = 0;
    rtl::TDateTime OriginalAccessed = 0;  // snapshot of the values read
    uint64_t AccessedFileTime = 0;   // UTC file times exactly as Windows reported them
    uint32_t OriginalAttributes = 0;
    rtl::TDateTime OriginalCreated = 0;
    uint64_t CreatedFileTime = 0;
    std::string OriginalPath;
    rtl::TDateTime OriginalModified = 0;
    uint64_t ModifiedFileTime = 0;
    rtl::TDateTime OriginalPhoto = 0;
    // The stored file time each requested time stamp was copied from or kept
    // as, while the calculation knows one: at first the item's own; 0 for none.
    uint64_t CreatedSource = 0;
    uint64_t ModifiedSource = 0;
    uint64_t AccessedSource = 0;
    rtl::TDateTime ExifDateTime = 0;
    rtl::TDateTime ExifDateTimeDigitized = 0;
    rtl::TDateTime ExifDateTimeOriginal = 0;
    bool HasExifDateTime = false;
    bool HasExifDateTimeDigitized = false;
    bool HasExifDateTimeOriginal = false;
    bool ExifRewritten = false;      // the write changed the existing EXIF block
    std::unique_ptr<rtl::TMemoryStream> ContentBackup;  // the file before a new EXIF block
    bool HasExifDate = false;
    bool IsFile = true;
    bool IsReparsePoint = false;
    bool IsNtfs = false;
    bool IsPhoto = false;            // the file opened as a JPEG image
    bool PhotoChanged = false;
    uint64_t Size = 0;               // 0 for folders

    // Dates to ReferenceNow, path, attributes and file times cleared,
    // snapshot taken, flags back to a plain file. Compressed and the EXIF
    // values stay.
    void ResetItemData();
    void TakeSnapshot();

    // Loads the item at `path` (with the long-path prefix); False when it
    // cannot be found.
    bool Read(const std::string& path);
    // Loads an entry of a folder listing from what the listing reported:
    // `path` is the listed folder's path with the entry's name as listed.
    // No search; the result and the fields are those Read gives for the
    // same path.
    bool ReadFromFindData(const std::string& path, const WIN32_FIND_DATAW& found);
    // The three EXIF date tags of the JPEG file at `Path`; True when one of
    // them was found.
    bool ReadExifDates();

    // The name, date, size and attribute filters in that order.
    bool MatchesFilters();
    bool MatchesNameFilter();
    bool MatchesDateFilter() const;
    bool MatchesSizeFilter() const;
    bool MatchesAttributeFilter() const;
    // Whether the item matches one trimmed pattern line.
    bool MatchNameFilterLine(const std::string& line);

private:
    // The fields of a found item, `Path` already holding its name as stored.
    void Load(size_t folderLength, const WIN32_FIND_DATAW& found, bool logging);
    bool MatchLine(const TNameFilterLine& parsed, std::string_view line, std::string_view text) const;

    TItemCache* cache_ = nullptr;
};
