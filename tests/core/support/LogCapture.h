#pragma once
// Switches the debug log on into a scratch TEMP folder for one test and puts
// TEMP and HKCU\Software\Tervane\DebugEnabled back afterwards. A test file
// that uses it must carry the registry marker line.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Registry.h"
#include "runtime/UDebugLog.h"
#include "tests/TestSupport.h"

namespace testing_support {

class DebugLogCapture {
public:
    DebugLogCapture() {
        oldTemp_ = Environment(L"TEMP");
        keyExisted_ = rtl::Registry().KeyExists("\\Software\\Tervane");
        oldSwitch_ = ReadSwitch();
        SetEnvironmentVariableW(L"TEMP", dir_.Path().wstring().c_str());
        const DWORD on = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch, REG_DWORD, &on, sizeof on);
        DebugLogStartup();
        DebugLogInitialize();
    }
    ~DebugLogCapture() {
        DebugLogFinalize();
        if (!keyExisted_) {
            RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        } else if (oldSwitch_) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch, oldSwitch_->type, oldSwitch_->data.data(),
                            DWORD(oldSwitch_->data.size()));
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch);
        }
        SetEnvironmentVariableW(L"TEMP", oldTemp_ ? oldTemp_->c_str() : nullptr);
    }
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    bool Enabled() const { return IsDebugLogEnabled(); }

    // The lines written since the capture began, without their time stamp,
    // that begin with `prefix` (for example "ShellProcessItems: ").
    std::vector<std::string> Lines(const std::string& prefix = "") const {
        const auto bytes = ReadAll(dir_.Path() / "Tervane" / "tvmain-debug.txt");
        const std::string text(bytes.begin(), bytes.end());
        std::vector<std::string> out;
        for (std::string& line : rtl::SplitString(rtl::ReplaceAll(text, "\r\n", "\n"), '\n')) {
            // "dd.mm.yyyy hh:nn:ss " before the routine.
            if (line.size() < 20 || line[2] != '.' || line[5] != '.') continue;
            line.erase(0, 20);
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        }
        return out;
    }

    // The warning and error lines written since the capture began.
    std::vector<std::string> Problems() const {
        std::vector<std::string> out;
        for (std::string& line : Lines())
            if (line.find(" WARNING ") != std::string::npos || line.find(" ERROR ") != std::string::npos ||
                line.starts_with("WARNING ") || line.starts_with("ERROR "))
                out.push_back(std::move(line));
        return out;
    }

private:
    struct RawValue {
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    static constexpr const wchar_t* kKey = L"Software\\Tervane";
    static constexpr const wchar_t* kSwitch = L"DebugEnabled";

    static std::optional<std::wstring> Environment(const wchar_t* name) {
        std::wstring buf(32768, L'\0');
        SetLastError(0);
        const DWORD n = GetEnvironmentVariableW(name, buf.data(), DWORD(buf.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        buf.resize(n);
        return buf;
    }
    static std::optional<RawValue> ReadSwitch() {
        DWORD type = 0, size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, kSwitch, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        RawValue v{type, std::vector<BYTE>(size)};
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, kSwitch, RRF_RT_ANY | RRF_NOEXPAND, &type, v.data.data(), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        v.data.resize(size);
        return v;
    }

    ScratchDir dir_;
    std::optional<std::wstring> oldTemp_;
    bool keyExisted_ = false;
    std::optional<RawValue> oldSwitch_;
};

}  // namespace testing_support
