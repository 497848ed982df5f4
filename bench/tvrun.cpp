// tvrun: runs the engine without the window, on the stored profile, and
// prints one tab-separated line per report row, the run's counters, the time
// and the peak working set.
//
//   tvrun [--simulate] [--profile] [--verb N] [--store KEY=VALUE]... [PATH...]
//   tvrun [--simulate] [--profile] [--store KEY=VALUE]... --text SELECTION_TEXT
//
// --profile adds, on the error output, the time of each phase, of the disk
// calls and of the report rows, and the process's CPU times.
// --store changes the stored profile before the run (and is all that is done
// when no path is given). Keys: readonly, hidden, archive, system, compress,
// index (0 clear, 1 set, 2 leave); subdir (0/1); target (all, files,
// folders); created, modified, accessed, photo ("YYYY-MM-DD hh:mm:ss", or
// "off");
// defaults (any value: the whole profile to its defaults first).
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramModules.h"
#include "core/UAppContext.h"
#include "core/UDiskPrimitives.h"
#include "core/UProcess.h"
#include "core/UProcessResult.h"
#include "core/USettingsStore.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/Random.h"
#include "rtl/Utf.h"
#include "runtime/UDebugLog.h"
#include "runtime/UMessages.h"
#include "runtime/UUtils.h"

using rtl::TDateTime;

namespace {

// ---- Output -----------------------------------------------------------------

// Buffered UTF-8 output: WriteConsoleW on a console, the bytes otherwise.
class Output {
public:
    explicit Output(DWORD which) : handle_(GetStdHandle(which)) {
        DWORD mode = 0;
        console_ = handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr && GetConsoleMode(handle_, &mode);
    }
    ~Output() { Flush(); }
    Output& operator<<(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= 1 << 16) Flush();
        return *this;
    }
    void Flush() {
        if (buffer_.empty() || handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
            buffer_.clear();
            return;
        }
        if (console_) {
            const std::wstring wide = rtl::Utf8ToWide(buffer_);
            DWORD written = 0;
            WriteConsoleW(handle_, wide.data(), DWORD(wide.size()), &written, nullptr);
        } else {
            const char* p = buffer_.data();
            size_t left = buffer_.size();
            while (left > 0) {
                DWORD written = 0;
                if (!WriteFile(handle_, p, DWORD(left), &written, nullptr) || written == 0) break;
                p += written;
                left -= written;
            }
        }
        buffer_.clear();
    }

private:
    HANDLE handle_;
    bool console_ = false;
    std::string buffer_;
};

// ---- Cancel ---------------------------------------------------------------

std::atomic<TAppContext*> g_context{nullptr};

BOOL WINAPI CtrlHandler(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (TAppContext* context = g_context.load()) context->RunState = stCancelRequested;
    return TRUE;
}

// ---- Profile --------------------------------------------------------------

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double TicksToMs(int64_t ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(ticks) * 1000.0 / double(frequency.QuadPart);
}

// Time and count of one kind of call.
struct Meter {
    int64_t Ticks = 0;
    int64_t Calls = 0;
    template <class F>
    auto operator()(F&& f) {
        const int64_t start = ::Ticks();
        struct Add {
            Meter& m;
            int64_t start;
            ~Add() {
                m.Ticks += ::Ticks() - start;
                ++m.Calls;
            }
        } add{*this, start};
        return f();
    }
};

// The real disk calls, timed.
class TimedDiskApi : public TDiskApi {
public:
    Meter Open, Attributes, Compression, DateTime, Rename;
    HANDLE OpenItem(const std::string& path) override {
        return Open([&] { return TDiskApi::OpenItem(path); });
    }
    bool SetAttributes(const std::string& path, uint32_t attributes) override {
        return Attributes([&] { return TDiskApi::SetAttributes(path, attributes); });
    }
    bool SetCompression(HANDLE handle, uint16_t format) override {
        return Compression([&] { return TDiskApi::SetCompression(handle, format); });
    }
    bool SetDateTime(HANDLE handle, const FILETIME& creation, const FILETIME& lastAccess,
                     const FILETIME& lastWrite) override {
        return DateTime([&] { return TDiskApi::SetDateTime(handle, creation, lastAccess, lastWrite); });
    }
    bool RenameItem(const std::string& oldPath, const std::string& newPath) override {
        return Rename([&] { return TDiskApi::RenameItem(oldPath, newPath); });
    }
};

std::string Ms(double ms) { return rtl::FloatToStrFixed(ms, 1) + " ms"; }

std::string MeterText(const char* name, const Meter& m) {
    return std::string(name) + " " + Ms(TicksToMs(m.Ticks)) + " (" + rtl::IntToStr(m.Calls) + " calls)";
}

double FileTimeMs(const FILETIME& t) {
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
}

// ---- Arguments ------------------------------------------------------------

struct Options {
    bool Simulate = false;
    bool Profile = false;
    int32_t Verb = svDefault;
    bool HasText = false;
    std::string Text;
    std::vector<std::string> Paths;
    std::vector<std::string> Stores;
};

