#pragma once
// The selection text ("x|y|command|path|path|...|") and the probe that reads
// one listed item's attributes, dates and photo date from disk.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UAppContext.h"
#include "rtl/DateTime.h"

// What the probe found out about one selected item.
struct ShellItemInfo {
    rtl::TDateTime Accessed = 0;
    int32_t Archive = asIgnored;
    int32_t Compress = asIgnored;
    rtl::TDateTime Created = 0;
    bool HasExifDate = false;
    int32_t Hidden = asIgnored;
    int32_t Index = asIgnored;
    bool IsFile = false;
    bool IsJpeg = false;
    bool IsReparsePoint = false;  // bit 0x400: the item may lie on another volume than its folder
    rtl::TDateTime Modified = 0;
    rtl::TDateTime Photo = 0;
    int32_t ReadOnly = asIgnored;
    int64_t Size = 0;
    int32_t System = asIgnored;
};

// Looks the item up with one directory search; False when it is not found.
// A JPEG file's photo date comes from `readPhotoDate`.
bool ProbeShellItem(const std::string& path, ShellItemInfo& info, const TPhotoDateReader& readPhotoDate);
bool ProbeShellItem(const std::string& path, ShellItemInfo& info);

// The initial values of the first readable item: its six attribute states
// and three dates, and its photo date when it has one.
void CopyInitialValues(TAppContext& context, const ShellItemInfo& item);
// One more item merged into the initial values: a state or date that differs
// becomes mixed (asIgnored, ReferenceNow); the photo date is not merged; the
// selection no longer names a single item.
void MergeInitialValues(TAppContext& context, const ShellItemInfo& item);

// The photo date of a JPEG file from its EXIF block: the first present of
// DateTimeOriginal, DateTimeDigitized and DateTime.
bool ReadExifPhotoDate(const std::string& path, rtl::TDateTime& photo);

// False for a listed field that holds a wildcard or a character no Windows
// name may hold: such a field is no path, and a search would match others.
bool IsPlainPathText(std::string_view path);

// The path without one trailing delimiter, except the one after a drive
// letter ("C:\" stays).
std::string RemoveTrailingDelimiter(std::string_view path);
