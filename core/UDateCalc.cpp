#include "core/UDateCalc.h"

#include <exception>
#include <limits>

#include "core/UAppContext.h"
#include "core/UItem.h"
#include "core/UProcessResult.h"
#include "core/UProfile.h"
#include "core/URandomDates.h"
#include "rtl/DateIncrement.h"
#include "rtl/StringUtils.h"
#include "rtl/UnicodeCase.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"

using rtl::TDateTime;

namespace {

const TDateTimeProfile& DateTimePart(const TItemData& item) { return item.Context->Profile->DateTime; }

// Capitalised like CapitalizeWords, but the blanks and control characters at
// the ends stay where they are: only the letter case changes.
std::string CapitalizeKeepingBlanks(const std::string& text) {
    const std::string_view inner = rtl::TrimView(text);
    if (inner.empty()) return text;
    const size_t start = size_t(inner.data() - text.data());
    return text.substr(0, start) + CapitalizeWords(text) + text.substr(start + inner.size());
}

// Name-case modes: how the name and the extension change.
enum TCaseChange { ccKeep, ccUpper, ccLower, ccCapital };
struct TCaseRule {
    int32_t Mode;
    TCaseChange Name;
    TCaseChange Extension;
};
constexpr TCaseRule kCaseRules[] = {
    {rmNameUpper, ccUpper, ccKeep},     {rmExtUpper, ccKeep, ccUpper},       {rmBothUpper, ccUpper, ccUpper},
    {rmNameLower, ccLower, ccKeep},     {rmExtLower, ccKeep, ccLower},       {rmBothLower, ccLower, ccLower},
    {rmNameCapital, ccCapital, ccKeep}, {rmExtCapital, ccKeep, ccCapital}, {rmBothCapital, ccCapital, ccCapital},
};

std::string ChangeCase(const std::string& text, TCaseChange change) {
    switch (change) {
        case ccUpper: return rtl::Utf8UpperCase(text);
        case ccLower: return rtl::Utf8LowerCase(text);
        case ccCapital: return CapitalizeKeepingBlanks(text);
        case ccKeep: break;
    }
    return text;
}

bool OutsideInt32(int64_t v) {
    return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max();
}

// The lowest and highest value a shifted date takes: 1601-01-01 00:00:00 and
// 9999-12-31 23:59:59.
TDateTime LowestShiftedDate() { return rtl::EncodeDateTime(1601, 1, 1, 0, 0, 0, 0); }
TDateTime HighestShiftedDate() { return rtl::EncodeDateTime(9999, 12, 31, 23, 59, 59, 0); }

// The date-time part is on and the target is in advanced mode.
bool IsAdvancedTarget(const TItemData& item, const TTimestampProfile& target) {
    return DateTimePart(item).Enabled && target.Advanced;
}

// The newest or oldest value of the kind among the files (source 0) or
// folders (1) of the folder scanned last, merged into `value`.
void ApplyRangeDate(TItemData& item, TDateTime& value, int source, bool newest, int kind) {
    if (item.IsReparsePoint) return;
    TDateTime created = 0, modified = 0, accessed = 0;
    TRangeFileTimes fileTimes;
    if (!item.Context->Result->GetRange(source == 0, newest, created, modified, accessed, &fileTimes)) return;
    const TDateTime taken = kind == 0 ? created : kind == 1 ? modified : accessed;
    value = ApplyProfileDateMask(item, value, taken);
    // The whole value taken over is written as the entry's stored file time.
    if (value == taken)
        (kind == 0 ? item.CreatedSource : kind == 1 ? item.ModifiedSource : item.AccessedSource) =
            kind == 0 ? fileTimes.Created : kind == 1 ? fileTimes.Modified : fileTimes.Accessed;
}

void ApplyPhotoValue(TItemData& item, TDateTime value, bool dateParts, bool timeParts) {
    const TDateTimeProfile& dt = DateTimePart(item);
    item.PhotoChanged = false;
    if (item.HasExifDate) {
        item.Photo = dt.ApplyDateMask(item.Photo, value, dateParts, timeParts);
        item.PhotoChanged = true;
    } else if (dt.PhotoAddExif && !NotAllChecked(dt.MaskDay, dt.MaskMonth, dt.MaskYear, dt.MaskHour,
                                                 dt.MaskMinute, dt.MaskSecond)) {
        item.Photo = value;
        item.PhotoChanged = true;
    }
}

// The advanced step of the photo target.
void ApplyAdvancedPhoto(TItemData& item) {
    const TDateTimeProfile& dt = DateTimePart(item);
    if (!IsAdvancedTarget(item, dt.Photo)) return;
    switch (dt.Photo.List) {
        case tmCreatedRow: ApplyPhotoValue(item, item.Created, dt.Created.Date, dt.Created.Time); break;
        case tmModifiedRow: ApplyPhotoValue(item, item.Modified, dt.Modified.Date, dt.Modified.Time); break;
        case tmAccessedRow: ApplyPhotoValue(item, item.Accessed, dt.Accessed.Date, dt.Accessed.Time); break;
        case tmItemCreated: ApplyPhotoValue(item, item.OriginalCreated, true, true); break;
        case tmItemModified: ApplyPhotoValue(item, item.OriginalModified, true, true); break;
        case tmItemAccessed: ApplyPhotoValue(item, item.OriginalAccessed, true, true); break;
        case tmOffset:
            item.PhotoChanged = false;
            if (item.HasExifDate) {
                item.Photo = ApplyProfileDateMask(
                    item, item.Photo,
                    CalculateProfileOffset(item, item.Photo, dt.OffsetDay, dt.OffsetMonth, dt.OffsetYear,
                                           dt.OffsetHour, dt.OffsetMinute, dt.OffsetSecond, true));
                item.PhotoChanged = true;
            }
            break;
        case tmSequence: ApplyPhotoValue(item, CalculateSequenceValue(item), true, true); break;
        case tmNow: ApplyPhotoValue(item, item.Context->Result->RunNow, true, true); break;
        default: break;  // nothing here; random values come last
    }
}

}  // namespace

