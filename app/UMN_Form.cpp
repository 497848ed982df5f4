// The main window's layout: one table of its components, built in table
// order, and the typed members bound to the built controls.
#include "app/UMN_Form.h"

#include <span>

#include "app/UCFM_Form.h"
#include "app/UMN_ControlRows.h"
#include "app/UPRF_Form.h"
#include "app/UREP_Form.h"
#include "app/URST_Form.h"
#include "resources/Pictures.h"
#include "runtime/UUtilsWindows.h"

namespace {

using K = tk::TKind;

constexpr std::string_view kDetect = "DetectUIChanges";
constexpr std::string_view kRightClickMenuHint =
    "Right-click on date and time fields to display an enhanced context menu.";

constexpr tk::TFormDef kForm{.Name = "MN_Form",
                             .Caption = "Tervane 11",
                             .ClientWidth = 460,
                             .ClientHeight = 550,
                             .BorderStyle = tk::TBorderStyle::Single,
                             .BorderIcons = tk::biSystemMenu,
                             .Position = tk::poDesigned,
                             .Flags = tk::fmShowHint,
                             .OnCreate = "FormCreate",
                             .OnShow = "FormShow"};

constexpr uint32_t kTri = tk::fAllowGrayed | tk::fGrayed;
constexpr uint32_t kDateBox = tk::fShowCheckBox;
constexpr uint32_t kTimeBox = tk::fShowCheckBox | tk::fTimeKind;

// clang-format off
constexpr tk::TComponentDef kRows[] = {
    // name                    kind                parent             left top  w    h    caption                 hint flags                 handler             popup menu
    {"MN_Selector",            K::PageControl,     "",                  6,   6, 448, 502},
    {"MN_Simulate",            K::CheckBox,        "",                 10, 520, 200,  17, "Simulation mode",       "", 0,                    kDetect},
    {"MN_ButtonOK",            K::Button,          "",                219, 516,  75,  25, "OK",                    "", tk::fDefault,         "StartProcessing"},
    {"MN_ButtonApply",         K::Button,          "",                299, 516,  75,  25, "Apply",                 "", 0,                    "StartProcessing"},
    {"MN_ButtonCancel",        K::Button,          "",                379, 516,  75,  25, "Cancel",                "", tk::fCancel,          "StartProcessing"},
    {"MN_FolderSelect",        K::FolderDialog,    "",                  0,   0,   0,   0, "Select folder"},

    {"MN_AttributeContext",    K::PopupMenu,       "",                  0,   0,   0,   0, "",                      "", 0,                    "MN_AttributeContextPopup"},
    {"MN_AttrContextChecked",  K::MenuItem,        "MN_AttributeContext", 0, 0,   0,   0, "All Checked",           "", 0,                    "MN_AttrContextClick"},
    {"MN_AttrContextUnchecked", K::MenuItem,       "MN_AttributeContext", 0, 0,   0,   0, "All Unchecked",         "", 0,                    "MN_AttrContextClick"},
    {"MN_AttrContextGrayed",   K::MenuItem,        "MN_AttributeContext", 0, 0,   0,   0, "All Ignored",           "", 0,                    "MN_AttrContextClick"},

    {"MN_DTContext",           K::PopupMenu,       "",                  0,   0,   0,   0, "",                      "", 0,                    "MN_DTContextPopup"},
    {"MN_DTContextBoth",       K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Date and time Now",     "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextDate",       K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Date Now",              "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextTime",       K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Time Now",              "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextDash1",      K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "-"},
    {"MN_DTContextAllBoth",    K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "All Date and time Now", "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextAllDate",    K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "All Date Now",          "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextAllTime",    K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "All Time Now",          "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextAllBothAs",  K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "All Date and time as Selected", "", 0,            "MN_DTContextClick"},
    {"MN_DTContextAllDateAs",  K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "All Date as Selected",  "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextAllTimeAs",  K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "All Time as Selected",  "", 0,                    "MN_DTContextClick"},
    {"MN_DTContextDash2",      K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "-"},
    {"MN_DTContextAsCreated",  K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Paste Created date and time value",  "", 0,       "MN_DTContextClick"},
    {"MN_DTContextAsModified", K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Paste Modified date and time value", "", 0,       "MN_DTContextClick"},
    {"MN_DTContextAsAccessed", K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Paste Accessed date and time value", "", 0,       "MN_DTContextClick"},
    {"MN_DTContextAsPhoto",    K::MenuItem,        "MN_DTContext",      0,   0,   0,   0, "Paste Photo date and time value",    "", 0,       "MN_DTContextClick"},

    {"MN_DragDropContext",     K::PopupMenu,       ""},
    {"MN_DragDropContextCurrent", K::MenuItem,     "MN_DragDropContext", 0,  0,   0,   0, "Tervane / Use Current", "", 0,                    "MN_DragDropContextClick"},
    {"MN_DragDropContextSaved", K::MenuItem,       "MN_DragDropContext", 0,  0,   0,   0, "Tervane / Use Saved",   "", 0,                    "MN_DragDropContextClick"},

    // Properties.
    {"MN_TSProperties",        K::TabSheet,        "MN_Selector",       0,   0,   0,   0, "Properties"},
    {"PR_Selected",            K::Label,           "MN_TSProperties",   8,   8, 424,  16},
    {"PR_ReadOnly",            K::CheckBox,        "MN_TSProperties",   8,  30, 136,  17, "Read-only",             "", kTri,                 kDetect, "MN_AttributeContext"},
    {"PR_Hidden",              K::CheckBox,        "MN_TSProperties", 150,  30, 136,  17, "Hidden",                "", kTri,                 kDetect, "MN_AttributeContext"},
    {"PR_System",              K::CheckBox,        "MN_TSProperties", 292,  30, 136,  17, "System",                "", kTri,                 kDetect, "MN_AttributeContext"},
    {"PR_Compress",            K::CheckBox,        "MN_TSProperties",   8,  50, 136,  17, "Compress",              "", kTri,                 kDetect, "MN_AttributeContext"},
    {"PR_Archive",             K::CheckBox,        "MN_TSProperties", 150,  50, 136,  17, "Archive",               "", kTri,                 kDetect, "MN_AttributeContext"},
    {"PR_Index",               K::CheckBox,        "MN_TSProperties", 292,  50, 136,  17, "Index",                 "", kTri,                 kDetect, "MN_AttributeContext"},
    {"PR_LName",               K::Label,           "MN_TSProperties",   8,  79, 110,  16, "Change name"},
    {"PR_NameList",            K::ComboBox,        "MN_TSProperties", 120,  76, 312,  21, "",                      "", 0,                    kDetect},
    {"PR_DateTime",            K::CheckBox,        "MN_TSProperties",   8, 106, 320,  17, "Modify date and time stamps", "", 0,              kDetect},
    {"PR_Selector",            K::PageControl,     "MN_TSProperties",   8, 128, 424, 206},

    // Sub-tab "System": three time-stamp rows; each list lies over its pickers.
    {"PR_TSGeneral",           K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "System"},
    {"PR_LCreated",            K::Label,           "PR_TSGeneral",     10,  13,  84,  16, "Created"},
    {"PR_CreatedDate",         K::DateTimePicker,  "PR_TSGeneral",     96,  10, 112,  21, "",                      "", kDateBox,             kDetect, "MN_DTContext"},
    {"PR_CreatedTime",         K::DateTimePicker,  "PR_TSGeneral",    212,  10, 108,  21, "",                      "", kTimeBox,             kDetect, "MN_DTContext"},
    {"PR_CreatedList",         K::ComboBox,        "PR_TSGeneral",     96,  10, 224,  21, "",                      "", tk::fHidden,          kDetect},
    {"PR_CreatedAdvanced",     K::SpeedButton,     "PR_TSGeneral",    326,   9,  26,  23, "Advanced: Created",   "", tk::fFlat,            kDetect},
    {"PR_LModified",           K::Label,           "PR_TSGeneral",     10,  43,  84,  16, "Modified"},
    {"PR_ModifiedDate",        K::DateTimePicker,  "PR_TSGeneral",     96,  40, 112,  21, "",                      "", kDateBox,             kDetect, "MN_DTContext"},
    {"PR_ModifiedTime",        K::DateTimePicker,  "PR_TSGeneral",    212,  40, 108,  21, "",                      "", kTimeBox,             kDetect, "MN_DTContext"},
    {"PR_ModifiedList",        K::ComboBox,        "PR_TSGeneral",     96,  40, 224,  21, "",                      "", tk::fHidden,          kDetect},
    {"PR_ModifiedAdvanced",    K::SpeedButton,     "PR_TSGeneral",    326,  39,  26,  23, "Advanced: Modified",   "", tk::fFlat,            kDetect},
    {"PR_LAccessed",           K::Label,           "PR_TSGeneral",     10,  73,  84,  16, "Accessed"},
    {"PR_AccessedDate",        K::DateTimePicker,  "PR_TSGeneral",     96,  70, 112,  21, "",                      "", kDateBox,             kDetect, "MN_DTContext"},
    {"PR_AccessedTime",        K::DateTimePicker,  "PR_TSGeneral",    212,  70, 108,  21, "",                      "", kTimeBox,             kDetect, "MN_DTContext"},
    {"PR_AccessedList",        K::ComboBox,        "PR_TSGeneral",     96,  70, 224,  21, "",                      "", tk::fHidden,          kDetect},
    {"PR_AccessedAdvanced",    K::SpeedButton,     "PR_TSGeneral",    326,  69,  26,  23, "Advanced: Accessed",   "", tk::fFlat,            kDetect},
    {"PR_LSystemHint",         K::Label,           "PR_TSGeneral",     10, 110, 396,  32, kRightClickMenuHint,     "", tk::fWordWrap},

    // Sub-tab "Photo".
    {"PR_TSPicture",           K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "Photo"},
    {"PR_LPhoto",              K::Label,           "PR_TSPicture",     10,  13,  84,  16, "Date and time"},
    {"PR_PhotoDate",           K::DateTimePicker,  "PR_TSPicture",     96,  10, 112,  21, "",                      "", kDateBox,             kDetect, "MN_DTContext"},
    {"PR_PhotoTime",           K::DateTimePicker,  "PR_TSPicture",    212,  10, 108,  21, "",                      "", kTimeBox,             kDetect, "MN_DTContext"},
    {"PR_PhotoList",           K::ComboBox,        "PR_TSPicture",     96,  10, 224,  21, "",                      "", tk::fHidden,          kDetect},
    {"PR_PhotoAdvanced",       K::SpeedButton,     "PR_TSPicture",    326,   9,  26,  23, "Advanced: Photo",   "", tk::fFlat,            kDetect},
    {"PR_PhotoAddExif",        K::CheckBox,        "PR_TSPicture",     96,  42, 300,  17, "Add missing date and time", "", 0,                kDetect},
    {"PR_LPhotoHint",          K::Label,           "PR_TSPicture",     10, 110, 396,  32, kRightClickMenuHint,     "", tk::fWordWrap},

    // Sub-tab "Sequence".
    {"PR_TSSequence",          K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "Sequence"},
    {"PR_LSequence",           K::Label,           "PR_TSSequence",    10,   8, 396,  16, "Apply sequence to selection, starting from"},
    {"PR_SequenceDate",        K::DateTimePicker,  "PR_TSSequence",    10,  28, 112,  21, "",                      "", 0,                    kDetect, "MN_DTContext"},
    {"PR_SequenceTime",        K::DateTimePicker,  "PR_TSSequence",   126,  28, 108,  21, "",                      "", tk::fTimeKind,        kDetect, "MN_DTContext"},
    {"PR_LSequenceDay",        K::Label,           "PR_TSSequence",    10,  65,  70,  16, "Day +-"},
    {"PR_SequenceDay",         K::Edit,            "PR_TSSequence",    82,  62,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LSequenceMonth",      K::Label,           "PR_TSSequence",   146,  65,  70,  16, "Month +-"},
    {"PR_SequenceMonth",       K::Edit,            "PR_TSSequence",   218,  62,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LSequenceYear",       K::Label,           "PR_TSSequence",   282,  65,  70,  16, "Year +-"},
    {"PR_SequenceYear",        K::Edit,            "PR_TSSequence",   354,  62,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LSequenceHour",       K::Label,           "PR_TSSequence",    10,  93,  70,  16, "Hours +-"},
    {"PR_SequenceHour",        K::Edit,            "PR_TSSequence",    82,  90,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LSequenceMinute",     K::Label,           "PR_TSSequence",   146,  93,  70,  16, "Minutes +-"},
    {"PR_SequenceMinute",      K::Edit,            "PR_TSSequence",   218,  90,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LSequenceSecond",     K::Label,           "PR_TSSequence",   282,  93,  70,  16, "Seconds +-"},
    {"PR_SequenceSecond",      K::Edit,            "PR_TSSequence",   354,  90,  50,  21, "0",                     "", 0,                    kDetect},

    // Sub-tab "Offset".
    {"PR_TSOffset",            K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "Offset"},
    {"PR_LOffset",             K::Label,           "PR_TSOffset",      10,   8, 396,  16, "Add/Subtract offset values to date and time"},
    {"PR_LOffsetDay",          K::Label,           "PR_TSOffset",      10,  33,  70,  16, "Day +-"},
    {"PR_OffsetDay",           K::Edit,            "PR_TSOffset",      82,  30,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LOffsetMonth",        K::Label,           "PR_TSOffset",     146,  33,  70,  16, "Month +-"},
    {"PR_OffsetMonth",         K::Edit,            "PR_TSOffset",     218,  30,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LOffsetYear",         K::Label,           "PR_TSOffset",     282,  33,  70,  16, "Year +-"},
    {"PR_OffsetYear",          K::Edit,            "PR_TSOffset",     354,  30,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LOffsetHour",         K::Label,           "PR_TSOffset",      10,  61,  70,  16, "Hours +-"},
    {"PR_OffsetHour",          K::Edit,            "PR_TSOffset",      82,  58,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LOffsetMinute",       K::Label,           "PR_TSOffset",     146,  61,  70,  16, "Minutes +-"},
    {"PR_OffsetMinute",        K::Edit,            "PR_TSOffset",     218,  58,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_LOffsetSecond",       K::Label,           "PR_TSOffset",     282,  61,  70,  16, "Seconds +-"},
    {"PR_OffsetSecond",        K::Edit,            "PR_TSOffset",     354,  58,  50,  21, "0",                     "", 0,                    kDetect},
    {"PR_Limit",               K::CheckBox,        "PR_TSOffset",      10,  94, 300,  17, "Limit date and time stamp", "", 0,                kDetect},

    // Sub-tab "Limit".
    {"PR_TSLimit",             K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "Limit"},
    {"PR_LLimit",              K::Label,           "PR_TSLimit",       10,   8, 396,  16, "Limit resulting offset datetime stamp to"},
    {"PR_LimitDateMin",        K::DateTimePicker,  "PR_TSLimit",       10,  28, 112,  21, "",                      "", 0,                    kDetect},
    {"PR_LimitTimeMin",        K::DateTimePicker,  "PR_TSLimit",      126,  28, 108,  21, "",                      "", tk::fTimeKind,        kDetect},
    {"PR_LimitMinForce",       K::CheckBox,        "PR_TSLimit",      246,  30, 120,  17, "Force",                 "", 0,                    kDetect},
    {"PR_LLimitOperator",      K::Label,           "PR_TSLimit",       10,  56,  60,  16, "and"},
    {"PR_LimitDateMax",        K::DateTimePicker,  "PR_TSLimit",       10,  74, 112,  21, "",                      "", 0,                    kDetect},
    {"PR_LimitTimeMax",        K::DateTimePicker,  "PR_TSLimit",      126,  74, 108,  21, "",                      "", tk::fTimeKind,        kDetect},
    {"PR_LimitMaxForce",       K::CheckBox,        "PR_TSLimit",      246,  76, 120,  17, "Force",                 "", 0,                    kDetect},

    // Sub-tab "Randomize".
    {"PR_TSRandom",            K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "Randomize"},
    {"PR_LRandom",             K::Label,           "PR_TSRandom",      10,   8, 396,  16, "Generate random date and time stamps between"},
    {"PR_RandomDateMin",       K::DateTimePicker,  "PR_TSRandom",      10,  28, 112,  21, "",                      "", 0,                    kDetect},
    {"PR_RandomTimeMin",       K::DateTimePicker,  "PR_TSRandom",     126,  28, 108,  21, "",                      "", tk::fTimeKind,        kDetect},
    {"PR_LRandomOperator",     K::Label,           "PR_TSRandom",      10,  56,  60,  16, "and"},
    {"PR_RandomDateMax",       K::DateTimePicker,  "PR_TSRandom",      10,  74, 112,  21, "",                      "", 0,                    kDetect},
    {"PR_RandomTimeMax",       K::DateTimePicker,  "PR_TSRandom",     126,  74, 108,  21, "",                      "", tk::fTimeKind,        kDetect},
    {"PR_RandomStrict",        K::CheckBox,        "PR_TSRandom",      10, 108, 396,  17, "Use strict mode ( Created \u2264 Modified \u2264 Accessed )", "", tk::fChecked, kDetect},

    // Sub-tab "Mask".
    {"PR_TSMask",              K::TabSheet,        "PR_Selector",       0,   0,   0,   0, "Mask"},
    {"PR_LMask",               K::Label,           "PR_TSMask",        10,   8, 396,  16, "Date and time parts to update"},
    {"PR_MaskDay",             K::CheckBox,        "PR_TSMask",        10,  30,  90,  17, "Day",                   "", tk::fChecked,         kDetect},
    {"PR_MaskMonth",           K::CheckBox,        "PR_TSMask",       104,  30,  90,  17, "Month",                 "", tk::fChecked,         kDetect},
    {"PR_MaskYear",            K::CheckBox,        "PR_TSMask",       198,  30,  90,  17, "Year",                  "", tk::fChecked,         kDetect},
    {"PR_MaskHour",            K::CheckBox,        "PR_TSMask",        10,  52,  90,  17, "Hours",                 "", tk::fChecked,         kDetect},
    {"PR_MaskMinute",          K::CheckBox,        "PR_TSMask",       104,  52,  90,  17, "Minutes",               "", tk::fChecked,         kDetect},
    {"PR_MaskSecond",          K::CheckBox,        "PR_TSMask",       198,  52,  90,  17, "Seconds",               "", tk::fChecked,         kDetect},
    {"PR_LMaskHint",           K::Label,           "PR_TSMask",        10,  84, 396,  16, "Only selected parts will be updated by Tervane"},

    // Below the sub-tabs.
    {"PR_LProcess",            K::GroupBox,        "MN_TSProperties",   8, 342, 424,  46, " What to process ? "},
    {"PR_ProcessAll",          K::RadioButton,     "PR_LProcess",      12,  20, 130,  17, "All",                   "", tk::fChecked,         kDetect},
    {"PR_ProcessFile",         K::RadioButton,     "PR_LProcess",     150,  20, 130,  17, "Files only",            "", 0,                    kDetect},
    {"PR_ProcessFolder",       K::RadioButton,     "PR_LProcess",     288,  20, 130,  17, "Folders only",          "", 0,                    kDetect},
    {"PR_SubDir",              K::CheckBox,        "MN_TSProperties",   8, 398, 290,  17, "Include sub-folders and files", "", 0,            kDetect},
    {"PR_Config",              K::Image,           "MN_TSProperties", 318, 398,  16,  16, "",                      "", tk::fAutoSize | tk::fHidden},
    {"PR_ButtonAdvanced",      K::Button,          "MN_TSProperties", 344, 394,  88,  25, "Advanced",              "", 0,                    kDetect},

    // Reporting.
    {"MN_TSReporting",         K::TabSheet,        "MN_Selector",       0,   0,   0,   0, "Reporting"},
    {"RS_Description",         K::Label,           "MN_TSReporting",    8,   8, 424,  16, "Processing Summary Report"},
    {"RS_BasicLog",            K::Memo,            "MN_TSReporting",    8,  28, 424, 344, "",                      "", tk::fReadOnly | tk::fScrollBars},
    {"RS_Progress",            K::Label,           "MN_TSReporting",    8, 380, 424,  16},
    {"RS_Current",             K::Label,           "MN_TSReporting",    8, 398, 424,  16},
    {"RS_DetailedLogging",     K::CheckBox,        "MN_TSReporting",    8, 430, 240,  17, "Detailed logging",      "", 0,                    kDetect},
    {"RS_ButtonDetails",       K::Button,          "MN_TSReporting",  264, 426,  80,  25, "Details",               "", 0,                    kDetect},
    {"RS_ButtonExport",        K::Button,          "MN_TSReporting",  352, 426,  80,  25, "Export",                "", 0,                    kDetect},

    // Settings; its check boxes take effect when copied and have no handler.
    {"MN_TSSettings",          K::TabSheet,        "MN_Selector",       0,   0,   0,   0, "Settings"},
    {"GS_LSettings",           K::Label,           "MN_TSSettings",     8,   8, 424,  16, "Customize the behaviour of Tervane"},
    {"GS_ShowContextIcon",     K::CheckBox,        "MN_TSSettings",    16,  30, 408,  17, "Show context menu icon *"},
    {"GS_ShowContextDefault",  K::CheckBox,        "MN_TSSettings",    16,  51, 408,  17, "Enable Tervane menu *"},
    {"GS_ShowContextCurrent",  K::CheckBox,        "MN_TSSettings",    16,  72, 408,  17, "Enable Tervane / Use Current menu"},
    {"GS_ShowContextSaved",    K::CheckBox,        "MN_TSSettings",    16,  93, 408,  17, "Enable Tervane / Use Saved menu "},
    {"GS_ShowAlwaysReport",    K::CheckBox,        "MN_TSSettings",    16, 114, 408,  17, "Always display Processing Report"},
    {"GS_ShowConfirmation",    K::CheckBox,        "MN_TSSettings",    16, 135, 408,  17, "Enable Confirmation dialog"},
    {"GS_AlwaysOnTop",         K::CheckBox,        "MN_TSSettings",    16, 156, 408,  17, "Always on top"},
    {"GS_ExportHeader",        K::CheckBox,        "MN_TSSettings",    16, 177, 408,  17, "Add summary header in exported reports"},
    {"GS_ExportAutoCreate",    K::CheckBox,        "MN_TSSettings",    16, 198, 408,  17, "Automatically create and export reports"},
    {"GS_ShowExportConfirmation", K::CheckBox,     "MN_TSSettings",    16, 219, 408,  17, "Show Export confirmation message"},
    {"GS_Location",            K::Label,           "MN_TSSettings",    16, 248, 320,  16, "Default reports location"},
    {"GS_ExportLocation",      K::Edit,            "MN_TSSettings",    16, 266, 324,  21, "",                      "", tk::fReadOnly},
    {"GS_ButtonBrowse",        K::Button,          "MN_TSSettings",   348, 264,  80,  25, "Browse",                "", 0,                    kDetect},
    {"GS_SaveOnExit",          K::CheckBox,        "MN_TSSettings",    16, 304, 320,  17, "Save settings on exit"},
    {"GS_ButtonSave",          K::Button,          "MN_TSSettings",   348, 300,  80,  25, "Save",                  "", 0,                    kDetect},
    {"GS_Dash1",               K::Bevel,           "MN_TSSettings",     8, 338, 424,   2},
    {"GS_Reset",               K::Label,           "MN_TSSettings",    16, 353, 320,  20, "Delete configuration data"},
    {"GS_ButtonReset",         K::Button,          "MN_TSSettings",   348, 350,  80,  25, "Reset",                 "", 0,                    kDetect},
    {"GS_LHint",               K::Label,           "MN_TSSettings",    16, 440, 408,  16, "* only applies to shell extension"},

    // About.
    {"MN_TSAbout",             K::TabSheet,        "MN_Selector",       0,   0,   0,   0, "About"},
    {"AB_Image",               K::Image,           "MN_TSAbout",      196,  24,  48,  48, "",                      "", tk::fCenter},
    {"AB_Title",               K::Label,           "MN_TSAbout",        8,  86, 424,  20, ProgramVersionText,      "", tk::fCenter},
    {"AB_Build",               K::Label,           "MN_TSAbout",        8, 110, 424,  16, "Build 2026.9.24",       "", tk::fCenter},
    {"AB_Author",              K::Label,           "MN_TSAbout",        8, 134, 424,  16, "Tervane project",       "", tk::fCenter},
    {"AB_State",               K::Label,           "MN_TSAbout",        8, 154, 424,  16, "Worldwide", "", tk::fCenter},
    {"AB_Dash1",               K::Bevel,           "MN_TSAbout",       40, 184, 360,   2},
    {"AB_Contacts",            K::Label,           "MN_TSAbout",        8, 198, 424,  16, "Support and Contact :", "", tk::fCenter},
    {"AB_WebValue",            K::Label,           "MN_TSAbout",      120, 218, 200,  16, WebSiteCaption,          "", tk::fCenter | tk::fHandCursor, kDetect},
    {"AB_Donate",              K::Image,           "MN_TSAbout",      150, 248, 140,  22, "",                      "", tk::fCenter | tk::fHandCursor, kDetect},
    {"AB_Dash2",               K::Bevel,           "MN_TSAbout",       40, 288, 360,   2},
    {"AB_ButtonUserGuide",     K::Button,          "MN_TSAbout",      180, 304,  80,  25, "Help",                  "", 0,                    kDetect},
};
// clang-format on

}  // namespace

std::string WebAddressOf(std::string_view caption) { return "https://" + std::string(caption); }

TMessageFilterCall ChangeMessageFilterCall = ChangeWindowMessageFilterEx;
TKeyStateCall AsyncKeyStateCall = GetAsyncKeyState;

TMN_Form::TMN_Form() {
    const tk::THandler handlers[] = {
        {"FormCreate", [this](tk::TComponent&) { FormCreate(); }},
        {"FormShow", [this](tk::TComponent&) { FormShow(); }},
        {"StartProcessing", [this](tk::TComponent& s) { StartProcessing(s); }},
        {"DetectUIChanges", [this](tk::TComponent& s) { DetectUIChanges(s); }},
        {"MN_AttributeContextPopup", [this](tk::TComponent& s) { MN_AttributeContextPopup(s); }},
        {"MN_AttrContextClick", [this](tk::TComponent& s) { MN_AttrContextClick(s); }},
        {"MN_DTContextPopup", [this](tk::TComponent& s) { MN_DTContextPopup(s); }},
        {"MN_DTContextClick", [this](tk::TComponent& s) { MN_DTContextClick(s); }},
        {"MN_DragDropContextClick", [this](tk::TComponent& s) { MN_DragDropContextClick(s); }},
    };
    Build(kForm, kRows, handlers);
    BindControls();

    for (tk::TEdit* edit : {PR_SequenceDay, PR_SequenceMonth, PR_SequenceYear, PR_SequenceHour, PR_SequenceMinute,
                            PR_SequenceSecond, PR_OffsetDay, PR_OffsetMonth, PR_OffsetYear, PR_OffsetHour,
                            PR_OffsetMinute, PR_OffsetSecond})
        edit->OnExit = [this](tk::TComponent& s) { CheckNumericalValue(s); };
    for (tk::TComboBox* list : {PR_NameList, PR_CreatedList, PR_ModifiedList, PR_AccessedList, PR_PhotoList})
        list->SetDropDownCount(20);
    GS_Reset->SetFontPointSize(10, false);

    OnCloseQuery = [this](tk::TForm&, bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](tk::TForm&, tk::TCloseAction&) { FormClose(); };
    OnDropFiles = [this](tk::TForm&, const std::vector<std::string>& paths) { FormDropFiles(paths); };
}

TMN_Form::~TMN_Form() { FreeOwnedObjects(); }

void TMN_Form::LoadPicture(tk::TImage& image, int base) { image.LoadBitmapResource(base + GetDpiClass()); }

void TMN_Form::FitPickerRows() {
    for (const TStampRowControls& stamp : StampRowControls) {
        tk::TDateTimePicker& date = *(this->*stamp.Date);
        tk::TDateTimePicker& time = *(this->*stamp.Time);
        tk::TControl* const row[] = {&date, &time, this->*stamp.Advanced};
        FitPickerRow(row);
        // The mode list lies over both pickers.
        tk::TComboBox& list = *(this->*stamp.List);
        list.SetBounds(date.Left(), list.Top(), time.Left() + time.Width() - date.Left(), list.Height());
    }
    tk::TControl* const rows[][3] = {
        {PR_SequenceDate, PR_SequenceTime, nullptr},  {PR_LimitDateMin, PR_LimitTimeMin, PR_LimitMinForce},
        {PR_LimitDateMax, PR_LimitTimeMax, PR_LimitMaxForce}, {PR_RandomDateMin, PR_RandomTimeMin, nullptr},
        {PR_RandomDateMax, PR_RandomTimeMax, nullptr},
    };
    for (const auto& row : rows) FitPickerRow(std::span(row, row[2] ? 3 : 2));
}

namespace {
template <class T> void BindOne(const tk::TForm& form, T*& field, std::string_view name) { field = &form.Get<T>(name); }
}  // namespace

void TMN_Form::BindControls() {
#define B(name) BindOne(*this, name, #name)
    B(MN_Selector); B(MN_ButtonOK); B(MN_ButtonApply); B(MN_ButtonCancel); B(MN_Simulate); B(MN_FolderSelect);
    B(MN_AttributeContext); B(MN_AttrContextChecked); B(MN_AttrContextUnchecked); B(MN_AttrContextGrayed);
    B(MN_DTContext); B(MN_DTContextBoth); B(MN_DTContextDate); B(MN_DTContextTime); B(MN_DTContextDash1);
    B(MN_DTContextAllBoth); B(MN_DTContextAllDate); B(MN_DTContextAllTime); B(MN_DTContextAllBothAs);
    B(MN_DTContextAllDateAs); B(MN_DTContextAllTimeAs); B(MN_DTContextDash2); B(MN_DTContextAsCreated);
    B(MN_DTContextAsModified); B(MN_DTContextAsAccessed); B(MN_DTContextAsPhoto); B(MN_DragDropContext);
    B(MN_DragDropContextCurrent); B(MN_DragDropContextSaved); B(MN_TSProperties); B(PR_Selected); B(PR_ReadOnly);
    B(PR_Hidden); B(PR_System); B(PR_Compress); B(PR_Archive); B(PR_Index); B(PR_LName); B(PR_NameList);
    B(PR_DateTime); B(PR_Selector); B(PR_TSGeneral); B(PR_LCreated); B(PR_CreatedDate); B(PR_CreatedTime);
    B(PR_CreatedList); B(PR_CreatedAdvanced); B(PR_LModified); B(PR_ModifiedDate); B(PR_ModifiedTime);
    B(PR_ModifiedList); B(PR_ModifiedAdvanced); B(PR_LAccessed); B(PR_AccessedDate); B(PR_AccessedTime);
    B(PR_AccessedList); B(PR_AccessedAdvanced); B(PR_LSystemHint); B(PR_TSPicture); B(PR_LPhoto); B(PR_PhotoDate);
    B(PR_PhotoTime); B(PR_PhotoList); B(PR_PhotoAdvanced); B(PR_PhotoAddExif); B(PR_LPhotoHint); B(PR_TSSequence);
    B(PR_LSequence); B(PR_SequenceDate); B(PR_SequenceTime); B(PR_LSequenceDay); B(PR_SequenceDay);
    B(PR_LSequenceMonth); B(PR_SequenceMonth); B(PR_LSequenceYear); B(PR_SequenceYear); B(PR_LSequenceHour);
    B(PR_SequenceHour); B(PR_LSequenceMinute); B(PR_SequenceMinute); B(PR_LSequenceSecond); B(PR_SequenceSecond);
    B(PR_TSOffset); B(PR_LOffset); B(PR_LOffsetDay); B(PR_OffsetDay); B(PR_LOffsetMonth); B(PR_OffsetMonth);
    B(PR_LOffsetYear); B(PR_OffsetYear); B(PR_LOffsetHour); B(PR_OffsetHour); B(PR_LOffsetMinute); B(PR_OffsetMinute);
    B(PR_LOffsetSecond); B(PR_OffsetSecond); B(PR_Limit); B(PR_TSLimit); B(PR_LLimit); B(PR_LimitDateMin);
    B(PR_LimitTimeMin); B(PR_LimitMinForce); B(PR_LLimitOperator); B(PR_LimitDateMax); B(PR_LimitTimeMax);
    B(PR_LimitMaxForce); B(PR_TSRandom); B(PR_LRandom); B(PR_RandomDateMin); B(PR_RandomTimeMin);
    B(PR_LRandomOperator); B(PR_RandomDateMax); B(PR_RandomTimeMax); B(PR_RandomStrict); B(PR_TSMask); B(PR_LMask);
    B(PR_MaskDay); B(PR_MaskMonth); B(PR_MaskYear); B(PR_MaskHour); B(PR_MaskMinute); B(PR_MaskSecond);
    B(PR_LMaskHint); B(PR_LProcess); B(PR_ProcessAll); B(PR_ProcessFile); B(PR_ProcessFolder); B(PR_SubDir);
    B(PR_Config); B(PR_ButtonAdvanced); B(MN_TSReporting); B(RS_Description); B(RS_BasicLog); B(RS_Progress);
    B(RS_Current); B(RS_DetailedLogging); B(RS_ButtonDetails); B(RS_ButtonExport); B(MN_TSSettings); B(GS_LSettings);
    B(GS_ShowContextIcon); B(GS_ShowContextDefault); B(GS_ShowContextCurrent); B(GS_ShowContextSaved);
    B(GS_ShowAlwaysReport); B(GS_ShowConfirmation); B(GS_AlwaysOnTop); B(GS_ExportHeader); B(GS_ExportAutoCreate);
    B(GS_ShowExportConfirmation); B(GS_Location); B(GS_ExportLocation); B(GS_ButtonBrowse); B(GS_SaveOnExit);
    B(GS_ButtonSave); B(GS_Dash1); B(GS_Reset); B(GS_ButtonReset); B(GS_LHint); B(MN_TSAbout); B(AB_Image);
    B(AB_Title); B(AB_Build); B(AB_Author); B(AB_State); B(AB_Dash1); B(AB_Contacts); B(AB_WebValue); B(AB_Donate);
    B(AB_Dash2); B(AB_ButtonUserGuide);
#undef B
}
