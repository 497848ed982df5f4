#include <windows.h>

#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

std::string LocaleText(LCTYPE type, const std::string& fallback) {
    wchar_t buf[256];
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 256);
    if (n <= 1) return fallback;
    return WideToUtf8(std::wstring_view(buf, size_t(n - 1)));
}

}  // namespace

TFormatSettings ReadUserFormatSettings() {
    TFormatSettings fs;
    const std::string dec = LocaleText(LOCALE_SDECIMAL, ".");
    const std::string thou = LocaleText(LOCALE_STHOUSAND, ",");
    const std::string list = LocaleText(LOCALE_SLIST, ",");
    fs.DecimalSeparator = dec.size() == 1 ? dec[0] : '.';
    fs.ThousandSeparator = thou.size() == 1 ? thou[0] : ',';
    fs.ListSeparator = list.size() == 1 ? list[0] : ',';
    fs.DateSeparator = LocaleText(LOCALE_SDATE, "/");
    fs.TimeSeparator = LocaleText(LOCALE_STIME, ":");
    fs.ShortDateFormat =
        ConvertWindowsDateTimeFormat(LocaleText(LOCALE_SSHORTDATE, "d/M/yyyy"), fs.DateSeparator, fs.TimeSeparator);
    fs.LongDateFormat =
        ConvertWindowsDateTimeFormat(LocaleText(LOCALE_SLONGDATE, "dd MMMM yyyy"), fs.DateSeparator, fs.TimeSeparator);
    fs.LongTimeFormat =
        ConvertWindowsDateTimeFormat(LocaleText(LOCALE_STIMEFORMAT, "HH:mm:ss"), fs.DateSeparator, fs.TimeSeparator);
    fs.ShortTimeFormat =
        ConvertWindowsDateTimeFormat(LocaleText(LOCALE_SSHORTTIME, "HH:mm"), fs.DateSeparator, fs.TimeSeparator);
    fs.TimeAMString = LocaleText(LOCALE_S1159, "");
    fs.TimePMString = LocaleText(LOCALE_S2359, "");
    for (int m = 0; m < 12; ++m) {
        fs.ShortMonthNames[m] = LocaleText(LOCALE_SABBREVMONTHNAME1 + LCTYPE(m), fs.ShortMonthNames[m]);
        fs.LongMonthNames[m] = LocaleText(LOCALE_SMONTHNAME1 + LCTYPE(m), fs.LongMonthNames[m]);
    }
    // Windows counts the days from Monday; the day-name tables from Sunday.
    for (int d = 0; d < 7; ++d) {
        const LCTYPE idx = LCTYPE((d + 6) % 7);
        fs.ShortDayNames[d] = LocaleText(LOCALE_SABBREVDAYNAME1 + idx, fs.ShortDayNames[d]);
        fs.LongDayNames[d] = LocaleText(LOCALE_SDAYNAME1 + idx, fs.LongDayNames[d]);
    }
    return fs;
}

void LoadUserFormatSettings() { DefaultFormatSettings() = ReadUserFormatSettings(); }

}  // namespace rtl
