#pragma once
// A small registry class over the Win32 registry, by default on
// HKEY_CURRENT_USER. It adds no policy: reads give nullopt for a value that
// is missing or of another type than asked for, writes and deletions return
// whether Windows did them, and nothing is logged.
//
// Paths use "\" between key names. A path that begins with "\" is taken from
// the root; any other path from the open key (from the root while none is
// open). Value and sub-key operations work on the open key and fail (nullopt,
// False, nothing listed) while none is open. LastStatus() tells why a change
// was refused.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/win/Handles.h"

namespace rtl {

class Registry {
public:
    explicit Registry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

    // Opens the key of `path` in place of the open one, creating it and any
    // missing parent when `create` is set. On failure no key is open, so
    // later value writes cannot land in another key.
    bool OpenKey(std::string_view path, bool create);
    void CloseKey();
    bool IsOpen() const { return static_cast<bool>(current_); }
    // The open key's path below the root, without a leading "\"; empty when
    // none is open.
    const std::string& CurrentPath() const { return currentPath_; }

    // Values of the open key. A name "" is the key's default value.
    bool ValueExists(std::string_view name) const;
    // The value's REG_* type code.
    std::optional<DWORD> ValueType(std::string_view name) const;
    std::optional<int32_t> ReadInteger(std::string_view name) const;             // REG_DWORD
    // REG_SZ, REG_EXPAND_SZ (unexpanded), up to the first zero character.
    std::optional<std::string> ReadString(std::string_view name) const;
    std::optional<std::vector<uint8_t>> ReadBinary(std::string_view name) const;  // REG_BINARY
    // REG_BINARY of exactly 8 bytes: the day count as stored in memory.
    std::optional<TDateTime> ReadDate(std::string_view name) const;

    bool WriteInteger(std::string_view name, int32_t value);
    bool WriteString(std::string_view name, std::string_view value);
    bool WriteBinary(std::string_view name, const std::vector<uint8_t>& data);
    bool WriteDate(std::string_view name, TDateTime value);
    bool DeleteValue(std::string_view name);

    std::vector<std::string> ValueNames() const;
    std::vector<std::string> KeyNames() const;  // the open key's direct sub-keys
    bool HasSubKeys() const;

    // Keys by path, with the path rule above.
    bool KeyExists(std::string_view path) const;
    // Deletes the key only when it has no sub-keys (its values go with it).
    bool DeleteKey(std::string_view path);
    // Deletes the key with all its sub-keys and values.
    bool DeleteTree(std::string_view path);

    // The system's status of the last key opening, write or deletion
    // (ERROR_SUCCESS when it was done); a value operation while no key is
    // open gives ERROR_INVALID_HANDLE.
    LSTATUS LastStatus() const { return status_; }

private:
    // The key a path starts from and the path's text below it.
    HKEY BaseFor(std::string_view path, std::wstring& relative) const;
    HKEY ValueKey() const { return current_.Get(); }
    bool QueryValue(std::string_view name, DWORD& type, std::vector<uint8_t>& data) const;
    bool SetValue(std::string_view name, DWORD type, const void* data, size_t size);
    std::vector<std::string> EnumNames(bool keys) const;

    HKEY root_;
    RegKey current_;
    std::string currentPath_;
    LSTATUS status_ = ERROR_SUCCESS;
};

}  // namespace rtl
