#include "rtl/win/Registry.h"

#include <cstring>
#include <cwchar>

#include "rtl/Utf.h"

namespace rtl {
namespace {

bool IsPredefined(HKEY key) {
    // HKEY_CLASSES_ROOT and its siblings: small constants from 0x80000000 up,
    // sign-extended to 64 bits.
    const auto v = reinterpret_cast<uintptr_t>(key);
    const uintptr_t high = uintptr_t(uint64_t(v) >> 32);
    const uint32_t low = uint32_t(v);
    return (high == 0 || high == 0xFFFFFFFFu) && low >= 0x80000000u && low < 0x80000100u;
}

// The path without the "\" at its ends.
std::string_view StripDelimiters(std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return path;
}

}  // namespace

bool RegKeyCloser::Close(HKEY key) noexcept { return IsPredefined(key) || RegCloseKey(key) == ERROR_SUCCESS; }

HKEY Registry::BaseFor(std::string_view path, std::wstring& relative) const {
    const bool fromRoot = !path.empty() && path.front() == '\\';
    relative = Utf8ToWide(StripDelimiters(path));
    return fromRoot || !current_ ? root_ : current_.Get();
}

bool Registry::OpenKey(std::string_view path, bool create) {
    std::wstring relative;
    const HKEY base = BaseFor(path, relative);
    std::string full(StripDelimiters(path));
    if (base != root_ && !currentPath_.empty()) full = full.empty() ? currentPath_ : currentPath_ + "\\" + full;

    RegKey key;
    if (create)
        status_ = RegCreateKeyExW(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                  nullptr, key.Put(), nullptr);
    else
        status_ = RegOpenKeyExW(base, relative.c_str(), 0, KEY_READ | KEY_WRITE, key.Put());
    if (status_ != ERROR_SUCCESS) key.Release();
    CloseKey();
    if (!key) return false;
    current_ = std::move(key);
    currentPath_ = std::move(full);
    return true;
}

void Registry::CloseKey() {
    current_.Reset();
    currentPath_.clear();
}

bool Registry::QueryValue(std::string_view name, DWORD& type, std::vector<uint8_t>& data) const {
    if (!current_) return false;
    const std::wstring wname = Utf8ToWide(name);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = DWORD(data.size());
        const LSTATUS rc =
            RegQueryValueExW(ValueKey(), wname.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_SUCCESS && (!data.empty() || size == 0)) {
            data.resize(size);
            return true;
        }
        // First call (size only), or the value grew in between.
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
        data.resize(size == 0 ? 1 : size);
    }
    return false;
}

bool Registry::ValueExists(std::string_view name) const { return ValueType(name).has_value(); }

std::optional<DWORD> Registry::ValueType(std::string_view name) const {
    DWORD type = 0;
    if (!current_ ||
        RegQueryValueExW(ValueKey(), Utf8ToWide(name).c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return type;
}

std::optional<int32_t> Registry::ReadInteger(std::string_view name) const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD)) return std::nullopt;
    int32_t v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

std::optional<std::string> Registry::ReadString(std::string_view name) const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    // Stored with or without its terminating zero; like other Windows
    // programs, the text ends at the first zero (one written inside it too).
    text.resize(std::wcslen(text.c_str()));
    return WideToUtf8(text);
}

std::optional<std::vector<uint8_t>> Registry::ReadBinary(std::string_view name) const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!QueryValue(name, type, data) || type != REG_BINARY) return std::nullopt;
    return data;
}

std::optional<TDateTime> Registry::ReadDate(std::string_view name) const {
    std::optional<std::vector<uint8_t>> data = ReadBinary(name);
    if (!data || data->size() != sizeof(TDateTime)) return std::nullopt;
    TDateTime v;
    std::memcpy(&v, data->data(), sizeof v);
    return v;
}

bool Registry::SetValue(std::string_view name, DWORD type, const void* data, size_t size) {
    status_ = current_ ? RegSetValueExW(ValueKey(), Utf8ToWide(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                                        DWORD(size))
                       : ERROR_INVALID_HANDLE;
    return status_ == ERROR_SUCCESS;
}

bool Registry::WriteInteger(std::string_view name, int32_t value) {
    return SetValue(name, REG_DWORD, &value, sizeof value);
}

bool Registry::WriteString(std::string_view name, std::string_view value) {
    const std::wstring text = Utf8ToWide(value);
    return SetValue(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool Registry::WriteBinary(std::string_view name, const std::vector<uint8_t>& data) {
    return SetValue(name, REG_BINARY, data.data(), data.size());
}

bool Registry::WriteDate(std::string_view name, TDateTime value) {
    return SetValue(name, REG_BINARY, &value, sizeof value);
}

bool Registry::DeleteValue(std::string_view name) {
    status_ = current_ ? RegDeleteValueW(ValueKey(), Utf8ToWide(name).c_str()) : ERROR_INVALID_HANDLE;
    return status_ == ERROR_SUCCESS;
}

std::vector<std::string> Registry::EnumNames(bool keys) const {
    std::vector<std::string> names;
    const HKEY key = ValueKey();
    if (!key) return names;
    DWORD maxKeyLen = 0, maxValueLen = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxKeyLen, nullptr, nullptr, &maxValueLen,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::wstring buf(size_t(keys ? maxKeyLen : maxValueLen) + 1, L'\0');
    DWORD i = 0;
    for (;;) {
        DWORD len = DWORD(buf.size());
        const LSTATUS rc = keys ? RegEnumKeyExW(key, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                                : RegEnumValueW(key, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA && buf.size() < 65536) {
            // A longer name was added since the query: grow and ask again.
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        names.push_back(WideToUtf8(std::wstring_view(buf.data(), len)));
        ++i;
    }
    return names;
}

std::vector<std::string> Registry::ValueNames() const { return EnumNames(false); }
std::vector<std::string> Registry::KeyNames() const { return EnumNames(true); }

bool Registry::HasSubKeys() const {
    DWORD subKeys = 0;
    return current_ &&
           RegQueryInfoKeyW(ValueKey(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys > 0;
}

bool Registry::KeyExists(std::string_view path) const {
    std::wstring relative;
    const HKEY base = BaseFor(path, relative);
    RegKey key;
    return RegOpenKeyExW(base, relative.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

bool Registry::DeleteKey(std::string_view path) {
    std::wstring relative;
    const HKEY base = BaseFor(path, relative);
    status_ = ERROR_INVALID_PARAMETER;
    if (relative.empty()) return false;
    {
        RegKey key;
        status_ = RegOpenKeyExW(base, relative.c_str(), 0, KEY_READ, key.Put());
        if (status_ != ERROR_SUCCESS) return false;
        DWORD subKeys = 0;
        status_ = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
        if (status_ != ERROR_SUCCESS) return false;
        if (subKeys > 0) {
            status_ = ERROR_ACCESS_DENIED;  // what RegDeleteKeyW says of a key with sub-keys
            return false;
        }
    }
    status_ = RegDeleteKeyW(base, relative.c_str());
    return status_ == ERROR_SUCCESS;
}

bool Registry::DeleteTree(std::string_view path) {
    std::wstring relative;
    const HKEY base = BaseFor(path, relative);
    // An empty path would empty the base key instead of deleting it.
    status_ = relative.empty() ? ERROR_INVALID_PARAMETER : RegDeleteTreeW(base, relative.c_str());
    return status_ == ERROR_SUCCESS;
}

}  // namespace rtl
