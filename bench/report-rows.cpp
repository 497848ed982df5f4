// report-rows: the detailed report's rows in-process on synthetic rows:
// filling the two tables, sorting the success table by a date column and by
// a text column, writing the three report files, and the peak working set.
//
//   report-rows [ROWS] [FOLDER]      (default 100000 rows, files under %TEMP%)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "app/UReportExport.h"
#include "app/UReportRows.h"
#include "core/UAppContext.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace {

double NowMs() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

int64_t PeakWorkingSetKb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return -1;
    return int64_t(counters.PeakWorkingSetSize / 1024);
}

// A row as the engine sends it: 100 files a folder, every 100th item failed.
TLogData SyntheticRow(int i) {
    TLogData d;
    const int folder = i / 100;
    d.FolderBefore = d.FolderAfter = "C:\\Users\\someone\\Pictures\\Holidays 2024\\Album " + std::to_string(folder) + "\\";
    d.FileNameBefore = "IMG_" + std::to_string(100000 + (i * 7919) % 100000) + ".JPG";
    d.FileNameAfter = d.FileNameBefore;
    d.AttributesBefore = "-A----";
    d.AttributesAfter = "RA----";
    const rtl::TDateTime base = rtl::EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
    const rtl::TDateTime when = base + double((i * 104729) % 500000) / 1440.0;
    d.CreatedBefore = FormatReportDate(when);
    d.CreatedAfter = FormatReportDate(when + 1);
    d.ModifiedBefore = d.CreatedBefore;
    d.ModifiedAfter = FormatReportDate(when + 2);
    d.AccessedBefore = d.AccessedAfter = i % 3 == 0 ? "-" : FormatReportDate(when + 3);
    d.PhotoBefore = d.PhotoAfter = "-";
    d.Success = i % 100 != 99;
    return d;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    rtl::LoadUserFormatSettings();
    const int rows = argc > 1 ? _wtoi(argv[1]) : 100000;
    std::string folder;
    if (argc > 2) {
        folder = rtl::WideToUtf8(argv[2]);
    } else {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = rtl::WideToUtf8(temp) + "tv-report-rows";
        CreateDirectoryW(rtl::Utf8ToWide(folder).c_str(), nullptr);
    }

    TReportRows table;
    double t = NowMs();
    for (int i = 0; i < rows; ++i) table.Add(SyntheticRow(i));
    const double fillMs = NowMs() - t;

    t = NowMs();
    table.Success.Sort(9, true);  // "Modified - After"
    const double sortDateMs = NowMs() - t;
    t = NowMs();
    table.Success.Sort(1, true);  // "Name - After"
    const double sortTextMs = NowMs() - t;
    t = NowMs();
    table.Success.Sort(2, false);  // "Folder", descending
    const double sortFolderMs = NowMs() - t;

    TReportExportJob job;
    job.Folder = folder;
    job.Now = rtl::EncodeDateTime(2025, 1, 1, 12, 0, 0, 0);
    job.Header = true;
    job.StartTime = job.Now;
    job.EndTime = job.Now;
    job.SummaryLines = {"", "PROCESSING STARTED: 12:00:00"};
    job.Success = &table.Success;
    job.Failure = &table.Failure;
    for (const TReportColumn& c : SuccessColumns) job.SuccessCaptions.emplace_back(c.Caption);
    for (const TReportColumn& c : FailureColumns) job.FailureCaptions.emplace_back(c.Caption);
    t = NowMs();
    const TReportExportResult written = WriteReportFiles(job);
    const double exportMs = NowMs() - t;
    for (const std::string* f : {&written.SummaryFile, &written.SuccessFile, &written.FailureFile})
        if (!f->empty()) DeleteFileW(rtl::Utf8ToWide(*f).c_str());

    std::printf("rows=%d success=%d failure=%d fill_ms=%.0f sort_date_ms=%.0f sort_text_ms=%.0f "
                "sort_folder_ms=%.0f export_ms=%.0f table_kb=%lld peak_kb=%lld\n",
                rows, int(table.Success.Count()), int(table.Failure.Count()), fillMs, sortDateMs, sortTextMs,
                sortFolderMs, exportMs,
                (long long)((table.Success.MemoryUsed() + table.Failure.MemoryUsed()) / 1024),
                (long long)PeakWorkingSetKb());
    return 0;
}
