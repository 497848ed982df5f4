// formshow: shows one of the program's windows by its form name, for people
// and for scripts/screenshot to look at. Not part of the program.
//
//   formshow FORM [--rect FILE]   shows the form until it is closed; with
//                                 --rect, writes the shown window's screen
//                                 rectangle ("left top right bottom") to FILE
//   formshow --list               the form names
//   formshow --foreground FILE    writes the rectangle of the foreground
//                                 window (of any program) to FILE
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/ProgramModules.h"
#include "app/UCFM_Form.h"
#include "app/UDLG_Form.h"
#include "app/UMN_Form.h"
#include "app/UPRF_Form.h"
#include "app/UREP_Form.h"
#include "app/URST_Form.h"
#include "core/UAppContext.h"
#include "resources/Pictures.h"
#include "rtl/Utf.h"
#include "runtime/UUtilsWindows.h"
#include "toolkit/Toolkit.h"

namespace {

// Every picture in the size of the screen's DPI class; the Advanced glyphs
// on flat toggle buttons, up and down.
void ShowPictures() {
    constexpr tk::TFormDef kForm{.Name = "Pictures", .Caption = "Pictures", .ClientWidth = 420,
                                 .ClientHeight = 150, .BorderStyle = tk::TBorderStyle::Dialog};
    constexpr tk::TComponentDef kRows[] = {
        {"About", tk::TKind::Image, "", 8, 8, 128, 128, "", "", tk::fAutoSize},
        {"Donate", tk::TKind::Image, "", 150, 8, 245, 38, "", "", tk::fAutoSize},
        {"Filter", tk::TKind::Image, "", 150, 60, 48, 48, "", "", tk::fAutoSize},
        {"AdvancedUp", tk::TKind::SpeedButton, "", 220, 60, 23, 22, "", "", tk::fFlat},
        {"AdvancedDown", tk::TKind::SpeedButton, "", 250, 60, 23, 22, "", "", tk::fFlat | tk::fChecked},
        {"Close", tk::TKind::Button, "", 337, 119, 75, 23, "Close", "", tk::fDefault | tk::fCancel},
    };
    tk::TForm form;
    form.Build(kForm, kRows);
    const int dpiClass = GetDpiClass();
    form.Get<tk::TImage>("About").LoadBitmapResource(TV_PICTURE_ABOUT + dpiClass);
    form.Get<tk::TImage>("Donate").LoadBitmapResource(TV_PICTURE_DONATE + dpiClass);
    form.Get<tk::TImage>("Filter").LoadBitmapResource(TV_PICTURE_FILTER + dpiClass);
    for (const char* name : {"AdvancedUp", "AdvancedDown"})
        form.Get<tk::TSpeedButton>(name).LoadGlyphResource(TV_PICTURE_ADVANCED + dpiClass);
    form.Get<tk::TButton>("Close").SetModalResult(tk::mrOK);
    form.ShowModal();
}

// The main window as a stand-alone start shows it, on one of its tabs and,
// for the properties tab, one of its sub-tabs (shown also where the start-up
// hides it).
void ShowMainWindow(int tab, int subTab) {
    tk::Application().Initialize();
    TMN_Form form;
    tk::Application().SetMainForm(&form);
    form.InitializeApplication("");
    form.MN_Selector->SetActivePageIndex(tab);
    // A sub-tab the start-up hides (its mode is not chosen) is shown to be seen.
    form.PR_Selector->Page(subTab)->SetTabVisible(true);
    form.PR_Selector->SetActivePageIndex(subTab);
    tk::Application().Run();
}

// The report window with a few rows of a simulated run, among them a
// failure, until it is closed.
void ShowReportWindow() {
    TAppContext context;
    TREP_Form report(nullptr);
    report.SetContext(&context);
    report.TakeLogData(TLogData(), stPrepared);
    for (int i = 1; i <= 12; ++i) {
        TLogData row;
        row.FolderBefore = row.FolderAfter = "C:\\Users\\ann\\Pictures\\Holiday 2024\\";
        row.FileNameBefore = row.FileNameAfter = "IMG_" + std::to_string(1000 + i) + ".JPG";
        row.AttributesBefore = "-A----";
        row.AttributesAfter = "RA----";
        row.CreatedBefore = row.ModifiedBefore = row.AccessedBefore = row.PhotoBefore = "14.07.2024 18:30:05";
        row.CreatedAfter = row.ModifiedAfter = row.AccessedAfter = row.PhotoAfter = "01.08.2024 09:00:00";
        row.Success = i != 5;
        report.TakeLogData(row, stRunning);
    }
    report.TakeLogData(TLogData(), stFinishing);
    report.Show();
    MSG m;
    while (report.Showing() && GetMessageW(&m, nullptr, 0, 0) > 0) tk::Application().DispatchOne(m);
}

// One row per form: its name and a routine that shows it and returns when
// it is closed.
struct FormRow {
    std::string_view name;
    void (*show)();
};

constexpr FormRow kForms[] = {
    {"CFM_Form", [] { bool simulate = false; TCFM_Form(nullptr).ExecuteConfirmation(simulate); }},
    {"DLG_Form", [] { ShowMessageDialog(nullptr, "The following reports were generated:", "in folder",
                                        "C:\\Users\\ann\\Documents\\Tervane reports", "C:\\"); }},
    {"MSG_Form", [] { ShowInformationDialog(nullptr, "Properties / Limit\rMin value > Max value"); }},
    {"RST_Form", [] { TRST_Form(nullptr).ConfirmReset(); }},
    {"PRF_Form", [] { TAppContext context; TPRF_Form(nullptr).ExecuteFilterDialog(context); }},
    {"REP_Form", ShowReportWindow},
    {"Pictures", ShowPictures},
    {"MN_Form", [] { ShowMainWindow(0, 0); }},
    {"MN_Form.Photo", [] { ShowMainWindow(0, 1); }},
    {"MN_Form.Sequence", [] { ShowMainWindow(0, 2); }},
    {"MN_Form.Offset", [] { ShowMainWindow(0, 3); }},
    {"MN_Form.Limit", [] { ShowMainWindow(0, 4); }},
    {"MN_Form.Randomize", [] { ShowMainWindow(0, 5); }},
    {"MN_Form.Mask", [] { ShowMainWindow(0, 6); }},
    {"MN_Form.Reporting", [] { ShowMainWindow(1, 0); }},
    {"MN_Form.Settings", [] { ShowMainWindow(2, 0); }},
    {"MN_Form.About", [] { ShowMainWindow(3, 0); }},
};

std::wstring g_rectFile;

bool WriteRectOf(HWND window) {
    RECT r{};
    if (!window || !GetWindowRect(window, &r)) return false;
    FILE* f = _wfopen(g_rectFile.c_str(), L"w");
    if (!f) return false;
    std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    std::fclose(f);
    return true;
}

// Once the form is up: its rectangle into the file the caller named.
void CALLBACK WriteRect(HWND, UINT, UINT_PTR id, DWORD) {
    if (WriteRectOf(GetActiveWindow() ? GetActiveWindow() : GetForegroundWindow())) KillTimer(nullptr, id);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring_view(argv[1]) == L"--list") {
        for (const FormRow& row : kForms) std::printf("%.*s\n", int(row.name.size()), row.name.data());
        return 0;
    }
    if (argc >= 3 && std::wstring_view(argv[1]) == L"--foreground") {
        g_rectFile = argv[2];
        return WriteRectOf(GetForegroundWindow()) ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: formshow FORM [--rect FILE] | --list | --foreground FILE\n");
        return 2;
    }
    const std::string name = rtl::WideToUtf8(argv[1]);
    for (int i = 2; i + 1 < argc; ++i)
        if (std::wstring_view(argv[i]) == L"--rect") g_rectFile = argv[i + 1];
    // The mouse pointer out of the picture.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    for (const FormRow& row : kForms) {
        if (row.name != name) continue;
        if (!g_rectFile.empty()) SetTimer(nullptr, 0, 500, WriteRect);
        StartProgramModules();
        row.show();
        StopProgramModules();
        return 0;
    }
    std::fprintf(stderr, "formshow: no form named %s (see --list)\n", name.c_str());
    return 2;
}
