#pragma once
// One argument of a command line, quoted so that CommandLineToArgvW gives it
// back unchanged (backslashes before a quote doubled, quotes escaped).
#include <string>

namespace testing_support {

inline std::wstring QuoteArgument(const std::wstring& arg) {
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
        } else {
            if (c == L'"') q.append(slashes + 1, L'\\');
            slashes = 0;
        }
        q += c;
    }
    q.append(slashes, L'\\');
    return q + L"\"";
}

}  // namespace testing_support
