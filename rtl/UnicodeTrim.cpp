#include "rtl/UnicodeTrim.h"

#include "rtl/Utf.h"

namespace rtl {

bool IsInvisibleCodePoint(char32_t cp) {
    if (cp <= 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    switch (cp) {
        case 0x00A0: case 0x00AD: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                   (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F);
    }
}

std::string TrimUnicode(std::string_view text) {
    // Malformed bytes decode as U+FFFD, which is visible.
    size_t begin = text.size(), end = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (!IsInvisibleCodePoint(DecodeUtf8(text, i))) {
            if (begin == text.size()) begin = start;
            end = i;
        }
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

}  // namespace rtl
