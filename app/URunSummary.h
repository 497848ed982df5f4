#pragma once
// The pure parts of the run handler: the checks of the numeric edits and of
// the date ranges, and the lines of the run summary.
#include <string>
#include <vector>

#include "rtl/DateTime.h"

class TProcessResult;

// True when the text is a 32-bit integer as the profile reads it and has no
// letter "x" in it; the empty text is no value.
bool IsNumericalValue(const std::string& text);

// One range given by its pickers' values: True when lower is not after
// upper; otherwise appends the range's title and the problem to `message`
// (two CRs before it when the message holds text already).
bool CheckDateRange(const std::string& title, rtl::TDateTime lowerDate, rtl::TDateTime lowerTime,
                    rtl::TDateTime upperDate, rtl::TDateTime upperTime, std::string& message);

// The whole seconds from start to end as a time of day in the long time
// format: it restarts at zero after 24 hours.
std::string FormatRunDuration(rtl::TDateTime startTime, rtl::TDateTime endTime);

// The summary's lines from its first empty line to the empty line after
// "Selected files and folders"; the modified counts are 0 when the profile
// changes nothing.
std::vector<std::string> RunSummaryCountLines(const TProcessResult& result, bool profileChanges);

// The start line and the end line of the summary.
std::string RunStartLine(const TProcessResult& result);
std::string RunEndLine(const TProcessResult& result);
