#include "core/USelection.h"

#include <windows.h>

#include <exception>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/UItem.h"
#include "core/UItemPhoto.h"
#include "rtl/CodePage.h"
#include "rtl/Format.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"

using rtl::TDateTime;

namespace {

int32_t StateOf(DWORD attributes, DWORD bit) { return (attributes & bit) != 0 ? asSet : asClear; }

// A file time as a local date, or `fallback` when Windows refuses it.
TDateTime LocalDateOr(const FILETIME& fileTime, TDateTime fallback) {
    try {
        return FileTimeToLocalDateTime(fileTime);
    } catch (const std::exception&) {
        return fallback;
    }
}

// The pieces between the separators; an empty last piece (the text ends with
// the separator) is dropped, so an empty text gives none.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

// A refused field as a log line may show it: control characters (a line
// break would forge log lines) and malformed bytes become "?".
std::string PrintableField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    size_t i = 0;
    while (i < field.size()) {
        const size_t at = i;
        const char32_t cp = rtl::DecodeUtf8(field, i);
        if (cp < 0x20 || cp == 0x7F || (cp == 0xFFFD && i - at != 3))
            out += '?';
        else
            out.append(field.substr(at, i - at));
    }
    return out;
}

}  // namespace

bool IsPlainPathText(std::string_view path) {
    const std::string bare = ApplyLongPathPrefix(std::string(path), false);
    for (const unsigned char c : bare)
        if (c < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '"' || c == '|') return false;
    // Malformed bytes would turn into U+FFFD and name some other item.
    return rtl::IsValidUtf8(bare);
}

std::string RemoveTrailingDelimiter(std::string_view path) {
    if (path.size() >= 2 && rtl::IsPathDelimiter(path.back()) && path[path.size() - 2] != ':')
        path.remove_suffix(1);
    return std::string(path);
}

void CopyInitialValues(TAppContext& context, const ShellItemInfo& item) {
    context.ReadOnly = item.ReadOnly;
    context.Hidden = item.Hidden;
    context.Archive = item.Archive;
    context.System = item.System;
    context.Compress = item.Compress;
    context.Index = item.Index;
    context.Created = item.Created;
    context.Modified = item.Modified;
    context.Accessed = item.Accessed;
    if (item.HasExifDate) context.Photo = item.Photo;
}

void MergeInitialValues(TAppContext& context, const ShellItemInfo& item) {
    auto state = [](int32_t& initial, int32_t value) {
        if (initial != value) initial = asIgnored;
    };
    auto date = [](TDateTime& initial, TDateTime value) {
        if (initial != value) initial = ReferenceNow;
    };
    state(context.ReadOnly, item.ReadOnly);
    state(context.Hidden, item.Hidden);
    state(context.Archive, item.Archive);
    state(context.System, item.System);
    state(context.Compress, item.Compress);
    state(context.Index, item.Index);
    date(context.Created, item.Created);
    date(context.Modified, item.Modified);
    date(context.Accessed, item.Accessed);
    context.Scope->SinglePath.clear();
}

bool ReadExifPhotoDate(const std::string& path, TDateTime& photo) {
    TPhotoDates dates;
    if (!ReadPhotoDates(path, dates) || !dates.IsJpeg) return false;
    // The first present of the three tags gives the photo date.
    if (dates.HasDateTimeOriginal) {
        photo = dates.DateTimeOriginal;
    } else if (dates.HasDateTimeDigitized) {
        photo = dates.DateTimeDigitized;
    } else if (dates.HasDateTime) {
        photo = dates.DateTime;
    } else {
        return false;
    }
    return true;
}

bool ProbeShellItem(const std::string& path, ShellItemInfo& info) {
    return ProbeShellItem(path, info, ReadExifPhotoDate);
}

