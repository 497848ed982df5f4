/*
 * Small helpers for reading, converting and showing image metadata: format settings, raw stream
 * values, UTF-16 byte order, text lists, rationals, GPS positions, JPEG dimensions and IPTC dates.
 * The functions share no changing state, so they need no order of calls; the format settings are
 * built once and then only read. Bad input is mostly reported through the result (false, -1, 0 or
 * an empty text), while FloatToRational raises for a number outside the 32-bit range. Several
 * functions are thin fronts: both lookup functions run LookupSearch in one of its two modes, and
 * the stream form of JpegImageSize loads the bytes for the span form.
 */
#include "metadata/ImgMetaBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "metadata/ImgMetaEnvironment.h"
#include "metadata/JpegSegments.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"
#include "rtl/StringUtils.h"

const rtl::TFormatSettings& LibraryFormatSettings() {
    // Built at the first call from a copy of the defaults, so a later change to the defaults does
    // not reach it. In the time patterns "nn" stands for minutes, since "mm" means the month.
    static const rtl::TFormatSettings settings = [] {
        rtl::TFormatSettings fs = rtl::DefaultFormatSettings();
        fs.DecimalSeparator = '.';
        fs.ListSeparator = ',';
        fs.DateSeparator = "-";
        fs.TimeSeparator = ":";
        fs.ShortDateFormat = "yyyy-mm-dd";
        fs.LongDateFormat = "yyyy-mm-dd";
        fs.LongTimeFormat = "hh:nn:ss";
        fs.ShortTimeFormat = "hh:nn";
        return fs;
    }();
    return settings;
}

bool SameIntegerText(std::string_view a, std::string_view b) {
    int32_t x, y;
    // Compares values, not spelling: "007" equals "7". Two identical texts that are not 32-bit
    // integers give false, and x and y are compared only once both were read.
    return rtl::TryStrToInt(a, x) && rtl::TryStrToInt(b, y) && x == y;
}

bool SameTextNoCase(std::string_view a, std::string_view b) { return rtl::SameText(a, b); }

// ---- streams

uint8_t ReadStreamByte(rtl::TStream& stream) {
    // The preset zero is what the caller gets at the end of the stream, so a missing byte looks
    // the same as a stored 0.
    uint8_t v = 0;
    stream.Read(&v, 1);
    return v;
}

uint16_t ReadStreamWord(rtl::TStream& stream) {
    // Bytes that a short read leaves out stay 0. The value is taken in the machine's own byte
    // order, without any swap; the DWord form and the write functions do the same.
    uint8_t b[2] = {0, 0};
    stream.Read(b, 2);
    uint16_t v;
    std::memcpy(&v, b, 2);
    return v;
}

uint32_t ReadStreamDWord(rtl::TStream& stream) {
    uint8_t b[4] = {0, 0, 0, 0};
    stream.Read(b, 4);
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

void WriteStreamByte(rtl::TStream& stream, uint8_t value) { stream.Write(&value, 1); }
void WriteStreamWord(rtl::TStream& stream, uint16_t value) { stream.Write(&value, 2); }
void WriteStreamDWord(rtl::TStream& stream, uint32_t value) { stream.Write(&value, 4); }

// ---- UTF-16 byte order

namespace {

std::u16string SwapUnits(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = char16_t(SwapBytes16(uint16_t(c)));
    return out;
}

}  // namespace

// Swapping is its own inverse, so the From and To forms are the same operation. The little-endian
// forms are plain copies, which fits a machine whose own char16_t units are little-endian.
std::u16string WideFromBigEndian(std::u16string_view text) { return SwapUnits(text); }
std::u16string WideFromLittleEndian(std::u16string_view text) { return std::u16string(text); }
std::u16string WideToBigEndian(std::u16string_view text) { return SwapUnits(text); }
std::u16string WideToLittleEndian(std::u16string_view text) { return std::u16string(text); }

// ---- texts

int CountChar(char c, std::string_view text) {
    int n = 0;
    for (char t : text) n += t == c;
    return n;
}

TStringArray SplitText(std::string_view text, std::string_view separator) {
    TStringArray parts;
    // An empty text gives no parts at all, whereas a separator at the start, at the end or next to
    // another one gives an empty part: "a,,b," split at "," gives "a", "", "b" and "".
    if (text.empty()) return parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::string part;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, separator.size(), separator) == 0) {
            parts.push_back(std::move(part));
            // A moved-from string has an unspecified content, so it is emptied before the next
            // part is collected.
            part.clear();
            i += separator.size();
        } else {
            part += text[i++];
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

std::string InsertWordBlanks(std::string_view text) {
    if (text.size() < 3) return std::string(text);
    auto capital = [](char c) { return (c >= 'A' && c <= 'Z') || c == '\0' || c == '/'; };
    std::string out(1, text[0]);
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i], p = text[i - 1], n = i + 1 < text.size() ? text[i + 1] : '\0';
        // A capital gets a blank before it unless it stands between two capitals, which keeps
        // abbreviations whole: "GPSInfo" becomes "GPS Info". The end of the text counts as a
        // capital through n = '\0', so "ImageID" becomes "Image ID" and not "Image I D". Existing
        // blanks are not doubled.
        if (capital(c) && !(capital(p) && capital(n)) && c != ' ' && p != ' ' && n != ' ') out += ' ';
        out += c;
    }
    return out;
}

