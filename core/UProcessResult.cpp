/*
 * Keeps the tally of one run. ResetCounters opens it, the Count methods and AddLeafItem feed it,
 * and FinishRun closes it. Files and folders are kept apart throughout, chosen by a flag. The date
 * ranges can also be emptied alone through ClearRanges, so they can be gathered anew while the
 * counters go on.
 */
#include "core/UProcessResult.h"

#include <cmath>

#include "rtl/Clock.h"

using rtl::TDateTime;

namespace {

// A TDateTime counts days, so a millisecond is the fraction 1/86400000.
constexpr double OneMillisecond = 1.0 / double(rtl::MSecsPerDay);

// Earlier by at least a millisecond: values closer than that are equal.
bool Earlier(TDateTime a, TDateTime b) { return a < b && std::fabs(a - b) >= OneMillisecond; }

// A value less than a millisecond outside an end leaves that end as it is, so rounding noise in
// the doubles does not move the range.
void Widen(TDateTime value, TDateTime& oldest, TDateTime& newest) {
    if (Earlier(value, oldest)) oldest = value;
    if (Earlier(newest, value)) newest = value;
}

}  // namespace

void TDateRange::Add(TDateTime created, TDateTime modified, TDateTime accessed) {
    // The first item sets both ends. Widening from the initial zeros instead would leave day 0 as
    // the oldest date for items of today.
    if (!Found) {
        CreatedNewest = CreatedOldest = created;
        ModifiedNewest = ModifiedOldest = modified;
        AccessedNewest = AccessedOldest = accessed;
        Found = true;
        return;
    }
    Widen(created, CreatedOldest, CreatedNewest);
    Widen(modified, ModifiedOldest, ModifiedNewest);
    Widen(accessed, AccessedOldest, AccessedNewest);
}

void TProcessResult::ResetCounters() {
    Cancelled = false;
    RunNow = rtl::WithoutMilliseconds(rtl::Now());
    FilesExcluded = FilesFailed = FilesSucceeded = 0;
    FoldersExcluded = FoldersFailed = FoldersSucceeded = 0;
    // EndTime gets a valid value at once, so a duration taken before FinishRun is zero.
    StartTime = EndTime = RunNow;
    ClearRanges();
}

void TProcessResult::ClearRanges() {
    FileRange = TDateRange{};
    FolderRange = TDateRange{};
}

void TProcessResult::FinishRun(bool cancelled) {
    Cancelled = cancelled;
    EndTime = rtl::Now();
}

void TProcessResult::CountExcluded(bool isFile) { ++(isFile ? FilesExcluded : FoldersExcluded); }

void TProcessResult::CountProcessed(bool isFile, bool succeeded) {
    if (isFile)
        ++(succeeded ? FilesSucceeded : FilesFailed);
    else
        ++(succeeded ? FoldersSucceeded : FoldersFailed);
}

void TProcessResult::AddLeafItem(bool isFile, TDateTime created, TDateTime modified, TDateTime accessed) {
    (isFile ? FileRange : FolderRange).Add(created, modified, accessed);
}

bool TProcessResult::GetRange(bool files, bool newest, TDateTime& created, TDateTime& modified,
                              TDateTime& accessed) const {
    const TDateRange& r = files ? FileRange : FolderRange;
    if (!r.Found) return false;
    created = newest ? r.CreatedNewest : r.CreatedOldest;
    modified = newest ? r.ModifiedNewest : r.ModifiedOldest;
    accessed = newest ? r.AccessedNewest : r.AccessedOldest;
    return true;
}
