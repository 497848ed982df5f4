#include "runtime/UDebugLog.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "rtl/Clock.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Registry.h"

namespace {

// A Windows critical section that lives as long as the object.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

class Locked {
public:
    explicit Locked(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~Locked() { section_.Leave(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CriticalSection& section_;
};

constexpr const char* kSwitchName = "DebugEnabled";
constexpr const char* kBanner =
    "\r\n---------------------------\r\nnew instance started\r\n---------------------------\r\n\r\n";

std::unique_ptr<CriticalSection> g_lock;
std::atomic<bool> g_enabled{false};
std::string g_path;  // guarded by g_lock

// The log file opened for appending only: every write lands at the end of
// the file as it is then, also when another process writes the same file.
rtl::FileHandle OpenForAppend(const std::string& path) {
    return rtl::FileHandle(CreateFileW(rtl::Utf8ToWide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool PrepareDebugLogFile(const std::string& path) {
    if (path.empty()) return false;
    try {
        const std::filesystem::path folder = std::filesystem::path(rtl::Utf8ToWide(path)).parent_path();
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            if (!std::filesystem::is_directory(folder, ec)) return false;
        }
    } catch (...) {
        return false;
    }
    return OpenForAppend(path).IsValid();
}

// Caller holds the lock.
void AppendToDebugLog(const std::string& text, bool flush) {
    if (text.empty()) return;
    rtl::FileHandle file = OpenForAppend(g_path);
    bool ok = file.IsValid();
    size_t done = 0;
    while (ok && done < text.size()) {
        DWORD written = 0;
        ok = WriteFile(file.Get(), text.data() + done, DWORD(text.size() - done), &written, nullptr) && written > 0;
        done += written;
    }
    if (ok && flush) ok = FlushFileBuffers(file.Get()) != 0;
    if (!ok) g_enabled = false;
}

bool IsDebugEnabledInRegistry(const rtl::Registry& reg) {
    const std::optional<int32_t> v = reg.ReadInteger(kSwitchName);
    return v && *v != 0;
}

void WriteDebugLogBanner() {
    if (!g_enabled || !g_lock) return;
    Locked lock(*g_lock);
    if (g_enabled && !g_path.empty()) AppendToDebugLog(kBanner, true);
}

}  // namespace

void DebugLogStartup() {
    if (!g_lock) g_lock = std::make_unique<CriticalSection>();
}

void DebugLogShutdown() {
    g_enabled = false;
    g_path.clear();
    g_lock.reset();
}

std::string GetDebugLogPath() {
    std::wstring temp(MAX_PATH, L'\0');
    DWORD n = GetEnvironmentVariableW(L"TEMP", temp.data(), DWORD(temp.size()));
    if (n >= temp.size()) {
        temp.resize(n);
        n = GetEnvironmentVariableW(L"TEMP", temp.data(), DWORD(temp.size()));
    }
    if (n == 0 || n >= temp.size()) return std::string();
    temp.resize(n);
    std::string path = rtl::WideToUtf8(temp);
    if (path.back() != '\\') path += '\\';
    return path + "Tervane\\tvmain-debug.txt";
}

void DebugLogInitialize() {
    if (!g_lock) return;
    std::string path;
    {
        Locked lock(*g_lock);
        g_enabled = false;
        g_path.clear();
        try {
            rtl::Registry reg;
            if (!reg.OpenKey(ProductKey, true)) return;
            if (!reg.ValueExists(kSwitchName)) reg.WriteInteger(kSwitchName, 0);
            if (!IsDebugEnabledInRegistry(reg)) return;
            g_path = GetDebugLogPath();
            g_enabled = PrepareDebugLogFile(g_path);
            path = g_path;
        } catch (...) {
            g_enabled = false;
            g_path.clear();
        }
    }
    WriteDebugLogBanner();
    DebugLogInfo("Debug logging initialized", "DebugLogInitialize");
    DebugLogInfo("Process ID: " + std::to_string(GetCurrentProcessId()), "DebugLogInitialize");
    DebugLogInfo("Log file: " + path, "DebugLogInitialize");
}

void DebugLogFinalize() {
    DebugLogInfo("Debug logging finalized", "DebugLogFinalize");
    if (!g_lock) return;
    Locked lock(*g_lock);
    g_enabled = false;
    g_path.clear();
}

std::string FormatLogTimestamp(rtl::TDateTime value) {
    try {
        return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", value, rtl::DefaultFormatSettings());
    } catch (...) {
        return std::string();
    }
}

std::string FormatDebugLogLine(rtl::TDateTime when, std::string_view level, std::string_view message,
                               std::string_view routine) {
    std::string line = FormatLogTimestamp(when);
    if (!routine.empty()) {
        line += ' ';
        line += routine;
        line += ':';
    }
    const std::string_view word = rtl::TrimView(level);
    if (!word.empty()) {
        line += ' ';
        line += word;
    }
    line += ' ';
    line += message;
    line += "\r\n";
    return line;
}

void DebugLogWrite(const std::string& level, const std::string& message, const std::string& routine) {
    if (!g_enabled || !g_lock) return;
    try {
        Locked lock(*g_lock);
        if (!g_enabled || g_path.empty()) return;
        AppendToDebugLog(FormatDebugLogLine(rtl::Now(), level, message, routine), !rtl::TrimView(level).empty());
    } catch (...) {
        g_enabled = false;
    }
}

void DebugLogInfo(const std::string& message, const std::string& routine) { DebugLogWrite("", message, routine); }

void DebugLogWarning(const std::string& message, const std::string& routine) {
    DebugLogWrite("WARNING", message, routine);
}

void DebugLogError(const std::string& message, const std::exception* error, const std::string& routine) {
    if (!g_enabled) return;
    try {
        const std::string text = error ? message + ": " + rtl::ExceptionClassName(*error) + " - " + error->what()
                                       : message + ": unknown exception";
        DebugLogWrite("ERROR", text, routine);
    } catch (...) {
    }
}

bool IsDebugLogEnabled() { return g_enabled; }
