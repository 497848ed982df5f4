/*
 * Reads a date with an optional time from text, guided by the format settings. The text is cut
 * into number and month-name tokens, while separators, day names and the formats' literal words
 * are dropped. The first three tokens form the date in the order of the short date format, and up
 * to four more are hour, minute, second and millisecond. The output is written only after
 * everything has succeeded, so a false return leaves it alone.
 */
#include "rtl/DateParse.h"

#include <vector>

#include "rtl/UnicodeCase.h"

namespace rtl {
namespace {

// Holds either a number or a month name. digits includes leading zeros, which the value loses but
// the year and millisecond rules need.
struct Token {
    bool number = false;
    int value = 0;  // a number's value, or a month's number (1..12) for a month name
    int digits = 0;
    bool month = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 80 up count as letters, so a UTF-8 name with accented characters stays in one piece.
bool IsWordByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

bool SameWord(std::string_view word, const std::string& name) {
    return !name.empty() && Utf8LowerCase(word) == Utf8LowerCase(name);
}

// Quoted literal words of a format ("'h'" in "H' h 'mm").
void AddLiteralWords(const std::string& format, std::vector<std::string>& words) {
    for (size_t i = 0; i < format.size(); ++i) {
        const char q = format[i];
        if (q != '\'' && q != '"') continue;
        const size_t end = format.find(q, i + 1);
        // A quote without a partner ends the search; words collected before it are kept.
        if (end == std::string::npos) return;
        std::string_view lit(format.data() + i + 1, end - i - 1);
        // A literal of several words is stored word by word, because the input is compared one
        // word at a time.
        size_t k = 0;
        while (k < lit.size()) {
            if (!IsWordByte(lit[k])) {
                ++k;
                continue;
            }
            size_t e = k;
            while (e < lit.size() && IsWordByte(lit[e])) ++e;
            words.emplace_back(lit.substr(k, e - k));
            k = e;
        }
        i = end;
    }
}

// Positions of day, month and year in the short date format: order[0] is the
// field of the first date number ('d', 'm' or 'y').
void DateOrder(const std::string& format, char order[3]) {
    int n = 0;
    bool seen[3] = {false, false, false};
    auto slot = [](char c) { return c == 'd' ? 0 : c == 'm' ? 1 : 2; };
    for (size_t i = 0; i < format.size() && n < 3; ++i) {
        char c = format[i];
        if (c == '\'' || c == '"') {
            const size_t end = format.find(c, i + 1);
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != 'd' && c != 'm' && c != 'y') continue;
        size_t run = 1;
        while (i + run < format.size() && (format[i + run] | 0x20) == c) ++run;
        // Three or more d's mean a day name, which supplies no number. "dddd, d mmmm yyyy"
        // therefore gives the order d, m, y.
        const bool dayName = c == 'd' && run >= 3;
        if (!dayName && !seen[slot(c)]) {
            seen[slot(c)] = true;
            order[n++] = c;
        }
        i += run - 1;
    }
    // Fields the format lacks are put behind the others, so order is filled in any case: "yyyy"
    // alone gives y, d, m.
    for (char c : {'d', 'm', 'y'})
        if (n < 3 && !seen[slot(c)]) order[n++] = c;
}

}  // namespace

bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& settings) {
    std::vector<std::string> literals;
    AddLiteralWords(settings.ShortDateFormat, literals);
    AddLiteralWords(settings.LongTimeFormat, literals);

    std::vector<Token> tokens;
    int ampm = 0;  // 1 AM, 2 PM
    for (size_t i = 0; i < text.size();) {
        if (IsDigit(text[i])) {
            Token t;
            t.number = true;
            while (i < text.size() && IsDigit(text[i])) {
                // Nine digits fit an int. Longer runs are counted to their end without being added
                // up, then refused.
                if (t.digits < 9) t.value = t.value * 10 + (text[i] - '0');
                ++t.digits;
                ++i;
            }
            if (t.digits > 9) return false;
            tokens.push_back(t);
            continue;
        }
        if (!IsWordByte(text[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < text.size() && IsWordByte(text[e])) ++e;
        const std::string_view word = text.substr(i, e - i);
        i = e;
        // Markers add no token, so they may stand anywhere in the text. If there are several, the
        // last one counts.
        if (SameWord(word, settings.TimeAMString) || SameWord(word, "AM")) {
            ampm = 1;
            continue;
        }
        if (SameWord(word, settings.TimePMString) || SameWord(word, "PM")) {
            ampm = 2;
            continue;
        }
        bool known = false;
        // Months are tried before day names and literals, so a word that is both counts as a
        // month.
        for (int m = 0; m < 12 && !known; ++m)
            if (SameWord(word, settings.LongMonthNames[m]) || SameWord(word, settings.ShortMonthNames[m])) {
                Token t;
                t.month = true;
                t.value = m + 1;
                tokens.push_back(t);
                known = true;
            }
        // A day name is accepted but not compared with the date.
        for (int d = 0; d < 7 && !known; ++d)
            known = SameWord(word, settings.LongDayNames[d]) || SameWord(word, settings.ShortDayNames[d]);
        for (size_t k = 0; k < literals.size() && !known; ++k) known = SameWord(word, literals[k]);
        // One unknown word refuses the whole text.
        if (!known) return false;
    }
    if (tokens.size() < 3) return false;

    char order[3];
    DateOrder(settings.ShortDateFormat, order);
    int day = -1, month = -1, year = -1, yearDigits = 0;
    // A month name takes the month's place wherever it stands.
    int monthToken = -1;
    for (int k = 0; k < 3; ++k)
        if (tokens[k].month) {
            if (monthToken >= 0) return false;
            monthToken = k;
        }
    int next = 0;
    // With order m, d, y and "5 March 2024", the month comes from token 1 and the day from token
    // 0. The year then finds next at the month's token, steps over it and takes token 2.
    for (char field : order) {
        if (field == 'm' && monthToken >= 0) {
            month = tokens[monthToken].value;
            continue;
        }
        if (next == monthToken) ++next;
        const Token& t = tokens[next++];
        if (!t.number) return false;
        if (field == 'd') day = t.value;
        if (field == 'm') month = t.value;
        if (field == 'y') {
            year = t.value;
            yearDigits = t.digits;
        }
    }
    // The digits written decide, not the value: 24 becomes 2024 and 75 becomes 1975, but 0024
    // keeps the value 24.
    if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;

    int time[4] = {0, 0, 0, 0};
    const size_t timeCount = tokens.size() - 3;
    if (timeCount > 4) return false;
    for (size_t k = 0; k < timeCount; ++k) {
        const Token& t = tokens[3 + k];
        if (!t.number) return false;
        time[k] = t.value;
        if (k == 3) {
            // Milliseconds as a decimal fraction of the second.
            if (t.digits > 3) return false;
            // A single digit 5 becomes 500, and 05 becomes 50.
            for (int d = t.digits; d < 3; ++d) time[k] *= 10;
        }
    }
    // A lone number after the date counts as an hour only with an AM or PM marker.
    if (timeCount == 1 && ampm == 0) return false;
    if (ampm != 0) {
        // A marker needs an hour from 1 to 12, so "13 PM" fails, and so does a marker after a date
        // without a time.
        if (timeCount == 0 || time[0] < 1 || time[0] > 12) return false;
        // 12 AM is hour 0 and 12 PM stays 12, while 1 PM to 11 PM become 13 to 23.
        if (ampm == 1 && time[0] == 12) time[0] = 0;
        if (ampm == 2 && time[0] < 12) time[0] += 12;
    }
    TDateTime date = 0, clock = 0;
    if (!TryEncodeDate(year, month, day, date)) return false;
    if (!TryEncodeTime(time[0], time[1], time[2], time[3], clock)) return false;
    out = ComposeDateTime(date, clock);
    return true;
}

}  // namespace rtl
