// The main window's property controls and settings tab, filled from and
// copied back to the application context and its profile.
#include <windows.h>

#include <iterator>

#include "app/UMN_ControlRows.h"
#include "core/USettingsStore.h"
#include "resources/Pictures.h"
#include "rtl/Format.h"
#include "runtime/UMessages.h"
#include "runtime/UUtils.h"

using rtl::TDateTime;

namespace {

using F = TMN_Form;
using P = TDateTimeProfile;

// The selection label leaves this much of its width free (design pixels).
constexpr int SelectionLabelMargin = 40;

// Attribute boxes and their actions, in the order they are copied.
struct TAttributeRow {
    tk::TCheckBox* F::*Control;
    int32_t TProcessProfile::*Field;
};
constexpr TAttributeRow AttributeRows[] = {
    {&F::PR_ReadOnly, &TProcessProfile::ReadOnly}, {&F::PR_Hidden, &TProcessProfile::Hidden},
    {&F::PR_Archive, &TProcessProfile::Archive},   {&F::PR_System, &TProcessProfile::System},
    {&F::PR_Compress, &TProcessProfile::Compress}, {&F::PR_Index, &TProcessProfile::Index},
};

// How a date-time field and its control are copied.
enum class TCopy : uint8_t {
    Check,        // check box = Boolean
    Number,       // edit text = decimal integer; back: 0 when the text is none
    Picker,       // picker = the whole date-and-time value
    ClockPicker,  // the same, on a time picker that follows the user's clock
    PickerPair,   // both pickers = the value; back: date of the first with time of the second
};
struct TFieldRow {
    TCopy Copy;
    tk::TCheckBox* F::*Box = nullptr;
    tk::TEdit* F::*Edit = nullptr;
    tk::TDateTimePicker* F::*Picker = nullptr;
    tk::TDateTimePicker* F::*TimePicker = nullptr;  // the second of a pair
    bool P::*Flag = nullptr;
    int32_t P::*Number = nullptr;
    TDateTime P::*Value = nullptr;
};
constexpr TFieldRow Check(tk::TCheckBox* F::*c, bool P::*f) { return {.Copy = TCopy::Check, .Box = c, .Flag = f}; }
constexpr TFieldRow Number(tk::TEdit* F::*c, int32_t P::*f) {
    return {.Copy = TCopy::Number, .Edit = c, .Number = f};
}
constexpr TFieldRow Picker(tk::TDateTimePicker* F::*c, TDateTime P::*f) {
    return {.Copy = TCopy::Picker, .Picker = c, .Value = f};
}
constexpr TFieldRow ClockPicker(tk::TDateTimePicker* F::*c, TDateTime P::*f) {
    return {.Copy = TCopy::ClockPicker, .Picker = c, .Value = f};
}
constexpr TFieldRow PickerPair(tk::TDateTimePicker* F::*date, tk::TDateTimePicker* F::*time, TDateTime P::*f) {
    return {.Copy = TCopy::PickerPair, .Picker = date, .TimePicker = time, .Value = f};
}

// The date-time fields after the four rows, in the order they are copied.
constexpr TFieldRow FieldRows[] = {
    Check(&F::PR_PhotoAddExif, &P::PhotoAddExif),
    PickerPair(&F::PR_SequenceDate, &F::PR_SequenceTime, &P::SequenceValue),
    Number(&F::PR_SequenceDay, &P::SequenceDay),
    Number(&F::PR_SequenceMonth, &P::SequenceMonth),
    Number(&F::PR_SequenceYear, &P::SequenceYear),
    Number(&F::PR_SequenceHour, &P::SequenceHour),
    Number(&F::PR_SequenceMinute, &P::SequenceMinute),
    Number(&F::PR_SequenceSecond, &P::SequenceSecond),
    Number(&F::PR_OffsetDay, &P::OffsetDay),
    Number(&F::PR_OffsetMonth, &P::OffsetMonth),
    Number(&F::PR_OffsetYear, &P::OffsetYear),
    Number(&F::PR_OffsetHour, &P::OffsetHour),
    Number(&F::PR_OffsetMinute, &P::OffsetMinute),
    Number(&F::PR_OffsetSecond, &P::OffsetSecond),
    Check(&F::PR_Limit, &P::Limit),
    Picker(&F::PR_LimitDateMin, &P::LimitDateMin),
    ClockPicker(&F::PR_LimitTimeMin, &P::LimitTimeMin),
    Check(&F::PR_LimitMinForce, &P::LimitMinForce),
    Picker(&F::PR_LimitDateMax, &P::LimitDateMax),
    ClockPicker(&F::PR_LimitTimeMax, &P::LimitTimeMax),
    Check(&F::PR_LimitMaxForce, &P::LimitMaxForce),
    Picker(&F::PR_RandomDateMin, &P::RandomDateMin),
    ClockPicker(&F::PR_RandomTimeMin, &P::RandomTimeMin),
    Picker(&F::PR_RandomDateMax, &P::RandomDateMax),
    ClockPicker(&F::PR_RandomTimeMax, &P::RandomTimeMax),
    Check(&F::PR_RandomStrict, &P::RandomStrict),
    Check(&F::PR_MaskDay, &P::MaskDay),
    Check(&F::PR_MaskMonth, &P::MaskMonth),
    Check(&F::PR_MaskYear, &P::MaskYear),
    Check(&F::PR_MaskHour, &P::MaskHour),
    Check(&F::PR_MaskMinute, &P::MaskMinute),
    Check(&F::PR_MaskSecond, &P::MaskSecond),
};

// Settings-tab boxes and the context switches they hold.
struct TSettingRow {
    tk::TCheckBox* F::*Control;
    bool TAppContext::*Field;
};
constexpr TSettingRow SettingRows[] = {
    {&F::GS_ShowContextIcon, &TAppContext::ShowContextIcon},
    {&F::GS_ShowContextDefault, &TAppContext::ShowContextDefault},
    {&F::GS_ShowContextCurrent, &TAppContext::ShowContextCurrent},
    {&F::GS_ShowContextSaved, &TAppContext::ShowContextSaved},
    {&F::GS_ShowAlwaysReport, &TAppContext::ShowAlwaysReport},
    {&F::GS_ShowConfirmation, &TAppContext::ShowConfirmation},
    {&F::GS_SaveOnExit, &TAppContext::SaveOnExit},
    {&F::GS_AlwaysOnTop, &TAppContext::AlwaysOnTop},
};

// Export switches of the profile and their boxes.
struct TExportRow {
    tk::TCheckBox* F::*Control;
    bool TProcessProfile::*Field;
};
constexpr TExportRow ExportRows[] = {
    {&F::GS_ExportHeader, &TProcessProfile::ExportHeader},
    {&F::GS_ExportAutoCreate, &TProcessProfile::ExportAutoCreate},
    {&F::GS_ShowExportConfirmation, &TProcessProfile::ShowExportConfirmation},
};

int32_t EditNumber(const tk::TEdit& edit) {
    int32_t value = 0;
    return rtl::TryStrToInt(edit.Text(), value) ? value : 0;
}

}  // namespace

