#include "core/UItem.h"

#include <windows.h>

#include <cmath>
#include <cwchar>
#include <exception>

#include "core/UAppContext.h"
#include "core/UItemPhoto.h"
#include "core/UProfile.h"
#include "core/USelection.h"
#include "rtl/Exceptions.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"

using rtl::TDateTime;

namespace {

// Reported for a name mask the matcher cannot parse.
class EMaskError : public rtl::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EMaskError"; }
};

constexpr uint32_t kDirectoryBit = FILE_ATTRIBUTE_DIRECTORY;       // 0x10
constexpr uint32_t kReparsePointBit = FILE_ATTRIBUTE_REPARSE_POINT;  // 0x400
constexpr uint32_t kCompressedBit = FILE_ATTRIBUTE_COMPRESSED;      // 0x800

// The folder part of a path: up to and including its last delimiter (or the
// drive colon).
size_t FolderPartLength(std::string_view path) {
    const size_t last = path.find_last_of("\\/:");
    return last == std::string_view::npos ? 0 : last + 1;
}

uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The local value of a file time; `fallback` when Windows refuses it.
TDateTime LocalValue(const FILETIME& ft, TDateTime fallback) {
    try {
        return FileTimeToLocalDateTime(ft);
    } catch (const std::exception&) {
        return fallback;
    }
}

const std::string kRead = "Read";

constexpr uint64_t kTicksPerSecond = 10000000;

// Two file times in the same whole second (the local value drops the rest).
bool SameSecond(uint64_t a, uint64_t b) { return a / kTicksPerSecond == b / kTicksPerSecond; }

// A path as name patterns see it: without the long-path prefix.
std::string MatchText(const std::string& path) { return ApplyLongPathPrefix(path, false); }

TNameFilterLine::TKind LineKind(std::string_view line) {
    if (line.empty() || line[0] == '#') return TNameFilterLine::nkNone;
    if (line.starts_with("-D")) return TNameFilterLine::nkFolders;
    if (line.starts_with("-F")) return TNameFilterLine::nkFiles;
    if (line.starts_with("-T")) return TNameFilterLine::nkTree;
    return TNameFilterLine::nkAny;
}

std::string_view LineMask(std::string_view line, TNameFilterLine::TKind kind) {
    switch (kind) {
        case TNameFilterLine::nkNone: return {};
        case TNameFilterLine::nkAny: return line;
        default: return rtl::TrimView(line.substr(2));
    }
}

// The named folder and everything below it.
std::string TreeMaskText(std::string_view mask) {
    return rtl::WithTrailingDelimiter(std::string(mask)) + '*';
}

// Whole-day part of the date joined with the fraction of the time, a plain sum.
TDateTime FilterBound(TDateTime date, TDateTime time) { return std::trunc(date) + (time - std::trunc(time)); }

// The attribute filter's states, in the order they are tested.
struct TAttributeFilterRow {
    TAttributeKind Kind;
    int32_t TProcessProfile::*State;
};
constexpr TAttributeFilterRow kAttributeFilters[] = {
    {akReadOnly, &TProcessProfile::FilterReadOnly}, {akArchive, &TProcessProfile::FilterArchive},
    {akHidden, &TProcessProfile::FilterHidden},     {akSystem, &TProcessProfile::FilterSystem},
    {akCompress, &TProcessProfile::FilterCompress}, {akIndex, &TProcessProfile::FilterIndex},
};

}  // namespace

// ---------------------------------------------------------------------------
// TNameFilterLine, TItemCache

TNameFilterLine::TNameFilterLine(std::string_view line)
    : Kind(LineKind(line)),
      Mask(LineMask(line, Kind)),
      TreeMask(Kind == nkTree ? TreeMaskText(LineMask(line, Kind)) : std::string()) {}

bool TItemCache::IsNtfsFolder(std::string_view folder, const std::string& itemPath) {
    if (folderKnown_ && folder == folder_) return folderNtfs_;
    ++volumeLookups_;
    folderNtfs_ = IsNtfsVolume(itemPath);
    folder_.assign(folder);
    folderKnown_ = true;
    return folderNtfs_;
}

void TItemCache::SetFolderVolume(std::string_view folder, bool ntfs) {
    if (!folderKnown_ || folder != folder_) folder_.assign(folder);
    folderKnown_ = true;
    folderNtfs_ = ntfs;
}

const TNameFilterLine& TItemCache::Line(std::string_view line) {
    auto it = lines_.find(line);
    if (it == lines_.end()) it = lines_.emplace(std::string(line), TNameFilterLine(line)).first;
    return it->second;
}

// ---------------------------------------------------------------------------
// TItemData

TItemData::TItemData(TAppContext* context, TItemCache* cache) : cache_(cache) {
    if (context == nullptr) throw rtl::Exception("TItemData requires an explicit TAppContext context");
    Context = context;
    ResetItemData();
}

