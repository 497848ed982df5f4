// The main window's drops, popup menus and commands.
#include <windows.h>

#include <array>

#include "app/UMN_Form.h"
#include "app/UPRF_Form.h"
#include "app/UREP_Form.h"
#include "app/URST_Form.h"
#include "app/UReportExport.h"
#include "core/USelection.h"
#include "core/USettingsStore.h"
#include "rtl/Clock.h"
#include "rtl/DateTime.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsWindows.h"

using rtl::TDateTime;

namespace {

// Ctrl with the click this thread is handling.
bool CtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
// Ctrl on the keyboard now: at a drop, the keys went to the program dragged from.
bool CtrlDownNow() { return (AsyncKeyStateCall(VK_CONTROL) & 0x8000) != 0; }

// The words a picker's name is tested for; the menu's show rules.
struct TPickerWords {
    bool Date, Time, Sequence, Created, Modified, Accessed, Photo;
};

TPickerWords WordsOf(std::string_view name) {
    const auto has = [&](std::string_view word) {
        const std::string n = rtl::AsciiLower(name), w = rtl::AsciiLower(word);
        return n.find(w) != std::string::npos;
    };
    return {has("Date"), has("Time"), has("Sequence"), has("Created"), has("Modified"), has("Accessed"), has("Photo")};
}

}  // namespace

// ---- Drops ------------------------------------------------------------

void TMN_Form::FormDropFiles(const std::vector<std::string>& paths) {
    // While a handler waits in a nested message loop (a run being confirmed,
    // the menu of an earlier drop), the selection or drop it goes on with
    // stays; once the window has closed, nothing is left to drop into.
    const bool waiting = NestedLoops > 0;
    if (DroppedFiles && !waiting) DroppedFiles->clear();
    if (waiting || !Context || !DroppedFiles || Context->RunState != stReady) {
        DebugLogWarning("File drop rejected while processing is active", "FormDropFiles");
        return;
    }
    DroppedFiles->assign(paths.begin(), paths.end());
    if (!CtrlDownNow()) {
        ProcessDroppedItems(svDefault);
        return;
    }
    MN_DragDropContextCurrent->SetVisible(Context->ShowContextCurrent && DroppedFiles->size() > 1);
    MN_DragDropContextSaved->SetVisible(Context->ShowContextSaved);
    if (!MN_DragDropContextCurrent->Visible() && !MN_DragDropContextSaved->Visible()) {
        DroppedFiles->clear();
        return;
    }
    POINT at{};
    GetCursorPos(&at);
    InNestedLoop([&] { MN_DragDropContext->Popup(at.x, at.y); });
}

void TMN_Form::MN_DragDropContextClick(tk::TComponent& sender) {
    ProcessDroppedItems(&sender == MN_DragDropContextCurrent ? svUseCurrent : svUseSaved);
}

void TMN_Form::ProcessDroppedItems(TShellVerb verb) {
    const rtl::TScopeExit emptyAtEnd([files = DroppedFiles.get()] {
        if (files) files->clear();
    });

    if (!Context || !DroppedFiles || Context->RunState != stReady) {
        DebugLogWarning("Dropped items ignored while processing is active", "ProcessDroppedItems");
        return;
    }
    DebugLogInfo("Processing dropped items: count=" + std::to_string(DroppedFiles->size()) +
                     ", context id=" + std::to_string(int(verb)),
                 "ProcessDroppedItems");
    RefreshReferenceNow();
    Context->ResetShellSelection();

    RECT r{};
    GetWindowRect(Handle(), &r);
    std::string text = std::to_string(r.left) + "|" + std::to_string(r.top) + "|" + std::to_string(int(verb)) + "|";
    for (const std::string& path : *DroppedFiles) text += path + "|";
    Context->ShellProcessItems(text);

    ControlsToProfile();
    Context->ChangesPending = verb != svDefault;
    Filling = true;
    try {
        ProfileToControls(true);
    } catch (...) {
        Filling = false;
        throw;
    }
    Filling = false;
    RefreshControlStates();
}

// ---- Attribute menu ---------------------------------------------------

void TMN_Form::MN_AttributeContextPopup(tk::TComponent&) {
    PopupSource = MN_AttributeContext->PopupComponent();
    for (tk::TMenuItem* item : MN_AttributeContext->Items()) item->SetVisible(true);
}

void TMN_Form::MN_AttrContextClick(tk::TComponent& sender) {
    tk::TCheckBoxState state;
    if (&sender == MN_AttrContextChecked)
        state = tk::cbChecked;
    else if (&sender == MN_AttrContextUnchecked)
        state = tk::cbUnchecked;
    else if (&sender == MN_AttrContextGrayed)
        state = tk::cbGrayed;
    else
        return;
    for (tk::TCheckBox* box : {PR_ReadOnly, PR_Hidden, PR_Archive, PR_System, PR_Compress, PR_Index})
        box->SetState(state);
    AttributeBoxChanged(nullptr);
    MarkChanged();
}

void TMN_Form::MarkChanged() {
    Context->ChangesPending = true;
    Context->Profile->Simulate = MN_Simulate->Checked();
    RefreshControlStates();
}

