#pragma once
// The main window: four tabs (properties, reporting, settings, about) above
// the OK, Apply and Cancel buttons. It owns the application context, shows
// the profile and the settings in its controls, runs the processing and
// saves everything when it closes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UMN_Rules.h"
#include "core/UAppContext.h"
#include "rtl/ScopeExit.h"
#include "toolkit/Toolkit.h"

class TCFM_Form;
class TPRF_Form;
class TREP_Form;
class TRST_Form;

// The version and build shown on the about tab and logged at start-up.
inline constexpr std::string_view ProgramVersionText = "Tervane 11.50a";
inline constexpr std::string_view ProgramBuild = "2026.9.24";
// The web site (the about tab's link shows it; it opens with "https://" in
// front) and the donation page.
inline constexpr std::string_view WebSiteCaption = "tervane.example.org";
inline constexpr std::string_view DonationPage = "https://tervane.example.org/donate";
// "https://" followed by the link label's text.
std::string WebAddressOf(std::string_view caption);

// The call that lets a window message through the process's message filter
// (ChangeWindowMessageFilterEx); tests put a recorder in its place.
using TMessageFilterCall = BOOL (*)(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT info);
extern TMessageFilterCall ChangeMessageFilterCall;
// The call that reads a key's physical state at this moment
// (GetAsyncKeyState): during a drag from another program the keys go to
// that program, not to this thread. Tests put a fake in its place.
using TKeyStateCall = SHORT (*)(int key);
extern TKeyStateCall AsyncKeyStateCall;

class TMN_Form : public tk::TForm {
public:
    TMN_Form();
    ~TMN_Form() override;

    // Start-up, called once after creation and before the message loop with
    // the hand-off payload (empty for a stand-alone start).
    void InitializeApplication(const std::string& payload);
    // Moves the window to its stored, handed-off or centred position, kept on
    // a monitor's work area.
    void PlaceWindow();
    // "top,left" (comma text) into two integers; both -99999 unless the text
    // is exactly two 32-bit integers.
    static void ParseSavedPosition(const std::string& text, int32_t& top, int32_t& left);

    // Profile and settings in the controls.
    void ProfileToControls(bool dropFlag);
    void ControlsToProfile();
    void ControlsToSettings();
    // Enables, shows and fills the controls by the selection and the choices made.
    void RefreshControlStates();

    // The context; null once the window has closed.
    TAppContext* AppContext() const { return Context.get(); }

    // Outside the tabs.
    tk::TPageControl* MN_Selector = nullptr;
    tk::TButton* MN_ButtonOK = nullptr;
    tk::TButton* MN_ButtonApply = nullptr;
    tk::TButton* MN_ButtonCancel = nullptr;
    tk::TCheckBox* MN_Simulate = nullptr;
    tk::TFolderDialog* MN_FolderSelect = nullptr;
    tk::TPopupMenu* MN_AttributeContext = nullptr;
    tk::TMenuItem* MN_AttrContextChecked = nullptr;
    tk::TMenuItem* MN_AttrContextUnchecked = nullptr;
    tk::TMenuItem* MN_AttrContextGrayed = nullptr;
    tk::TPopupMenu* MN_DTContext = nullptr;
    tk::TMenuItem* MN_DTContextBoth = nullptr;
    tk::TMenuItem* MN_DTContextDate = nullptr;
    tk::TMenuItem* MN_DTContextTime = nullptr;
    tk::TMenuItem* MN_DTContextDash1 = nullptr;
    tk::TMenuItem* MN_DTContextAllBoth = nullptr;
    tk::TMenuItem* MN_DTContextAllDate = nullptr;
    tk::TMenuItem* MN_DTContextAllTime = nullptr;
    tk::TMenuItem* MN_DTContextAllBothAs = nullptr;
    tk::TMenuItem* MN_DTContextAllDateAs = nullptr;
    tk::TMenuItem* MN_DTContextAllTimeAs = nullptr;
    tk::TMenuItem* MN_DTContextDash2 = nullptr;
    tk::TMenuItem* MN_DTContextAsCreated = nullptr;
    tk::TMenuItem* MN_DTContextAsModified = nullptr;
    tk::TMenuItem* MN_DTContextAsAccessed = nullptr;
    tk::TMenuItem* MN_DTContextAsPhoto = nullptr;
    tk::TPopupMenu* MN_DragDropContext = nullptr;
    tk::TMenuItem* MN_DragDropContextCurrent = nullptr;
    tk::TMenuItem* MN_DragDropContextSaved = nullptr;

