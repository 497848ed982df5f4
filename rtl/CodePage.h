#pragma once
// Portable 8-bit text conversion: UTF-8 validation and Windows-1252 (the
// Western ANSI code page, a superset of printable Latin-1) to UTF-8.
#include <string>
#include <string_view>

namespace rtl {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). Plain ASCII is valid.
bool IsValidUtf8(std::string_view bytes);

// Each byte as its Windows-1252 character; the five bytes the code page
// leaves undefined (81, 8D, 8F, 90, 9D) become the C1 controls of the same
// number, as Windows converts them.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace rtl
