#pragma once
// The record of one processing run: its times, counters and the newest and
// oldest time stamps of the folder scanned last for the newest/oldest modes.
#include <cstdint>

#include "rtl/DateTime.h"

// The stored file times behind three values of a range.
struct TRangeFileTimes {
    uint64_t Created = 0, Modified = 0, Accessed = 0;
};

// Newest and oldest created, modified and accessed times; the three pairs are
// independent of one another.
struct TDateRange {
    rtl::TDateTime AccessedNewest = 0;
    rtl::TDateTime AccessedOldest = 0;
    rtl::TDateTime CreatedNewest = 0;
    rtl::TDateTime CreatedOldest = 0;
    bool Found = false;  // at least one item entered the range
    rtl::TDateTime ModifiedNewest = 0;
    rtl::TDateTime ModifiedOldest = 0;
    // The stored file times of the six values (0 when not given).
    TRangeFileTimes Newest, Oldest;

    void Add(rtl::TDateTime created, rtl::TDateTime modified, rtl::TDateTime accessed,
             const TRangeFileTimes& fileTimes = {});
};

class TProcessResult {
public:
    bool Cancelled = false;
    rtl::TDateTime RunNow = 0;  // local time without milliseconds, taken at the reset
    TDateRange FileRange;
    int32_t FilesExcluded = 0;
    int32_t FilesFailed = 0;
    int32_t FilesSucceeded = 0;
    TDateRange FolderRange;
    int32_t FoldersExcluded = 0;
    int32_t FoldersFailed = 0;
    int32_t FoldersSucceeded = 0;
    rtl::TDateTime StartTime = 0;
    rtl::TDateTime EndTime = 0;  // with milliseconds; equal to StartTime until finished

    // Start of a run: counters 0, times now, ranges empty.
    void ResetCounters();
    void ClearRanges();
    void FinishRun(bool cancelled);
    void CountExcluded(bool isFile);
    void CountProcessed(bool isFile, bool succeeded);
    void AddLeafItem(bool isFile, rtl::TDateTime created, rtl::TDateTime modified, rtl::TDateTime accessed,
                     const TRangeFileTimes& fileTimes = {});
    // The newest (or oldest) three times of the file (or folder) range, and
    // their stored file times when asked; False, the outputs untouched, while
    // that range is empty.
    bool GetRange(bool files, bool newest, rtl::TDateTime& created, rtl::TDateTime& modified,
                  rtl::TDateTime& accessed, TRangeFileTimes* fileTimes = nullptr) const;
};
