#include "rtl/Format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "rtl/StringUtils.h"

namespace rtl {
namespace {

std::string UIntText(uint64_t v, int base = 10, bool upper = true) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, base);
    std::string s(buf, r.ptr);
    if (upper)
        for (char& c : s) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

std::string FixedText(double v, int decimals, char sep) {
    if (std::isnan(v)) return "Nan";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "+Inf";
    // Room for 309 integral digits, the sign, the point and the decimals.
    std::string s(size_t(decimals > 0 ? decimals : 0) + 320, '\0');
    auto r = std::to_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "";
    s.resize(size_t(r.ptr - s.data()));
    for (char& c : s)
        if (c == '.') c = sep;
    // No "-0.00": a value that rounds to zero has no sign.
    if (s[0] == '-' && s.find_first_not_of(std::string("0") + sep, 1) == std::string::npos) s.erase(0, 1);
    return s;
}

std::string ScientificText(double v, int digits, char sep) {
    if (std::isnan(v)) return "Nan";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "+Inf";
    const int decimals = digits > 0 ? digits - 1 : 0;
    std::string s(size_t(decimals) + 16, '\0');
    auto r = std::to_chars(s.data(), s.data() + s.size(), v, std::chars_format::scientific, decimals);
    if (r.ec != std::errc()) return "";
    s.resize(size_t(r.ptr - s.data()));
    // "1.50e-05" -> "1.50E-005": a capital E and at least three exponent digits.
    auto e = s.find('e');
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    char sign = ex[0];
    std::string num = ex.substr(1);
    while (num.size() < 3) num = "0" + num;
    for (char& c : mant)
        if (c == '.') c = sep;
    return mant + "E" + (sign == '-' ? "-" : "+") + num;
}

void Pad(std::string& s, int width, bool left) {
    if (width > 0 && int(s.size()) < width) {
        if (left)
            s.append(size_t(width) - s.size(), ' ');
        else
            s.insert(0, size_t(width) - s.size(), ' ');
    }
}

}  // namespace

std::string IntToStr(int64_t value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string IntToHex(uint64_t value, int digits) {
    std::string s = UIntText(value, 16);
    if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
    return s;
}

bool TryStrToInt64(std::string_view text, int64_t& out) {
    std::string_view t = TrimView(text);
    if (t.empty()) return false;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    uint64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    if (base == 16 && !neg) {
        out = int64_t(v);  // hexadecimal texts may fill all 64 bits
        return true;
    }
    if (neg) {
        if (v > uint64_t(INT64_MAX) + 1) return false;
        out = v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
    } else {
        if (v > uint64_t(INT64_MAX)) return false;
        out = int64_t(v);
    }
    return true;
}

bool TryStrToInt(std::string_view text, int32_t& out) {
    int64_t v;
    if (!TryStrToInt64(text, v)) return false;
    if (v < INT32_MIN || v > INT32_MAX) {
        // "$FFFFFFFF" is -1 as a 32-bit value.
        std::string_view t = TrimView(text);
        if ((t.starts_with('$') || t.starts_with("0x") || t.starts_with("0X")) && v >= 0 && v <= int64_t(UINT32_MAX)) {
            out = int32_t(uint32_t(v));
            return true;
        }
        return false;
    }
    out = int32_t(v);
    return true;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    int32_t v;
    return TryStrToInt(text, v) ? v : fallback;
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
    if (std::isnan(value)) return "Nan";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
    if (value == 0) return "0";
    // 15 significant digits, then the shortest form of that rounded value.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, r.ptr);
    auto e = sci.find('e');
    int exp10 = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp10);
    std::string mant = sci.substr(0, e);
    bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    const char sep = settings.DecimalSeparator;
    if (exp10 >= 15 || exp10 < -4) {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += "E";
        out += exp10 < 0 ? "-" : "";
        out += IntToStr(exp10 < 0 ? -exp10 : exp10);
        return out;
    }
    if (exp10 < 0) {
        out += "0";
        out += sep;
        out += std::string(size_t(-exp10 - 1), '0');
        out += digits;
    } else if (int(digits.size()) <= exp10 + 1) {
        out += digits;
        out += std::string(size_t(exp10 + 1) - digits.size(), '0');
    } else {
        out += digits.substr(0, size_t(exp10) + 1);
        out += sep;
        out += digits.substr(size_t(exp10) + 1);
    }
    return out;
}