void TMN_Form::ProfileToControls(bool dropped) {
    TFormUpdate update(*this);
    TAppContext& context = *Context;
    const TProcessingScope& scope = *context.Scope;

    // Selection summary and size hint.
    const int labelRoom = PR_Selected->Width() - Scale(SelectionLabelMargin);
    PR_Selected->SetCaption(EllipsizePath(SelectionSummary(scope), PR_Selected->Handle(), labelRoom));
    PR_Selected->SetHint(SelectionSizeHint(uint64_t(scope.TotalSize)));

    // Pictures by screen resolution.
    const int dpiClass = GetDpiClass();
    for (const TStampRowControls& row : StampRowControls)
        (this->*row.Advanced)->LoadGlyphResource(TV_PICTURE_ADVANCED + dpiClass);
    PR_Config->LoadBitmapResource(TV_PICTURE_FILTER + dpiClass);

    // A drop with "Use Saved" starts from what is stored, not from the controls.
    if (dropped && context.Verb == svUseSaved) ReadAllSettings(context);

    TProcessProfile& profile = *context.Profile;
    TDateTimeProfile& dt = profile.DateTime;
    if (context.Verb != svUseSaved) {
        profile.ReadOnly = context.ReadOnly;
        profile.Archive = context.Archive;
        profile.System = context.System;
        profile.Hidden = context.Hidden;
        profile.Compress = context.Compress;
        profile.Index = context.Index;
        dt.Created.Value = context.Created;
        dt.Modified.Value = context.Modified;
        dt.Accessed.Value = context.Accessed;
        dt.Photo.Value = context.Photo;
    }

    // The selection's own states mean "as it is" for the items below it too;
    // "Use Current" copies the first item's states and "Use Saved" the stored
    // actions, which apply as shown.
    AttributesFromSelection = context.Verb == svDefault ? uint8_t((1u << std::size(AttributeRows)) - 1) : 0;

    const tk::TTimeFormat clock = context.TimeFormat == 1 ? tk::TTimeFormat::H24 : tk::TTimeFormat::H12;
    for (const TAttributeRow& row : AttributeRows) {
        tk::TCheckBox& box = *(this->*row.Control);
        box.SetState(tk::TCheckBoxState(profile.*row.Field));
        box.SetHint(MSG_PRRightClickHint);
    }
    LoadChoiceList(*PR_NameList, RenameModeList, 0);
    PR_NameList->SetItemIndex(ComboIndexOfValue(*PR_NameList, profile.NameList));
    PR_DateTime->SetChecked(dt.Enabled);
    PR_SubDir->SetChecked(profile.SubDir);
    (profile.ProcessTarget == ptFiles     ? PR_ProcessFile
     : profile.ProcessTarget == ptFolders ? PR_ProcessFolder
                                          : PR_ProcessAll)
        ->SetChecked(true);

    for (const TStampRowControls& row : StampRowControls) {
        const TTimestampProfile& target = dt.*row.Target;
        tk::TDateTimePicker& date = *(this->*row.Date);
        date.SetDateTime(target.Value);
        date.SetChecked(target.Date);
        date.SetHint(MSG_PRRightClickHint);
        tk::TDateTimePicker& time = *(this->*row.Time);
        time.SetDateTime(target.Value);
        time.SetChecked(target.Time);
        time.SetHint(MSG_PRRightClickHint);
        time.SetTimeFormat(clock);
        tk::TSpeedButton& advanced = *(this->*row.Advanced);
        advanced.SetDown(target.Advanced);
        advanced.SetHint(MSG_PRAdvancedHint);
        tk::TComboBox& list = *(this->*row.List);
        LoadChoiceList(list, TimestampModeList, 0);
        list.SetItemIndex(ComboIndexOfValue(list, target.List));
    }

    for (const TFieldRow& row : FieldRows) {
        switch (row.Copy) {
        case TCopy::Check:
            (this->*row.Box)->SetChecked(dt.*row.Flag);
            break;
        case TCopy::Number:
            (this->*row.Edit)->SetText(rtl::IntToStr(dt.*row.Number));
            break;
        case TCopy::Picker:
        case TCopy::ClockPicker: {
            tk::TDateTimePicker& picker = *(this->*row.Picker);
            picker.SetDateTime(dt.*row.Value);
            if (row.Copy == TCopy::ClockPicker) picker.SetTimeFormat(clock);
            break;
        }
        case TCopy::PickerPair: {
            tk::TDateTimePicker& date = *(this->*row.Picker);
            tk::TDateTimePicker& time = *(this->*row.TimePicker);
            date.SetDateTime(dt.*row.Value);
            date.SetHint(MSG_PRRightClickHint);
            time.SetDateTime(dt.*row.Value);
            time.SetHint(MSG_PRRightClickHint);
            time.SetTimeFormat(clock);
            break;
        }
        }
    }

    FitPickerRows();

    MN_DragDropContextCurrent->SetCaption(MSG_GLMenuCurrent);
    MN_DragDropContextSaved->SetCaption(MSG_GLMenuSaved);
    PR_Selector->SetActivePage(PR_TSGeneral);
}

