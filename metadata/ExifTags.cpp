#include "metadata/ExifTags.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "metadata/ImgMetaEnvironment.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"

namespace {

constexpr double kRationalTolerance = 1e-9;

// A float as a rational, false when it is outside the 32-bit range (a value
// read from a file must never make a getter fail).
bool TryFloatToRational(double x, TExifRational& r) {
    // NaN becomes 1/0, because a zero denominator is how the shutter and aperture getters
    // recognise "no value".
    if (std::isnan(x)) {
        r = {1, 0};
        return true;
    }
    // Infinities fail here too, so an overflowing exp2 result ends as false and never reaches the
    // integer conversion.
    if (!(x <= 2147483647.0 && x >= -2147483648.0)) return false;
    r = FloatToRational(x, kRationalTolerance);
    return true;
}

std::string BytesAsText(const TBytes& bytes, size_t from) {
    // Without this test the unsigned subtraction below would wrap when the data is shorter than
    // the header being skipped.
    if (from >= bytes.size()) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
}

// UTF-16 code units from the bytes at from (an odd last byte is ignored).
std::u16string Utf16Units(const TBytes& bytes, size_t from, bool bigEndian) {
    std::u16string units;
    if (from >= bytes.size()) return units;
    // 11 bytes read from offset 8 give one unit; the third byte has no partner.
    const size_t n = (bytes.size() - from) / 2;
    units.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = bytes[from + 2 * i], b = bytes[from + 2 * i + 1];
        units[i] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return units;
}

struct Component {
    std::string_view name;
    uint8_t code;
};
// Code 0 has no entry, so unused component bytes add nothing to the text. Names are compared with
// their case.
constexpr Component kComponents[] = {{"Y", 1}, {"Cb", 2}, {"Cr", 3}, {"R", 4}, {"G", 5}, {"B", 6}};

}  // namespace

// ---- TVersionTag

std::string TVersionTag::GetAsString() const {
    const bool digitValues = TagType == ttByte;
    // A separator of a single NUL counts as none. The explicit length is needed, since "\0" alone
    // would make an empty view.
    const bool separated = !Separator.empty() && Separator != std::string_view("\0", 1);
    std::string out;
    for (size_t i = 0; i < RawData.size(); ++i) {
        if (i > 0 && separated) out += Separator;
        out += char(digitValues ? RawData[i] + 0x30 : RawData[i]);
    }
    return out;
}

void TVersionTag::SetAsString(std::string_view text) {
    const bool digitValues = TagType == ttByte;
    TBytes bytes;
    bytes.reserve(text.size());
    for (char c : text) {
        if (Separator.size() == 1 && c == Separator[0]) continue;
        bytes.push_back(uint8_t(digitValues ? uint8_t(c) - 0x30 : uint8_t(c)));
    }
    RawData = std::move(bytes);
    Count = int32_t(RawData.size());
}

// ---- TComponentsConfigTag

std::string TComponentsConfigTag::GetAsString() const {
    // Bytes {1, 2, 3, 0} give "YCbCr"; codes without a table entry are skipped.
    std::string out;
    for (size_t i = 0; i < RawData.size() && i < 4; ++i)
        for (const Component& c : kComponents)
            if (c.code == RawData[i]) out += c.name;
    return out;
}

void TComponentsConfigTag::SetAsString(std::string_view text) {
    RawData.resize(4, 0);
    Count = 4;
    // A token is stored only when a blank is met, so the added blank is what stores the last
    // component.
    const std::string words = InsertWordBlanks(text) + " ";
    std::string token;
    size_t pos = 0;
    for (char c : words) {
        // Keeps pos inside the four bytes sized above, however many components the text names.
        if (pos >= 4) break;
        if (c >= 'A' && c <= 'Z') {
            // A capital starts a new token and lower-case letters extend it, which builds "Cb"
            // from two characters.
            token.assign(1, c);
        } else if (c == ' ') {
            // The blank keeps the token: a second blank stores it again.
            for (const Component& comp : kComponents) {
                if (comp.name == token) {
                    // pos moves only on a match, so an unknown token leaves no gap.
                    RawData[pos++] = comp.code;
                    break;
                }
            }
        } else {
            token += c;
        }
    }
}

// ---- TDateTimeTag

