#include "app/UPRF_Form.h"

#include <windows.h>

#include <algorithm>
#include <unordered_set>

#include "app/UDLG_Form.h"
#include "core/UAppContext.h"
#include "core/UProfile.h"
#include "core/USelection.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/StringUtils.h"
#include "rtl/UnicodeCase.h"
#include "rtl/Utf.h"
#include "runtime/UFormTranslation.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsFiles.h"
#include "runtime/UUtilsWindows.h"

using rtl::TDateTime;

namespace {

// clang-format off
constexpr tk::TFormDef kForm{
    .Name = "PRF_Form", .Caption = "Configure Filter",
    .ClientWidth = 448, .ClientHeight = 362,
    .BorderStyle = tk::TBorderStyle::Single, .BorderIcons = tk::biSystemMenu,
    .Position = tk::poMainFormCenter, .Flags = tk::fmAcceptDrops,
    .OnCreate = "FormCreate", .OnShow = "FormShow",
};

constexpr uint32_t kTri = tk::fAllowGrayed | tk::fGrayed;
constexpr std::string_view kChange = "DetectControlChanges";

constexpr tk::TComponentDef kRows[] = {
    // name               kind                          parent            left top   w    h  caption / text
    {"MN_Selector",       tk::TKind::PageControl,       "",                  8,   8, 432, 314},
    {"MN_TSAttributes",   tk::TKind::TabSheet,          "MN_Selector",       0,   0,   0,   0, "Attributes"},
    {"AT_DT",             tk::TKind::CheckBox,          "MN_TSAttributes",  12,  12, 240,  17, "Use date and time", "", 0, kChange},
    {"AT_DTList",         tk::TKind::ComboBox,          "MN_TSAttributes",  28,  34, 194,  21, "", "", 0, kChange},
    {"AT_DTDateMin",      tk::TKind::DateTimePicker,    "MN_TSAttributes",  28,  62,  92,  21, "", "", 0, kChange},
    {"AT_DTTimeMin",      tk::TKind::DateTimePicker,    "MN_TSAttributes", 124,  62,  82,  21, "", "", tk::fTimeKind, kChange},
    {"AT_LDTOperator",    tk::TKind::Label,             "MN_TSAttributes", 210,  66,  24,  13, "and", "", tk::fCenter},
    {"AT_DTDateMax",      tk::TKind::DateTimePicker,    "MN_TSAttributes", 238,  62,  92,  21, "", "", 0, kChange},
    {"AT_DTTimeMax",      tk::TKind::DateTimePicker,    "MN_TSAttributes", 334,  62,  82,  21, "", "", tk::fTimeKind, kChange},
    {"AT_Size",           tk::TKind::CheckBox,          "MN_TSAttributes",  12, 102, 240,  17, "Use size", "", 0, kChange},
    {"AT_SizeList",       tk::TKind::ComboBox,          "MN_TSAttributes",  28, 124, 130,  21, "", "", 0, kChange},
    {"AT_SizeMin",        tk::TKind::Edit,              "MN_TSAttributes", 164, 124,  76,  21, "0", "", 0, kChange},
    {"AT_LSizeOperator",  tk::TKind::Label,             "MN_TSAttributes", 244, 128,  24,  13, "and", "", tk::fCenter},
    {"AT_SizeMax",        tk::TKind::Edit,              "MN_TSAttributes", 272, 124,  76,  21, "0", "", 0, kChange},
    {"AT_UnitList",       tk::TKind::ComboBox,          "MN_TSAttributes", 354, 124,  62,  21, "", "", 0, kChange},
    {"AT_Attribute",      tk::TKind::CheckBox,          "MN_TSAttributes",  12, 164, 240,  17, "Use attributes", "", 0, kChange},
    {"AT_ReadOnly",       tk::TKind::CheckBox,          "MN_TSAttributes",  28, 188, 120,  17, "Read-only", "", kTri, kChange},
    {"AT_Hidden",         tk::TKind::CheckBox,          "MN_TSAttributes",  28, 210, 120,  17, "Hidden", "", kTri, kChange},
    {"AT_Archive",        tk::TKind::CheckBox,          "MN_TSAttributes",  28, 232, 120,  17, "Archive", "", kTri, kChange},
    {"AT_System",         tk::TKind::CheckBox,          "MN_TSAttributes", 164, 188, 120,  17, "System", "", kTri, kChange},
    {"AT_Compress",       tk::TKind::CheckBox,          "MN_TSAttributes", 164, 210, 120,  17, "Compress", "", kTri, kChange},
    {"AT_Index",          tk::TKind::CheckBox,          "MN_TSAttributes", 164, 232, 120,  17, "Index", "", kTri, kChange},
    {"MN_TSNames",        tk::TKind::TabSheet,          "MN_Selector",       0,   0,   0,   0, "Names"},
    {"NA_Name",           tk::TKind::CheckBox,          "MN_TSNames",       12,  12, 240,  17, "Use names", "", 0, kChange},
    {"NA_NameInclude",    tk::TKind::RadioButton,       "MN_TSNames",       28,  36, 300,  17, "&Include all items, except", "", tk::fChecked | tk::fStartGroup, kChange},
    {"NA_NameExclude",    tk::TKind::RadioButton,       "MN_TSNames",       28,  58, 300,  17, "&Exclude all items, except", "", 0, kChange},
    {"NA_NameList",       tk::TKind::Memo,              "MN_TSNames",       28,  82, 388, 168, "", "", tk::fScrollBars},
    {"NA_NameGroup",      tk::TKind::CheckBox,          "MN_TSNames",       28, 258, 388,  17, "Group file extensions (Drag and Drop)", "", 0, kChange},
    {"MN_ButtonOK",       tk::TKind::Button,            "",                284, 330,  75,  25, "OK", "", tk::fDefault, "MN_ButtonOKClick"},
    {"MN_ButtonCancel",   tk::TKind::Button,            "",                365, 330,  75,  25, "Cancel", "", tk::fCancel, "MN_ButtonCancelClick"},
};
// clang-format on

// How a control and its profile field are copied.
enum class TCopy : uint8_t {
    Checked,     // check box <-> Boolean
    TriState,    // three-state box <-> TAttributeState
    ListId,      // drop-down list <-> the selected item's id
    DatePart,    // date picker <-> the field's whole days
    TimePart,    // time picker <-> the field's time of day
    Integer,     // edit <-> decimal integer, 0 when the text is none
    IncludeMode, // the include/exclude radio pair <-> NameInclude
    Patterns,    // memo lines <-> the cleaned pattern list
};

using TBoolField = bool& (*)(TProcessProfile&);
using TIntField = int32_t& (*)(TProcessProfile&);
using TDateField = TDateTime& (*)(TProcessProfile&);
using TListSource = const TValueList& (*)();

struct TFilterRow {
    std::string_view Control;
    TCopy Copy;
    TBoolField Bool = nullptr;
    TIntField Int = nullptr;
    TDateField Date = nullptr;
    TListSource List = nullptr;
};

#define TV_BOOL(f) .Bool = [](TProcessProfile& p) -> bool& { return p.f; }
#define TV_INT(f) .Int = [](TProcessProfile& p) -> int32_t& { return p.f; }
#define TV_DATE(f) .Date = [](TProcessProfile& p) -> TDateTime& { return p.f; }
#define TV_LIST(l) .List = []() -> const TValueList& { return l; }

// The dialog's controls and the profile fields they show, in load order:
// attribute filter, date filter, name filter, size filter. Saving walks the
// same rows.
// clang-format off
constexpr TFilterRow kMapping[] = {
    {.Control = "AT_Attribute", .Copy = TCopy::Checked,  TV_BOOL(FilterAttribute)},
    {.Control = "AT_ReadOnly", .Copy = TCopy::TriState, TV_INT(FilterReadOnly)},
    {.Control = "AT_Archive", .Copy = TCopy::TriState, TV_INT(FilterArchive)},
    {.Control = "AT_Hidden", .Copy = TCopy::TriState, TV_INT(FilterHidden)},
    {.Control = "AT_System", .Copy = TCopy::TriState, TV_INT(FilterSystem)},
    {.Control = "AT_Compress", .Copy = TCopy::TriState, TV_INT(FilterCompress)},
    {.Control = "AT_Index", .Copy = TCopy::TriState, TV_INT(FilterIndex)},
    {.Control = "AT_DT", .Copy = TCopy::Checked,  TV_BOOL(FilterDT)},
    {.Control = "AT_DTList", .Copy = TCopy::ListId,   TV_INT(FilterDTList), TV_LIST(DateFilterList)},
    {.Control = "AT_DTDateMin", .Copy = TCopy::DatePart, TV_DATE(FilterDTDateMin)},
    {.Control = "AT_DTTimeMin", .Copy = TCopy::TimePart, TV_DATE(FilterDTTimeMin)},
    {.Control = "AT_DTDateMax", .Copy = TCopy::DatePart, TV_DATE(FilterDTDateMax)},
    {.Control = "AT_DTTimeMax", .Copy = TCopy::TimePart, TV_DATE(FilterDTTimeMax)},
    {.Control = "NA_Name", .Copy = TCopy::Checked,  TV_BOOL(NameFilter.Enabled)},
    {.Control = "NA_NameInclude", .Copy = TCopy::IncludeMode, TV_BOOL(NameFilter.NameInclude)},
    {.Control = "NA_NameGroup", .Copy = TCopy::Checked,  TV_BOOL(NameFilter.NameGroup)},
    {.Control = "NA_NameList", .Copy = TCopy::Patterns},
    {.Control = "AT_Size", .Copy = TCopy::Checked,  TV_BOOL(FilterSize)},
    {.Control = "AT_SizeList", .Copy = TCopy::ListId,   TV_INT(FilterSizeList), TV_LIST(SizeFilterList)},
    {.Control = "AT_SizeMin", .Copy = TCopy::Integer,  TV_INT(FilterSizeMin)},
    {.Control = "AT_SizeMax", .Copy = TCopy::Integer,  TV_INT(FilterSizeMax)},
    {.Control = "AT_UnitList", .Copy = TCopy::ListId,   TV_INT(FilterUnitList), TV_LIST(SizeUnitList)},
};
// clang-format on

#undef TV_BOOL
#undef TV_INT
#undef TV_DATE
#undef TV_LIST

bool IsBetweenDateMode(intptr_t id) { return id == dfCreatedBetween || id == dfModifiedBetween || id == dfAccessedBetween; }

}  // namespace

