#include "runtime/UUtilsDates.h"

#include "rtl/Clock.h"
#include "rtl/Format.h"
#include "rtl/StringUtils.h"
#include "rtl/win/OSError.h"

using rtl::TDateTime;

TDateTime ReferenceNow = 0;
TDateTime StartupNow = 0;
TDateTime EarliestDate = 29221.0;  // 1980-01-01

namespace {

// Every maximal run of ASCII digits, a run of one digit with a "0" before it;
// everything else dropped.
std::string DigitsZeroPadded(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // "9.12.2024" becomes "09122024": the single 9 is padded, the longer runs are copied as
        // they are.
        if (j - i == 1) out += '0';
        out.append(text, i, j - i);
        i = j;
    }
    return out;
}

}  // namespace

void UtilsStartup() {
    RefreshReferenceNow();
    // Copied instead of reading the clock again, so the two dates start out identical even if a
    // second passes in between.
    StartupNow = ReferenceNow;
    EarliestDate = rtl::EncodeDate(1980, 1, 1);
}

void RefreshReferenceNow() { ReferenceNow = rtl::WithoutMilliseconds(rtl::Now()); }

// Goes through the calendar parts, so the clock time in `date` and the day in `time` are ignored:
// 45000.75 with 0.5 gives 45000.5, noon of that day.
TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDate(date, y, mo, d);
    rtl::DecodeTime(time, h, mi, s, ms);
    return rtl::EncodeDateTime(y, mo, d, h, mi, s, 0);
}

namespace {

// The file time of the local time `value`; 0, or the Windows error that
// refuses the conversion. No exception: a draw tests many values.
DWORD ToFileTime(TDateTime value, FILETIME& ft) {
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    // A year that a SYSTEMTIME cannot hold would wrap to another one.
    if (y < 1 || y > 0xFFFF) return ERROR_INVALID_PARAMETER;
    SYSTEMTIME local{};
    local.wYear = WORD(y);
    local.wMonth = WORD(mo);
    local.wDay = WORD(d);
    local.wHour = WORD(h);
    local.wMinute = WORD(mi);
    local.wSecond = WORD(s);
    local.wMilliseconds = 0;  // cut to the whole second
    SYSTEMTIME utc;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) return GetLastError();
    // The system maps a time the clock skips (the hour lost in spring) to
    // another one: such a time is refused.
    SYSTEMTIME back;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &back)) return GetLastError();
    if (back.wYear != local.wYear || back.wMonth != local.wMonth || back.wDay != local.wDay ||
        back.wHour != local.wHour || back.wMinute != local.wMinute || back.wSecond != local.wSecond)
        return ERROR_INVALID_TIME;
    if (!SystemTimeToFileTime(&utc, &ft)) return GetLastError();
    return 0;
}

}  // namespace

FILETIME LocalDateTimeToFileTime(TDateTime value) {
    FILETIME ft{};
    if (const DWORD error = ToFileTime(value, ft); error != 0) throw rtl::MakeOSError(error);
    return ft;
}

bool LocalTimeExists(TDateTime value) {
    FILETIME ft;
    return ToFileTime(value, ft) == 0;
}

TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime) {
    SYSTEMTIME utc;
    if (!FileTimeToSystemTime(&fileTime, &utc)) rtl::RaiseLastOSError();
    utc.wMilliseconds = 0;
    SYSTEMTIME local;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) rtl::RaiseLastOSError();
    return rtl::EncodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, 0);
}

bool Uses24HourClock() {
    // Room for one digit and the terminator: LOCALE_ITIME is "0" for the 12-hour clock and "1" for
    // the 24-hour clock.
    char buf[2] = {0, 0};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ITIME, buf, 2) == 0) return true;
    return buf[0] == '1';
}

std::string FileNameTimestamp(TDateTime value) {
    return FileNameTimestamp(value, rtl::DefaultFormatSettings(), Uses24HourClock());
}

std::string FileNameTimestamp(TDateTime value, const rtl::TFormatSettings& settings, bool clock24) {
    const std::string dateText = rtl::FormatDateTime(settings.ShortDateFormat, value, settings);
    const std::string timeText =
        rtl::FormatDateTime(clock24 ? settings.LongTimeFormat : settings.LongTimeFormat + " AMPM", value, settings);
    // On the 12-hour clock 21:05:07 in the format "h:mm:ss" is formatted as "9:05:07 PM", reduced
    // to "090507" and, below, completed to "090507 PM".
    std::string timeDigits = DigitsZeroPadded(timeText);
    if (!clock24) {
        const std::string upper = rtl::AsciiUpper(timeText);
        auto occurs = [&](const std::string& designator) {
            // An empty designator has to be ruled out first, because find reports an empty string
            // as present in any text. Both sides are uppercased so that case does not matter; if
            // neither designator occurs, the digits stand alone.
            return !designator.empty() && upper.find(rtl::AsciiUpper(designator)) != std::string::npos;
        };
        if (occurs(settings.TimeAMString))
            timeDigits += ' ' + settings.TimeAMString;
        else if (occurs(settings.TimePMString))
            timeDigits += ' ' + settings.TimePMString;
    }
    return DigitsZeroPadded(dateText) + ' ' + timeDigits;
}

bool NotAllChecked(bool day, bool month, bool year, bool hour, bool minute, bool second) {
    return !(day && month && year && hour && minute && second);
}
