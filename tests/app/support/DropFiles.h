#pragma once
// Drops paths onto a window of this process as the shell does: a real
// WM_DROPFILES carrying a DROPFILES block of wide, double-zero-ended names.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtl/Utf.h"

namespace drop_test {

inline void DropFiles(HWND target, const std::vector<std::string>& paths) {
    std::wstring list;
    for (const std::string& p : paths) list += rtl::Utf8ToWide(p) + L'\0';
    list += L'\0';
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

}  // namespace drop_test