    // Properties tab.
    tk::TTabSheet* MN_TSProperties = nullptr;
    tk::TLabel* PR_Selected = nullptr;
    tk::TCheckBox* PR_ReadOnly = nullptr;
    tk::TCheckBox* PR_Hidden = nullptr;
    tk::TCheckBox* PR_System = nullptr;
    tk::TCheckBox* PR_Compress = nullptr;
    tk::TCheckBox* PR_Archive = nullptr;
    tk::TCheckBox* PR_Index = nullptr;
    tk::TLabel* PR_LName = nullptr;
    tk::TComboBox* PR_NameList = nullptr;
    tk::TCheckBox* PR_DateTime = nullptr;
    tk::TPageControl* PR_Selector = nullptr;
    // Sub-tab "System".
    tk::TTabSheet* PR_TSGeneral = nullptr;
    tk::TLabel* PR_LCreated = nullptr;
    tk::TDateTimePicker* PR_CreatedDate = nullptr;
    tk::TDateTimePicker* PR_CreatedTime = nullptr;
    tk::TComboBox* PR_CreatedList = nullptr;
    tk::TSpeedButton* PR_CreatedAdvanced = nullptr;
    tk::TLabel* PR_LModified = nullptr;
    tk::TDateTimePicker* PR_ModifiedDate = nullptr;
    tk::TDateTimePicker* PR_ModifiedTime = nullptr;
    tk::TComboBox* PR_ModifiedList = nullptr;
    tk::TSpeedButton* PR_ModifiedAdvanced = nullptr;
    tk::TLabel* PR_LAccessed = nullptr;
    tk::TDateTimePicker* PR_AccessedDate = nullptr;
    tk::TDateTimePicker* PR_AccessedTime = nullptr;
    tk::TComboBox* PR_AccessedList = nullptr;
    tk::TSpeedButton* PR_AccessedAdvanced = nullptr;
    tk::TLabel* PR_LSystemHint = nullptr;
    // Sub-tab "Photo".
    tk::TTabSheet* PR_TSPicture = nullptr;
    tk::TLabel* PR_LPhoto = nullptr;
    tk::TDateTimePicker* PR_PhotoDate = nullptr;
    tk::TDateTimePicker* PR_PhotoTime = nullptr;
    tk::TComboBox* PR_PhotoList = nullptr;
    tk::TSpeedButton* PR_PhotoAdvanced = nullptr;
    tk::TCheckBox* PR_PhotoAddExif = nullptr;
    tk::TLabel* PR_LPhotoHint = nullptr;
    // Sub-tab "Sequence".
    tk::TTabSheet* PR_TSSequence = nullptr;
    tk::TLabel* PR_LSequence = nullptr;
    tk::TDateTimePicker* PR_SequenceDate = nullptr;
    tk::TDateTimePicker* PR_SequenceTime = nullptr;
    tk::TLabel* PR_LSequenceDay = nullptr;
    tk::TEdit* PR_SequenceDay = nullptr;
    tk::TLabel* PR_LSequenceMonth = nullptr;
    tk::TEdit* PR_SequenceMonth = nullptr;
    tk::TLabel* PR_LSequenceYear = nullptr;
    tk::TEdit* PR_SequenceYear = nullptr;
    tk::TLabel* PR_LSequenceHour = nullptr;
    tk::TEdit* PR_SequenceHour = nullptr;
    tk::TLabel* PR_LSequenceMinute = nullptr;
    tk::TEdit* PR_SequenceMinute = nullptr;
    tk::TLabel* PR_LSequenceSecond = nullptr;
    tk::TEdit* PR_SequenceSecond = nullptr;
    // Sub-tab "Offset".
    tk::TTabSheet* PR_TSOffset = nullptr;
    tk::TLabel* PR_LOffset = nullptr;
    tk::TLabel* PR_LOffsetDay = nullptr;
    tk::TEdit* PR_OffsetDay = nullptr;
    tk::TLabel* PR_LOffsetMonth = nullptr;
    tk::TEdit* PR_OffsetMonth = nullptr;
    tk::TLabel* PR_LOffsetYear = nullptr;
    tk::TEdit* PR_OffsetYear = nullptr;
    tk::TLabel* PR_LOffsetHour = nullptr;
    tk::TEdit* PR_OffsetHour = nullptr;
    tk::TLabel* PR_LOffsetMinute = nullptr;
    tk::TEdit* PR_OffsetMinute = nullptr;
    tk::TLabel* PR_LOffsetSecond = nullptr;
    tk::TEdit* PR_OffsetSecond = nullptr;
    tk::TCheckBox* PR_Limit = nullptr;
    // Sub-tab "Limit".
    tk::TTabSheet* PR_TSLimit = nullptr;
    tk::TLabel* PR_LLimit = nullptr;
    tk::TDateTimePicker* PR_LimitDateMin = nullptr;
    tk::TDateTimePicker* PR_LimitTimeMin = nullptr;
    tk::TCheckBox* PR_LimitMinForce = nullptr;
    tk::TLabel* PR_LLimitOperator = nullptr;
    tk::TDateTimePicker* PR_LimitDateMax = nullptr;
    tk::TDateTimePicker* PR_LimitTimeMax = nullptr;
    tk::TCheckBox* PR_LimitMaxForce = nullptr;
    // Sub-tab "Randomize".
    tk::TTabSheet* PR_TSRandom = nullptr;
    tk::TLabel* PR_LRandom = nullptr;
    tk::TDateTimePicker* PR_RandomDateMin = nullptr;
    tk::TDateTimePicker* PR_RandomTimeMin = nullptr;
    tk::TLabel* PR_LRandomOperator = nullptr;
    tk::TDateTimePicker* PR_RandomDateMax = nullptr;
    tk::TDateTimePicker* PR_RandomTimeMax = nullptr;
    tk::TCheckBox* PR_RandomStrict = nullptr;
    // Sub-tab "Mask".
    tk::TTabSheet* PR_TSMask = nullptr;
    tk::TLabel* PR_LMask = nullptr;
    tk::TCheckBox* PR_MaskDay = nullptr;
    tk::TCheckBox* PR_MaskMonth = nullptr;
    tk::TCheckBox* PR_MaskYear = nullptr;
    tk::TCheckBox* PR_MaskHour = nullptr;
    tk::TCheckBox* PR_MaskMinute = nullptr;
    tk::TCheckBox* PR_MaskSecond = nullptr;
    tk::TLabel* PR_LMaskHint = nullptr;
    // Below the sub-tabs.
    tk::TGroupBox* PR_LProcess = nullptr;
    tk::TRadioButton* PR_ProcessAll = nullptr;
    tk::TRadioButton* PR_ProcessFile = nullptr;
    tk::TRadioButton* PR_ProcessFolder = nullptr;
    tk::TCheckBox* PR_SubDir = nullptr;
    tk::TImage* PR_Config = nullptr;
    tk::TButton* PR_ButtonAdvanced = nullptr;

