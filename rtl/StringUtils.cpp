#include "rtl/StringUtils.h"

namespace rtl {

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return std::string(s.substr(0, e));
}

static char Lo(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
static char Up(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Lo(c);
    return r;
}

std::string AsciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Up(c);
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(Lo(a[i])), y = static_cast<unsigned char>(Lo(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string r;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(from, i);
        if (j == std::string_view::npos) break;
        r.append(s.substr(i, j - i));
        r.append(to);
        i = j + from.size();
    }
    r.append(s.substr(i));
    return r;
}

std::vector<std::string> SplitString(std::string_view s, char separator) {
    std::vector<std::string> parts;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(separator, i);
        if (j == std::string_view::npos) {
            parts.emplace_back(s.substr(i));
            return parts;
        }
        parts.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
}

std::string WithTrailingDelimiter(std::string path) {
    if (path.empty() || !IsPathDelimiter(path.back())) path += '\\';
    return path;
}

std::string_view WithoutTrailingDelimiter(std::string_view path) {
    if (!path.empty() && IsPathDelimiter(path.back())) path.remove_suffix(1);
    return path;
}

}  // namespace rtl