TPRF_Form::TPRF_Form(tk::TForm* owner) : TForm(owner) {
    const tk::THandler handlers[] = {
        {"FormCreate", [this](tk::TComponent&) { FormCreate(); }},
        {"FormShow", [this](tk::TComponent&) { FormShow(); }},
        {"DetectControlChanges", [this](tk::TComponent&) { DetectControlChanges(); }},
        {"MN_ButtonOKClick", [this](tk::TComponent&) { MN_ButtonOKClick(); }},
        {"MN_ButtonCancelClick", [this](tk::TComponent&) { MN_ButtonCancelClick(); }},
    };
    Build(kForm, kRows, handlers);
    // The pattern list reports its change once editing is done.
    Get<tk::TMemo>("NA_NameList").OnExit = [this](tk::TComponent&) { PatternListDone(); };
    OnDropFiles = [this](tk::TForm&, const std::vector<std::string>& paths) { FormDropFiles(paths); };
}

void TPRF_Form::FormCreate() {
    Loading = false;
    FiltersChanged = false;
    TranslateForm(this);
}

void TPRF_Form::ExecuteFilterDialog(TAppContext& context) {
    Context = &context;
    Loading = true;
    try {
        LoadFilterControls();
    } catch (...) {
        Loading = false;
        throw;
    }
    FiltersChanged = false;
    Loading = false;
    FitDateRow();
    if (ShowModal() != tk::mrOK) return;
    SaveFilterControls();
    if (FiltersChanged) Context->ChangesPending = true;
}