std::string BuildCaseName(const TItemData& item, const std::string& name, const std::string& extension) {
    const int32_t mode = item.Context->Profile->NameList;
    for (const TCaseRule& rule : kCaseRules)
        if (rule.Mode == mode) return ChangeCase(name, rule.Name) + ChangeCase(extension, rule.Extension);
    return name + extension;
}

TDateTime ApplyProfileDateMask(const TItemData& item, TDateTime current, TDateTime requested) {
    return DateTimePart(item).ApplyDateMask(current, requested, true, true);
}

void ApplyAdvancedTarget(TItemData& item, TDateTime& value, const TTimestampProfile& target, int kind) {
    if (!IsAdvancedTarget(item, target)) return;
    const TDateTimeProfile& dt = DateTimePart(item);
    uint64_t* const sources[] = {&item.CreatedSource, &item.ModifiedSource, &item.AccessedSource};
    // A value that became another stamp's whole value takes that stamp's file
    // time along, so the copy is written exactly.
    auto copied = [&](TDateTime source, uint64_t sourceFileTime) {
        if (kind >= 0 && kind < 3 && value == source) *sources[kind] = sourceFileTime;
    };
    auto fromRow = [&](TDateTime source, const TTimestampProfile& row) {
        value = dt.ApplyDateMask(value, source, row.Date, row.Time);
    };
    auto merge = [&](TDateTime source) { value = ApplyProfileDateMask(item, value, source); };
    switch (target.List) {
        case tmCreatedRow:
            fromRow(item.Created, dt.Created);
            copied(item.Created, item.CreatedSource);
            break;
        case tmModifiedRow:
            fromRow(item.Modified, dt.Modified);
            copied(item.Modified, item.ModifiedSource);
            break;
        case tmAccessedRow:
            fromRow(item.Accessed, dt.Accessed);
            copied(item.Accessed, item.AccessedSource);
            break;
        case tmPhotoRow: fromRow(dt.Photo.Value, dt.Photo); break;
        case tmItemCreated:
            merge(item.OriginalCreated);
            copied(item.OriginalCreated, item.CreatedFileTime);
            break;
        case tmItemModified:
            merge(item.OriginalModified);
            copied(item.OriginalModified, item.ModifiedFileTime);
            break;
        case tmItemAccessed:
            merge(item.OriginalAccessed);
            copied(item.OriginalAccessed, item.AccessedFileTime);
            break;
        case tmItemPhoto:
            if (item.HasExifDate) merge(item.OriginalPhoto);
            break;
        case tmOffset:
            merge(CalculateProfileOffset(item, value, dt.OffsetDay, dt.OffsetMonth, dt.OffsetYear, dt.OffsetHour,
                                         dt.OffsetMinute, dt.OffsetSecond, true));
            break;
        case tmNewestFile: ApplyRangeDate(item, value, 0, true, kind); break;
        case tmOldestFile: ApplyRangeDate(item, value, 0, false, kind); break;
        case tmNewestFolder: ApplyRangeDate(item, value, 1, true, kind); break;
        case tmOldestFolder: ApplyRangeDate(item, value, 1, false, kind); break;
        case tmSequence: merge(CalculateSequenceValue(item)); break;
        case tmNow: merge(item.Context->Result->RunNow); break;
        default: break;  // no change; random values come last
    }
}

