#pragma once
// Regional formats in the notation of rtl/Format.h's FormatDateTime:
// "/" in a date format stands for DateSeparator, ":" for TimeSeparator.
#include <string>

namespace rtl {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char ListSeparator = ',';
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "d/m/yyyy";
    std::string LongDateFormat = "dd mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The formats the program uses for the user: filled from the Windows locale at
// start-up (LoadUserFormatSettings), the defaults above until then.
TFormatSettings& DefaultFormatSettings();

// Converts a Windows date or time picture ("d/M/yyyy", "h:mm:ss tt") into
// FormatDateTime's notation; separators equal to the given ones become "/" and ":".
std::string ConvertWindowsDateTimeFormat(const std::string& picture, const std::string& dateSeparator,
                                         const std::string& timeSeparator);

}  // namespace rtl

#ifdef _WIN32
namespace rtl {
// Fills the settings from the user's Windows locale (LOCALE_USER_DEFAULT).
TFormatSettings ReadUserFormatSettings();
// DefaultFormatSettings() = ReadUserFormatSettings(); called once at start-up.
void LoadUserFormatSettings();
}  // namespace rtl
#endif