rtl::TDateTime TDateTimeTag::ParseExifDateTime(std::string_view text) {
    // Returns 0.0 for text that is too short, not numeric or not a real date. The characters
    // between the fields are not compared, and text after the 19th character is ignored.
    std::string s(text);
    if (s.size() == 10) s += " 00:00:00";
    if (s.size() < 19) return 0.0;
    // 1-based positions 1-4, 6-7, 9-10, 12-13, 15-16, 18-19.
    static constexpr struct {
        size_t pos, len;
    } fields[6] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    int v[6];
    for (int i = 0; i < 6; ++i)
        if (!rtl::TryStrToInt(std::string_view(s).substr(fields[i].pos, fields[i].len), v[i])) return 0.0;
    rtl::TDateTime date, time;
    if (!rtl::TryEncodeDate(v[0], v[1], v[2], date) || !rtl::TryEncodeTime(v[3], v[4], v[5], 0, time)) return 0.0;
    // Before 1899-12-30 the time of day is taken away from the day count.
    return rtl::ComposeDateTime(date, time);
}

// The base class getter is named on purpose: the override in this class calls GetAsDateTime, so
// using it here would recurse without end.
rtl::TDateTime TDateTimeTag::GetAsDateTime() const { return ParseExifDateTime(TStringTag::GetAsString()); }

std::string TDateTimeTag::ExifText(rtl::TDateTime value, const std::string& name) {
    // Before day 0 the fraction is the time of day: 0001-01-01 12:00 is -693593.5.
    if (!(value > rtl::MinDateTime - 1.0 && value <= rtl::MaxDateTime))
        throw EImgMeta("Date-time value out of range for tag \"" + name + "\"");
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    std::string text(19, ':');
    const auto put = [&](size_t at, int v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10) text[at + size_t(i)] = char('0' + v % 10);
    };
    put(0, y, 4);
    put(5, mo, 2);
    put(8, d, 2);
    text[10] = ' ';
    put(11, h, 2);
    put(14, mi, 2);
    put(17, s, 2);
    return text;
}

void TDateTimeTag::SetAsDateTime(rtl::TDateTime value) {
    TStringTag::SetAsString(ExifText(value, Name));
    TagType = ttAscii;
    DateAssigned = true;
}

std::string TDateTimeTag::GetFormat() const {
    // A pattern set on the tag wins over the library default. GetAsString and SetAsString both use
    // the result, so changing it changes the accepted input as well.
    if (!FormatText.empty()) return FormatText;
    const rtl::TFormatSettings& lib = LibraryFormatSettings();
    return lib.ShortDateFormat + " " + lib.LongTimeFormat;
}

std::string TDateTimeTag::GetAsString() const {
    // 0.0 stands for a missing or unreadable date but would format as 30 December 1899. The loop
    // below turns its digits to zeros and keeps the separators, as in "0000-00-00".
    const rtl::TDateTime value = GetAsDateTime();
    std::string text = rtl::FormatDateTime(GetFormat(), value, ImgMetaUserFormatSettings());
    if (value == 0.0)
        for (char& c : text)
            if (c >= '1' && c <= '9') c = '0';
    return text;
}

void TDateTimeTag::SetAsString(std::string_view text) {
    rtl::TDateTime value;
    if (!TryScanDateTime(GetFormat(), text, ImgMetaUserFormatSettings(), value))
        throw rtl::EConvertError("\"" + std::string(text) + "\" is not a valid date and time");
    SetAsDateTime(value);
}

