#pragma once
// Process-wide reference dates and conversions between local date-time
// values and the UTC file times Windows stores.
#include <windows.h>

#include <string>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

using rtl::TDateTime;

// Now without milliseconds; set again when files are dropped onto the window.
extern TDateTime ReferenceNow;
// The same value, never changed after start-up.
extern TDateTime StartupNow;
// 1980-01-01 00:00:00.
extern TDateTime EarliestDate;

// Module start-up: sets the three dates. Also the drop handler's way to
// refresh ReferenceNow.
void UtilsStartup();
void RefreshReferenceNow();

// The calendar date of `date` with the clock time of `time`, milliseconds 0.
TDateTime CombineDateTime(TDateTime date, TDateTime time);
// Raise rtl::EOSError when Windows refuses the conversion.
FILETIME LocalDateTimeToFileTime(TDateTime value);
TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime);

bool Uses24HourClock();
// Digits of the date and of the time for report file names.
std::string FileNameTimestamp(TDateTime value);
std::string FileNameTimestamp(TDateTime value, const rtl::TFormatSettings& settings, bool clock24);

// True unless all six date-mask parts are checked.
bool NotAllChecked(bool day, bool month, bool year, bool hour, bool minute, bool second);