void TPRF_Form::FitDateRow() {
    tk::TControl* const row[] = {&Get<tk::TControl>("AT_DTDateMin"), &Get<tk::TControl>("AT_DTTimeMin"),
                                 &Get<tk::TControl>("AT_LDTOperator"), &Get<tk::TControl>("AT_DTDateMax"),
                                 &Get<tk::TControl>("AT_DTTimeMax")};
    const tk::TControl& page = Get<tk::TControl>("MN_TSAttributes");
    const int margin = page.ClientWidth() - (row[4]->Left() + row[4]->Width());
    const int grow = FitPickerRow(row) + margin - page.ClientWidth();
    if (grow <= 0) return;
    SetClientSize(ClientWidth() + grow, ClientHeight());
    tk::TControl& pages = Get<tk::TControl>("MN_Selector");
    pages.SetWidth(pages.Width() + grow);
    for (const char* button : {"MN_ButtonOK", "MN_ButtonCancel"}) {
        tk::TControl& b = Get<tk::TControl>(button);
        b.SetLeft(b.Left() + grow);
    }
}

void TPRF_Form::LoadFilterControls() {
    TProcessProfile& profile = *Context->Profile;
    const tk::TTimeFormat clock = Context->TimeFormat == 1 ? tk::TTimeFormat::H24 : tk::TTimeFormat::H12;
    for (const TFilterRow& row : kMapping) {
        switch (row.Copy) {
        case TCopy::Checked:
            Get<tk::TCheckBox>(row.Control).SetChecked(row.Bool(profile));
            break;
        case TCopy::TriState:
            Get<tk::TCheckBox>(row.Control).SetState(tk::TCheckBoxState(std::clamp(row.Int(profile), 0, 2)));
            break;
        case TCopy::ListId: {
            auto& list = Get<tk::TComboBox>(row.Control);
            ComboLoadValues(list, row.List());
            list.SetItemIndex(ComboIndexOfValue(list, row.Int(profile)));
            break;
        }
        case TCopy::DatePart:
            Get<tk::TDateTimePicker>(row.Control).SetDateTime(row.Date(profile));
            break;
        case TCopy::TimePart: {
            auto& picker = Get<tk::TDateTimePicker>(row.Control);
            picker.SetTimeFormat(clock);
            picker.SetDateTime(row.Date(profile));
            break;
        }
        case TCopy::Integer:
            Get<tk::TEdit>(row.Control).SetText(std::to_string(row.Int(profile)));
            break;
        case TCopy::IncludeMode:
            Get<tk::TRadioButton>("NA_NameInclude").SetChecked(row.Bool(profile));
            Get<tk::TRadioButton>("NA_NameExclude").SetChecked(!row.Bool(profile));
            break;
        case TCopy::Patterns: {
            tk::TMemoLines& lines = Get<tk::TMemo>(row.Control).Lines();
            lines.BeginUpdate();
            lines.Assign(profile.NameFilter.List);
            lines.EndUpdate();
            break;
        }
        }
    }
    UpdateFilterControls();
}

