// A stand-in for the shell extension, for tests only: it creates the named
// map and event, writes the count and the payload, starts the program with
// the two switches (or any argument list it is given), waits for the event
// and reports what happened, one "key=value" line at a time.
//
//   shellext-standin [options] [-- program arguments]
//   --program PATH       the program to start (default: app\tervane.exe of the build tree)
//   --map-size N         a committed map of N bytes (default 65536)
//   --map-reserve N      a map of N bytes whose pages are only reserved
//   --no-map             no map at all
//   --count N            the count written (default: the payload's size)
//   --payload TEXT       the payload, as UTF-8 (default: empty)
//   --payload-file PATH  the payload's bytes from a file
//   --no-event           create no event
//   --close-event        create the event and close it before the start
//   --rest TEXT          the names' common rest (default: a fresh braced GUID)
//   --wait MS            how long to wait for the event (default 30000)
//   --then close|leave|wait  afterwards close the program's windows and wait
//                        for its end (default), leave it running, or wait
//                        for it to end by itself
//   --exit-wait MS       how long to wait for the program's end (default 60000)
//   --report PATH        write the report there (default: standard output)
// In the program arguments %MAP%, %EVENT% and %REST% stand for the names.
//
// Report lines: map=, event=, program_pid=, signalled=yes|no, signal_ms=,
// window=yes|no, exit_code= (a number, or "running"), error=.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "tests/app/standin/HandOffObjects.h"
#include "tests/app/support/CommandLine.h"
#include "tests/app/support/UiDriver.h"

namespace {

namespace fs = std::filesystem;
using handoff_test::MapKind;

struct Options {
    std::wstring program;
    MapKind kind = MapKind::Committed;
    uint64_t mapSize = 65536;
    bool countGiven = false;
    uint32_t count = 0;
    std::string payload;
    bool createEvent = true;
    bool closeEvent = false;
    std::wstring rest;
    DWORD waitMs = 30000;
    std::wstring then = L"close";
    DWORD exitWaitMs = 60000;
    std::wstring report;
    bool argsGiven = false;
    std::vector<std::wstring> args;
};

FILE* g_report = stdout;

void Report(const std::string& key, const std::string& value) {
    std::fprintf(g_report, "%s=%s\n", key.c_str(), value.c_str());
    std::fflush(g_report);
}

std::wstring DefaultProgram() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    fs::path dir = fs::path(std::wstring(self, n)).parent_path();
    for (int up = 0; up < 4; ++up, dir = dir.parent_path()) {
        const fs::path candidate = dir / L"app" / L"tervane.exe";
        if (fs::exists(candidate)) return candidate.wstring();
    }
    return L"tervane.exe";
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

bool ParseOptions(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const auto value = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : L""; };
        if (a == L"--") {
            o.argsGiven = true;
            for (++i; i < argc; ++i) o.args.push_back(argv[i]);
        } else if (a == L"--program") {
            o.program = value();
        } else if (a == L"--map-size") {
            o.kind = MapKind::Committed;
            o.mapSize = std::stoull(value());
        } else if (a == L"--map-reserve") {
            o.kind = MapKind::ReservedOnly;
            o.mapSize = std::stoull(value());
        } else if (a == L"--no-map") {
            o.kind = MapKind::None;
        } else if (a == L"--count") {
            o.countGiven = true;
            o.count = uint32_t(std::stoul(value()));
        } else if (a == L"--payload") {
            o.payload = rtl::WideToUtf8(value());
        } else if (a == L"--payload-file") {
            std::ifstream f(fs::path(value()), std::ios::binary);
            if (!f) return false;
            o.payload.assign(std::istreambuf_iterator<char>(f), {});
        } else if (a == L"--no-event") {
            o.createEvent = false;
        } else if (a == L"--close-event") {
            o.closeEvent = true;
        } else if (a == L"--rest") {
            o.rest = value();
        } else if (a == L"--wait") {
            o.waitMs = DWORD(std::stoul(value()));
        } else if (a == L"--then") {
            o.then = value();
        } else if (a == L"--exit-wait") {
            o.exitWaitMs = DWORD(std::stoul(value()));
        } else if (a == L"--report") {
            o.report = value();
        } else {
            return false;
        }
    }
    return o.then == L"close" || o.then == L"leave" || o.then == L"wait";
}

