#include "rtl/UnicodeCase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "rtl/Utf.h"

namespace rtl {

namespace {

// Every stride-th code point from First to Last maps to itself plus Delta.
struct CaseRange {
    uint32_t First;
    uint32_t Last;
    int32_t Delta;
    uint32_t Stride;
};

#include "rtl/UnicodeCaseTable.inc"

template <size_t N>
char32_t MapCodePoint(const CaseRange (&table)[N], char32_t cp) {
    // The last row starting at or before cp.
    const auto it = std::upper_bound(std::begin(table), std::end(table), uint32_t(cp),
                                     [](uint32_t v, const CaseRange& r) { return v < r.First; });
    if (it == std::begin(table)) return cp;
    const CaseRange& r = *std::prev(it);
    if (cp > r.Last || (cp - r.First) % r.Stride != 0) return cp;
    return char32_t(int32_t(cp) + r.Delta);
}

template <size_t N>
std::string MapText(const CaseRange (&table)[N], std::string_view text, bool upper) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += upper ? (c >= 'a' && c <= 'z' ? char(c - 32) : char(c))
                         : (c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t cp = DecodeUtf8(text, i);
        if (cp == 0xFFFD && i - start == 1) {
            out += text[start];  // a malformed byte stays as it was
            continue;
        }
        AppendUtf8(out, MapCodePoint(table, cp));
    }
    return out;
}

}  // namespace

char32_t UpperCodePoint(char32_t cp) { return MapCodePoint(kUpperRanges, cp); }
char32_t LowerCodePoint(char32_t cp) { return MapCodePoint(kLowerRanges, cp); }

std::string Utf8UpperCase(std::string_view text) { return MapText(kUpperRanges, text, true); }
std::string Utf8LowerCase(std::string_view text) { return MapText(kLowerRanges, text, false); }

}  // namespace rtl