void TMN_Form::ControlsToProfile() {
    TAppContext& context = *Context;
    TProcessProfile& profile = *context.Profile;
    TDateTimeProfile& dt = profile.DateTime;

    for (size_t i = 0; i < std::size(AttributeRows); ++i) {
        const TAttributeRow& row = AttributeRows[i];
        profile.*row.Field =
            AttributesFromSelection & (1u << i) ? asIgnored : int32_t((this->*row.Control)->State());
    }
    profile.NameList = int32_t(ComboSelectedValue(*PR_NameList));
    dt.Enabled = PR_DateTime->Checked();
    profile.SubDir = PR_SubDir->Checked();
    profile.ProcessTarget = PR_ProcessFile->Checked() ? ptFiles : PR_ProcessFolder->Checked() ? ptFolders : ptAll;

    for (const TStampRowControls& row : StampRowControls) {
        TTimestampProfile& target = dt.*row.Target;
        const tk::TDateTimePicker& date = *(this->*row.Date);
        const tk::TDateTimePicker& time = *(this->*row.Time);
        target.Date = date.Checked();
        target.Time = time.Checked();
        target.Value = CombineDateTime(date.DateTime(), time.DateTime());
        target.Advanced = (this->*row.Advanced)->Down();
        target.List = int32_t(ComboSelectedValue(*(this->*row.List)));
    }

    for (const TFieldRow& row : FieldRows) {
        switch (row.Copy) {
        case TCopy::Check:
            dt.*row.Flag = (this->*row.Box)->Checked();
            break;
        case TCopy::Number:
            dt.*row.Number = EditNumber(*(this->*row.Edit));
            break;
        case TCopy::Picker:
        case TCopy::ClockPicker:
            dt.*row.Value = (this->*row.Picker)->DateTime();
            break;
        case TCopy::PickerPair:
            dt.*row.Value =
                CombineDateTime((this->*row.Picker)->DateTime(), (this->*row.TimePicker)->DateTime());
            break;
        }
    }
}

