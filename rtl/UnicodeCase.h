#pragma once
// Unicode upper and lower case, one code point to one, the same in every
// locale. A code point whose case form would be several code points keeps
// its own value ("ß" stays "ß" in upper case).
#include <string>
#include <string_view>

namespace rtl {

char32_t UpperCodePoint(char32_t cp);
char32_t LowerCodePoint(char32_t cp);

// The text with every code point mapped; malformed UTF-8 bytes are copied
// unchanged.
std::string Utf8UpperCase(std::string_view text);
std::string Utf8LowerCase(std::string_view text);

}  // namespace rtl