int PosInBytes(std::string_view pattern, const TBytes& bytes) {
    if (pattern.empty() || bytes.empty() || pattern.size() > bytes.size()) return -1;
    for (size_t i = 0; i + pattern.size() <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, pattern.data(), pattern.size()) == 0) return int(i);
    return -1;
}

// ---- lookup lists

bool LookupSearch(std::string_view value, std::string_view list, TLookupComparer comparer, int mode,
                  std::string& result) {
    // Walks the list once, collecting a key and then its text, and tests each pair when its
    // closing separator comes. Mode 0 looks for a key and gives its text, mode 1 the reverse; the
    // first match wins. Because the text is kept from pair to pair, an entry without a key
    // separator takes the text of the entry before it.
    result.clear();
    if (list.empty()) return false;
    std::string key, text;
    bool readingKey = true;
    auto test = [&] {
        if (mode == 0 && comparer(key, value)) {
            result = text;
            return true;
        }
        if (mode == 1 && comparer(text, value)) {
            result = key;
            return true;
        }
        return false;
    };
    for (char c : list) {
        if (c == LookupKeySeparator) {
            readingKey = false;
            text.clear();
        } else if (c == LookupPairSeparator) {
            if (test()) return true;
            readingKey = true;
            key.clear();  // the text stays until the next ":"
        } else if (readingKey) {
            key += c;
        } else {
            text += c;
        }
    }
    // The last pair has no closing separator, so it is tested here.
    return test();
}

std::string LookupTextOf(std::string_view value, std::string_view list, TLookupComparer comparer) {
    std::string r;
    // An unknown value is returned as it came, so it can still be shown; LookupKeyOf gives an
    // empty text instead.
    return LookupSearch(value, list, comparer, 0, r) ? r : std::string(value);
}

std::string LookupKeyOf(std::string_view text, std::string_view list, TLookupComparer comparer) {
    std::string r;
    return LookupSearch(text, list, comparer, 1, r) ? r : std::string();
}

// ---- numbers

