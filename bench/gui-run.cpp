// gui-run: one simulated run through the real main window, as bench/gui-bench
// drives it: the window is started on one selected folder, the run goes
// through the Apply button with simulation and detailed logging on, then the
// success list is sorted by a date column and by a text column through its
// column headers and the three reports are exported.
//
//   gui-run TREE_FOLDER EXPORT_FOLDER
// prints one line: ready_ms run_ms rows sort_date_ms sort_text_ms export_ms peak_kb
//
//   gui-run --handoff FOLDER COUNT
// hands the first COUNT files of FOLDER to a new main window as the shell
// extension does (one path per field) and prints the time from the hand-off
// to the window shown and idle: handoff_ms items start_ms (process start to
// the hand-off)
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "app/UREP_Form.h"
#include "rtl/Utf.h"

namespace {

double NowMs() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Milliseconds since the process was created.
double SinceProcessStart() {
    FILETIME creation, exit, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return double(ticks(now) - ticks(creation)) / 10000.0;
}

int64_t PeakWorkingSetKb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return -1;
    return int64_t(counters.PeakWorkingSetSize / 1024);
}

// Handles every waiting message, so the window is shown and idle.
void UntilIdle() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) tk::Application().ProcessMessages();
}

// A click on a column header of the list, scrolled into view first.
void ClickHeader(HWND list, int column) {
    HWND header = HWND(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), LPARAM(&r));
    POINT origin{};
    SendMessageW(list, LVM_GETORIGIN, 0, LPARAM(&origin));
    SendMessageW(list, LVM_SCROLL, WPARAM(r.left - origin.x), 0);
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), LPARAM(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
    UpdateWindow(list);
}

// The selection text of the first `count` files of the folder.
std::string HandOffText(const std::wstring& folder, int count, int& listed) {
    std::string text = "-99999|-99999|0|";
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    listed = 0;
    if (search == INVALID_HANDLE_VALUE) return text;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        text += rtl::WideToUtf8(folder + L"\\" + entry.cFileName) + "|";
        ++listed;
    } while (listed < count && FindNextFileW(search, &entry));
    FindClose(search);
    return text;
}

int HandOff(const std::wstring& folder, int count) {
    int listed = 0;
    const double listStart = NowMs();
    const std::string text = HandOffText(folder, count, listed);
    // The listing stands in for the shell extension's side: not counted.
    const double listMs = NowMs() - listStart;
    StartProgramModules();
    int rc = 0;
    {
        const double startMs = SinceProcessStart() - listMs;
        const double t = NowMs();
        TMN_Form form;
        form.InitializeApplication(text);
        form.Show();
        UntilIdle();
        const double handOffMs = NowMs() - t;
        const int items = form.AppContext()->Scope->Count();
        std::printf("handoff_ms=%.0f items=%d start_ms=%.0f\n", handOffMs, items, startMs);
        if (items != listed) rc = 1;
        form.AppContext()->SaveOnExit = false;
    }
    StopProgramModules();
    return rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && std::wstring_view(argv[1]) == L"--handoff") return HandOff(argv[2], _wtoi(argv[3]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: gui-run TREE_FOLDER EXPORT_FOLDER\n");
        return 2;
    }
    const std::string tree = rtl::WideToUtf8(argv[1]);
    const std::string out = rtl::WideToUtf8(argv[2]);
    StartProgramModules();
    int rc = 0;
    {
        TMN_Form form;
        form.InitializeApplication("-99999|-99999|0|" + tree + "|");
        form.Show();
        UntilIdle();
        const double readyMs = SinceProcessStart();

        form.GS_ShowConfirmation->SetChecked(false);
        form.GS_ShowExportConfirmation->SetChecked(false);
        form.GS_ExportAutoCreate->SetChecked(false);
        form.GS_ShowAlwaysReport->SetChecked(true);
        form.RS_DetailedLogging->SetChecked(true);
        form.MN_Simulate->SetChecked(true);
        form.PR_SubDir->SetChecked(true);
        form.AppContext()->ChangesPending = true;

        double t = NowMs();
        form.MN_ButtonApply->Click();
        UntilIdle();
        const double runMs = NowMs() - t;
        const TREP_Form& report = *form.ReportForm();
        const int rows = report.SuccessCount();

        HWND list = report.MN_SuccessList().Handle();
        t = NowMs();
        ClickHeader(list, 9);  // "Modified - After"
        const double sortDateMs = NowMs() - t;
        t = NowMs();
        ClickHeader(list, 1);  // "Name - After"
        const double sortTextMs = NowMs() - t;

        form.AppContext()->Profile->ExportLocation = out;
        form.GS_ExportLocation->SetText(out);
        t = NowMs();
        form.ExportReports(false);
        const double exportMs = NowMs() - t;

        std::printf("ready_ms=%.0f run_ms=%.0f rows=%d sort_date_ms=%.0f sort_text_ms=%.0f export_ms=%.0f "
                    "peak_kb=%lld\n",
                    readyMs, runMs, rows, sortDateMs, sortTextMs, exportMs, (long long)PeakWorkingSetKb());
        if (rows == 0) rc = 1;
        form.AppContext()->SaveOnExit = false;
    }
    StopProgramModules();
    return rc;
}