void TMN_Form::AttributeBoxChanged(const tk::TComponent* box) {
    for (size_t i = 0; i < std::size(AttributeRows); ++i)
        if (box == nullptr || box == this->*AttributeRows[i].Control) AttributesFromSelection &= uint8_t(~(1u << i));
}

void TMN_Form::ControlsToSettings() {
    TAppContext& context = *Context;
    for (const TSettingRow& row : SettingRows) context.*row.Field = (this->*row.Control)->Checked();
    if (context.PortableMode) {
        RECT r{};
        GetWindowRect(Handle(), &r);
        context.WindowPosition = rtl::Format("%d,%d", {int(r.top), int(r.left)});
    }
    TProcessProfile& profile = *context.Profile;
    profile.DetailedLogging = RS_DetailedLogging->Checked();
    for (const TExportRow& row : ExportRows) profile.*row.Field = (this->*row.Control)->Checked();
    profile.ExportLocation = GS_ExportLocation->Text();
}

bool LoadChoiceList(tk::TComboBox& list, const TValueList& source, TIdSet removed) {
    const intptr_t loaded = ChoiceListMark | intptr_t(removed);
    if (list.Tag == loaded) return false;
    ComboLoadValues(list, source, [removed](int id) { return !HasId(removed, id); });
    list.Tag = loaded;
    return true;
}