TExifRational FloatToRational(double x, double tolerance) {
    // NaN is stored as 1/0. Infinities fail the range check below and raise.
    if (std::isnan(x)) return {1, 0};
    if (x > 2147483647.0 || x < -2147483648.0) throw rtl::ERangeError("Range check error.");
    const double minTol = 4.656612873077393e-10;  // 2^-31
    double e = std::fabs(tolerance);
    if (std::isnan(e)) e = minTol;
    // A tolerance finer than a double can resolve is widened to suit the size of x. This also
    // covers a tolerance of 0, where the division gives infinity.
    if (std::fabs(x) / e > 1e15) e = std::fabs(x) / 1e16;
    if (e < minTol) e = minTol;
    if (std::fabs(x) <= minTol) {
        // Near zero the choice is between 0/1 and the smallest step that a 32-bit denominator
        // allows, with the border at 2^-32.
        if (std::fabs(x) < 2.3283064365386963e-10) return {0, 1};
        return {x < 0 ? -1 : 1, 2147483647};
    }
    const double maxV = 2147483647.0, minV = -2147483648.0;
    // Continued fraction expansion: h1/k1 is the current approximation and h0/k0 the one before.
    // For 2.5 the first step gives 2/1, the rest 0.5 turns into y = 2, and the second step gives
    // (2*2+1)/(2*1+0) = 5/2. As floor rounds down, -2.5 runs over -3/1 to -5/2, and the
    // denominator stays positive.
    int64_t h1 = 1, h0 = 0, k1 = 0, k0 = 1;
    double y = x;
    double a = std::floor(y);
    // Denominators grow at least like Fibonacci numbers, so this ends long
    // before the cap; the cap only guards against surprises.
    for (int step = 0; step < 100; ++step) {
        int64_t ai = int64_t(a);
        int64_t h = ai * h1 + h0;
        h0 = h1;
        h1 = h;
        int64_t k = ai * k1 + k0;
        k0 = k1;
        k1 = k;
        if (std::fabs(double(h1) / double(k1) - x) < e) break;
        double d = y - a;
        // With practically no rest left, y becomes huge on purpose: the range test below then ends
        // the loop with the current fraction.
        y = std::fabs(d) < 1e-30 ? 1e30 : 1.0 / d;
        // Estimates the next numerator and denominator before they are computed. Leaving here
        // keeps the last pair that fits, which the casts to int32_t in the return rely on.
        double nh = double(h1) * y + double(h0), nk = double(k1) * y + double(k0);
        // Also stop before a negative numerator leaves the 32-bit range.
        if (nh > maxV || nk > maxV || y > maxV || nh < minV) break;
        a = std::floor(y);
    }
    return {int32_t(h1), int32_t(k1)};
}

void SplitDegreesMinutes(double x, double& degrees, double& minutes) {
    // The sign is dropped, so a caller that needs the hemisphere must take it from x. With
    // seconds, 10.5125 splits into 10 degrees, 30 minutes and about 45 seconds.
    double v = std::fabs(x);
    degrees = std::trunc(v);
    minutes = (v - degrees) * 60.0;
}

void SplitDegreesMinutesSeconds(double x, double& degrees, double& minutes, double& seconds) {
    double m;
    SplitDegreesMinutes(x, degrees, m);
    minutes = std::trunc(m);
    seconds = (m - minutes) * 60.0;
}

bool ParseGpsPosition(std::string_view text, double& value) {
    value = std::numeric_limits<double>::quiet_NaN();
    if (text.empty()) return false;
    // Both the point and the comma count as decimal signs, so "12,5" is one number. Everything
    // else, such as degree signs and hemisphere letters, only separates numbers.
    auto numberChar = [](char c) { return c == '+' || c == '-' || c == '.' || c == ',' || (c >= '0' && c <= '9'); };
    size_t i = 0;
    // Next number: 1 read, 0 none left, -1 unreadable.
    auto next = [&](double& out) {
        while (i < text.size() && !numberChar(text[i])) ++i;
        if (i >= text.size()) return 0;
        std::string run;
        while (i < text.size() && numberChar(text[i])) run += text[i] == ',' ? '.' : text[i], ++i;
        rtl::TFormatSettings fs;
        fs.DecimalSeparator = '.';
        return rtl::TryStrToFloat(run, out, fs) ? 1 : -1;
    };
    double degrees = 0, minutes = 0, seconds = 0;
    // A text without any number is no position.
    if (next(degrees) != 1) return false;
    // From here on a false result leaves the bare degrees in value, not NaN, so callers must go by
    // the result.
    value = degrees;
    int r = next(minutes);
    if (r < 0 || minutes < 0) return false;
    if (r > 0) {
        r = next(seconds);
        if (r < 0 || seconds < 0) return false;
    }
    auto fractional = [](double v) { return v != std::trunc(v); };
    // Only the last nonzero part may have a fraction: "10 30.5" is accepted, "10.5 30" is refused.
    if (seconds != 0) {
        if (fractional(degrees) || fractional(minutes)) return false;
    } else if (minutes != 0) {
        if (fractional(degrees)) return false;
    }
    if (!(minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60)) return false;
    if (!std::isfinite(degrees)) return false;
    // Gives the magnitude without a sign: 51, 30 and 36 make 51 + 0.5 + 0.01 = 51.51.
    value = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return true;
}