std::string FloatToStrFixed(double value, int decimals, const TFormatSettings& settings) {
    return FixedText(value, decimals, settings.DecimalSeparator);
}

bool TryStrToFloat(std::string_view text, double& out, const TFormatSettings& settings) {
    std::string_view t = TrimView(text);
    if (t.empty()) return false;
    std::string s(t);
    for (char& c : s) {
        if (c == settings.DecimalSeparator)
            c = '.';
        else if (c == '.')
            return false;
    }
    const char* b = s.data();
    const char* end = s.data() + s.size();
    if (*b == '+') ++b;
    if (b == end) return false;
    double v = 0;
    auto r = std::from_chars(b, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return false;
    if (r.ec != std::errc() || r.ptr != end) return false;
    out = v;
    return true;
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args, const TFormatSettings& settings) {
    std::string out;
    const FormatArg* arg = args.begin();
    const FormatArg* argEnd = args.end();
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%2:.1f": the argument by index; later ones follow it.
        {
            size_t j = i;
            size_t index = 0;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && index < 4096) index = index * 10 + size_t(fmt[j++] - '0');
            if (j > i && j < fmt.size() && fmt[j] == ':') {
                arg = index < args.size() ? args.begin() + index : argEnd;
                i = j + 1;
            }
        }
        bool left = false;
        int width = -1, prec = -1;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        // Digits beyond the cap below are read but change nothing.
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            const int digit = fmt[i++] - '0';
            width = width < 0 ? digit : (width > 4096 ? width : width * 10 + digit);
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            prec = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                const int digit = fmt[i++] - '0';
                if (prec <= 4096) prec = prec * 10 + digit;
            }
        }
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        char type = char(fmt[i] | 0x20);
        ++i;
        if (width > 4096) width = 4096;
        if (prec > 4096) prec = 4096;
        if (arg == argEnd) continue;  // nothing to fill it with
        const FormatArg& a = *arg++;
        std::string piece;
        switch (type) {
            case 'd':
            case 'u': {
                bool neg = false;
                uint64_t mag;
                if (a.kind == FormatArg::kInt) {
                    neg = a.i < 0;
                    mag = neg ? uint64_t(0) - uint64_t(a.i) : uint64_t(a.i);
                } else if (a.kind == FormatArg::kUInt) {
                    mag = a.u;
                } else {
                    continue;
                }
                piece = UIntText(mag);
                if (prec > 0 && int(piece.size()) < prec) piece.insert(0, size_t(prec) - piece.size(), '0');
                if (neg) piece.insert(0, "-");
                break;
            }
            case 'x': {
                uint64_t v;
                if (a.kind == FormatArg::kInt)
                    v = uint64_t(a.i);
                else if (a.kind == FormatArg::kUInt)
                    v = a.u;
                else
                    continue;
                piece = UIntText(v, 16);
                if (prec > 0 && int(piece.size()) < prec) piece.insert(0, size_t(prec) - piece.size(), '0');
                break;
            }
            case 's':
                if (a.kind != FormatArg::kText) continue;
                piece = std::string(a.s);
                if (prec >= 0 && int(piece.size()) > prec) piece.resize(size_t(prec));
                break;
            case 'f':
            case 'n':
            case 'e':
            case 'g': {
                double v;
                if (a.kind == FormatArg::kFloat)
                    v = a.f;
                else if (a.kind == FormatArg::kInt)
                    v = double(a.i);
                else if (a.kind == FormatArg::kUInt)
                    v = double(a.u);
                else
                    continue;
                if (type == 'f' || type == 'n')
                    piece = FixedText(v, prec < 0 ? 2 : prec, settings.DecimalSeparator);
                else if (type == 'e')
                    piece = ScientificText(v, prec < 0 ? 15 : prec, settings.DecimalSeparator);
                else
                    piece = FloatToStr(v, settings);
                break;
            }
            default:
                continue;
        }
        Pad(piece, width, left);
        out += piece;
    }
    return out;
}

