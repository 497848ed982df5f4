/*
 * Turns Windows date and time pictures into FormatDateTime's notation and holds the settings
 * shared by the whole process. The conversion makes one pass from left to right: quoted text is
 * requoted, runs of a picture letter become the matching token, and separators become "/" or ":".
 * Other letters are quoted so that they stay text. "h:mm:ss tt" with ":" as the time separator
 * becomes "h:nn:ss ampm".
 */
#include "rtl/FormatSettings.h"

#include <algorithm>
#include <string_view>

namespace rtl {

// The object is built on the first call, and callers get a reference to that same object, so a
// change made through it is seen by later calls.
TFormatSettings& DefaultFormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

// Literal text in FormatDateTime's notation: in "..." except the double
// quote itself, which goes in '...'.
void AppendLiteral(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            out += "'\"'";
            ++i;
            continue;
        }
        // Takes the stretch up to the next double quote or the end. The text a"b thus comes out as
        // three literals: "a", then '"', then "b".
        const size_t end = std::min(text.find('"', i), text.size());
        out += '"';
        out.append(text.substr(i, end - i));
        out += '"';
        i = end;
    }
}

}  // namespace

std::string ConvertWindowsDateTimeFormat(const std::string& picture, const std::string& dateSeparator,
                                         const std::string& timeSeparator) {
    std::string out;
    size_t i = 0;
    const size_t n = picture.size();
    // Moves i past the run of c that starts there and returns its length.
    auto run = [&](char c) {
        size_t j = i;
        while (j < n && picture[j] == c) ++j;
        size_t len = j - i;
        i = j;
        return len;
    };
    while (i < n) {
        const char c = picture[i];
        if (c == '\'') {
            // Quoted literal; '' inside stands for one quote.
            size_t j = i + 1;
            std::string lit;
            while (j < n) {
                if (picture[j] == '\'') {
                    if (j + 1 < n && picture[j + 1] == '\'') {
                        lit += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += picture[j++];
            }
            // An unclosed quote takes the rest of the picture as literal text.
            i = j < n ? j + 1 : j;
            AppendLiteral(out, lit);
            continue;
        }
        size_t len;
        switch (c) {
            // Capped at four because ddddd and dddddd are tokens of their own in FormatDateTime.
            case 'd': len = run('d'); out += std::string(len > 4 ? 4 : len, 'd'); break;
            case 'M': len = run('M'); out += std::string(len > 4 ? 4 : len, 'm'); break;
            case 'y': len = run('y'); out += len <= 2 ? "yy" : "yyyy"; break;
            case 'g': run('g'); break;  // era: not shown
            case 'H': len = run('H'); out += len >= 2 ? "hh" : "h"; break;
            case 'h': len = run('h'); out += len >= 2 ? "hh" : "h"; break;
            // Minutes become n, since m is the month token there.
            case 'm': len = run('m'); out += len >= 2 ? "nn" : "n"; break;
            case 's': len = run('s'); out += len >= 2 ? "ss" : "s"; break;
            // H and h give the same token above; it is this am/pm token that selects the 12-hour
            // clock.
            case 't': run('t'); out += "ampm"; break;
            default: {
                // An empty separator must be ruled out first: it would match anywhere and i would
                // never advance. If both separators are equal, the date separator wins.
                if (!dateSeparator.empty() && picture.compare(i, dateSeparator.size(), dateSeparator) == 0) {
                    out += '/';
                    i += dateSeparator.size();
                } else if (!timeSeparator.empty() &&
                           picture.compare(i, timeSeparator.size(), timeSeparator) == 0) {
                    out += ':';
                    i += timeSeparator.size();
                } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '/' ||
                           c == ':') {
                    // Left bare, these would be read as tokens or replaced by the settings'
                    // separators. With "." as date separator, "d/M" becomes d"/"m.
                    AppendLiteral(out, std::string_view(&picture[i], 1));
                    ++i;
                } else {
                    out += c;
                    ++i;
                }
            }
        }
    }
    return out;
}

}  // namespace rtl