// ---- Date-time menu ---------------------------------------------------


void TMN_Form::MN_DTContextPopup(tk::TComponent&) {
    PopupSource = MN_DTContext->PopupComponent();
    auto* picker = PopupSource ? PopupSource->As<tk::TDateTimePicker>() : nullptr;
    if (picker == nullptr) return;
    const TPickerWords w = WordsOf(picker->Name());

    const bool pasteCreated = !w.Created && !PR_CreatedAdvanced->Down();
    const bool pasteModified = !w.Modified && !PR_ModifiedAdvanced->Down();
    const bool pasteAccessed = !w.Accessed && !PR_AccessedAdvanced->Down();
    const bool pastePhoto = !w.Photo && !PR_PhotoAdvanced->Down();
    const struct {
        tk::TMenuItem* Item;
        bool Shown;
    } rows[] = {
        {MN_DTContextBoth, true},
        {MN_DTContextDate, w.Date},
        {MN_DTContextTime, w.Time},
        {MN_DTContextDash1, !w.Sequence},
        {MN_DTContextAllBoth, !w.Sequence},
        {MN_DTContextAllDate, w.Date && !w.Sequence},
        {MN_DTContextAllTime, w.Time && !w.Sequence},
        {MN_DTContextAllBothAs, !w.Sequence},
        {MN_DTContextAllDateAs, w.Date && !w.Sequence},
        {MN_DTContextAllTimeAs, w.Time && !w.Sequence},
        {MN_DTContextDash2, pasteCreated || pasteModified || pasteAccessed || pastePhoto},
        {MN_DTContextAsCreated, pasteCreated},
        {MN_DTContextAsModified, pasteModified},
        {MN_DTContextAsAccessed, pasteAccessed},
        {MN_DTContextAsPhoto, pastePhoto},
    };
    for (const auto& row : rows) {
        row.Item->SetEnabled(true);
        row.Item->SetVisible(row.Shown);
    }
}

bool TMN_Form::NameContains(const tk::TComponent& control, std::string_view part) {
    return control.Name().find(part) != std::string::npos;
}

std::array<tk::TDateTimePicker*, 2> TMN_Form::PickersOfGroup(const tk::TComponent& control) const {
    const struct {
        std::string_view Group;
        tk::TDateTimePicker* Date;
        tk::TDateTimePicker* Time;
    } groups[] = {
        {"PR_Created", PR_CreatedDate, PR_CreatedTime},    {"PR_Modified", PR_ModifiedDate, PR_ModifiedTime},
        {"PR_Accessed", PR_AccessedDate, PR_AccessedTime}, {"PR_Photo", PR_PhotoDate, PR_PhotoTime},
        {"PR_Sequence", PR_SequenceDate, PR_SequenceTime},
    };
    for (const auto& g : groups)
        if (NameContains(control, g.Group)) return {g.Date, g.Time};
    return {nullptr, nullptr};
}

void TMN_Form::SetPickerPair(tk::TDateTimePicker& date, TDateTime dateValue, tk::TDateTimePicker& time,
                             TDateTime timeValue) {
    date.SetDateTime(dateValue);
    time.SetDateTime(timeValue);
}

void TMN_Form::SetPickersOfGroup(const tk::TComponent& control, TDateTime dateValue, TDateTime timeValue) {
    const auto [date, time] = PickersOfGroup(control);
    if (date != nullptr) SetPickerPair(*date, dateValue, *time, timeValue);
}

void TMN_Form::GetPickersOfGroup(const tk::TComponent& control, TDateTime& dateValue, TDateTime& timeValue) const {
    const auto [date, time] = PickersOfGroup(control);
    dateValue = date != nullptr ? date->DateTime() : 0;
    timeValue = time != nullptr ? time->DateTime() : 0;
}

// The four time-stamp rows in basic mode (their Advanced button up).
template <class F> void TMN_Form::ForEachBasicRow(F&& f) {
    const struct {
        tk::TSpeedButton* Advanced;
        tk::TDateTimePicker* Date;
        tk::TDateTimePicker* Time;
    } rows[] = {
        {PR_CreatedAdvanced, PR_CreatedDate, PR_CreatedTime},
        {PR_ModifiedAdvanced, PR_ModifiedDate, PR_ModifiedTime},
        {PR_AccessedAdvanced, PR_AccessedDate, PR_AccessedTime},
        {PR_PhotoAdvanced, PR_PhotoDate, PR_PhotoTime},
    };
    for (const auto& row : rows)
        if (!row.Advanced->Down()) f(*row.Date, *row.Time);
}

void TMN_Form::SetAllDatePickers(TDateTime value) {
    ForEachBasicRow([&](tk::TDateTimePicker& date, tk::TDateTimePicker&) { date.SetDateTime(value); });
}

void TMN_Form::SetAllTimePickers(TDateTime value) {
    ForEachBasicRow([&](tk::TDateTimePicker&, tk::TDateTimePicker& time) { time.SetDateTime(value); });
}