    // Reporting tab.
    tk::TTabSheet* MN_TSReporting = nullptr;
    tk::TLabel* RS_Description = nullptr;
    tk::TMemo* RS_BasicLog = nullptr;
    tk::TLabel* RS_Progress = nullptr;
    tk::TLabel* RS_Current = nullptr;
    tk::TCheckBox* RS_DetailedLogging = nullptr;
    tk::TButton* RS_ButtonDetails = nullptr;
    tk::TButton* RS_ButtonExport = nullptr;

    // Settings tab.
    tk::TTabSheet* MN_TSSettings = nullptr;
    tk::TLabel* GS_LSettings = nullptr;
    tk::TCheckBox* GS_ShowContextIcon = nullptr;
    tk::TCheckBox* GS_ShowContextDefault = nullptr;
    tk::TCheckBox* GS_ShowContextCurrent = nullptr;
    tk::TCheckBox* GS_ShowContextSaved = nullptr;
    tk::TCheckBox* GS_ShowAlwaysReport = nullptr;
    tk::TCheckBox* GS_ShowConfirmation = nullptr;
    tk::TCheckBox* GS_AlwaysOnTop = nullptr;
    tk::TCheckBox* GS_ExportHeader = nullptr;
    tk::TCheckBox* GS_ExportAutoCreate = nullptr;
    tk::TCheckBox* GS_ShowExportConfirmation = nullptr;
    tk::TLabel* GS_Location = nullptr;
    tk::TEdit* GS_ExportLocation = nullptr;
    tk::TButton* GS_ButtonBrowse = nullptr;
    tk::TCheckBox* GS_SaveOnExit = nullptr;
    tk::TButton* GS_ButtonSave = nullptr;
    tk::TBevel* GS_Dash1 = nullptr;
    tk::TLabel* GS_Reset = nullptr;
    tk::TButton* GS_ButtonReset = nullptr;
    tk::TLabel* GS_LHint = nullptr;

    // About tab.
    tk::TTabSheet* MN_TSAbout = nullptr;
    tk::TImage* AB_Image = nullptr;
    tk::TLabel* AB_Title = nullptr;
    tk::TLabel* AB_Build = nullptr;
    tk::TLabel* AB_Author = nullptr;
    tk::TLabel* AB_State = nullptr;
    tk::TBevel* AB_Dash1 = nullptr;
    tk::TLabel* AB_Contacts = nullptr;
    tk::TLabel* AB_WebValue = nullptr;
    tk::TImage* AB_Donate = nullptr;
    tk::TBevel* AB_Dash2 = nullptr;
    tk::TButton* AB_ButtonUserGuide = nullptr;

