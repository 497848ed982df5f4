#pragma once
// Small text helpers on UTF-8 std::string.
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// Without characters up to code 32 at both ends.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII-only case changes and comparisons.
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
bool SameText(std::string_view a, std::string_view b);            // ASCII case ignored
int CompareText(std::string_view a, std::string_view b);          // ASCII case ignored, <0/0/>0
bool StartsText(std::string_view prefix, std::string_view s);     // ASCII case ignored
bool EndsText(std::string_view suffix, std::string_view s);       // ASCII case ignored

// Every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// Parts between the separator character; an empty text gives one empty part.
std::vector<std::string> SplitString(std::string_view s, char separator);

// "True" or "False", as log lines show a flag.
constexpr const char* BoolText(bool value) { return value ? "True" : "False"; }
// A path delimiter: "\" or "/".
constexpr bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }
// The path with one delimiter at its end ("\" added unless there is one).
std::string WithTrailingDelimiter(std::string path);
// The path without its one trailing delimiter, when it has one.
std::string_view WithoutTrailingDelimiter(std::string_view path);

}  // namespace rtl