void TMN_Form::MN_DTContextClick(tk::TComponent& sender) {
    auto* source = PopupSource ? PopupSource->As<tk::TDateTimePicker>() : nullptr;
    if (source == nullptr) return;
    const TDateTime now = rtl::WithoutMilliseconds(rtl::Now());
    const auto is = [&](tk::TMenuItem* item) { return &sender == item; };

    const std::array<tk::TDateTimePicker*, 5> datePickers{PR_CreatedDate, PR_ModifiedDate, PR_AccessedDate,
                                                          PR_PhotoDate, PR_SequenceDate};
    const std::array<tk::TDateTimePicker*, 5> timePickers{PR_CreatedTime, PR_ModifiedTime, PR_AccessedTime,
                                                          PR_PhotoTime, PR_SequenceTime};
    const auto among = [&](const auto& pickers) {
        for (tk::TDateTimePicker* p : pickers)
            if (p == source) return true;
        return false;
    };

    if (is(MN_DTContextDate) && among(datePickers)) source->SetDateTime(now);
    if (is(MN_DTContextTime) && among(timePickers)) source->SetDateTime(now);
    if (is(MN_DTContextBoth)) SetPickersOfGroup(*source, now, now);
    if (is(MN_DTContextAllDate) || is(MN_DTContextAllBoth)) SetAllDatePickers(now);
    if (is(MN_DTContextAllTime) || is(MN_DTContextAllBoth)) SetAllTimePickers(now);
    if (is(MN_DTContextAllTimeAs) || is(MN_DTContextAllDateAs) || is(MN_DTContextAllBothAs)) {
        TDateTime date = 0, time = 0;
        GetPickersOfGroup(*source, date, time);
        if (is(MN_DTContextAllTimeAs) || is(MN_DTContextAllBothAs)) SetAllTimePickers(time);
        if (is(MN_DTContextAllDateAs) || is(MN_DTContextAllBothAs)) SetAllDatePickers(date);
    }
    const struct {
        tk::TMenuItem* Item;
        tk::TDateTimePicker* Date;
        tk::TDateTimePicker* Time;
    } pastes[] = {
        {MN_DTContextAsCreated, PR_CreatedDate, PR_CreatedTime},
        {MN_DTContextAsModified, PR_ModifiedDate, PR_ModifiedTime},
        {MN_DTContextAsAccessed, PR_AccessedDate, PR_AccessedTime},
        {MN_DTContextAsPhoto, PR_PhotoDate, PR_PhotoTime},
    };
    for (const auto& paste : pastes)
        if (is(paste.Item)) {
            SetPickersOfGroup(*source, paste.Date->DateTime(), paste.Time->DateTime());
            break;
        }
    MarkChanged();
}

// ---- Commands ---------------------------------------------------------

void TMN_Form::DetectUIChanges(tk::TComponent& sender) {
    if (Filling || !Context || Context->RunState == stInitializing) return;

    if (&sender == PR_ButtonAdvanced) {
        InNestedLoop([this] { FilterDialog->ExecuteFilterDialog(*Context); });
        RefreshControlStates();
    } else if (&sender == RS_DetailedLogging) {
        Context->Profile->DetailedLogging = RS_DetailedLogging->Checked();
    } else if (&sender == RS_ButtonDetails) {
        ReportWindow->RefreshLists();
        ReportWindow->Show();
    } else if (&sender == RS_ButtonExport) {
        TryExportReports(CtrlHeld());
    } else if (&sender == GS_ButtonBrowse) {
        const std::string& stored = Context->Profile->ExportLocation;
        MN_FolderSelect->InitialDir = ExportFolderExists(stored) ? stored : GetDesktopFolder();
        if (InNestedLoop([this] { return MN_FolderSelect->Execute(); })) {
            GS_ExportLocation->SetText(RemoveTrailingDelimiter(MN_FolderSelect->FileName));
            ControlsToSettings();
        }
    } else if (&sender == GS_ButtonReset) {
        if (!ResetDialog) ResetDialog = std::make_unique<TRST_Form>(this);
        if (InNestedLoop([this] { return ResetDialog->ConfirmReset(); })) {
            SettingsDeleted = true;
            DeleteAllSettings();
            tk::Application().Terminate();
        }
    } else if (&sender == GS_ButtonSave) {
        ControlsToProfile();
        ControlsToSettings();
        const bool profileSaved = WriteProperties(*Context->Profile);
        const bool settingsSaved = WriteSettings(*Context);
        if (profileSaved && settingsSaved)
            DebugLogInfo("Settings saved by user request", "DetectUIChanges");
        else
            DebugLogWarning("Settings could not be saved completely", "DetectUIChanges");
    } else if (&sender == AB_ButtonUserGuide) {
        tk::OpenDocument(ProgramFolder() + "tv.pdf");
    } else if (&sender == AB_Donate) {
        tk::OpenDocument(std::string(DonationPage));
    } else if (&sender == AB_WebValue) {
        tk::OpenDocument(WebAddressOf(AB_WebValue->Caption()));
    } else {
        AttributeBoxChanged(&sender);
        MarkChanged();
    }
}
