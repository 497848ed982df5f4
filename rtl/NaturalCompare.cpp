/*
 * Compares two texts in step, with one index in each. Where both stand at a digit, the whole digit
 * runs are compared as numbers; otherwise one folded character is taken from each. The first
 * difference decides, and leading zeros count only if none is found.
 */
#include "rtl/NaturalCompare.h"

#include "rtl/UnicodeCase.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII is folded here directly; other characters are decoded from UTF-8 first.
char32_t FoldedAt(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return (c >= 'A' && c <= 'Z') ? char32_t(c + 32) : char32_t(c);
    }
    return LowerCodePoint(DecodeUtf8(s, i));
}

}  // namespace

int NaturalCompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    int zeroTie = 0;  // more leading zeros sorts later, when all else is equal
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t zi = i, zj = j;
            while (zi < a.size() && a[zi] == '0') ++zi;
            while (zj < b.size() && b[zj] == '0') ++zj;
            size_t ei = zi, ej = zj;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. Nothing is converted, so runs of any length cannot overflow.
            const size_t li = ei - zi, lj = ej - zj;
            if (li != lj) return li < lj ? -1 : 1;
            for (size_t k = 0; k < li; ++k)
                if (a[zi + k] != b[zj + k]) return a[zi + k] < b[zj + k] ? -1 : 1;
            // Only the first such difference is kept: "a1" sorts before "a01", but "a01a" before
            // "a1b".
            if (zeroTie == 0 && (zi - i) != (zj - j)) zeroTie = (zi - i) < (zj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const char32_t ca = FoldedAt(a, i);
        const char32_t cb = FoldedAt(b, j);
        if (ca != cb) {
            // A digit run sorts before any other character.
            const bool da = ca >= '0' && ca <= '9', db = cb >= '0' && cb <= '9';
            // "File2" sorts before "File-2", although "-" has the lower code.
            if (da != db) return da ? -1 : 1;
            return ca < cb ? -1 : 1;
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return zeroTie;
}

}  // namespace rtl
