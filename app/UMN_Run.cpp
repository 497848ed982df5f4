// The main window's run handler: validation, confirmation, the run on the
// GUI thread, the progress summary and what follows a run.
#include <exception>

#include "app/UCFM_Form.h"
#include "app/UDLG_Form.h"
#include "app/UMN_Form.h"
#include "app/UREP_Form.h"
#include "app/URunSummary.h"
#include "core/UProcess.h"
#include "rtl/DateIncrement.h"
#include "rtl/Format.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringUtils.h"
#include "runtime/UDebugLog.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsFiles.h"
#include "runtime/UUtilsWindows.h"

using rtl::TDateTime;

namespace {

constexpr int kProgressInterval = 250;  // ms between progress-label refreshes

// The path a report row stands for.
std::string RowPath(const TLogData& row) {
    if (row.IsFolder) return std::string(rtl::WithoutTrailingDelimiter(row.FolderBefore));
    return rtl::WithTrailingDelimiter(row.FolderBefore) + row.FileNameBefore;
}

}  // namespace

void TMN_Form::StartProcessing(tk::TComponent& sender) {
    static const std::string routine = "StartProcessing";
    TAppContext& context = *Context;
    if (&sender == MN_ButtonCancel) {
        if (context.RunState == stReady)
            Close();
        else
            context.RunState = stCancelRequested;
        return;
    }
    // OK or Apply again (a key typed ahead or repeated, a click that ends
    // there) while a handler of this window waits in a nested message loop,
    // this one's start of a run included: that handler goes on alone.
    if (NestedLoops > 0) return;
    const bool isOK = &sender == MN_ButtonOK;
    if (isOK && (context.Scope->Count() == 0 || !context.ChangesPending)) {
        Close();
        return;
    }

    if (!ValidateDateRanges()) return;
    DebugLogInfo("Capturing processing profile", routine);
    TProcessProfile& profile = *context.Profile;
    profile.Simulate = MN_Simulate->Checked();
    ControlsToProfile();
    ControlsToSettings();
    DebugLogInfo(std::string("Processing profile captured: simulation=") + rtl::BoolText(profile.Simulate) +
                     ", process files=" + rtl::BoolText(profile.ProcessFiles()) +
                     ", process folders=" + rtl::BoolText(profile.ProcessFolders()),
                 routine);

    if (context.ShowConfirmation) {
        if (!ConfirmDialog) ConfirmDialog = std::make_unique<TCFM_Form>(this);
        bool simulate = profile.Simulate;
        const bool confirmed = InNestedLoop([&] { return ConfirmDialog->ExecuteConfirmation(simulate); });
        DebugLogInfo(std::string("Processing confirmation result=") + rtl::BoolText(confirmed), routine);
        if (!confirmed) return;
        profile.Simulate = simulate;
        DebugLogInfo(std::string("Confirmation simulation state=") + rtl::BoolText(profile.Simulate), routine);
    } else {
        DebugLogInfo("Processing confirmation disabled", routine);
    }
    InNestedLoop([] { tk::Application().ProcessMessages(); });

    // A program assignment raises no change event, so the choice made in the
    // confirmation marks nothing as pending.
    MN_Simulate->SetChecked(profile.Simulate);
    const bool simulate = profile.Simulate;
    if (simulate)
        ReportWindow->Show();
    else
        context.ChangesPending = false;
    // The keyboard keeps a way to stop the run: the focus waits on Cancel
    // (Escape and Space) and goes back afterwards.
    tk::TControl* focused = ActiveControl();
    const HWND focus = GetFocus();
    if (focus == nullptr || GetAncestor(focus, GA_ROOT) == Handle()) MN_ButtonCancel->SetFocus();
    const rtl::TScopeExit refocus([this, focused] {
        if (!Context || !MN_ButtonCancel->Focused()) return;
        if (focused != nullptr && focused != MN_ButtonCancel && focused->CanFocus())
            focused->SetFocus();
        else if (MN_ButtonOK->CanFocus())
            MN_ButtonOK->SetFocus();
    });
    MN_ButtonOK->SetEnabled(false);
    MN_ButtonApply->SetEnabled(false);
    MN_Simulate->SetEnabled(false);

    DebugLogInfo("Executing processing run", routine);
    try {
        context.OnLogData = [this](const TLogData& data, TRunState state) { LogInformation(data, state); };
        context.RunState = stPrepared;
        RefreshControlStates();
        TRunMessagePump pump;
        TRunHooks hooks;
        hooks.ProcessMessages = [&pump] { pump.Pump(); };
        ProcessSelection(&context, hooks);
    } catch (const std::exception& e) {
        DebugLogError("Processing run execution failed", &e, routine);
        context.RunState = stReady;
        RefreshControlStates();
        throw;
    } catch (...) {
        DebugLogError("Processing run execution failed", nullptr, routine);
        context.RunState = stReady;
        RefreshControlStates();
        throw;
    }

    context.ChangesPending = false;
    DebugLogInfo("Processing run completed", routine);
    // A failed export is shown and logged; the window still returns to ready.
    if (profile.ExportAutoCreate && !simulate) TryExportReports(false);

    const TProcessResult& result = *context.Result;
    const bool failures = int64_t(result.FilesFailed) + result.FoldersFailed > 0;
    bool show = false;
    if (isOK) {
        if (context.RunState == stFinished) {
            show = context.ShowAlwaysReport || simulate || failures;
            if (!show) {
                context.RunState = stReady;
                Close();
                if (!Context) return;
            }
        }
    } else {
        show = context.ShowAlwaysReport || failures;
    }
    if (show) {
        ReportWindow->RefreshLists();
        MN_Selector->SetActivePage(MN_TSReporting);
        RS_DetailedLogging->SetEnabled(true);
        RS_ButtonDetails->SetEnabled(true);
        if (RS_BasicLog->Lines().Count() > 0) RS_ButtonExport->SetEnabled(true);
    }
    context.RunState = stReady;
    RefreshControlStates();
}