    // The detailed report window (created at start-up).
    TREP_Form* ReportForm() const { return ReportWindow.get(); }
    // Writes the report files into the export folder; with `chooseFolder`
    // the user picks the folder for this export only. Raises when a file
    // cannot be written.
    void ExportReports(bool chooseFolder);
    // ExportReports with a failure logged and shown in the message dialog;
    // False when it failed.
    bool TryExportReports(bool chooseFolder);

private:
    // Creation, start-up and closing.
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void FreeOwnedObjects();
    void BindControls();
    // The bitmap of number base + DPI class into the picture.
    void LoadPicture(tk::TImage& image, int base);
    // Every row of date and time pickers as wide as their text needs in the
    // clock they show, the controls right of them moved along.
    void FitPickerRows();

    // Drops, popup menus and commands.
    void DetectUIChanges(tk::TComponent& sender);
    void MN_AttributeContextPopup(tk::TComponent& sender);
    void MN_AttrContextClick(tk::TComponent& sender);
    void MN_DTContextPopup(tk::TComponent& sender);
    void MN_DTContextClick(tk::TComponent& sender);
    void MN_DragDropContextClick(tk::TComponent& sender);
    void FormDropFiles(const std::vector<std::string>& paths);
    void ProcessDroppedItems(TShellVerb verb);
    // A change made through a menu or a control: changes pending, the
    // simulation choice taken, the control states refreshed.
    void MarkChanged();
    // Picker groups of the date-time menu: a control's group by its name.
    static bool NameContains(const tk::TComponent& control, std::string_view part);
    std::array<tk::TDateTimePicker*, 2> PickersOfGroup(const tk::TComponent& control) const;
    static void SetPickerPair(tk::TDateTimePicker& date, rtl::TDateTime dateValue, tk::TDateTimePicker& time,
                              rtl::TDateTime timeValue);
    void SetPickersOfGroup(const tk::TComponent& control, rtl::TDateTime dateValue, rtl::TDateTime timeValue);
    void GetPickersOfGroup(const tk::TComponent& control, rtl::TDateTime& dateValue, rtl::TDateTime& timeValue) const;
    template <class F> void ForEachBasicRow(F&& f);
    void SetAllDatePickers(rtl::TDateTime value);
    void SetAllTimePickers(rtl::TDateTime value);

    // The user changed an attribute box (null: all six); from then on its
    // action applies to every item.
    void AttributeBoxChanged(const tk::TComponent* box);

    // Control states: the rules' helpers.
    void EnableControls(bool enabled, std::initializer_list<tk::TControl*> controls);
    void SetTabVisible(tk::TTabSheet& sheet, bool visible);
    bool DisableWhileBusy(tk::TControl& root);
    void EnableTimestampRow(tk::TLabel& label, tk::TDateTimePicker& date, tk::TDateTimePicker& time,
                            tk::TComboBox& list, tk::TSpeedButton& advanced, tk::TLabel* hint, bool down);
    bool OffsetTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool photoUsable);
    bool RandomTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool photoUsable);
    bool SequenceTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool subDirWithFolders);
    bool AnyMaskPartUnchecked();
    int32_t RebuildNameCaseList(const TSourceListInputs& in);
    int32_t RebuildDateSourceList(const TDateSourceRule& rule, const TSourceListInputs& in);
    int32_t RebuildPhotoSourceList(const TSourceListInputs& in);

    // Run handler.
    void StartProcessing(tk::TComponent& sender);
    void CheckNumericalValue(tk::TComponent& sender);
    void LogInformation(const TLogData& data, TRunState state);
    void ClearProgressLabels();
    bool ValidateDateRanges();
    bool CheckMinMax(const std::string& title, const tk::TDateTimePicker& lowerDate,
                     const tk::TDateTimePicker& lowerTime, const tk::TDateTimePicker& upperDate,
                     const tk::TDateTimePicker& upperTime, std::string& message);

    // Runs f, a nested message loop of one of this window's handlers (a
    // modal dialog, a message pump). While one runs the window refuses to
    // close, so nothing the handler goes on with is freed under it.
    template <class F> decltype(auto) InNestedLoop(F&& f) {
        ++NestedLoops;
        const rtl::TScopeExit done([this] { --NestedLoops; });
        return f();
    }
    // The message dialog of the validations.
    void ShowValidationMessage(const std::string& text);

    // Fields, in this order.
    std::unique_ptr<TAppContext> Context;
    std::unique_ptr<std::vector<std::string>> DroppedFiles;
    std::unique_ptr<TCFM_Form> ConfirmDialog;  // created on first use
    tk::TControl* PopupSource = nullptr;
    std::unique_ptr<TPRF_Form> FilterDialog;
    std::unique_ptr<TREP_Form> ReportWindow;
    std::unique_ptr<TRST_Form> ResetDialog;  // created on first use
    bool SettingsDeleted = false;
    bool Filling = false;
    int NestedLoops = 0;  // handlers inside a nested message loop
    // Attribute boxes (bits in copy order) still showing the selection's
    // states: their attributes are left unchanged on every item.
    uint8_t AttributesFromSelection = 0;
};