namespace {

// What the probe reads from an item's directory entry.
struct TItemEntry {
    DWORD Attributes = 0;
    FILETIME Created{}, Accessed{}, Modified{};
    int64_t Size = 0;
};

TItemEntry EntryOf(const WIN32_FIND_DATAW& found) {
    return {found.dwFileAttributes, found.ftCreationTime, found.ftLastAccessTime, found.ftLastWriteTime,
            int64_t((uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow)};
}

void FillShellItemInfo(const std::string& path, const TItemEntry& entry, ShellItemInfo& info,
                       const TPhotoDateReader& readPhotoDate) {
    const DWORD attributes = entry.Attributes;
    info.IsFile = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    info.IsJpeg = info.IsFile && IsJpegFileName(path);
    info.IsReparsePoint = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info.Size = entry.Size;

    info.ReadOnly = StateOf(attributes, FILE_ATTRIBUTE_READONLY);
    info.Hidden = StateOf(attributes, FILE_ATTRIBUTE_HIDDEN);
    info.System = StateOf(attributes, FILE_ATTRIBUTE_SYSTEM);
    info.Archive = StateOf(attributes, FILE_ATTRIBUTE_ARCHIVE);
    info.Compress = StateOf(attributes, FILE_ATTRIBUTE_COMPRESSED);
    info.Index = StateOf(attributes, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);

    info.Created = LocalDateOr(entry.Created, info.Created);
    info.Modified = LocalDateOr(entry.Modified, info.Modified);
    info.Accessed = LocalDateOr(entry.Accessed, info.Accessed);

    if (info.IsJpeg && !info.IsReparsePoint && readPhotoDate) {
        try {
            TDateTime photo = info.Photo;
            if (readPhotoDate(path, photo)) {
                info.Photo = photo;
                info.HasExifDate = true;
            }
        } catch (...) {
            info.HasExifDate = false;
        }
    }
}

void ResetShellItemInfo(ShellItemInfo& info) {
    info = ShellItemInfo();
    info.Accessed = ReferenceNow;
    info.Created = ReferenceNow;
    info.Modified = ReferenceNow;
    info.Photo = ReferenceNow;
}

// The directory entries of the listed items that share a folder with many
// others, read with one listing of that folder instead of a name expansion
// and a search per item: the same entries, found by their exact names.
// Only plain paths ("X:\folder\name", each name as the folder holds it)
// take this road; any other field, and a name the listing did not show,
// is expanded and searched for by itself.
class TFolderListings {
public:
    // A folder is listed only for this many of its items: a listing costs
    // about what a few searches do.
    static constexpr size_t MinItems = 8;

    explicit TFolderListings(std::span<const std::string_view> fields) {
        for (const std::string_view field : fields) {
            const size_t cut = PlainPathFolderEnd(field);
            if (cut == std::string_view::npos) continue;
            folders_[field.substr(0, cut + 1)].Names.emplace(rtl::Utf8ToWide(field.substr(cut + 1)), TFound{});
        }
        for (auto& [folder, listing] : folders_)
            if (listing.Names.size() >= MinItems) Read(folder, listing);
    }

    // The item's long path (without the long-path prefix) and its entry,
    // when its folder's listing holds its name.
    const TItemEntry* Find(std::string_view field, std::string& longPath) const {
        const size_t cut = PlainPathFolderEnd(field);
        if (cut == std::string_view::npos) return nullptr;
        const auto folder = folders_.find(field.substr(0, cut + 1));
        if (folder == folders_.end() || !folder->second.Read) return nullptr;
        const auto name = folder->second.Names.find(rtl::Utf8ToWide(field.substr(cut + 1)));
        if (name == folder->second.Names.end() || !name->second.Seen) return nullptr;
        longPath = folder->second.LongFolder;
        longPath.append(field.substr(cut + 1));
        return &name->second.Entry;
    }

private:
    struct TFound {
        bool Seen = false;
        TItemEntry Entry;
    };
    struct TListing {
        std::unordered_map<std::wstring, TFound> Names;
        std::string LongFolder;  // with its trailing delimiter
        bool Read = false;
    };

    // The end of the folder part of an absolute drive path whose names are
    // plain (no empty, "." or ".." name, none ending in a dot or a blank,
    // backslashes only, no trailing delimiter); npos for any other text.
    static size_t PlainPathFolderEnd(std::string_view field) {
        const char drive = char(field.empty() ? 0 : field[0] | 0x20);
        if (field.size() < 4 || drive < 'a' || drive > 'z' || field[1] != ':' || field[2] != '\\')
            return std::string_view::npos;
        size_t start = 3;
        for (;;) {
            const size_t end = field.find('\\', start);
            const std::string_view name = field.substr(start, end == std::string_view::npos ? end : end - start);
            if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ' ||
                name.find('/') != std::string_view::npos)
                return std::string_view::npos;
            if (end == std::string_view::npos) return start - 1;
            start = end + 1;
        }
    }

    // One listing of the folder; it stops once every wanted name was seen,
    // or after a number of entries that searching for each name would cost.
    static void Read(std::string_view folder, TListing& listing) {
        listing.LongFolder = ExpandLongPathName(std::string(folder));
        if (listing.LongFolder.empty() || !rtl::IsPathDelimiter(listing.LongFolder.back())) return;
        const std::wstring pattern = rtl::Utf8ToWide(ApplyLongPathPrefix(listing.LongFolder, true)) + L"*";
        WIN32_FIND_DATAW found{};
        const rtl::FindHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                      nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (!search.IsValid()) return;
        const size_t wanted = listing.Names.size();
        const size_t budget = 256 + 16 * wanted;
        size_t seen = 0, read = 0;
        do {
            const auto name = listing.Names.find(found.cFileName);
            if (name != listing.Names.end() && !name->second.Seen) {
                name->second = {true, EntryOf(found)};
                ++seen;
            }
        } while (seen < wanted && ++read < budget && FindNextFileW(search.Get(), &found));
        listing.Read = true;
    }

    std::unordered_map<std::string_view, TListing> folders_;
};

}  // namespace

