#pragma once
// Helpers for tests that work on the program's registry key: a backup of the
// keys a test touches, restored when it ends, and a reader of the debug-log
// lines written meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rtl/Utf.h"
#include "rtl/win/Registry.h"
#include "runtime/UDebugLog.h"

namespace registry_test {

// Copies HKCU\<path> aside on construction and puts it back as it was (or
// removes it, when it did not exist) on destruction.
class KeyBackup {
public:
    explicit KeyBackup(std::wstring path) : path_(std::move(path)), backup_(L"Software\\TvTestBackup\\" + Leaf()) {
        RegDeleteTreeW(HKEY_CURRENT_USER, backup_.c_str());
        rtl::RegKey src;
        existed_ = RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, src.Put()) == ERROR_SUCCESS;
        if (!existed_) return;
        rtl::RegKey dst(Create(backup_));
        saved_ = dst && RegCopyTreeW(src.Get(), nullptr, dst.Get()) == ERROR_SUCCESS;
        EXPECT_TRUE(saved_) << "cannot back up the registry key";
    }
    ~KeyBackup() {
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        if (existed_ && saved_) {
            rtl::RegKey src;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, backup_.c_str(), 0, KEY_READ, src.Put()) == ERROR_SUCCESS) {
                rtl::RegKey dst(Create(path_));
                if (dst) RegCopyTreeW(src.Get(), nullptr, dst.Get());
            }
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, backup_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TvTestBackup");  // only when empty
    }
    KeyBackup(const KeyBackup&) = delete;
    KeyBackup& operator=(const KeyBackup&) = delete;

private:
    std::wstring Leaf() const {
        const size_t slash = path_.rfind(L'\\');
        return slash == std::wstring::npos ? path_ : path_.substr(slash + 1);
    }
    static HKEY Create(const std::wstring& path) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return nullptr;
        return key;
    }

    std::wstring path_;
    std::wstring backup_;
    bool existed_ = false;
    bool saved_ = false;
};

inline void DeleteTree(const std::wstring& path) { RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); }

}  // namespace registry_test
