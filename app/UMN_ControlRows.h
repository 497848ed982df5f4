#pragma once
// The main window's time-stamp rows as data, shared by the profile copy and
// the state rules, and the loading of a mode list.
#include "app/UMN_Form.h"
#include "app/UMN_Rules.h"

// One time-stamp row: its profile target and its controls (the hint label
// only on the photo row).
struct TStampRowControls {
    TTimestampProfile TDateTimeProfile::*Target;
    tk::TLabel* TMN_Form::*Label;
    tk::TDateTimePicker* TMN_Form::*Date;
    tk::TDateTimePicker* TMN_Form::*Time;
    tk::TComboBox* TMN_Form::*List;
    tk::TSpeedButton* TMN_Form::*Advanced;
    tk::TLabel* TMN_Form::*Hint;
};

// In TStampRow order.
inline constexpr TStampRowControls StampRowControls[StampRowCount] = {
    {&TDateTimeProfile::Created, &TMN_Form::PR_LCreated, &TMN_Form::PR_CreatedDate, &TMN_Form::PR_CreatedTime,
     &TMN_Form::PR_CreatedList, &TMN_Form::PR_CreatedAdvanced, nullptr},
    {&TDateTimeProfile::Modified, &TMN_Form::PR_LModified, &TMN_Form::PR_ModifiedDate, &TMN_Form::PR_ModifiedTime,
     &TMN_Form::PR_ModifiedList, &TMN_Form::PR_ModifiedAdvanced, nullptr},
    {&TDateTimeProfile::Accessed, &TMN_Form::PR_LAccessed, &TMN_Form::PR_AccessedDate, &TMN_Form::PR_AccessedTime,
     &TMN_Form::PR_AccessedList, &TMN_Form::PR_AccessedAdvanced, nullptr},
    {&TDateTimeProfile::Photo, &TMN_Form::PR_LPhoto, &TMN_Form::PR_PhotoDate, &TMN_Form::PR_PhotoTime,
     &TMN_Form::PR_PhotoList, &TMN_Form::PR_PhotoAdvanced, &TMN_Form::PR_LPhotoHint},
};

// The form update bracket, closed on every way out.
class TFormUpdate {
public:
    explicit TFormUpdate(tk::TForm& form) : form_(form) { form_.BeginUpdate(); }
    ~TFormUpdate() { form_.EndUpdate(); }
    TFormUpdate(const TFormUpdate&) = delete;
    TFormUpdate& operator=(const TFormUpdate&) = delete;

private:
    tk::TForm& form_;
};

// Fills a mode list with the choices of `source` not in `removed`, in one
// batch; nothing happens when it holds exactly those choices already, as
// its Tag remembers (ChoiceListMark with the removed ids). True when the
// items were replaced (the selection is then gone). The mode lists are
// filled only here.
constexpr intptr_t ChoiceListMark = intptr_t(1) << 62;
bool LoadChoiceList(tk::TComboBox& list, const TValueList& source, TIdSet removed);