void TMN_Form::ClearProgressLabels() {
    RS_Progress->SetCaption("");
    RS_Current->SetCaption("");
}

void TMN_Form::LogInformation(const TLogData& data, TRunState state) {
    // The engine's row stays as it is until this returns: no copy needed.
    const TLogData& row = data;
    TAppContext& context = *Context;
    const TProcessResult& result = *context.Result;
    const TProcessProfile& profile = *context.Profile;
    tk::TMemoLines& lines = RS_BasicLog->Lines();
    switch (state) {
    case stPrepared:
        lines.Clear();
        for (tk::TLabel* label : {RS_Progress, RS_Current}) {
            label->SetEnabled(true);
            label->SetVisible(true);
        }
        ClearProgressLabels();
        lines.Add("");
        lines.Add(RunStartLine(result));
        ReportWindow->TakeLogData(row, state);
        break;
    case stRunning:
    case stCancelRequested: {
        if (!row.Success) {
            if (int64_t(result.FilesFailed) + result.FoldersFailed == 1) lines.Add("");
            lines.Add(ApplyLongPathPrefix(RowPath(row), false) + " " + MSG_RSLogFail);
        }
        const TDateTime now = ProgressClockNow();
        if (rtl::DateTimeToMilliseconds(now) - rtl::DateTimeToMilliseconds(context.LastProgressUpdate) >
            kProgressInterval) {
            const std::string path = ApplyLongPathPrefix(RowPath(row), false);
            const std::string progress =
                rtl::Format(MSG_RSLogProgress, {int64_t(result.FilesSucceeded) + result.FoldersSucceeded});
            RS_Progress->SetCaption(EllipsizePath(progress, RS_Progress->Handle(), RS_Progress->Width()));
            const std::string current = rtl::Format(MSG_RSLogCurrent, {path});
            RS_Current->SetCaption(EllipsizePath(current, RS_Current->Handle(), RS_Current->Width()));
            context.LastProgressUpdate = now;
        }
        if (profile.DetailedLogging || profile.Simulate) ReportWindow->TakeLogData(row, state);
        break;
    }
    case stFinishing: {
        DebugLogInfo("Processing ended: file success=" + rtl::IntToStr(result.FilesSucceeded) +
                         ", file failed=" + rtl::IntToStr(result.FilesFailed) +
                         ", folder success=" + rtl::IntToStr(result.FoldersSucceeded) +
                         ", folder failed=" + rtl::IntToStr(result.FoldersFailed) +
                         ", canceled=" + rtl::BoolText(result.Cancelled),
                     "LogInformation");
        for (const std::string& line : RunSummaryCountLines(result, profile.NeedsItemUpdate(true))) lines.Add(line);
        const TProcessingScope& scope = *context.Scope;
        lines.BeginUpdate();
        try {
            for (size_t i = 0; i < scope.Paths.size(); ++i) {
                lines.Add(ApplyLongPathPrefix(scope.Paths[i], false));
                if (i % 100 == 0) tk::Application().ProcessMessages();
            }
        } catch (...) {
            lines.EndUpdate();
            throw;
        }
        lines.EndUpdate();
        RS_Progress->SetVisible(false);
        RS_Current->SetVisible(false);
        lines.Add("");
        lines.Add(RunEndLine(result));
        RS_BasicLog->ScrollToBottom();
        if (profile.DetailedLogging || profile.Simulate) ReportWindow->TakeLogData(context.LogData, state);
        break;
    }
    default: break;
    }
}

void TMN_Form::CheckNumericalValue(tk::TComponent& sender) {
    auto* edit = dynamic_cast<tk::TEdit*>(&sender);
    if (edit == nullptr || IsNumericalValue(edit->Text())) return;
    ShowValidationMessage(MSG_PRNumerical);
    edit->SetFocus();
}

void TMN_Form::ShowValidationMessage(const std::string& text) {
    InNestedLoop([&] { ShowInformationDialog(this, text); });
}

bool TMN_Form::CheckMinMax(const std::string& title, const tk::TDateTimePicker& lowerDate,
                           const tk::TDateTimePicker& lowerTime, const tk::TDateTimePicker& upperDate,
                           const tk::TDateTimePicker& upperTime, std::string& message) {
    return CheckDateRange(title, lowerDate.DateTime(), lowerTime.DateTime(), upperDate.DateTime(),
                          upperTime.DateTime(), message);
}

bool TMN_Form::ValidateDateRanges() {
    bool result = true;
    std::string message;
    if (PR_DateTime->Checked() && PR_TSLimit->TabVisible())
        result = CheckMinMax(MN_TSProperties->Caption() + " / " + PR_TSLimit->Caption(), *PR_LimitDateMin,
                             *PR_LimitTimeMin, *PR_LimitDateMax, *PR_LimitTimeMax, message);
    if (PR_DateTime->Checked() && PR_TSRandom->TabVisible())
        result = CheckMinMax(MN_TSProperties->Caption() + " / " + PR_TSRandom->Caption(), *PR_RandomDateMin,
                             *PR_RandomTimeMin, *PR_RandomDateMax, *PR_RandomTimeMax, message) &&
                 result;
    if (!result) ShowValidationMessage(message);
    return result;
}