const char* kUsage =
    "usage: tvrun [--simulate] [--verb N] [--store KEY=VALUE]... PATH...\n"
    "       tvrun [--simulate] [--store KEY=VALUE]... --text SELECTION_TEXT\n";

bool ParseArguments(int argc, wchar_t** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = rtl::WideToUtf8(argv[i]);
        auto next = [&](std::string& value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = rtl::WideToUtf8(argv[++i]);
            return true;
        };
        std::string value;
        if (arg == "--simulate") {
            options.Simulate = true;
        } else if (arg == "--profile") {
            options.Profile = true;
        } else if (arg == "--verb") {
            if (!next(value)) return false;
            if (!rtl::TryStrToInt(value, options.Verb) || options.Verb < svDefault || options.Verb > svUseSaved) {
                error = "bad verb: " + value;
                return false;
            }
        } else if (arg == "--store") {
            if (!next(value)) return false;
            options.Stores.push_back(value);
        } else if (arg == "--text") {
            if (!next(options.Text)) return false;
            options.HasText = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) options.Paths.push_back(rtl::WideToUtf8(argv[i]));
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            error = "unknown option: " + arg;
            return false;
        } else {
            options.Paths.push_back(arg);
        }
    }
    if (options.HasText && !options.Paths.empty()) {
        error = "--text takes no paths";
        return false;
    }
    return true;
}

// "YYYY-MM-DD hh:mm:ss" (or with a "T" between date and time).
bool ParseDateTime(std::string_view text, TDateTime& out) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return false;
    int32_t part[6];
    const size_t at[6] = {0, 5, 8, 11, 14, 17};
    const size_t len[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k)
        if (!rtl::TryStrToInt(text.substr(at[k], len[k]), part[k])) return false;
    return rtl::TryEncodeDateTime(part[0], part[1], part[2], part[3], part[4], part[5], 0, out);
}

// One KEY=VALUE change of the profile.
bool ApplyStore(TProcessProfile& profile, const std::string& item, std::string& error) {
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    int32_t number = 0;
    const bool isNumber = rtl::TryStrToInt(value, number);
    struct StateKey {
        const char* Name;
        int32_t TProcessProfile::*Field;
    };
    static const StateKey states[] = {{"readonly", &TProcessProfile::ReadOnly}, {"hidden", &TProcessProfile::Hidden},
                                      {"archive", &TProcessProfile::Archive},   {"system", &TProcessProfile::System},
                                      {"compress", &TProcessProfile::Compress}, {"index", &TProcessProfile::Index}};
    for (const StateKey& s : states) {
        if (key != s.Name) continue;
        if (!isNumber || number < asClear || number > asIgnored) break;
        profile.*s.Field = number;
        return true;
    }
    if (key == "defaults") {
        profile.SetDefaults();
        return true;
    }
    if (key == "subdir" && isNumber) {
        profile.SubDir = number != 0;
        return true;
    }
    if (key == "target") {
        if (value == "all") profile.ProcessTarget = ptAll;
        else if (value == "files") profile.ProcessTarget = ptFiles;
        else if (value == "folders") profile.ProcessTarget = ptFolders;
        else {
            error = "bad target: " + value;
            return false;
        }
        return true;
    }
    TTimestampProfile* target = key == "created"    ? &profile.DateTime.Created
                                : key == "modified" ? &profile.DateTime.Modified
                                : key == "accessed" ? &profile.DateTime.Accessed
                                : key == "photo"    ? &profile.DateTime.Photo
                                                    : nullptr;
    if (target) {
        if (value == "off") {
            target->Date = target->Time = false;
            target->Advanced = false;
        } else {
            TDateTime when = 0;
            if (!ParseDateTime(value, when)) {
                error = "bad date: " + value;
                return false;
            }
            target->Advanced = false;
            target->Date = target->Time = true;
            target->Value = when;
        }
        TDateTimeProfile& dt = profile.DateTime;
        dt.Enabled = dt.Created.IsActive() || dt.Modified.IsActive() || dt.Accessed.IsActive() || dt.Photo.IsActive();
        return true;
    }
    error = "bad store item: " + item;
    return false;
}

// ---- The run --------------------------------------------------------------

void AppendRow(std::string& line, const TLogData& d) {
    line += d.Success ? "1" : "0";
    for (const std::string* text : {&d.FolderBefore, &d.FolderAfter, &d.FileNameBefore, &d.FileNameAfter,
                                    &d.AttributesBefore, &d.AttributesAfter, &d.CreatedBefore, &d.CreatedAfter,
                                    &d.ModifiedBefore, &d.ModifiedAfter, &d.AccessedBefore, &d.AccessedAfter,
                                    &d.PhotoBefore, &d.PhotoAfter}) {
        line += '\t';
        line += *text;
    }
    line += '\n';
}

std::string SelectionText(const Options& options) {
    if (options.HasText) return options.Text;
    std::string text = rtl::IntToStr(NoShellPosition) + "|" + rtl::IntToStr(NoShellPosition) + "|" +
                       rtl::IntToStr(options.Verb) + "|";
    for (const std::string& path : options.Paths) text += path + "|";
    return text;
}

