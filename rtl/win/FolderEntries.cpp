#include "rtl/win/FolderEntries.h"

#include <cwchar>

#include "rtl/StringUtils.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

}  // namespace

FolderEntries::FolderEntries(const std::string& folder) {
    search_.Reset(FindFirstFileW(Utf8ToWide(WithTrailingDelimiter(folder) + "*").c_str(), &entry_));
    if (!search_) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
            error_ = error;
            openFailed_ = true;
        }
        return;
    }
    SkipDots();
}

std::string FolderEntries::Name() const {
    return WideToUtf8(std::wstring_view(entry_.cFileName, wcsnlen(entry_.cFileName, MAX_PATH)));
}

void FolderEntries::Next() {
    if (AtEnd()) return;
    if (!FindNextFileW(search_.Get(), &entry_)) {
        const DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_FILES) error_ = error;
        search_.Close();
        return;
    }
    SkipDots();
}

void FolderEntries::SkipDots() {
    while (!AtEnd() && IsDotEntry(entry_.cFileName)) Next();
}

}  // namespace rtl
