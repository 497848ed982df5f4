#pragma once
// Process-wide reference dates and conversions between local date-time
// values and the UTC file times Windows stores.
#include <windows.h>

#include <string>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

// Now without milliseconds; set again when files are dropped onto the window.
extern rtl::TDateTime ReferenceNow;
// The same value, never changed after start-up.
extern rtl::TDateTime StartupNow;
// 1980-01-01 00:00:00.
extern rtl::TDateTime EarliestDate;

// Module start-up: sets the three dates.
void UtilsStartup();
// The drop handler's way to set ReferenceNow to now again.
void RefreshReferenceNow();

// The calendar date of `date` with the clock time of `time`, milliseconds 0.
rtl::TDateTime CombineDateTime(rtl::TDateTime date, rtl::TDateTime time);
// Local time (cut to the whole second) to UTC with the daylight-saving rule in
// force at that date, and back (the file time's sub-second part dropped).
// Both raise rtl::EOSError (the Windows error code and its system text) when
// Windows refuses the conversion; a file time past the year 9999 raises
// rtl::EConvertError, as no date value holds it. A local time the clock
// skips (it does not convert back to itself) raises ERROR_INVALID_TIME.
FILETIME LocalDateTimeToFileTime(rtl::TDateTime value);
rtl::TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime);
// True when LocalDateTimeToFileTime accepts the value.
bool LocalTimeExists(rtl::TDateTime value);

// The user locale's LOCALE_ITIME; True also when it cannot be read.
bool Uses24HourClock();
// Digits of the date and of the time for report file names: the short date's
// digit runs, a blank, the long time's digit runs (one-digit runs with a "0"
// before them), on the 12-hour clock followed by a blank and the AM or PM text.
// The first form uses the user's formats and clock.
std::string FileNameTimestamp(rtl::TDateTime value);
std::string FileNameTimestamp(rtl::TDateTime value, const rtl::TFormatSettings& settings, bool clock24);

// True unless all six date-mask parts are checked.
bool NotAllChecked(bool day, bool month, bool year, bool hour, bool minute, bool second);
