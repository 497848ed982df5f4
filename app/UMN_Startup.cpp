// Creation, start-up, placement and closing of the main window.
#include <windows.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/UCFM_Form.h"
#include "app/UMN_Form.h"
#include "app/UPRF_Form.h"
#include "app/UREP_Form.h"
#include "app/URST_Form.h"
#include "core/USettingsStore.h"
#include "resources/Pictures.h"
#include "rtl/Format.h"
#include "runtime/UDebugLog.h"
#include "runtime/UFormTranslation.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsWindows.h"

namespace {

constexpr const char* kInit = "InitializeApplication";
constexpr int kHintHidePause = 15000;  // ms

// What a drop from a process of another integrity level needs to pass the
// message filter: copy data, dropped files and the system's copy-global-data.
constexpr UINT kCopyGlobalData = 0x0049;
constexpr UINT kDropMessages[] = {WM_COPYDATA, WM_DROPFILES, kCopyGlobalData};
static_assert(WM_COPYDATA == 0x004A && WM_DROPFILES == 0x0233);

// Comma text: commas separate, blanks outside double quotes separate too,
// double quotes group (a doubled quote inside stands for one). A comma at
// the very end adds an empty item. The text ends at a zero character, as
// it does for every Windows program reading it.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    const size_t n = std::min(text.size(), text.find('\0'));
    size_t i = 0;
    // Every character up to the blank (zero and other control characters
    // included) separates, so each step of the loop moves on.
    auto skipBlanks = [&] {
        while (i < n && uint8_t(text[i]) <= ' ') ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            for (++i; i < n; ++i) {
                if (text[i] != '"') {
                    item += text[i];
                } else if (i + 1 < n && text[i + 1] == '"') {
                    item += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const size_t start = i;
            while (i < n && uint8_t(text[i]) > ' ' && text[i] != ',') ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && text[i] == ',') {
            if (i + 1 == n) items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

void MoveWindowTo(HWND window, int left, int top) {
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void TMN_Form::FormCreate() {
    SetPosition(tk::poDesigned);
    DebugLogInfo("Main form created", "FormCreate");
    DroppedFiles = std::make_unique<std::vector<std::string>>();
    SettingsDeleted = false;
    Context = std::make_unique<TAppContext>();
}

void TMN_Form::InitializeApplication(const std::string& payload) {
    DebugLogInfo("Initializing main form, build=" + std::string(ProgramBuild) +
                     ", shell payload length=" + std::to_string(payload.size()),
                 kInit);
    tk::Application().SetHintHidePause(kHintHidePause);
    Context->RunState = stInitializing;
    Context->PortableMode = false;

    if (!payload.empty()) {
        DebugLogInfo("Run mode: shell extension mode", kInit);
        Context->ShellProcessItems(payload);
    } else {
        Context->PortableMode = true;
        DebugLogInfo("Run mode: portable/drop mode", kInit);
        AcceptDrops(true);
        for (const UINT message : kDropMessages) ChangeMessageFilterCall(Handle(), message, MSGFLT_ALLOW, nullptr);
    }

    FilterDialog = std::make_unique<TPRF_Form>(this);
    ReportWindow = std::make_unique<TREP_Form>(this);
    ReportWindow->SetContext(Context.get());

    DebugLogInfo("Loading persisted settings", kInit);
    LoadSettings(*Context);

    ProfileToControls(false);
    ClearProgressLabels();
    const TProcessProfile& profile = *Context->Profile;
    RS_DetailedLogging->SetChecked(profile.DetailedLogging);
    RS_DetailedLogging->SetHint(MSG_RSDetailedHint);

    GS_AlwaysOnTop->SetChecked(Context->AlwaysOnTop);
    GS_SaveOnExit->SetChecked(Context->SaveOnExit);
    GS_ShowContextIcon->SetChecked(Context->ShowContextIcon);
    GS_ShowContextDefault->SetChecked(Context->ShowContextDefault);
    GS_ShowContextCurrent->SetChecked(Context->ShowContextCurrent);
    GS_ShowContextSaved->SetChecked(Context->ShowContextSaved);
    GS_ShowAlwaysReport->SetChecked(Context->ShowAlwaysReport);
    GS_ShowConfirmation->SetChecked(Context->ShowConfirmation);
    GS_ExportHeader->SetChecked(profile.ExportHeader);
    GS_ExportAutoCreate->SetChecked(profile.ExportAutoCreate);
    GS_ShowExportConfirmation->SetChecked(profile.ShowExportConfirmation);
    GS_ExportLocation->SetText(profile.ExportLocation);

    LoadPicture(*AB_Image, TV_PICTURE_ABOUT);
    AB_Title->SetCaption(std::string(ProgramVersionText));
    AB_Title->SetFontPointSize(10, true);
    AB_Build->SetCaption("Build " + std::string(ProgramBuild));
    static_assert(tk::clBlue == 0xFF0000);
    AB_WebValue->SetFontColor(tk::clBlue);
    LoadPicture(*AB_Donate, TV_PICTURE_DONATE);

    MN_Selector->SetActivePage(MN_TSProperties);
    SetStayOnTop(GS_AlwaysOnTop->Checked());
    ReportWindow->SetStayOnTop(GS_AlwaysOnTop->Checked());

    if (Context->Verb > svDefault) Context->ChangesPending = true;

    Context->RunState = stReady;
    RefreshControlStates();
    DebugLogInfo("Main form initialization completed", kInit);
}

void TMN_Form::FormShow() {
    MN_ButtonOK->SetDefault(true);
    MN_ButtonCancel->SetDefault(false);
    MN_ButtonCancel->SetCancel(true);
    TranslateForm(this);
    PlaceWindow();
}

void TMN_Form::ParseSavedPosition(const std::string& text, int32_t& top, int32_t& left) {
    top = NoShellPosition;
    left = NoShellPosition;
    if (text.empty()) return;
    const std::vector<std::string> items = SplitCommaText(text);
    int32_t t = 0, l = 0;
    if (items.size() == 2 && rtl::TryStrToInt(items[0], t) && rtl::TryStrToInt(items[1], l)) {
        top = t;
        left = l;
    }
}

void TMN_Form::PlaceWindow() {
    int32_t top = NoShellPosition, left = NoShellPosition;
    if (Context) ParseSavedPosition(Context->WindowPosition, top, left);
    SetPosition(tk::poDesigned);
    const HWND window = Handle();
    if (!window) return;

    RECT rect{};
    GetWindowRect(window, &rect);
    if (Context && Context->HasShellPosition()) {
        top = Context->ShellY;
        left = Context->ShellX;
    } else if (top == NoShellPosition || left == NoShellPosition) {
        RECT work{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = rect;
        left = work.left + (work.right - work.left - (rect.right - rect.left)) / 2;
        top = work.top + (work.bottom - work.top - (rect.bottom - rect.top)) / 2;
    }
    MoveWindowTo(window, left, top);

    GetWindowRect(window, &rect);
    const TWindowBounds kept =
        ClampToWorkArea({rect.top, rect.left, rect.bottom - rect.top, rect.right - rect.left});
    MoveWindowTo(window, kept.Left, kept.Top);
}

void TMN_Form::FormCloseQuery(bool& canClose) {
    canClose = (!Context || Context->RunState == stReady) && NestedLoops == 0;
}

void TMN_Form::FormClose() {
    auto finish = [this] {
        FreeOwnedObjects();
        tk::Application().Terminate();
    };
    for (tk::TForm* window : {static_cast<tk::TForm*>(FilterDialog.get()), static_cast<tk::TForm*>(ReportWindow.get()),
                              static_cast<tk::TForm*>(ConfirmDialog.get()), static_cast<tk::TForm*>(ResetDialog.get())})
        if (window) window->Hide();
    try {
        if (Context && !SettingsDeleted) {
            DebugLogInfo("Capturing form state", "FormClose");
            ControlsToProfile();
            ControlsToSettings();
            bool saved = true;
            if (GS_SaveOnExit->Checked()) saved = WriteProperties(*Context->Profile);
            saved = WriteSettings(*Context) && saved;
            if (saved)
                DebugLogInfo("Form state saved", "FormClose");
            else
                DebugLogWarning("Form state could not be saved completely", "FormClose");
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TMN_Form::FreeOwnedObjects() {
    ReportWindow.reset();
    FilterDialog.reset();
    ConfirmDialog.reset();
    ResetDialog.reset();
    DroppedFiles.reset();
    Context.reset();
}