int64_t PeakWorkingSetKb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return -1;
    return int64_t(counters.PeakWorkingSetSize / 1024);
}

int Run(const Options& options, LARGE_INTEGER started) {
    Output out(STD_OUTPUT_HANDLE);
    Output err(STD_ERROR_HANDLE);
    const int64_t tStartups = Ticks();

    TAppContext context;
    LoadSettings(context);
    const int64_t tSettings = Ticks();
    TimedDiskApi timedDisk;
    if (options.Profile) context.DiskApi = &timedDisk;
    context.Profile->Simulate = options.Simulate;

    if (!options.Stores.empty()) {
        for (const std::string& item : options.Stores) {
            std::string error;
            if (!ApplyStore(*context.Profile, item, error)) {
                err << "tvrun: " << error << "\n";
                return 2;
            }
        }
        if (!WriteProperties(*context.Profile)) {
            err << "tvrun: the profile could not be stored\n";
            return 1;
        }
        if (!options.HasText && options.Paths.empty()) return 0;
    }

    const int64_t tStored = Ticks();
    context.ShellProcessItems(SelectionText(options));
    const int64_t tSelection = Ticks();

    std::string line;
    Meter rows;
    context.OnLogData = [&](const TLogData& data, TRunState state) {
        if (state == stPrepared || state == stFinishing) return;
        rows([&] {
            line.clear();
            AppendRow(line, data);
            out << line;
        });
    };
    g_context.store(&context);
    SetConsoleCtrlHandler(CtrlHandler, TRUE);
    context.RunState = stPrepared;
    const int64_t tRun = Ticks();
    ProcessSelection(&context, TRunHooks{});
    const int64_t tDone = Ticks();
    SetConsoleCtrlHandler(CtrlHandler, FALSE);
    g_context.store(nullptr);

    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const int64_t elapsedMs = (now.QuadPart - started.QuadPart) * 1000 / frequency.QuadPart;

    const TProcessResult& r = *context.Result;
    out << "files: excluded=" << rtl::IntToStr(r.FilesExcluded) << " succeeded=" << rtl::IntToStr(r.FilesSucceeded)
        << " failed=" << rtl::IntToStr(r.FilesFailed) << "; folders: excluded=" << rtl::IntToStr(r.FoldersExcluded)
        << " succeeded=" << rtl::IntToStr(r.FoldersSucceeded) << " failed=" << rtl::IntToStr(r.FoldersFailed)
        << "\n";
    out << "elapsed_ms=" << rtl::IntToStr(elapsedMs) << " peak_kb=" << rtl::IntToStr(PeakWorkingSetKb()) << "\n";
    if (options.Profile) {
        out.Flush();
        const double run = TicksToMs(tDone - tRun);
        const double disk = TicksToMs(timedDisk.Open.Ticks + timedDisk.Attributes.Ticks + timedDisk.Compression.Ticks +
                                      timedDisk.DateTime.Ticks + timedDisk.Rename.Ticks);
        err << "profile: start-up " << Ms(TicksToMs(tStartups - started.QuadPart)) << ", settings "
            << Ms(TicksToMs(tSettings - tStartups)) << ", profile store " << Ms(TicksToMs(tStored - tSettings))
            << ", selection " << Ms(TicksToMs(tSelection - tStored)) << ", run " << Ms(run) << "\n";
        err << "profile: run = disk calls " << Ms(disk) << " [" << MeterText("open", timedDisk.Open) << ", "
            << MeterText("set time", timedDisk.DateTime) << ", " << MeterText("set attributes", timedDisk.Attributes)
            << "] + report rows " << Ms(TicksToMs(rows.Ticks)) << " (" << rtl::IntToStr(rows.Calls)
            << ") + the rest (walk, item reads, report texts, close) " << Ms(run - disk - TicksToMs(rows.Ticks))
            << "\n";
        FILETIME creation, exit, kernel, user;
        if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
            err << "profile: process cpu user " << Ms(FileTimeMs(user)) << ", kernel " << Ms(FileTimeMs(kernel))
                << "\n";
    }
    context.DiskApi = nullptr;
    context.RunState = stReady;
    if (r.Cancelled) return 3;
    return r.FilesFailed + r.FoldersFailed > 0 ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);

    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error) ||
        (!options.HasText && options.Paths.empty() && options.Stores.empty())) {
        Output err(STD_ERROR_HANDLE);
        if (!error.empty()) err << "tvrun: " << error << "\n";
        err << kUsage;
        return 2;
    }

    StartProgramModules();

    int exitCode = 0;
    if (!IsWindows10OrNewer()) {
        Output(STD_ERROR_HANDLE) << MSG_UnsupportedWindows << "\n";
        exitCode = 1;
    } else {
        rtl::Randomize();
        DebugLogInitialize();
        try {
            exitCode = Run(options, started);
        } catch (const std::exception& e) {
            DebugLogError("Unhandled tvrun exception", &e, "wmain");
            Output(STD_ERROR_HANDLE) << "tvrun: " << e.what() << "\n";
            exitCode = 4;
        }
        DebugLogFinalize();
    }

    StopProgramModules();
    return exitCode;
}