void TPRF_Form::SaveFilterControls() {
    TProcessProfile& profile = *Context->Profile;
    for (const TFilterRow& row : kMapping) {
        switch (row.Copy) {
        case TCopy::Checked:
            row.Bool(profile) = Get<tk::TCheckBox>(row.Control).Checked();
            break;
        case TCopy::TriState:
            row.Int(profile) = int32_t(Get<tk::TCheckBox>(row.Control).State());
            break;
        case TCopy::ListId:
            row.Int(profile) = int32_t(ComboSelectedValue(Get<tk::TComboBox>(row.Control)));
            break;
        case TCopy::DatePart:
            row.Date(profile) = rtl::DateOf(Get<tk::TDateTimePicker>(row.Control).DateTime());
            break;
        case TCopy::TimePart:
            row.Date(profile) = rtl::TimeOf(Get<tk::TDateTimePicker>(row.Control).DateTime());
            break;
        case TCopy::Integer: {
            int32_t value = 0;
            if (!rtl::TryStrToInt(Get<tk::TEdit>(row.Control).Text(), value)) value = 0;
            row.Int(profile) = value;
            break;
        }
        case TCopy::IncludeMode:
            row.Bool(profile) = Get<tk::TRadioButton>("NA_NameInclude").Checked();
            break;
        case TCopy::Patterns:
            TNameFilterProfile::NormalisePatternList(Get<tk::TMemo>(row.Control).Lines().ToVector(),
                                                     profile.NameFilter.List, 2147483647);
            break;
        }
    }
}