bool TryScanDateTime(std::string_view pattern, std::string_view text, const rtl::TFormatSettings& fs,
                     rtl::TDateTime& value) {
    // These defaults are day 0 at midnight, so a pattern with only time fields yields a plain
    // fraction of a day. t is the position in text, moved by the two lambdas; value is written
    // only on success.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    size_t t = 0;
    // Reads one to maxDigits digits, so "7" satisfies "mm". The limit of four in the calls below
    // keeps v from overflowing.
    const auto number = [&](size_t maxDigits, int& out) {
        size_t n = 0;
        int v = 0;
        while (n < maxDigits && t < text.size() && text[t] >= '0' && text[t] <= '9') {
            v = v * 10 + (text[t++] - '0');
            ++n;
        }
        if (n == 0) return false;
        out = v;
        return true;
    };
    const auto literal = [&](std::string_view lit) {
        if (text.substr(t, lit.size()) != lit) return false;
        t += lit.size();
        return true;
    };
    bool afterHour = false;  // "m" right after an hour is the minute
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const bool letter = lc >= 'a' && lc <= 'z';
        // A run of one letter, in either case, is a single token: "yyyy" has n = 4.
        size_t n = 1;
        if (letter)
            while (i + n < pattern.size() && char(pattern[i + n] | 0x20) == lc) ++n;
        bool ok;
        bool hourToken = false;
        switch (lc) {
            case 'y': {
                int y = 0;
                ok = number(n <= 2 ? 2 : 4, y);
                // Years given with one or two digits belong to the 2000s: "07" becomes 2007.
                year = n <= 2 ? 2000 + y : y;
                break;
            }
            case 'm':
                // In "hh:mm" this fills the minute, elsewhere the month. Three or more letters
                // mean a month name, which is refused.
                ok = n <= 2 && number(2, afterHour ? minute : month);
                break;
            case 'd':
                ok = n <= 2 && number(2, day);
                break;
            case 'h':
                ok = number(2, hour);
                hourToken = true;
                break;
            case 'n':
                ok = number(2, minute);
                break;
            case 's':
                ok = number(2, second);
                break;
            case 'z':
                ok = number(3, msec);
                break;
            case '/':
                // "/" and ":" stand for the separators of the settings, which need not be these
                // characters.
                ok = literal(fs.DateSeparator);
                break;
            case ':':
                ok = literal(fs.TimeSeparator);
                break;
            case '"':
            case '\'': {
                // Quoted text must match exactly. For 'T' the closing quote is at i + 2, the
                // literal is T and n is 3; an unclosed quote runs to the end of the pattern.
                size_t end = pattern.find(c, i + 1);
                if (end == std::string_view::npos) end = pattern.size();
                ok = literal(pattern.substr(i + 1, end - i - 1));
                n = (end < pattern.size() ? end + 1 : end) - i;
                break;
            }
            case ' ':
                // At least one blank is required, and the loop below takes the whole run.
                ok = t < text.size() && text[t] == ' ';
                while (t < text.size() && text[t] == ' ') ++t;
                break;
            default:
                // Names, am/pm and other letter tokens are not read.
                ok = !letter && literal(pattern.substr(i, 1));
        }
        if (!ok) return false;
        // Separators and blanks keep the flag, other tokens clear it. In "hh:nn mm/dd" the "n"
        // clears it, so "mm" is the month.
        if (hourToken)
            afterHour = true;
        else if (lc != ':' && lc != ' ')
            afterHour = false;
        i += n;
    }
    // Text left over after the pattern is used up makes the scan fail.
    if (t != text.size()) return false;
    // The scan checks only digits; the encoders refuse values such as month 13.
    rtl::TDateTime date, time;
    if (!rtl::TryEncodeDate(year, month, day, date) || !rtl::TryEncodeTime(hour, minute, second, msec, time))
        return false;
    value = rtl::ComposeDateTime(date, time);
    return true;
}

// ---- TGPSPositionTag

double TGPSPositionTag::GetAsFloat() const {
    // Degrees, minutes and seconds, with missing parts taken as zero: 52, 30, 36 give 52 + 0.5 +
    // 0.01 = 52.51.
    const TExifDoubleArray v = GetAsFloatArray();
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    double x = v[0];
    if (v.size() > 1) x += v[1] / 60.0;
    if (v.size() > 2) x += v[2] / 3600.0;
    return x;
}

std::string TGPSPositionTag::GetAsString() const {
    const TExifDoubleArray v = GetAsFloatArray();
    if (v.empty()) return std::string();
    if (FormatText.empty()) return TFloatTag::GetAsString();
    const double d = v[0], m = v.size() > 1 ? v[1] : 0.0, s = v.size() > 2 ? v[2] : 0.0;
    // The format picks among five arguments: the three parts, minutes with seconds as their
    // fraction, and decimal degrees. 52, 30, 36 also supply 30.6 and 52.51.
    return rtl::Format(FormatText, {d, m, s, m + s / 60.0, d + m / 60.0 + s / 3600.0}, LibraryFormatSettings());
}

