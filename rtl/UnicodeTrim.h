#pragma once
// Trimming of UTF-8 text at both ends of everything a reader cannot see.
#include <string>
#include <string_view>

namespace rtl {

// True for the code points TrimUnicode removes: C0 and C1 control characters
// (tabs and line breaks among them), the blank, the no-break spaces, every
// Unicode space separator (U+1680, U+2000..U+200A, U+202F, U+205F, U+3000),
// the line and paragraph separators, and the invisible format characters
// (soft hyphen, U+180E, U+200B..U+200F, U+202A..U+202E, U+2060..U+2064,
// U+2066..U+206F, U+FEFF).
bool IsInvisibleCodePoint(char32_t cp);

// The text without invisible code points at either end. Malformed UTF-8
// bytes count as visible and stay, as does everything between.
std::string TrimUnicode(std::string_view text);

}  // namespace rtl