TDateTime CalculateProfileOffset(const TItemData& item, TDateTime value, int64_t day, int64_t month, int64_t year,
                                 int64_t hour, int64_t minute, int64_t second, bool applyLimit) {
    constexpr const char* routine = "CalculateProfileOffset";
    const TDateTime lowest = LowestShiftedDate(), highest = HighestShiftedDate();
    bool negative = false;
    for (int64_t count : {year, month, day, hour, minute, second})
        if (count != 0) {
            negative = count < 0;
            break;
        }
    const TDateTime saturated = negative ? lowest : highest;

    // Counts too large for one step (long sequences) are carried into the next
    // larger unit where the two are exact multiples of each other, so the date
    // is still reached while it lies inside the range.
    if (OutsideInt32(second) || OutsideInt32(minute) || OutsideInt32(hour)) {
        minute += second / 60;
        second %= 60;
        hour += minute / 60;
        minute %= 60;
        day += hour / 24;
        hour %= 24;
    }
    if (OutsideInt32(month)) {
        year += month / 12;
        month %= 12;
    }

    TDateTime result = value;
    if (OutsideInt32(day) || OutsideInt32(month) || OutsideInt32(year) || OutsideInt32(hour) ||
        OutsideInt32(minute) || OutsideInt32(second)) {
        DebugLogWarning("Date offset exceeds the supported integer range", routine);
        result = saturated;
    } else if (rtl::TryIncSecond(result, second) && rtl::TryIncMinute(result, minute) &&
               rtl::TryIncHour(result, hour) && rtl::TryIncDay(result, day) && rtl::TryIncMonth(result, month) &&
               rtl::TryIncYear(result, year)) {
        if (rtl::CompareDateTime(result, lowest) < 0) result = lowest;
        if (rtl::CompareDateTime(result, highest) > 0) result = highest;
    } else {
        DebugLogWarning("Date offset exceeds the supported date range", routine);
        result = saturated;
    }

    const TDateTimeProfile& dt = DateTimePart(item);
    if (!applyLimit || !dt.Limit) return result;
    // A saturated result is held in the limit like any other.
    const TDateTime minimum = rtl::ComposeDateTime(dt.LimitDateMin, dt.LimitTimeMin);
    const TDateTime maximum = rtl::ComposeDateTime(dt.LimitDateMax, dt.LimitTimeMax);
    const bool below = rtl::CompareDateTime(result, minimum) < 0;
    const bool above = rtl::CompareDateTime(result, maximum) > 0;
    if (below && dt.LimitMinForce) return minimum;
    if (above && dt.LimitMaxForce) return maximum;
    if (below || above) return value;
    return result;
}

TDateTime CalculateSequenceValue(const TItemData& item) {
    const TDateTimeProfile& dt = DateTimePart(item);
    const int64_t index = int64_t(uint32_t(item.Context->SequenceIndex));
    return CalculateProfileOffset(item, item.Context->SequenceBase, dt.SequenceDay * index,
                                  dt.SequenceMonth * index, dt.SequenceYear * index, dt.SequenceHour * index,
                                  dt.SequenceMinute * index, dt.SequenceSecond * index, false);
}

bool ApplyProfile(TItemData& item) {
    constexpr const char* routine = "ApplyProfile";
    if (item.Context == nullptr) {
        DebugLogError("Date/time calculation failed for " + item.OriginalPath + ": no application context",
                      nullptr, routine);
        return false;
    }
    bool result = false;
    try {
        const TProcessProfile& profile = *item.Context->Profile;
        const TDateTimeProfile& dt = profile.DateTime;

        if (profile.NameList != rmNoChange) {
            size_t cut = item.Path.size();
            while (cut > 0 && !rtl::IsPathDelimiter(item.Path[cut - 1])) --cut;
            const std::string folder = item.Path.substr(0, cut);
            std::string name = item.Path.substr(cut), extension;
            if (item.IsFile) {
                const size_t dot = name.rfind('.');
                if (dot != std::string::npos) {
                    extension = name.substr(dot);
                    name.erase(dot);
                }
            }
            item.Path = folder + BuildCaseName(item, name, extension);
        }

        item.Attributes = ApplyAttributeState(akArchive, profile.Archive, item.Attributes);
        item.Attributes = ApplyAttributeState(akSystem, profile.System, item.Attributes);
        item.Attributes = ApplyAttributeState(akHidden, profile.Hidden, item.Attributes);
        item.Attributes = ApplyAttributeState(akReadOnly, profile.ReadOnly, item.Attributes);
        if (item.IsNtfs) {
            item.Attributes = ApplyAttributeState(akIndex, profile.Index, item.Attributes);
            item.Attributes = ApplyAttributeState(akCompress, profile.Compress, item.Attributes);
        }

        dt.ApplyBasicTargets(item.Created, item.Modified, item.Accessed);

        if (item.IsFile) {
            TDateTime photo = item.Photo;
            item.PhotoChanged = dt.ApplyBasicPhoto(item.Photo, item.HasExifDate, photo);
            item.Photo = photo;
            if (!item.HasExifDate && !dt.PhotoAddExif) item.PhotoChanged = false;
        }

        ApplyAdvancedTarget(item, item.Created, dt.Created, 0);
        ApplyAdvancedTarget(item, item.Modified, dt.Modified, 1);
        ApplyAdvancedTarget(item, item.Accessed, dt.Accessed, 2);
        ApplyAdvancedPhoto(item);

        result = ApplyRandomization(item);
    } catch (const std::exception& e) {
        DebugLogError("Date/time calculation failed for " + item.OriginalPath, &e, routine);
        result = false;
    } catch (...) {
        DebugLogError("Date/time calculation failed for " + item.OriginalPath, nullptr, routine);
        result = false;
    }
    // Every calculated item counts, also a failed or rejected one.
    item.Context->SequenceIndex = int32_t(uint32_t(item.Context->SequenceIndex) + 1u);
    return result;
}
