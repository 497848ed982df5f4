#pragma once
// The processing profile: everything the user sets for a run, with the small
// predicates the engine and the window ask, the date-part mask merge and the
// cleaning of name-pattern lists.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"

// What a run processes.
enum TProcessTarget : uint8_t { ptAll = 0, ptFiles = 1, ptFolders = 2 };

// Advanced source of a time-stamp target (`TTimestampProfile::List`).
enum TTimestampMode : int32_t {
    tmNoChange = 0,
    tmCreatedRow = 1,     // the created value computed so far, through the mask
    tmModifiedRow = 2,
    tmAccessedRow = 3,
    tmPhotoRow = 4,       // the photo row's value, through the mask
    tmItemCreated = 5,    // the item's own time stamps as read
    tmItemModified = 6,
    tmItemAccessed = 7,
    tmItemPhoto = 8,      // the item's EXIF photo date as read
    tmOffset = 15,
    tmRandom = 16,
    tmNewestFile = 17,
    tmOldestFile = 18,
    tmNewestFolder = 19,
    tmOldestFolder = 20,
    tmSequence = 21,
    tmNow = 22,           // the run's reference time
};

// Name-case change (`TProcessProfile::NameList`).
enum TRenameMode : int32_t {
    rmNoChange = 0,
    rmNameUpper = 30,
    rmExtUpper = 31,
    rmBothUpper = 32,
    rmNameLower = 33,
    rmExtLower = 34,
    rmBothLower = 35,
    rmNameCapital = 36,
    rmExtCapital = 37,
    rmBothCapital = 38,
};

// Which time stamp the date filter compares, and how (`FilterDTList`).
enum TDateFilterMode : int32_t {
    dfCreatedBetween = 50,
    dfCreatedBefore = 51,
    dfCreatedAfter = 52,
    dfModifiedBetween = 53,
    dfModifiedBefore = 54,
    dfModifiedAfter = 55,
    dfAccessedBetween = 56,
    dfAccessedBefore = 57,
    dfAccessedAfter = 58,
};

// How the size filter compares (`FilterSizeList`).
enum TSizeFilterMode : int32_t { sfBetween = 70, sfSmaller = 71, sfGreater = 72 };

// Unit of the size filter's bounds (`FilterUnitList`).
enum TSizeUnit : int32_t { suBytes = 80, suKilobytes = 81, suMegabytes = 82, suGigabytes = 83 };

// Bytes per unit; 1 for an id that is no unit.
int64_t SizeUnitFactor(int32_t unit);

// A plain, unsorted list of texts that allows duplicates.
using TPatternList = std::vector<std::string>;

// One time-stamp target.
class TTimestampProfile {
public:
    bool Advanced = false;  // the value comes from the source `List`; else `Value`
    bool Date = false;      // basic mode: the date parts of `Value` are applied
    bool Time = false;      // basic mode: the time parts of `Value` are applied
    rtl::TDateTime Value = 0;
    int32_t List = tmNoChange;  // a TTimestampMode id

    bool IsActive() const { return Advanced ? List != tmNoChange : HasDateOrTime(); }
    bool HasDateOrTime() const { return Date || Time; }
};

// The date-time part of the profile.
class TDateTimeProfile {
public:
    bool Enabled = false;
    TTimestampProfile Accessed;
    TTimestampProfile Created;
    TTimestampProfile Modified;
    TTimestampProfile Photo;
    bool PhotoAddExif = false;
    rtl::TDateTime SequenceValue = 0;
    int32_t SequenceDay = 0;
    int32_t SequenceHour = 0;
    int32_t SequenceMinute = 0;
    int32_t SequenceMonth = 0;
    int32_t SequenceSecond = 0;
    int32_t SequenceYear = 0;
    int32_t OffsetDay = 0;
    int32_t OffsetHour = 0;
    int32_t OffsetMinute = 0;
    int32_t OffsetMonth = 0;
    int32_t OffsetSecond = 0;
    int32_t OffsetYear = 0;
    bool Limit = false;
    rtl::TDateTime LimitDateMax = 0;
    rtl::TDateTime LimitDateMin = 0;
    bool LimitMaxForce = false;
    bool LimitMinForce = false;
    rtl::TDateTime LimitTimeMax = 0;
    rtl::TDateTime LimitTimeMin = 0;
    rtl::TDateTime RandomDateMax = 0;
    rtl::TDateTime RandomDateMin = 0;
    bool RandomStrict = true;
    rtl::TDateTime RandomTimeMax = 0;
    rtl::TDateTime RandomTimeMin = 0;
    bool MaskDay = true;
    bool MaskHour = true;
    bool MaskMinute = true;
    bool MaskMonth = true;
    bool MaskSecond = true;
    bool MaskYear = true;