int Run(const Options& o) {
    const std::wstring rest = o.rest.empty() ? handoff_test::NewNameRest() : o.rest;
    const std::wstring mapName = handoff_test::MapName(rest), eventName = handoff_test::EventName(rest);
    Report("map", rtl::WideToUtf8(mapName));
    Report("event", rtl::WideToUtf8(eventName));

    const uint32_t count = o.countGiven ? o.count : uint32_t(o.payload.size());
    const rtl::KernelHandle map = handoff_test::CreateHandOffMap(mapName, o.kind, o.mapSize, count, o.payload);
    if (o.kind != MapKind::None && !map) {
        Report("error", "cannot create the map");
        return 3;
    }
    rtl::KernelHandle event;
    if (o.createEvent) {
        event = handoff_test::CreateHandOffEvent(eventName);
        if (!event) {
            Report("error", "cannot create the event");
            return 3;
        }
        if (o.closeEvent) event.Close();
    }

    std::vector<std::wstring> args = o.args;
    if (!o.argsGiven) args = {L"--tv-ipc-map=%MAP%", L"--tv-ipc-event=%EVENT%"};
    std::wstring command = testing_support::QuoteArgument(o.program.empty() ? DefaultProgram() : o.program);
    for (std::wstring a : args) {
        a = ReplaceAll(ReplaceAll(ReplaceAll(a, L"%MAP%", mapName), L"%EVENT%", eventName), L"%REST%", rest);
        command += L" " + testing_support::QuoteArgument(a);
    }

    // The program gets no handles of ours: it must not hold the report open.
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const ULONGLONG started = GetTickCount64();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        Report("error", "cannot start the program (" + std::to_string(GetLastError()) + ")");
        return 3;
    }
    const rtl::KernelHandle process(pi.hProcess), thread(pi.hThread);
    Report("program_pid", std::to_string(pi.dwProcessId));

    // The program signals before it opens any window, so a window (or its
    // end) without the signal means the signal will not come.
    bool signalled = false, window = false;
    const auto isSignalled = [&] { return event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0; };
    ui::WaitUntil(
        [&] {
            signalled = isSignalled();
            if (signalled) return true;
            window = !ui::TopLevelWindows(pi.dwProcessId).empty();
            const bool ended = WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
            if (window || ended) signalled = isSignalled();
            return window || ended;
        },
        o.waitMs);
    Report("signalled", signalled ? "yes" : "no");
    if (signalled) Report("signal_ms", std::to_string(GetTickCount64() - started));

    if (o.then == L"leave") {
        Report("exit_code", "running");
        return 0;
    }
    if (o.then == L"close") {
        window = ui::WaitUntil([&] { return !ui::TopLevelWindows(pi.dwProcessId).empty() ||
                                            WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0; },
                               o.exitWaitMs) &&
                 !ui::TopLevelWindows(pi.dwProcessId).empty();
        Report("window", window ? "yes" : "no");
        for (HWND w : ui::TopLevelWindows(pi.dwProcessId)) ui::CloseWindow(w);
    }
    if (WaitForSingleObject(process.Get(), o.exitWaitMs) != WAIT_OBJECT_0) {
        Report("error", "the program did not end");
        TerminateProcess(process.Get(), 255);
        WaitForSingleObject(process.Get(), 5000);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.Get(), &exitCode);
    Report("exit_code", std::to_string(exitCode));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    bool ok = false;
    try {
        ok = ParseOptions(argc, argv, o);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "shellext-standin: bad option (see the head of its source)\n");
        return 2;
    }
    if (!o.report.empty()) {
        g_report = _wfopen(o.report.c_str(), L"wb");
        if (!g_report) return 2;
    }
    const int rc = Run(o);
    if (g_report != stdout) std::fclose(g_report);
    return rc;
}
