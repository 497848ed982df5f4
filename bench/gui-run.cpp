// gui-run: one simulated run through the real main window, as bench/gui-bench
// drives it: the window is started on one selected folder, the run goes
// through the Apply button with simulation and detailed logging on, then the
// success list is sorted by a date column and by a text column through its
// column headers and the three reports are exported.
//
//   gui-run TREE_FOLDER EXPORT_FOLDER
// prints one line: ready_ms run_ms rows sort_date_ms sort_text_ms export_ms peak_kb
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <string>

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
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