bool ProbeShellItem(const std::string& path, ShellItemInfo& info, const TPhotoDateReader& readPhotoDate) {
    ResetShellItemInfo(info);
    WIN32_FIND_DATAW found{};
    {
        const rtl::FindHandle search(FindFirstFileW(rtl::Utf8ToWide(path).c_str(), &found));
        if (!search.IsValid()) return false;
    }
    FillShellItemInfo(path, EntryOf(found), info, readPhotoDate);
    return true;
}

void TAppContext::ShellProcessItems(const std::string& text) { ShellProcessItems(text, ReadExifPhotoDate); }

void TAppContext::ShellProcessItems(const std::string& text, const TPhotoDateReader& readPhotoDate,
                                    TItemCache* volumes) {
    constexpr const char* routine = "ShellProcessItems";
    TItemCache ownVolumes;
    if (volumes == nullptr) volumes = &ownVolumes;
    // The volume of an item that is no reparse point is its folder's.
    auto isNtfs = [volumes](const std::string& path, bool isReparsePoint) {
        if (isReparsePoint) return IsNtfsVolume(path);
        const size_t cut = path.find_last_of("\\/:");
        return volumes->IsNtfsFolder(std::string_view(path).substr(0, cut == std::string::npos ? 0 : cut + 1), path);
    };
    // The closing line is written however the parse ends.
    const rtl::TScopeExit finalLine([&scope = *Scope] {
        DebugLogInfo("Shell payload processed: files=" + rtl::IntToStr(scope.FileCount) + ", folders=" +
                         rtl::IntToStr(scope.FolderCount) + ", total items=" + rtl::IntToStr(scope.Count()),
                     "ShellProcessItems");
    });

    DebugLogInfo("Processing shell payload, length=" + rtl::IntToStr(int64_t(text.size())), routine);
    const std::vector<std::string_view> pieces = SplitFields(text);

    int32_t x = 0, y = 0, verb = 0;
    if (pieces.size() < 3 || !rtl::TryStrToInt(pieces[0], x) || !rtl::TryStrToInt(pieces[1], y) ||
        !rtl::TryStrToInt(pieces[2], verb) || verb < svDefault || verb > svUseSaved) {
        DebugLogWarning("Rejected malformed shell payload header", routine);
        ResetShellSelection();
        return;
    }
    ShellX = x;
    ShellY = y;
    Verb = verb;
    DebugLogInfo("Shell payload header: verb=" + rtl::IntToStr(Verb) + ", position=(" + rtl::IntToStr(ShellX) + "," +
                     rtl::IntToStr(ShellY) + "), raw item count=" + rtl::IntToStr(int64_t(pieces.size() - 3)),
                 routine);

    Scope->Clear();
    const TFolderListings listings(std::span<const std::string_view>(pieces).subspan(3));
    bool firstReadable = true;
    for (size_t i = 3; i < pieces.size(); ++i) {
        const std::string_view field = pieces[i];
        if (field.empty()) {
            DebugLogWarning("Ignored empty shell payload item", routine);
            continue;
        }
        if (!IsPlainPathText(field)) {
            DebugLogWarning(
                "Shell payload item is no longer available: " + ApplyLongPathPrefix(PrintableField(field), true),
                routine);
            continue;
        }
        std::string longPath;
        const TItemEntry* listed = listings.Find(field, longPath);
        if (!listed) longPath = ExpandLongPathName(std::string(field));
        const std::string path = RemoveTrailingDelimiter(ApplyLongPathPrefix(longPath, true));
        ShellItemInfo info;
        if (listed) {
            ResetShellItemInfo(info);
            FillShellItemInfo(path, *listed, info, readPhotoDate);
        } else if (!ProbeShellItem(path, info, readPhotoDate)) {
            DebugLogWarning("Shell payload item is no longer available: " + path, routine);
            continue;
        }
        if (firstReadable) {
            CopyInitialValues(*this, info);
            if (Verb == svUseCurrent) {
                firstReadable = false;
                continue;
            }
        }
        firstReadable = false;
        if (!Scope->Add(path, info.IsFile, info.Size)) {
            DebugLogWarning("Duplicate selection item ignored: " + path, routine);
            continue;
        }
        DebugLogInfo("Selection item added: " + path, routine);
        Scope->SinglePath = path;
        if (Scope->Count() == 1)
            AllOnNtfs = isNtfs(path, info.IsReparsePoint);
        else
            AllOnNtfs = AllOnNtfs && isNtfs(path, info.IsReparsePoint);
        if (info.IsFile) HasJpeg = HasJpeg || info.IsJpeg;

        if (Verb != svUseCurrent && Scope->Count() > 1) MergeInitialValues(*this, info);
    }
}
