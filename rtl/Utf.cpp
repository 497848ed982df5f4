#include "rtl/Utf.h"

#include <cstdint>

namespace rtl {

char32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        len = 2; cp = c & 0x1F; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3; cp = c & 0x0F; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4; cp = c & 0x07; min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + size_t(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char t = b(i + size_t(k));
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += size_t(len);
    return cp;
}

bool IsWellFormedUtf16(std::wstring_view s) {
    if constexpr (sizeof(wchar_t) != 2) return true;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint16_t c = uint16_t(s[i]);
        if (c < 0xD800 || c > 0xDFFF) continue;
        if (c > 0xDBFF || i + 1 == s.size() || uint16_t(s[i + 1]) < 0xDC00 || uint16_t(s[i + 1]) > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

template <class Str>
static Str ToUtf16(std::string_view s) {
    Str out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = DecodeUtf8(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += typename Str::value_type(0xD800 + (cp >> 10));
            out += typename Str::value_type(0xDC00 + (cp & 0x3FF));
        } else {
            out += typename Str::value_type(cp);
        }
    }
    return out;
}

template <class View>
static std::string FromUtf16(View s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = char32_t(uint16_t(s[i]));
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && uint16_t(s[i + 1]) >= 0xDC00 &&
            uint16_t(s[i + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(uint16_t(s[i + 1])) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view s) {
    static_assert(sizeof(wchar_t) == 2 || sizeof(wchar_t) == 4);
    if constexpr (sizeof(wchar_t) == 2) {
        return ToUtf16<std::wstring>(s);
    } else {
        std::wstring out;
        size_t i = 0;
        while (i < s.size()) out += wchar_t(DecodeUtf8(s, i));
        return out;
    }
}

std::string WideToUtf8(std::wstring_view s) {
    if constexpr (sizeof(wchar_t) == 2) {
        return FromUtf16(s);
    } else {
        std::string out;
        for (wchar_t c : s) AppendUtf8(out, char32_t(c));
        return out;
    }
}

std::u16string Utf8ToUtf16(std::string_view s) { return ToUtf16<std::u16string>(s); }
std::string Utf16ToUtf8(std::u16string_view s) { return FromUtf16(s); }

}  // namespace rtl
