// Which controls of the main window are enabled and shown, which sub-tabs
// appear and which choices the mode lists offer, after every change.
// Every read of a control is a window message, so each state is read once
// per pass and handed to the rules.
#include <windows.h>
#include <uxtheme.h>

#include "app/UMN_ControlRows.h"
#include "runtime/UMessages.h"
#include "runtime/UUtils.h"

namespace {

constexpr std::string_view MainCaption = "Tervane 11";

void SetControlEnabled(tk::TControl& control, bool enabled) {
    if (control.Enabled() != enabled) control.SetEnabled(enabled);
}

void SetControlShown(tk::TControl& control, bool visible) {
    if (control.Visible() != visible) control.SetVisible(visible);
}

// The summary memo has a line (without reading its text).
bool MemoHasText(const tk::TMemo& memo) { return GetWindowTextLengthW(memo.Handle()) > 0; }

// The checked "What to process ?" button, sub-folders, the selection and the
// four Advanced buttons.
TSourceListInputs ReadSourceListInputs(const TMN_Form& form) {
    const TAppContext& context = *form.AppContext();
    TSourceListInputs in;
    in.Target = form.PR_ProcessFile->Checked() ? ptFiles : form.PR_ProcessFolder->Checked() ? ptFolders : ptAll;
    in.SubDir = form.PR_SubDir->Checked();
    in.FileCount = context.Scope->FileCount;
    in.FolderCount = context.Scope->FolderCount;
    in.HasJpeg = context.HasJpeg;
    for (int row = 0; row < StampRowCount; ++row) in.Down[row] = (form.*StampRowControls[row].Advanced)->Down();
    return in;
}

bool SubDirWithFolders(const TSourceListInputs& in) { return in.SubDir && in.FolderCount > 0; }

// (A JPEG file is selected, or folders are scanned below) and "Files only".
bool PhotoUsable(const TSourceListInputs& in) { return (in.HasJpeg || SubDirWithFolders(in)) && in.Target == ptFiles; }

// The list offers `source` without `removed`; the chosen id stays, else
// "no change". Returns the id chosen now.
int32_t RebuildModeList(tk::TComboBox& list, const TValueList& source, TIdSet removed) {
    const intptr_t remembered = ComboSelectedValue(list);
    // Same items and a choice among them: nothing to do.
    if (!LoadChoiceList(list, source, removed) && remembered >= 0) return int32_t(remembered);
    int index = ComboIndexOfValue(list, remembered);
    if (index < 0) index = ComboIndexOfValue(list, tmNoChange);
    list.SetItemIndex(index);
    return index < 0 ? -1 : int32_t(list.ItemId(index));
}

}  // namespace

void TMN_Form::EnableControls(bool enabled, std::initializer_list<tk::TControl*> controls) {
    for (tk::TControl* control : controls) SetControlEnabled(*control, enabled);
}

void TMN_Form::SetTabVisible(tk::TTabSheet& sheet, bool visible) {
    if (sheet.TabVisible() != visible) sheet.SetTabVisible(visible);
    SetControlEnabled(sheet, true);
}

bool TMN_Form::DisableWhileBusy(tk::TControl& root) {
    if (Context->RunState == stReady) return false;
    for (tk::TControl* child : root.Controls()) DisableWhileBusy(*child);
    SetControlEnabled(root, root.Is<tk::TPageControl>() || root.Is<tk::TTabSheet>());
    return true;
}

void TMN_Form::EnableTimestampRow(tk::TLabel& label, tk::TDateTimePicker& date, tk::TDateTimePicker& time,
                                  tk::TComboBox& list, tk::TSpeedButton& advanced, tk::TLabel* hint, bool down) {
    const bool rowOn = PR_DateTime->Checked() && PR_DateTime->Enabled();
    EnableControls(rowOn, {&label, &date, &time, &list, &advanced});
    if (hint) SetControlEnabled(*hint, rowOn);
    SetControlShown(date, !down);
    SetControlShown(time, !down);
    if (!down) {
        SetControlShown(list, false);
    } else if (!list.Visible()) {
        // The list lies over the pickers (it was made after them, below them).
        list.SetVisible(true);
        list.BringToFront();
    }
}

bool TMN_Form::OffsetTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool photoUsable) {
    return ModeTabNeeded(hasItems, rows, tmOffset, photoUsable);
}

bool TMN_Form::RandomTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool photoUsable) {
    return ModeTabNeeded(hasItems, rows, tmRandom, photoUsable);
}

bool TMN_Form::SequenceTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool subDirWithFolders) {
    return SequenceTabNeededFor(hasItems, rows, subDirWithFolders);
}