void TPRF_Form::UpdateFilterControls() {
    const bool dt = Get<tk::TCheckBox>("AT_DT").Checked();
    const bool dtBetween = dt && IsBetweenDateMode(ComboSelectedValue(Get<tk::TComboBox>("AT_DTList")));
    const bool size = Get<tk::TCheckBox>("AT_Size").Checked();
    const bool sizeBetween = size && ComboSelectedValue(Get<tk::TComboBox>("AT_SizeList")) == sfBetween;
    const bool attributes = Get<tk::TCheckBox>("AT_Attribute").Checked();
    const bool ntfs = Context != nullptr && Context->AllOnNtfs;
    const bool names = Get<tk::TCheckBox>("NA_Name").Checked();

    const struct {
        std::string_view Name;
        bool Enabled;
    } states[] = {
        {"AT_DT", true},           {"AT_Size", true},
        {"AT_Attribute", true},    {"AT_DTList", dt},
        {"AT_DTDateMin", dt},      {"AT_DTTimeMin", dt},
        {"AT_LDTOperator", dtBetween}, {"AT_DTDateMax", dtBetween},
        {"AT_DTTimeMax", dtBetween},   {"AT_SizeList", size},
        {"AT_SizeMin", size},      {"AT_UnitList", size},
        {"AT_LSizeOperator", sizeBetween}, {"AT_SizeMax", sizeBetween},
        {"AT_ReadOnly", attributes}, {"AT_Archive", attributes},
        {"AT_Hidden", attributes}, {"AT_System", attributes},
        {"AT_Compress", attributes && ntfs}, {"AT_Index", attributes && ntfs},
        {"NA_NameInclude", names}, {"NA_NameExclude", names},
        {"NA_NameList", names},
    };
    for (const auto& s : states) Get<tk::TControl>(s.Name).SetEnabled(s.Enabled);
}

std::string TPRF_Form::FilterProblems() const {
    std::vector<std::string> lines;
    const auto line = [&](std::string_view tab, std::string_view box, const std::string& message) {
        lines.push_back(Get<tk::TTabSheet>(tab).Caption() + " / " + Get<tk::TCheckBox>(box).Caption() + " : " + message);
    };

    // Date bounds, only for the "between" modes.
    if (Get<tk::TCheckBox>("AT_DT").Checked() && IsBetweenDateMode(ComboSelectedValue(Get<tk::TComboBox>("AT_DTList")))) {
        const TDateTime lower = rtl::DateOf(Get<tk::TDateTimePicker>("AT_DTDateMin").DateTime()) +
                                rtl::TimeOf(Get<tk::TDateTimePicker>("AT_DTTimeMin").DateTime());
        const TDateTime upper = rtl::DateOf(Get<tk::TDateTimePicker>("AT_DTDateMax").DateTime()) +
                                rtl::TimeOf(Get<tk::TDateTimePicker>("AT_DTTimeMax").DateTime());
        if (lower > upper) line("MN_TSAttributes", "AT_DT", MSG_PRDateMinMax);
    }

    // Size numbers are checked whether or not the size filter is on.
    int32_t minimum = 0, maximum = 0;
    if (rtl::TryStrToInt(Get<tk::TEdit>("AT_SizeMin").Text(), minimum) &&
        rtl::TryStrToInt(Get<tk::TEdit>("AT_SizeMax").Text(), maximum)) {
        if (minimum < 0 || maximum < 0) line("MN_TSAttributes", "AT_Size", MSG_PRSizeMinMax);
        if (Get<tk::TCheckBox>("AT_Size").Checked() &&
            ComboSelectedValue(Get<tk::TComboBox>("AT_SizeList")) == sfBetween && minimum > maximum)
            line("MN_TSAttributes", "AT_Size", MSG_PRSizeMinMax);
    } else {
        line("MN_TSAttributes", "AT_Size", MSG_PRNumerical);
    }

    // Excluding everything but nothing.
    if (Get<tk::TCheckBox>("NA_Name").Checked() && Get<tk::TRadioButton>("NA_NameExclude").Checked() &&
        !TNameFilterProfile::HasActivePattern(Get<tk::TMemo>("NA_NameList").Lines().ToVector()))
        line("MN_TSNames", "NA_Name", MSG_PRExcludeAll);

    std::string text;
    for (const std::string& l : lines) {
        if (!text.empty()) text += "\r\n\r\n";
        text += l;
    }
    return text;
}