    // Enabled, and the created, modified or accessed target is active.
    bool AnySystemTargetActive() const;
    // Enabled, and a system target or the photo target is active.
    bool AnyTargetActive() const;
    // The created, modified or accessed target is advanced with a newest or
    // oldest mode (17..20); `Enabled` is not consulted.
    bool UsesOldestNewest() const;

    // The parts of `requested` that the mask and the two switches allow,
    // taken into `current`; milliseconds dropped. False (and `merged` =
    // `current`) when the parts form no valid date.
    bool TryApplyDateMask(rtl::TDateTime current, rtl::TDateTime requested, bool dateParts, bool timeParts,
                          rtl::TDateTime& merged) const;
    // The merge, or `current` without its milliseconds when it is invalid.
    rtl::TDateTime ApplyDateMask(rtl::TDateTime current, rtl::TDateTime requested, bool dateParts,
                                 bool timeParts) const;

    // Basic created, modified and accessed targets merged into the values.
    void ApplyBasicTargets(rtl::TDateTime& created, rtl::TDateTime& modified, rtl::TDateTime& accessed) const;
    // The basic photo target's new date; False when it sets nothing.
    bool ApplyBasicPhoto(rtl::TDateTime current, bool hasExifDate, rtl::TDateTime& newDate) const;
};

// The name filter.
class TNameFilterProfile {
public:
    bool Enabled = false;
    bool NameGroup = false;    // files dropped on the filter dialog become extension patterns
    bool NameInclude = true;   // a match excludes the item; when False a match is required
    TPatternList List;         // one pattern, comment or blank line per entry

    // The text without blanks, controls and Unicode spaces at either end.
    static std::string TrimPattern(std::string_view text);
    // Some entry is, trimmed, neither empty nor a "#" comment.
    static bool HasActivePattern(const TPatternList& list);
    // `target` becomes `source` cleaned: entries trimmed, one trailing path
    // delimiter off each pattern, duplicates (ASCII case ignored) dropped,
    // blank runs made one blank line, none at the ends, comments kept as they
    // are, at most `maximum` entries.
    static void NormalisePatternList(const TPatternList& source, TPatternList& target, int32_t maximum);
};

// The largest maximum, for lists that are not stored.
constexpr int32_t UnlimitedPatterns = std::numeric_limits<int32_t>::max();

// The whole profile.
class TProcessProfile {
public:
    TProcessProfile() { SetDefaults(); }

    int32_t Archive = 2;   // TAttributeState actions
    int32_t Compress = 2;
    int32_t Hidden = 2;
    int32_t Index = 2;     // the not-content-indexed flag
    int32_t ReadOnly = 2;
    int32_t System = 2;
    bool FilterAttribute = false;
    int32_t FilterArchive = 2;  // TAttributeState filters
    int32_t FilterCompress = 2;
    int32_t FilterHidden = 2;
    int32_t FilterIndex = 2;
    int32_t FilterReadOnly = 2;
    int32_t FilterSystem = 2;
    TDateTimeProfile DateTime;
    bool FilterDT = false;
    rtl::TDateTime FilterDTDateMax = 0;
    rtl::TDateTime FilterDTDateMin = 0;
    int32_t FilterDTList = dfCreatedBetween;
    rtl::TDateTime FilterDTTimeMax = 0;
    rtl::TDateTime FilterDTTimeMin = 0;
    bool DetailedLogging = true;
    bool ExportAutoCreate = false;
    bool ExportHeader = true;
    std::string ExportLocation;
    bool SubDir = false;
    TNameFilterProfile NameFilter;
    int32_t NameList = rmNoChange;
    TProcessTarget ProcessTarget = ptAll;
    bool ShowExportConfirmation = true;
    bool Simulate = false;  // never stored; SetDefaults leaves it alone
    bool FilterSize = false;
    int32_t FilterSizeList = sfBetween;
    int32_t FilterSizeMax = 0;
    int32_t FilterSizeMin = 0;
    int32_t FilterUnitList = suBytes;

    // Every field but `Simulate` to its default; the dates from the
    // process-wide reference dates as they are now.
    void SetDefaults();

    bool HasFilters() const;
    // Something is to be changed on an item; the `Index` action counts only
    // when `countIndex` is set.
    bool NeedsItemUpdate(bool countIndex) const;
    bool ProcessFiles() const { return ProcessTarget == ptAll || ProcessTarget == ptFiles; }
    bool ProcessFolders() const { return ProcessTarget == ptAll || ProcessTarget == ptFolders; }
    // Folders are selected and a newest/oldest mode is in use.
    bool NeedsLeafScan(int32_t folderCount) const;
};
