// TV_TEST_USES_REGISTRY: the main window loads and saves the settings; the key is put back.
// Keys typed ahead and close requests that reach the main window while one
// of its handlers is inside a nested message loop (a modal dialog, the pump
// before a run), and the keyboard during a run.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "rtl/Utf.h"
#include "support/ModalDriver.h"
#include "tests/TestSupport.h"
#include "tests/app/support/DropFiles.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::ModalDriver;
using testing_support::ScratchDir;

const testing_support::PrivateDesktop desktop;

// What reaches the main window before the click: Escape typed on its
// focused control, or a close request (another program, automation).
enum class TRequest { Escape, Close };
constexpr TRequest kRequests[] = {TRequest::Escape, TRequest::Close};
const char* NameOf(TRequest r) { return r == TRequest::Escape ? "Escape" : "WM_CLOSE"; }

void PostKey(HWND target, UINT key) {
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, LPARAM(1 | (scan << 16)));
    if (key == VK_ESCAPE) PostMessageW(target, WM_CHAR, 27, LPARAM(1 | (scan << 16)));
    if (key == VK_SPACE) PostMessageW(target, WM_CHAR, L' ', LPARAM(1 | (scan << 16)));
    PostMessageW(target, WM_KEYUP, key, LPARAM(1 | (scan << 16) | (3u << 30)));
}

void Post(TMN_Form& form, TRequest request) {
    if (request == TRequest::Close) {
        PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
        return;
    }
    HWND focus = GetFocus();
    if (focus == nullptr || GetAncestor(focus, GA_ROOT) != form.Handle()) focus = form.Handle();
    PostKey(focus, VK_ESCAPE);
}

// Clicks the named button of the modal dialog that opens.
std::function<void(HWND)> Answer(std::string button) {
    return [button](HWND dialog) {
        tk::TForm* form = tk::TForm::FromFormHandle(dialog);
        ASSERT_NE(form, nullptr);
        PostMessageW(form->Get<tk::TButton>(button).Handle(), BM_CLICK, 0, 0);
    };
}

class TypeAheadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        tk::Application().OnException = [this](const std::string& cls, const std::string& text) {
            exceptions_.push_back(cls + ": " + text);
        };
        file_ = dir_ / "a.txt";
        std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file_))) << "x";
    }
    void TearDown() override {
        tk::Application().OnException = nullptr;
        tk::Application().FolderDialogHook = nullptr;
        tk::Application().ClockHook = nullptr;
        SetFileAttributesW(rtl::Utf8ToWide(file_).c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // The window with the item selected and the read-only box ticked by the user.
    std::unique_ptr<TMN_Form> Start(bool confirmation) { return Start(confirmation, file_); }
    std::unique_ptr<TMN_Form> Start(bool confirmation, const std::string& item) {
        auto form = std::make_unique<TMN_Form>();
        form->InitializeApplication("-99999|-99999|0|" + item + "|");
        form->Show();
        tk::Application().ProcessMessages();
        form->GS_ShowConfirmation->SetChecked(confirmation);
        form->AppContext()->ShowConfirmation = confirmation;
        form->GS_ExportAutoCreate->SetChecked(false);
        form->AppContext()->Profile->ExportAutoCreate = false;
        form->PR_ReadOnly->SetState(tk::cbUnchecked);
        SendMessageW(form->PR_ReadOnly->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(form->PR_ReadOnly->State(), tk::cbChecked);
        SetFileAttributesW(rtl::Utf8ToWide(file_).c_str(), FILE_ATTRIBUTE_NORMAL);
        return form;
    }
    static void Click(tk::TControl& control) {
        SendMessageW(control.Handle(), BM_CLICK, 0, 0);
        tk::Application().ProcessMessages();
    }
    // The window is still there, usable, with its context.
    static void ExpectOpenAndReady(TMN_Form& form, TRequest request) {
        ASSERT_NE(form.AppContext(), nullptr) << NameOf(request);
        EXPECT_TRUE(IsWindowVisible(form.Handle())) << NameOf(request);
        EXPECT_TRUE(IsWindowEnabled(form.Handle())) << NameOf(request);
        EXPECT_EQ(form.AppContext()->RunState, stReady) << NameOf(request);
    }
    bool ReadOnly() const { return GetFileAttributesW(rtl::Utf8ToWide(file_).c_str()) & FILE_ATTRIBUTE_READONLY; }
    // For each request: posted, then the button `prepare` gives is clicked
    // and the modal dialog it opens answered with `answer`; the window stays.
    void ExpectEachRequestRefusedIn(bool confirmation, const std::string& answer,
                                    const std::function<tk::TControl&(TMN_Form&)>& prepare,
                                    const std::function<void(TRequest)>& after = {}) {
        for (const TRequest request : kRequests) {
            auto form = Start(confirmation);
            tk::TControl& button = prepare(*form);
            Post(*form, request);
            ModalDriver driver(Answer(answer));
            Click(button);
            EXPECT_TRUE(driver.Ran()) << NameOf(request);
            ExpectOpenAndReady(*form, request);
            if (after) after(request);
        }
        EXPECT_TRUE(exceptions_.empty());
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    ScratchDir dir_;
    std::string file_;
    std::vector<std::string> exceptions_;
};

TEST_F(TypeAheadTest, ARunStartedBehindARequestToCloseRunsAndTheWindowStays) {
    for (const TRequest request : kRequests) {
        auto form = Start(false);
        Post(*form, request);
        Click(*form->MN_ButtonApply);
        ExpectOpenAndReady(*form, request);
        EXPECT_TRUE(ReadOnly()) << NameOf(request);
    }
    EXPECT_TRUE(exceptions_.empty());
}

TEST_F(TypeAheadTest, TheConfirmationBehindARequestToCloseIsAnsweredAndTheRunGoesOn) {
    ExpectEachRequestRefusedIn(
        true, "MN_ButtonOK", [](TMN_Form& form) -> tk::TControl& { return *form.MN_ButtonApply; },
        [this](TRequest request) { EXPECT_TRUE(ReadOnly()) << NameOf(request); });
}

TEST_F(TypeAheadTest, KeysTypedIntoTheMainWindowUnderTheConfirmationDoNothing) {
    // Enter would be OK again, starting a second run from inside the first.
    auto form = Start(true);
    PostKey(form->PR_ReadOnly->Handle(), VK_RETURN);
    ModalDriver driver(Answer("MN_ButtonCancel"));
    Click(*form->MN_ButtonApply);
    EXPECT_TRUE(driver.Ran());
    ExpectOpenAndReady(*form, TRequest::Escape);
    EXPECT_FALSE(ReadOnly());
    EXPECT_TRUE(exceptions_.empty());
}

TEST_F(TypeAheadTest, OKOrApplyTypedAheadStartNoRunInsideTheRunBeingStarted) {
    // Enter on a box (OK, the default button), Space on Apply itself: both
    // reach the window while the run is being started (the pump before it,
    // or the confirmation dialog's loop).
    for (const bool confirmation : {false, true}) {
        testing_support::DebugLogCapture log;
        auto form = Start(confirmation);
        PostKey(form->PR_ReadOnly->Handle(), VK_RETURN);
        PostKey(form->MN_ButtonApply->Handle(), VK_SPACE);
        std::unique_ptr<ModalDriver> driver;
        if (confirmation) driver = std::make_unique<ModalDriver>(Answer("MN_ButtonOK"));
        Click(*form->MN_ButtonApply);
        if (driver) {
            EXPECT_TRUE(driver->Ran());
        }
        ExpectOpenAndReady(*form, TRequest::Escape);
        EXPECT_TRUE(ReadOnly()) << confirmation;
        size_t runs = 0;
        for (const std::string& line : log.Lines("StartProcessing: "))
            if (line.find("Executing processing run") != std::string::npos) ++runs;
        EXPECT_EQ(runs, 1u) << confirmation;
    }
    EXPECT_TRUE(exceptions_.empty()) << (exceptions_.empty() ? "" : exceptions_.front());
}

TEST_F(TypeAheadTest, ADropWhileARunIsConfirmedLeavesTheSelectionConfirmed) {
    const std::string other = dir_ / "b.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(other))) << "x";
    SetFileAttributesW(rtl::Utf8ToWide(other).c_str(), FILE_ATTRIBUTE_NORMAL);
    testing_support::DebugLogCapture log;
    auto form = Start(true);
    ModalDriver driver([&](HWND dialog) {
        drop_test::DropFiles(form->Handle(), {other});
        Answer("MN_ButtonOK")(dialog);
    });
    Click(*form->MN_ButtonApply);
    EXPECT_TRUE(driver.Ran());
    ExpectOpenAndReady(*form, TRequest::Escape);
    EXPECT_EQ(form->AppContext()->Scope->Count(), 1);
    EXPECT_TRUE(ReadOnly()) << "the confirmed selection ran";
    EXPECT_FALSE(GetFileAttributesW(rtl::Utf8ToWide(other).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(log.Lines("FormDropFiles: "),
              (std::vector<std::string>{"FormDropFiles: WARNING File drop rejected while processing is active"}));
    EXPECT_TRUE(exceptions_.empty());
}

TEST_F(TypeAheadTest, TheFilterDialogBehindARequestToCloseStaysUsable) {
    ExpectEachRequestRefusedIn(false, "MN_ButtonCancel",
                               [](TMN_Form& form) -> tk::TControl& { return *form.PR_ButtonAdvanced; });
}

TEST_F(TypeAheadTest, TheResetQuestionBehindARequestToCloseStaysUsable) {
    ExpectEachRequestRefusedIn(
        false, "MN_ButtonNo", [](TMN_Form& form) -> tk::TControl& { return *form.GS_ButtonReset; },
        [](TRequest request) { EXPECT_FALSE(tk::Application().Terminated()) << NameOf(request); });
}

TEST_F(TypeAheadTest, TheExportBehindARequestToCloseStaysUsable) {
    // A missing export folder: a message, then the folder choice, refused.
    tk::Application().FolderDialogHook = [](tk::TFolderDialog&, HWND) { return false; };
    const std::string missing = dir_ / "missing";
    ExpectEachRequestRefusedIn(false, "MN_ButtonOK", [&](TMN_Form& form) -> tk::TControl& {
        form.AppContext()->Profile->ExportLocation = missing;
        form.RS_ButtonExport->SetEnabled(true);
        return *form.RS_ButtonExport;
    });
}

// Presses the key on the focused control once the run is under way.
struct TKeyDuringRun {
    TMN_Form* Form = nullptr;
    UINT Key = 0;
    bool Pressed = false;
    bool OnCancel = false;
};
TKeyDuringRun gKeyDuringRun;
VOID CALLBACK PressDuringRun(HWND, UINT, UINT_PTR, DWORD) {
    TKeyDuringRun& k = gKeyDuringRun;
    if (k.Pressed || !k.Form->AppContext() || k.Form->AppContext()->RunState != stRunning) return;
    k.Pressed = true;
    const HWND focus = GetFocus();
    k.OnCancel = focus == k.Form->MN_ButtonCancel->Handle();
    PostKey(focus, k.Key);
}

TEST_F(TypeAheadTest, EscapeOrSpaceDuringARunCancelsIt) {
    const std::string folder = dir_ / "Many";
    std::filesystem::create_directory(std::filesystem::path(rtl::Utf8ToWide(folder)));
    for (int i = 0; i < 400; ++i)
        std::ofstream(std::filesystem::path(rtl::Utf8ToWide(folder + "\\f" + std::to_string(i) + ".txt"))) << "x";
    // Every engine pump handles the queue.
    tk::Application().ClockHook = [tick = uint64_t(0)]() mutable { return tick += 1000; };
    for (const UINT key : {UINT(VK_ESCAPE), UINT(VK_SPACE)}) {
        auto form = Start(false, folder);
        Click(*form->PR_SubDir);
        ASSERT_TRUE(form->PR_SubDir->Checked());
        form->MN_ButtonApply->SetFocus();
        gKeyDuringRun = {form.get(), key};
        const UINT_PTR timer = SetTimer(nullptr, 0, 1, PressDuringRun);
        Click(*form->MN_ButtonApply);
        KillTimer(nullptr, timer);
        EXPECT_TRUE(gKeyDuringRun.Pressed) << key;
        EXPECT_TRUE(gKeyDuringRun.OnCancel) << key;
        ASSERT_NE(form->AppContext(), nullptr);
        EXPECT_TRUE(form->AppContext()->Result->Cancelled) << key;
        EXPECT_EQ(form->AppContext()->RunState, stReady);
        // The focus is back on a control the keyboard can use.
        const HWND focus = GetFocus();
        EXPECT_TRUE(focus != nullptr && GetAncestor(focus, GA_ROOT) == form->Handle() && IsWindowEnabled(focus))
            << key;
        EXPECT_NE(focus, form->MN_ButtonCancel->Handle()) << key;
    }
    gKeyDuringRun = {};
    EXPECT_TRUE(exceptions_.empty());
}

}  // namespace
