#pragma once
// UTF-8 <-> UTF-16 conversion. Invalid input becomes U+FFFD, never an error.
#include <string>
#include <string_view>

namespace rtl {

std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// Decodes one code point at s[i], advancing i; malformed bytes give U+FFFD
// and advance by one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i);
// True when every surrogate of the UTF-16 text is paired, so that it comes
// back unchanged from UTF-8.
bool IsWellFormedUtf16(std::wstring_view s);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace rtl