void TGPSPositionTag::SetAsFloat(double value) {
    double d, m, s;
    SplitDegreesMinutesSeconds(value, d, m, s);
    SetAsFloatArray({d, m, s});
}

void TGPSPositionTag::SetAsString(std::string_view text) {
    // Empty text leaves the stored position unchanged instead of throwing.
    if (text.empty()) return;
    double value;
    // A text without any number parses but has no value: refused as well.
    if (!ParseGpsPosition(text, value) || std::isnan(value))
        throw EImgMeta("\"" + std::string(text) + "\" is not a valid GPS position string.");
    SetAsFloat(value);
}

// ---- TExposureTimeTag

std::string TExposureTimeTag::GetAsString() const {
    const double x = GetAsFloat();
    if (std::isnan(x)) return std::string();
    if (x == 0) return "(manual)";
    const rtl::TFormatSettings fs = ImgMetaUserFormatSettings();
    // Default forms: 15 gives "15s", 2.5 gives "2.5s" and 0.008 gives "1/125s".
    if (FormatText.empty()) {
        if (x >= 10) return rtl::Format("%.0fs", {x}, fs);
        if (x >= 1) return rtl::Format("%.1fs", {x}, fs);
        return rtl::Format("1/%.0fs", {1.0 / x}, fs);
    }
    // A semicolon splits the format: times under a second use the first part with the reciprocal
    // (125 for 0.008), longer ones the second part with the time itself.
    const size_t semi = FormatText.find(';');
    if (semi == std::string::npos) return rtl::Format(FormatText, {x}, fs);
    if (x < 1) return rtl::Format(std::string_view(FormatText).substr(0, semi), {1.0 / x}, fs);
    return rtl::Format(std::string_view(FormatText).substr(semi + 1), {x}, fs);
}

void TExposureTimeTag::SetAsString(std::string_view text) {
    // Only digits, points, commas and slashes count, so a unit is ignored: "1/125s" leaves
    // numerator "1" and number "125".
    std::string number, numerator;
    bool fraction = false;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.') {
            number += c;
        } else if (c == ',') {
            number += '.';
        } else if (c == '/') {
            numerator = number;
            number.clear();
            fraction = true;
        }
    }
    if (fraction) {
        // Both sides of a fraction must be integers; "1.5/2" throws before anything is stored.
        const auto toInt = [](const std::string& s) {
            int32_t v;
            if (!rtl::TryStrToInt(s, v)) throw rtl::EConvertError("\"" + s + "\" is an invalid integer");
            return v;
        };
        const int32_t num = toInt(numerator);
        const int32_t den = toInt(number);
        // Stored as the given pair, so 1/125 stays exact instead of passing through a float.
        SetAsRational({num, den});
        return;
    }
    // A text that is no number stores 0.
    double x = 0;
    // "(manual)" has no digits and so stores 0, which GetAsString shows as "(manual)" again.
    if (!rtl::TryStrToFloat(number, x, LibraryFormatSettings())) x = 0;
    SetAsFloat(x);
}

// ---- TShutterSpeedTag

bool TShutterSpeedTag::GetRationalAt(int index, TExifRational& value) const {
    // The tag holds the APEX value Tv, and callers see the time 2^-Tv: 7 reads as 1/128 second.
    TExifRational tv;
    if (!TFloatTag::GetRationalAt(index, tv)) return false;
    // Tested before the denominator, so this numerator reads as time 0 whatever it is divided by.
    if (tv.Numerator == std::numeric_limits<int32_t>::min()) {
        value = {0, 1};
        return true;
    }
    if (tv.Denominator == 0) {  // no value stays no value
        value = tv;
        return true;
    }
    // The cast avoids integer division. A Tv of -40 would need 2^40, which does not fit, so the
    // result is false.
    return TryFloatToRational(std::exp2(-(double(tv.Numerator) / tv.Denominator)), value);
}

// The inverse of the getter: 1/128 is stored as 7.
void TShutterSpeedTag::SetFloatAt(int index, double value) { TFloatTag::SetFloatAt(index, -std::log2(value)); }

void TShutterSpeedTag::SetRationalAt(int index, const TExifRational& value) {
    // Goes through SetFloatAt so that the logarithm is applied once; a zero denominator is passed
    // on as NaN.
    SetFloatAt(index, value.Denominator == 0 ? std::numeric_limits<double>::quiet_NaN()
                                             : double(value.Numerator) / value.Denominator);
}

