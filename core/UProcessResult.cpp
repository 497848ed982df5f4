#include "core/UProcessResult.h"

#include <cmath>

#include "rtl/Clock.h"

using rtl::TDateTime;

namespace {

// A TDateTime counts days, so a millisecond is the fraction 1/86400000.
constexpr double OneMillisecond = 1.0 / double(rtl::MSecsPerDay);

// Earlier by at least a millisecond: values closer than that are equal.
bool Earlier(TDateTime a, TDateTime b) { return a < b && std::fabs(a - b) >= OneMillisecond; }

void Widen(TDateTime value, uint64_t fileTime, TDateTime& oldest, uint64_t& oldestFileTime, TDateTime& newest,
           uint64_t& newestFileTime) {
    if (Earlier(value, oldest)) {
        oldest = value;
        oldestFileTime = fileTime;
    }
    if (Earlier(newest, value)) {
        newest = value;
        newestFileTime = fileTime;
    }
}

}  // namespace

void TDateRange::Add(TDateTime created, TDateTime modified, TDateTime accessed, const TRangeFileTimes& fileTimes) {
    if (!Found) {
        CreatedNewest = CreatedOldest = created;
        ModifiedNewest = ModifiedOldest = modified;
        AccessedNewest = AccessedOldest = accessed;
        Newest = Oldest = fileTimes;
        Found = true;
        return;
    }
    Widen(created, fileTimes.Created, CreatedOldest, Oldest.Created, CreatedNewest, Newest.Created);
    Widen(modified, fileTimes.Modified, ModifiedOldest, Oldest.Modified, ModifiedNewest, Newest.Modified);
    Widen(accessed, fileTimes.Accessed, AccessedOldest, Oldest.Accessed, AccessedNewest, Newest.Accessed);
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

void TProcessResult::AddLeafItem(bool isFile, TDateTime created, TDateTime modified, TDateTime accessed,
                                 const TRangeFileTimes& fileTimes) {
    (isFile ? FileRange : FolderRange).Add(created, modified, accessed, fileTimes);
}

bool TProcessResult::GetRange(bool files, bool newest, TDateTime& created, TDateTime& modified,
                              TDateTime& accessed, TRangeFileTimes* fileTimes) const {
    const TDateRange& r = files ? FileRange : FolderRange;
    if (!r.Found) return false;
    created = newest ? r.CreatedNewest : r.CreatedOldest;
    modified = newest ? r.ModifiedNewest : r.ModifiedOldest;
    accessed = newest ? r.AccessedNewest : r.AccessedOldest;
    if (fileTimes != nullptr) *fileTimes = newest ? r.Newest : r.Oldest;
    return true;
}
