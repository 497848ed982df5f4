#include "rtl/win/FolderEntries.h"

#include <cwchar>

#include "rtl/StringUtils.h"
#include "rtl/Utf.h"

namespace rtl {
namespace {

bool IsDotEntry(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

}  // namespace

HANDLE FolderLister::FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& entry) {
    return FindFirstFileW(pattern.c_str(), &entry);
}

bool FolderLister::FindNext(HANDLE search, WIN32_FIND_DATAW& entry) { return FindNextFileW(search, &entry) != FALSE; }

FolderLister& SystemFolderLister() {
    static FolderLister lister;
    return lister;
}

FolderEntries::FolderEntries(const std::string& folder, FolderLister& lister, std::string_view pattern)
    : lister_(lister) {
    std::string full = WithTrailingDelimiter(folder);
    full += pattern;
    search_.Reset(lister_.FindFirst(Utf8ToWide(full), entry_));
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
    if (!lister_.FindNext(search_.Get(), entry_)) {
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