TItemData::~TItemData() = default;

void TItemData::ResetItemData() {
    Accessed = ReferenceNow;
    Created = ReferenceNow;
    Modified = ReferenceNow;
    Photo = ReferenceNow;
    Attributes = 0;
    Path.clear();
    AccessedFileTime = 0;
    CreatedFileTime = 0;
    ModifiedFileTime = 0;
    CreatedSource = ModifiedSource = AccessedSource = 0;
    TakeSnapshot();
    ExifRewritten = false;
    HasExifDate = false;
    IsReparsePoint = false;
    IsNtfs = false;
    IsPhoto = false;
    PhotoChanged = false;
    IsFile = true;
    Size = 0;
}

void TItemData::TakeSnapshot() {
    OriginalAccessed = Accessed;
    OriginalAttributes = Attributes;
    OriginalCreated = Created;
    OriginalPath = Path;
    OriginalModified = Modified;
    OriginalPhoto = Photo;
}

bool TItemData::Read(const std::string& path) {
    const bool logging = IsDebugLogEnabled();
    if (logging) DebugLogInfo("Reading item data: " + path, kRead);
    ResetItemData();
    Path = path;

    const size_t folderLength = FolderPartLength(path);
    // No item's name holds a wildcard (the DOS ones "<", ">" and '"' too) or
    // another character Windows refuses: such a path would find another item.
    WIN32_FIND_DATAW found{};
    rtl::FindHandle search;
    if (IsPlainPathText(std::string_view(path).substr(folderLength))) {
        const std::wstring wide = rtl::Utf8ToWide(path);
        search.Reset(FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    }
    if (!search) {
        DebugLogWarning("Reading item data failed: " + path, kRead);
        return false;
    }
    search.Close();

    // The name's case as stored.
    Path.resize(folderLength);
    Path += rtl::WideToUtf8(std::wstring_view(found.cFileName, wcsnlen(found.cFileName, MAX_PATH)));
    Load(folderLength, found, logging);
    return true;
}

bool TItemData::ReadFromFindData(const std::string& path, const WIN32_FIND_DATAW& found) {
    const bool logging = IsDebugLogEnabled();
    if (logging) DebugLogInfo("Reading item data: " + path, kRead);
    ResetItemData();
    Path = path;
    const size_t folderLength = FolderPartLength(path);
    // A name Read would not search for is not read here either.
    if (!IsPlainPathText(std::string_view(path).substr(folderLength))) {
        DebugLogWarning("Reading item data failed: " + path, kRead);
        return false;
    }
    Load(folderLength, found, logging);
    return true;
}

void TItemData::Load(size_t folderLength, const WIN32_FIND_DATAW& found, bool logging) {
    Attributes = found.dwFileAttributes;
    IsFile = (Attributes & kDirectoryBit) == 0;
    IsReparsePoint = (Attributes & kReparsePointBit) != 0;
    // Every item of a folder lies on the folder's volume, unless it is a
    // reparse point (a mount point is one).
    IsNtfs = cache_ != nullptr && !IsReparsePoint
                 ? cache_->IsNtfsFolder(std::string_view(Path).substr(0, folderLength), Path)
                 : IsNtfsVolume(Path);
    Size = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    PhotoChanged = false;
    Compressed = (Attributes & kCompressedBit) != 0;

    CreatedFileTime = FileTimeValue(found.ftCreationTime);
    ModifiedFileTime = FileTimeValue(found.ftLastWriteTime);
    AccessedFileTime = FileTimeValue(found.ftLastAccessTime);
    CreatedSource = CreatedFileTime;
    ModifiedSource = ModifiedFileTime;
    AccessedSource = AccessedFileTime;
    // Times within one second have one local value: a time equal to an
    // earlier one to the second is not converted again.
    Created = LocalValue(found.ftCreationTime, Created);
    Modified = SameSecond(ModifiedFileTime, CreatedFileTime) ? Created : LocalValue(found.ftLastWriteTime, Modified);
    Accessed = SameSecond(AccessedFileTime, ModifiedFileTime)  ? Modified
               : SameSecond(AccessedFileTime, CreatedFileTime) ? Created
                                                               : LocalValue(found.ftLastAccessTime, Accessed);

    HasExifDate = false;
    IsPhoto = false;
    if (IsFile && !IsReparsePoint && IsJpegFileName(Path)) HasExifDate = ReadExifDates();

    TakeSnapshot();
    if (logging)
        DebugLogInfo("Item data read: " + Path + ", is file=" + rtl::BoolText(IsFile) + ", is photo=" +
                         rtl::BoolText(IsPhoto) + ", has EXIF=" + rtl::BoolText(HasExifDate),
                     kRead);
}

bool TItemData::ReadExifDates() {
    HasExifDateTimeOriginal = false;
    HasExifDateTimeDigitized = false;
    HasExifDateTime = false;
    TPhotoDates dates;
    const bool complete = ReadPhotoDates(Path, dates);
    if (!dates.IsJpeg) return false;
    IsPhoto = true;
    // The first present tag in this order gives the photo date.
    const struct {
        bool present;
        TDateTime value;
        bool& has;
        TDateTime& field;
    } tags[] = {
        {dates.HasDateTimeOriginal, dates.DateTimeOriginal, HasExifDateTimeOriginal, ExifDateTimeOriginal},
        {dates.HasDateTimeDigitized, dates.DateTimeDigitized, HasExifDateTimeDigitized, ExifDateTimeDigitized},
        {dates.HasDateTime, dates.DateTime, HasExifDateTime, ExifDateTime},
    };
    bool found = false;
    for (const auto& tag : tags) {
        if (!tag.present) continue;
        tag.has = true;
        tag.field = tag.value;
        if (!found) Photo = tag.value;
        found = true;
    }
    return complete && found;
}

// ---------------------------------------------------------------------------
// Filters

bool TItemData::MatchesFilters() {
    return MatchesNameFilter() && MatchesDateFilter() && MatchesSizeFilter() && MatchesAttributeFilter();
}

bool TItemData::MatchesNameFilter() {
    const TNameFilterProfile& filter = Context->Profile->NameFilter;
    if (!filter.Enabled) return true;
    const std::string text = MatchText(Path);
    bool result = false;
    for (const std::string& entry : filter.List) {
        const std::string_view line = rtl::TrimView(entry);
        const bool matched = cache_ != nullptr ? MatchLine(cache_->Line(line), line, text)
                                               : MatchLine(TNameFilterLine(line), line, text);
        if (matched) {
            result = true;
            break;
        }
    }
    // Include all items, except those that match.
    return filter.NameInclude ? !result : result;
}

bool TItemData::MatchNameFilterLine(const std::string& line) {
    const std::string text = MatchText(Path);
    if (cache_ != nullptr) return MatchLine(cache_->Line(line), line, text);
    return MatchLine(TNameFilterLine(line), line, text);
}

bool TItemData::MatchLine(const TNameFilterLine& parsed, std::string_view line, std::string_view text) const {
    switch (parsed.Kind) {
        case TNameFilterLine::nkNone: return false;
        case TNameFilterLine::nkFolders:
            if (IsFile) return false;
            break;
        case TNameFilterLine::nkFiles:
            if (!IsFile) return false;
            break;
        default: break;
    }
    if (!parsed.Mask.IsValid()) {
        if (IsDebugLogEnabled()) {
            const EMaskError error(parsed.Mask.ErrorMessage());
            DebugLogError("Invalid name filter pattern: " + std::string(line), &error, "MatchNameFilterLine");
        }
        return false;
    }
    if (parsed.Mask.Matches(text).value_or(false)) return true;
    return parsed.Kind == TNameFilterLine::nkTree && parsed.TreeMask.Matches(text).value_or(false);
}

bool TItemData::MatchesDateFilter() const {
    const TProcessProfile& profile = *Context->Profile;
    if (!profile.FilterDT) return true;
    const int32_t mode = profile.FilterDTList;
    if (mode < dfCreatedBetween || mode > dfAccessedAfter) return true;
    // Three time stamps, each with between, before and after.
    const TDateTime values[] = {Created, Modified, Accessed};
    const TDateTime value = values[(mode - dfCreatedBetween) / 3];
    const TDateTime lower = FilterBound(profile.FilterDTDateMin, profile.FilterDTTimeMin);
    switch ((mode - dfCreatedBetween) % 3) {
        case 0: return lower <= value && value <= FilterBound(profile.FilterDTDateMax, profile.FilterDTTimeMax);
        case 1: return value < lower;
        default: return value > lower;
    }
}

bool TItemData::MatchesSizeFilter() const {
    const TProcessProfile& profile = *Context->Profile;
    if (!profile.FilterSize) return true;
    const uint64_t factor = uint64_t(SizeUnitFactor(profile.FilterUnitList));
    const uint64_t lower = uint64_t(uint32_t(profile.FilterSizeMin)) * factor;
    const uint64_t upper = uint64_t(uint32_t(profile.FilterSizeMax)) * factor;
    switch (profile.FilterSizeList) {
        case sfBetween: return lower <= Size && Size <= upper;
        case sfSmaller: return Size < lower;
        case sfGreater: return Size > lower;
        default: return true;
    }
}

bool TItemData::MatchesAttributeFilter() const {
    const TProcessProfile& profile = *Context->Profile;
    if (!profile.FilterAttribute) return true;
    for (const TAttributeFilterRow& row : kAttributeFilters) {
        const int32_t state = profile.*row.State;
        if (state == asIgnored) continue;
        if (AttributeIsSet(row.Kind, Attributes) != (state == asSet)) return false;
    }
    return true;
}