std::string FormatDateTime(std::string_view fmt, TDateTime value, const TFormatSettings& fs) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    auto two = [](int v) {
        char b[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
        return std::string(b);
    };
    auto lower = [](std::string_view t) {
        std::string r(t);
        for (char& c : r) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return r;
    };
    const std::string lf = lower(fmt);
    // Hours are on the 12-hour clock when the format holds an am/pm token.
    const bool clock12 = lf.find("am/pm") != std::string::npos || lf.find("a/p") != std::string::npos ||
                         lf.find("ampm") != std::string::npos;

    std::string out;
    bool lastWasHour = false;
    size_t i = 0;
    auto count = [&](char c) {
        size_t j = i;
        while (j < fmt.size() && (fmt[j] | 0x20) == c) ++j;
        return j - i;
    };
    while (i < fmt.size()) {
        const char c = fmt[i];
        const char lc = char(c | 0x20);
        if (c == '"' || c == '\'') {
            size_t j = fmt.find(c, i + 1);
            if (j == std::string_view::npos) j = fmt.size();
            out.append(fmt.substr(i + 1, j - i - 1));
            i = j < fmt.size() ? j + 1 : j;
            continue;
        }
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == 'a') {
            if (lf.compare(i, 5, "am/pm") == 0) {
                bool up = fmt[i] == 'A';
                std::string t = h < 12 ? "am" : "pm";
                if (up)
                    for (char& ch : t) ch = char(ch - 32);
                out += t;
                i += 5;
                continue;
            }
            if (lf.compare(i, 3, "a/p") == 0) {
                out += h < 12 ? (fmt[i] == 'A' ? "A" : "a") : (fmt[i] == 'A' ? "P" : "p");
                i += 3;
                continue;
            }
            if (lf.compare(i, 4, "ampm") == 0) {
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        size_t n;
        switch (lc) {
            case 'y':
                n = count('y');
                i += n;
                out += n <= 2 ? two(y % 100) : (y < 1000 ? std::string(y < 10 ? "000" : y < 100 ? "00" : "0") +
                                                                 IntToStr(y)
                                                           : IntToStr(y));
                lastWasHour = false;
                break;
            case 'm':
                n = count('m');
                i += n;
                if (lastWasHour && n <= 2) {
                    out += n == 1 ? IntToStr(mi) : two(mi);
                } else if (n == 1) {
                    out += IntToStr(mo);
                } else if (n == 2) {
                    out += two(mo);
                } else if (n == 3) {
                    out += mo >= 1 ? fs.ShortMonthNames[mo - 1] : "";
                } else {
                    out += mo >= 1 ? fs.LongMonthNames[mo - 1] : "";
                }
                lastWasHour = false;
                break;
            case 'd':
                n = count('d');
                i += n;
                if (n == 1)
                    out += IntToStr(d);
                else if (n == 2)
                    out += two(d);
                else if (n == 3)
                    out += fs.ShortDayNames[DayOfWeek(value) - 1];
                else if (n == 4)
                    out += fs.LongDayNames[DayOfWeek(value) - 1];
                else if (n == 5)
                    out += FormatDateTime(fs.ShortDateFormat, value, fs);
                else
                    out += FormatDateTime(fs.LongDateFormat, value, fs);
                lastWasHour = false;
                break;
            case 'h': {
                n = count('h');
                i += n;
                int hh = h;
                if (clock12) {
                    hh = h % 12;
                    if (hh == 0) hh = 12;
                }
                out += n == 1 ? IntToStr(hh) : two(hh);
                lastWasHour = true;
                break;
            }
            case 'n':
                n = count('n');
                i += n;
                out += n == 1 ? IntToStr(mi) : two(mi);
                lastWasHour = false;
                break;
            case 's':
                n = count('s');
                i += n;
                out += n == 1 ? IntToStr(s) : two(s);
                lastWasHour = false;
                break;
            case 'z':
                n = count('z');
                i += n;
                if (n >= 3) {
                    out += char('0' + ms / 100);
                    out += two(ms % 100);
                } else {
                    out += IntToStr(ms);
                }
                lastWasHour = false;
                break;
            case 't':
                n = count('t');
                i += n;
                out += FormatDateTime(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs);
                lastWasHour = false;
                break;
            case 'c':
                ++i;
                out += FormatDateTime(fs.ShortDateFormat, value, fs);
                if (h || mi || s || ms) {
                    out += ' ';
                    out += FormatDateTime(fs.LongTimeFormat, value, fs);
                }
                lastWasHour = false;
                break;
            default:
                out += c;
                ++i;
                // Separators between an hour and "mm" keep it a minute.
                if (c != ' ' && c != '.' && c != '-' && c != ',') lastWasHour = false;
        }
    }
    return out;
}

}  // namespace rtl