// ---- TApertureTag

bool TApertureTag::GetRationalAt(int index, TExifRational& value) const {
    // The tag holds the APEX value Av, and callers see the F-number 2^(Av/2): 6 reads as 8.
    TExifRational av;
    if (!TFloatTag::GetRationalAt(index, av)) return false;
    if (av.Denominator == 0) {
        value = av;
        return true;
    }
    return TryFloatToRational(std::exp2(double(av.Numerator) / av.Denominator * 0.5), value);
}

bool TApertureTag::GetFloatAt(int index, double& value) const {
    TExifRational av;
    // A zero denominator means false here, while GetRationalAt returns true and hands the pair on.
    if (!TFloatTag::GetRationalAt(index, av) || av.Denominator == 0) return false;
    double x = std::exp2(double(av.Numerator) / av.Denominator * 0.5);
    // Removes the rounding error exp2 can leave, so a full stop such as F8 compares equal to 8.
    if (IsWholeNumber(x)) x = std::nearbyint(x);
    value = x;
    return true;
}

// The inverse of the getters: F8 gives log2(8) * 2 = 6.
void TApertureTag::SetFloatAt(int index, double value) { TFloatTag::SetFloatAt(index, std::log2(value) * 2); }

void TApertureTag::SetRationalAt(int index, const TExifRational& value) {
    SetFloatAt(index, value.Denominator == 0 ? std::numeric_limits<double>::quiet_NaN()
                                             : double(value.Numerator) / value.Denominator);
}

// ---- TUserCommentTag

std::string TUserCommentTag::GetAsString() const {
    // The length is given because a view built from the literal alone would stop at its first NUL.
    static constexpr std::string_view kZeros("\0\0\0\0\0\0\0\0", 8);
    std::string text;
    // The first eight bytes name the encoding and the text starts at offset 8. Data with none of
    // the known headers reads as empty text.
    if (PosInBytes("UNICODE", RawData) == 0) {
        // The header does not give the byte order, so the one reported by BigEndian() is used, as
        // in SetAsString.
        text = rtl::Utf16ToUtf8(Utf16Units(RawData, 8, BigEndian()));
    } else if (PosInBytes("ASCII", RawData) == 0) {
        text = BytesAsText(RawData, 8);
    } else if (PosInBytes(kZeros, RawData) == 0) {
        // Eight zero bytes mean an undefined encoding, read here as ANSI text.
        text = ImgMetaAnsiToUtf8(BytesAsText(RawData, 8));
    } else if (PosInBytes("JIS", RawData) == 0) {
        throw EImgMeta("JIS-encoded user comment is not supported.");
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

void TUserCommentTag::SetAsString(std::string_view text) {
    TBytes bytes;
    // Empty text stores no bytes at all, not even a header.
    if (!text.empty()) {
        bool ascii = true;
        for (char c : text) ascii = ascii && static_cast<unsigned char>(c) <= 0x7F;
        if (ascii) {
            // Both headers must be exactly eight bytes, padded with NULs, since GetAsString skips
            // that many.
            static constexpr std::string_view kHeader("ASCII\0\0\0", 8);
            bytes.assign(kHeader.begin(), kHeader.end());
            bytes.insert(bytes.end(), text.begin(), text.end());
        } else {
            static constexpr std::string_view kHeader("UNICODE\0", 8);
            bytes.assign(kHeader.begin(), kHeader.end());
            const bool big = BigEndian();
            // One character beyond ASCII moves the whole text to UTF-16. "é" is unit 0x00E9,
            // stored as E9 00 in little-endian order, 10 bytes with the header.
            for (char16_t u : rtl::Utf8ToUtf16(text)) {
                const uint8_t hi = uint8_t(u >> 8), lo = uint8_t(u & 0xFF);
                bytes.push_back(big ? hi : lo);
                bytes.push_back(big ? lo : hi);
            }
        }
    }
    RawData = std::move(bytes);
    Count = int32_t(RawData.size());
}

// ---- TXPTag

std::string TXPTag::GetAsString() const { return rtl::Utf16ToUtf8(Utf16Units(RawData, 0, false)); }