bool JpegImageSize(std::span<const uint8_t> bytes, int& width, int& height) {
    width = 0;
    height = 0;
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != jmSOI) return false;
    TJpegSegmentCursor cursor(bytes, 2);
    // Walks segment by segment until a frame header (SOF0 to SOF3) turns up. A broken segment, the
    // end marker or a byte other than FF where a marker is due ends the search with false and both
    // sizes 0.
    while (!cursor.AtEnd() && bytes[size_t(cursor.Position)] == 0xFF) {
        TJpegSegment seg;
        if (cursor.Next(seg) != TSegmentRead::srSegment || seg.Marker == jmEOI || seg.Length < 2) return false;
        if (seg.Marker >= jmSOF0 && seg.Marker <= jmSOF3 && seg.Length >= 4) {
            // Bytes cut off by the end count as 0.
            uint8_t f[5] = {0, 0, 0, 0, 0};
            const std::span<const uint8_t> payload = cursor.Payload(seg);
            std::copy_n(payload.begin(), std::min<size_t>(payload.size(), 5), f);
            // Byte 0 of the payload is the sample precision; height and then width follow, high
            // byte first, so 04 B0 is 1200.
            height = int(f[1]) << 8 | f[2];
            width = int(f[3]) << 8 | f[4];
            return true;
        }
    }
    return false;
}

bool JpegImageSize(rtl::TStream& stream, int& width, int& height) {
    // Reads from the current position, which must be at the SOI marker, and puts the position back
    // afterwards. The buffer is cut to the bytes really read.
    const int64_t start = stream.Position();
    TBytes bytes(size_t(std::max<int64_t>(stream.Size() - start, 0)));
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    stream.SetPosition(start);
    return JpegImageSize(bytes, width, height);
}

// ---- time zone and IPTC dates

std::string TimeZoneText() {
    int64_t bias = ImgMetaUtcBiasMinutes();
    // The bias is what must be added to local time to get UTC, hence the reversed sign: -60 gives
    // "+0100" and 210 gives "-0330".
    const char* sign = bias <= 0 ? "+" : "-";
    int64_t a = bias < 0 ? -bias : bias;
    return std::string(sign) + rtl::Format("%.2d%.2d", {(long long)(a / 60), (long long)(a % 60)});
}

namespace {

// Digits only: no sign, no blank, no hexadecimal form.
bool DigitsToInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // There is no overflow check here; the callers pass at most four digits, which keeps v
        // small.
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

rtl::TDateTime ParseIptcDate(std::string_view text) {
    int y, m, d;
    // Expects the form YYYYMMDD and ignores what follows. Impossible dates such as "20240230" give
    // 0 like unreadable ones.
    if (text.size() < 8 || !DigitsToInt(text.substr(0, 4), y) || !DigitsToInt(text.substr(4, 2), m) ||
        !DigitsToInt(text.substr(6, 2), d))
        return 0;
    rtl::TDateTime r;
    return rtl::TryEncodeDate(y, m, d, r) ? r : 0;
}

rtl::TDateTime ParseIptcTime(std::string_view text) {
    int h, n, s;
    // Reads HHMMSS and ignores the rest, so the zone in "143005+0100" has no effect. Midnight also
    // gives 0 and cannot be told from a failure.
    if (text.size() < 6 || !DigitsToInt(text.substr(0, 2), h) || !DigitsToInt(text.substr(2, 2), n) ||
        !DigitsToInt(text.substr(4, 2), s))
        return 0;
    rtl::TDateTime r;
    return rtl::TryEncodeTime(h, n, s, 0, r) ? r : 0;
}