bool TPRF_Form::ValidateFilters() {
    const std::string problems = FilterProblems();
    if (problems.empty()) return true;
    ShowMessageDialog(this, problems, "", "", "");
    return false;
}

void TPRF_Form::FormShow() {
    SetPosition(tk::poMainFormCenter);
    SetDefaultButton(&Get<tk::TButton>("MN_ButtonOK"));
    SetCancelButton(&Get<tk::TButton>("MN_ButtonCancel"));
    Get<tk::TMemo>("NA_NameList").AcceptDrops(true);

    // Beside the main window: 75 pixels right of its left edge, or left of
    // it when the dialog would leave the work area of the main window's monitor.
    RECT mainRect{};
    const HWND mainWindow = tk::Application().MainFormHandle();
    if (mainWindow != nullptr && mainWindow != Handle() && GetWindowRect(mainWindow, &mainRect)) {
        const TWindowBounds work = WorkAreaOfWindow(mainWindow);
        RECT own{};
        GetWindowRect(Handle(), &own);
        int left = mainRect.left + 75;
        if (left + (own.right - own.left) + 75 > work.Left + work.Width) left = mainRect.left - 75;
        // Then wholly inside that work area, where it fits.
        const TWindowBounds placed =
            ClampToArea({own.top, left, own.bottom - own.top, own.right - own.left}, work.Left, work.Top,
                        work.Left + work.Width, work.Top + work.Height);
        SetWindowPos(Handle(), nullptr, placed.Left, placed.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    Loading = true;
    FiltersChanged = false;
    try {
        Get<tk::TPageControl>("MN_Selector").SetActivePage(&Get<tk::TTabSheet>("MN_TSAttributes"));
        UpdateFilterControls();
        // Only what is edited in this showing counts, and the keys go to the
        // first control of the tab shown, not to one a tab hides.
        Get<tk::TMemo>("NA_NameList").SetModified(false);
        SetActiveControl(&Get<tk::TCheckBox>("AT_DT"));
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
}

void TPRF_Form::DetectControlChanges() {
    if (Loading) return;
    FiltersChanged = true;
    UpdateFilterControls();
}

void TPRF_Form::PatternListDone() {
    if (Get<tk::TMemo>("NA_NameList").Modified()) DetectControlChanges();
}

void TPRF_Form::MN_ButtonOKClick() {
    // Editing of the pattern list ends with this click, also an edit made
    // without the focus (an assistive tool setting its text).
    DeliverPendingExits();
    PatternListDone();
    SetModalResult(ValidateFilters() ? tk::mrOK : tk::mrNone);
}

void TPRF_Form::MN_ButtonCancelClick() { SetModalResult(tk::mrCancel); }

std::string TPRF_Form::DroppedPatternLine(const std::string& path, bool group) {
    if (DirectoryExists(path)) return RemoveTrailingDelimiter(path);
    if (!group) return path;
    // The extension runs from the last dot of the name.
    size_t nameStart = path.size();
    while (nameStart > 0 && !rtl::IsPathDelimiter(path[nameStart - 1])) --nameStart;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return path;
    return path.substr(0, nameStart) + "*" + path.substr(dot);
}

void TPRF_Form::FormDropFiles(const std::vector<std::string>& paths) {
    tk::TMemoLines& lines = Get<tk::TMemo>("NA_NameList").Lines();
    const bool group = Get<tk::TCheckBox>("NA_NameGroup").Checked();
    // Lines already there, compared without regard to case.
    std::unordered_set<std::string> known;
    for (const std::string& l : lines.ToVector()) known.insert(rtl::Utf8UpperCase(l));
    lines.BeginUpdate();
    try {
        for (const std::string& path : paths) {
            std::string line = DroppedPatternLine(path, group);
            if (known.insert(rtl::Utf8UpperCase(line)).second) lines.Add(line);
        }
    } catch (...) {
        lines.EndUpdate();
        throw;
    }
    lines.EndUpdate();
}
