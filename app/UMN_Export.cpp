// The main window's report export: the folder, the three files, the
// confirmation and the settings tab afterwards.
#include <exception>

#include "app/UDLG_Form.h"
#include "app/UMN_Form.h"
#include "app/UREP_Form.h"
#include "app/UReportExport.h"
#include "rtl/Clock.h"
#include "runtime/UDebugLog.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsWindows.h"

namespace {

std::vector<std::string> ColumnCaptions(const tk::TListView& list) {
    std::vector<std::string> captions;
    for (int c = 0; c < list.ColumnCount(); ++c) captions.push_back(list.ColumnCaption(c));
    return captions;
}

std::string WithoutTrailingDelimiter(std::string folder) {
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

}  // namespace

void TMN_Form::ExportReports(bool chooseFolder) {
    TAppContext& context = *Context;
    std::string folder = context.Profile->ExportLocation;
    if (chooseFolder || !ExportFolderExists(folder)) {
        if (!chooseFolder) ShowMessageDialog(this, MSG_RSLogPathError, "", "", "");
        MN_FolderSelect->InitialDir = GetDesktopFolder();
        if (!MN_FolderSelect->Execute()) return;
        folder = MN_FolderSelect->FileName;
    }
    tk::TWaitCursor wait;

    ReportWindow->RefreshLists();
    TReportExportJob job;
    job.Folder = folder;
    job.Now = rtl::Now();
    job.Header = GS_ExportHeader->Checked();
    job.StartTime = context.Result->StartTime;
    job.EndTime = context.Result->EndTime;
    job.SummaryLines = RS_BasicLog->Lines().ToVector();
    job.Success = &ReportWindow->ReportRows().Success;
    job.SuccessCaptions = ColumnCaptions(ReportWindow->MN_SuccessList());
    job.Failure = &ReportWindow->ReportRows().Failure;
    job.FailureCaptions = ColumnCaptions(ReportWindow->MN_FailureList());
    const TReportExportResult written = WriteReportFiles(job);

    if (GS_ShowExportConfirmation->Checked()) {
        const std::string link = WithoutTrailingDelimiter(folder);
        ShowMessageDialog(this, written.ConfirmationText, MSG_RSLogInfoDir, link, link);
    }
    if (!chooseFolder) {
        GS_ExportLocation->SetText(folder);
        context.Profile->ExportLocation = folder;
    }
    ControlsToSettings();
    // The settings tab as the run state has it: frozen during a run, else usable.
    RefreshControlStates();
}

bool TMN_Form::TryExportReports(bool chooseFolder) {
    // The folder choice and the messages are modal.
    return InNestedLoop([&] {
        try {
            ExportReports(chooseFolder);
            return true;
        } catch (const std::exception& e) {
            DebugLogError("Report export failed", &e, "ExportReports");
            ShowMessageDialog(this, e.what(), "", "", "");
        } catch (...) {
            DebugLogError("Report export failed", nullptr, "ExportReports");
            ShowMessageDialog(this, "Report export failed", "", "", "");
        }
        return false;
    });
}