bool TMN_Form::AnyMaskPartUnchecked() {
    return NotAllChecked(PR_MaskDay->Checked(), PR_MaskMonth->Checked(), PR_MaskYear->Checked(),
                         PR_MaskHour->Checked(), PR_MaskMinute->Checked(), PR_MaskSecond->Checked());
}

int32_t TMN_Form::RebuildNameCaseList(const TSourceListInputs& in) {
    return RebuildModeList(*PR_NameList, RenameModeList, NameCaseRemovals(in.Target));
}

int32_t TMN_Form::RebuildDateSourceList(const TDateSourceRule& rule, const TSourceListInputs& in) {
    return RebuildModeList(*(this->*StampRowControls[rule.Row].List), TimestampModeList, DateSourceRemovals(rule, in));
}

int32_t TMN_Form::RebuildPhotoSourceList(const TSourceListInputs& in) {
    return RebuildModeList(*PR_PhotoList, TimestampModeList, PhotoSourceRemovals(in));
}

void TMN_Form::RefreshControlStates() {
    if (!Context || Context->RunState == stInitializing) return;
    TFormUpdate update(*this);
    TAppContext& context = *Context;

    if (context.RunState != stReady) {
        DisableWhileBusy(*MN_TSProperties);
        EnableControls(true, {PR_Selected, RS_DetailedLogging, RS_ButtonDetails});
        SetControlEnabled(*RS_ButtonExport, MemoHasText(*RS_BasicLog));
        DisableWhileBusy(*MN_TSSettings);
        return;
    }

    const TProcessingScope& scope = *context.Scope;
    const bool hasItems = scope.Count() > 0;
    const bool anyFolder = scope.FolderCount > 0;
    const int activeBefore = PR_Selector->ActivePageIndex();

    // A second pass when the last step gives up a target the lists were built for.
    for (int pass = 0; pass < 2; ++pass) {
        const TSourceListInputs in = ReadSourceListInputs(*this);

        std::string caption(MainCaption);
        if (context.Profile->Simulate) caption += " " + MSG_GLSimulation;
        if (Caption() != caption) SetCaption(caption);

        SetControlEnabled(*MN_Simulate, hasItems);
        EnableControls(true, {MN_ButtonOK, MN_ButtonCancel});
        SetControlEnabled(*MN_ButtonApply, hasItems && context.ChangesPending);
        EnableControls(true, {PR_Selected, PR_Selector});
        EnableControls(hasItems, {PR_ReadOnly, PR_Hidden, PR_Archive, PR_System, PR_LName, PR_NameList, PR_DateTime});
        EnableControls(hasItems && context.AllOnNtfs, {PR_Compress, PR_Index});
        RebuildNameCaseList(in);
        SetTabVisible(*PR_TSGeneral, true);

        // The rows' modes as the lists hold them once rebuilt (read only for rows in advanced mode).
        TStampRowState rows[StampRowCount];
        const bool dateTimeChecked = PR_DateTime->Checked();
        for (int row = srCreated; row <= srAccessed; ++row) {
            const TStampRowControls& c = StampRowControls[row];
            EnableTimestampRow(*(this->*c.Label), *(this->*c.Date), *(this->*c.Time), *(this->*c.List),
                               *(this->*c.Advanced), nullptr, in.Down[row]);
            if (row == srCreated)
                SetControlEnabled(*PR_LSystemHint, dateTimeChecked && (!context.PortableMode || hasItems));
            rows[row].Down = in.Down[row];
            if (in.Down[row]) rows[row].Id = RebuildDateSourceList(DateSourceRules[row], in);
        }

        const bool photoUsable = PhotoUsable(in);
        SetTabVisible(*PR_TSPicture, photoUsable);
        EnableTimestampRow(*PR_LPhoto, *PR_PhotoDate, *PR_PhotoTime, *PR_PhotoList, *PR_PhotoAdvanced, PR_LPhotoHint,
                           in.Down[srPhoto]);
        // Read only what the answer depends on.
        TPhotoExifInputs exif;
        exif.DateTimeChecked = dateTimeChecked;
        exif.PhotoDown = in.Down[srPhoto];
        if (exif.DateTimeChecked) exif.AnyMaskPartUnchecked = AnyMaskPartUnchecked();
        if (exif.DateTimeChecked && !exif.AnyMaskPartUnchecked) {
            if (!exif.PhotoDown) {
                exif.PhotoDateChecked = PR_PhotoDate->Checked();
                exif.PhotoTimeChecked = exif.PhotoDateChecked && PR_PhotoTime->Checked();
            } else {
                exif.PhotoId = int32_t(ComboSelectedValue(*PR_PhotoList));
                const int row = exif.PhotoId - tmCreatedRow;  // ids 1..3 copy a system row
                if (row >= srCreated && row <= srAccessed)
                    exif.BothChecked[row] = (this->*StampRowControls[row].Date)->Checked() &&
                                            (this->*StampRowControls[row].Time)->Checked();
            }
        }
        SetControlEnabled(*PR_PhotoAddExif, PhotoAddExifAllowed(exif));
        rows[srPhoto].Down = in.Down[srPhoto];
        if (exif.PhotoDown) rows[srPhoto].Id = RebuildPhotoSourceList(in);

        SetControlEnabled(*PR_LProcess, hasItems);
        SetControlEnabled(*PR_ButtonAdvanced, hasItems || context.PortableMode);
        SetControlEnabled(*PR_SubDir, hasItems && anyFolder);
        SetControlShown(*PR_Config, context.Profile->HasFilters());
        SetControlEnabled(*PR_Config, true);

        const bool dateOn = hasItems && dateTimeChecked;
        SetTabVisible(*PR_TSSequence, SequenceTabNeeded(hasItems, rows, SubDirWithFolders(in)));
        EnableControls(dateOn, {PR_LSequence, PR_SequenceDate, PR_SequenceTime, PR_LSequenceDay, PR_SequenceDay,
                                PR_LSequenceMonth, PR_SequenceMonth, PR_LSequenceYear, PR_SequenceYear,
                                PR_LSequenceHour, PR_SequenceHour, PR_LSequenceMinute, PR_SequenceMinute,
                                PR_LSequenceSecond, PR_SequenceSecond});
        SetTabVisible(*PR_TSOffset, OffsetTabNeeded(hasItems, rows, photoUsable));
        EnableControls(dateOn, {PR_LOffset, PR_LOffsetDay, PR_OffsetDay, PR_LOffsetMonth, PR_OffsetMonth,
                                PR_LOffsetYear, PR_OffsetYear, PR_LOffsetHour, PR_OffsetHour, PR_LOffsetMinute,
                                PR_OffsetMinute, PR_LOffsetSecond, PR_OffsetSecond, PR_Limit});
        SetTabVisible(*PR_TSLimit, PR_TSOffset->TabVisible() && PR_Limit->Checked());
        EnableControls(dateOn, {PR_LLimit, PR_LimitDateMin, PR_LimitTimeMin, PR_LLimitOperator, PR_LimitDateMax,
                                PR_LimitTimeMax, PR_LimitMinForce, PR_LimitMaxForce});
        SetTabVisible(*PR_TSRandom, RandomTabNeeded(hasItems, rows, photoUsable));
        EnableControls(dateOn, {PR_LRandom, PR_RandomDateMin, PR_RandomTimeMin, PR_LRandomOperator,
                                PR_RandomDateMax, PR_RandomTimeMax, PR_RandomStrict});
        SetTabVisible(*PR_TSMask, true);
        EnableControls(dateOn, {PR_LMask, PR_MaskDay, PR_MaskMonth, PR_MaskYear, PR_MaskHour, PR_MaskMinute,
                                PR_MaskSecond, PR_LMaskHint});

        SetControlEnabled(*PR_ProcessAll, hasItems);
        SetControlEnabled(*PR_ProcessFile, scope.FileCount > 0 || SubDirWithFolders(in));
        SetControlEnabled(*PR_ProcessFolder, anyFolder);
        const bool givenUp = (in.Target == ptFiles && !PR_ProcessFile->Enabled()) ||
                             (in.Target == ptFolders && !PR_ProcessFolder->Enabled());
        if (!givenUp) break;
        PR_ProcessAll->SetChecked(true);
    }

    // The active sub-tab was hidden: step back to a visible neighbour.
    if (PR_Selector->ActivePageIndex() != activeBefore) PR_Selector->SelectNextPage(false);

    EnableControls(true, {RS_DetailedLogging, RS_ButtonDetails});
    SetControlEnabled(*RS_ButtonExport, MemoHasText(*RS_BasicLog));

    SetControlEnabled(*GS_LSettings, true);
    SetControlEnabled(*GS_ShowContextIcon, IsThemeActive() != FALSE);
    EnableControls(true, {GS_ShowContextDefault, GS_ShowContextCurrent, GS_ShowContextSaved, GS_ShowAlwaysReport,
                          GS_ShowConfirmation, GS_SaveOnExit, GS_AlwaysOnTop, GS_Dash1, GS_ButtonSave, GS_Reset,
                          GS_ButtonReset, GS_LHint, GS_ExportHeader, GS_ExportAutoCreate, GS_ShowExportConfirmation,
                          GS_Location, GS_ExportLocation, GS_ButtonBrowse});
}
