// TV_TEST_USES_REGISTRY
// The main window's drops, popup menus and commands, used as a user uses
// them: files dropped on the window, right clicks, menu choices, clicks.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "core/USettingsStore.h"
#include "rtl/Clock.h"
#include "rtl/DateTime.h"
#include "rtl/Utf.h"
#include "rtl/win/Registry.h"
#include "runtime/UUtilsWindows.h"
#include "tests/TestSupport.h"
#include "tests/app/support/DropFiles.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::DebugLogCapture;
using testing_support::ScratchDir;

// Pumps messages until `done` or about five seconds passed.
void PumpUntil(const bool& done) {
    const ULONGLONG end = GetTickCount64() + 5000;
    while (!done && GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        tk::Application().ProcessMessages();
    }
}

// Opens a control's popup menu as the menu key does and picks `item` (none:
// the menu is closed without a choice). Returns the captions the menu showed.
std::vector<std::string> ChooseFromPopup(tk::TControl& control, tk::TPopupMenu& menu, tk::TMenuItem* item) {
    static tk::TPopupMenu* s_menu;
    static tk::TMenuItem* s_item;
    static std::vector<std::string>* s_shown;
    static bool s_done;
    std::vector<std::string> shown;
    s_menu = &menu;
    s_item = item;
    s_shown = &shown;
    s_done = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        if (s_done || s_menu->Handle() == nullptr) return;
        s_done = true;
        const HMENU m = s_menu->Handle();
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            wchar_t text[128] = {};
            if (GetMenuStringW(m, UINT(i), text, 128, MF_BYPOSITION) > 0) s_shown->push_back(rtl::WideToUtf8(text));
        }
        EndMenu();
        if (s_item != nullptr)
            PostMessageW(s_menu->Owner()->Handle(), WM_COMMAND, MAKEWPARAM(s_item->Command(), 0), 0);
    });
    PostMessageW(control.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control.Handle()), LPARAM(-1));
    PumpUntil(s_done);
    KillTimer(nullptr, timer);
    // The chosen item's command.
    tk::Application().ProcessMessages();
    EXPECT_TRUE(s_done) << "the popup menu did not open";
    return shown;
}

// Holds Ctrl down on the keyboard (its physical state, as a drag from
// Explorer leaves it) while it lives.
class CtrlDown {
public:
    CtrlDown() { AsyncKeyStateCall = [](int key) -> SHORT { return key == VK_CONTROL ? SHORT(0x8000) : 0; }; }
    ~CtrlDown() { AsyncKeyStateCall = [](int) -> SHORT { return 0; }; }
};

// Holds Ctrl down in this thread's keyboard state only (what the thread's
// own input would say) while it lives.
class CtrlDownInThisThread {
public:
    CtrlDownInThisThread() { Set(0x80); }
    ~CtrlDownInThisThread() { Set(0); }

private:
    static void Set(BYTE state) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = keys[VK_LCONTROL] = state;
        SetKeyboardState(keys);
    }
};

class MainCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        tk::Application().OnException = [this](const std::string& cls, const std::string& msg) {
            errors_.push_back(cls + ": " + msg);
        };
        tk::Application().OpenDocumentHook = [this](const std::string& target) {
            opened_.push_back(target);
            return true;
        };
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            testing_support::WriteAll(dir_.Path() / name, {'x'});
            files_.push_back(dir_ / name);
        }
        // Nobody at the keyboard unless a test holds a key.
        AsyncKeyStateCall = [](int) -> SHORT { return 0; };
        form_ = std::make_unique<TMN_Form>();
        form_->InitializeApplication("");
        form_->Show();
        tk::Application().ProcessMessages();
    }
    void TearDown() override {
        AsyncKeyStateCall = GetAsyncKeyState;
        form_.reset();
        tk::Application().OnException = nullptr;
        tk::Application().OpenDocumentHook = nullptr;
        tk::Application().FolderDialogHook = nullptr;
        for (const std::string& e : errors_) ADD_FAILURE() << e;
    }
    TAppContext& Context() { return *form_->AppContext(); }
    // Drops the files with Ctrl held and picks `item` from the menu that opens.
    void DropChoosing(tk::TMenuItem* item, const std::vector<std::string>& files) {
        CtrlDown ctrl;
        static bool s_done;
        static TMN_Form* s_form;
        static tk::TMenuItem* s_item;
        s_done = false;
        s_form = form_.get();
        s_item = item;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            if (s_done || s_form->MN_DragDropContext->Handle() == nullptr) return;
            s_done = true;
            EndMenu();
            PostMessageW(s_form->Handle(), WM_COMMAND, MAKEWPARAM(s_item->Command(), 0), 0);
        });
        drop_test::DropFiles(form_->Handle(), files);
        PumpUntil(s_done);
        KillTimer(nullptr, timer);
        tk::Application().ProcessMessages();
        EXPECT_TRUE(s_done) << "the drop menu did not open";
    }
    void Click(tk::TControl& c) {
        SendMessageW(c.Handle(), BM_CLICK, 0, 0);
        tk::Application().ProcessMessages();
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    ScratchDir dir_;
    std::vector<std::string> files_;
    std::unique_ptr<TMN_Form> form_;
    std::vector<std::string> errors_;
    std::vector<std::string> opened_;
};

TEST_F(MainCommandsTest, PlainDropBecomesTheSelection) {
    DebugLogCapture log;
    RECT r{};
    GetWindowRect(form_->Handle(), &r);
    drop_test::DropFiles(form_->Handle(), files_);

    EXPECT_EQ(log.Lines("ProcessDroppedItems: "),
              (std::vector<std::string>{"ProcessDroppedItems: Processing dropped items: count=3, context id=0"}));
    ASSERT_EQ(Context().Scope->Count(), 3);
    EXPECT_EQ(Context().ShellX, r.left);
    EXPECT_EQ(Context().ShellY, r.top);
    EXPECT_EQ(Context().Verb, svDefault);
    EXPECT_FALSE(Context().ChangesPending) << "a plain drop leaves nothing pending";
    for (size_t i = 0; i < files_.size(); ++i)
        EXPECT_TRUE(Context().Scope->Paths[i].ends_with(files_[i])) << "in drop order: " << i;
    EXPECT_TRUE(form_->MN_Simulate->Enabled());
    EXPECT_FALSE(form_->MN_ButtonApply->Enabled()) << "Apply waits for a change by the user";
    Click(*form_->PR_Archive);
    EXPECT_TRUE(form_->MN_ButtonApply->Enabled());
}

TEST_F(MainCommandsTest, DropMenuChoiceAfterTheRunStartedIsIgnored) {
    DebugLogCapture log;
    // The run starts while the drop menu is open.
    static TAppContext* s_context;
    s_context = &Context();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { s_context->RunState = stRunning; });
    DropChoosing(form_->MN_DragDropContextSaved, files_);
    KillTimer(nullptr, timer);
    Context().RunState = stReady;
    EXPECT_EQ(log.Lines("ProcessDroppedItems: "),
              (std::vector<std::string>{"ProcessDroppedItems: WARNING Dropped items ignored while processing is active"}));
    EXPECT_EQ(Context().Scope->Count(), 0);
    EXPECT_FALSE(Context().ChangesPending);
}

TEST_F(MainCommandsTest, CtrlDropWithoutItsMenusAndDropsWhileBusyDoNothing) {
    DebugLogCapture log;
    Context().ShowContextCurrent = false;
    Context().ShowContextSaved = false;
    {
        CtrlDown ctrl;
        drop_test::DropFiles(form_->Handle(), files_);
    }
    // "Use Current" needs more than one item.
    Context().ShowContextCurrent = true;
    {
        CtrlDown ctrl;
        drop_test::DropFiles(form_->Handle(), {files_[0]});
    }
    EXPECT_EQ(Context().Scope->Count(), 0);
    EXPECT_TRUE(log.Lines("ProcessDroppedItems: ").empty());

    Context().RunState = stRunning;
    drop_test::DropFiles(form_->Handle(), files_);
    Context().RunState = stReady;
    EXPECT_EQ(Context().Scope->Count(), 0);
    EXPECT_EQ(log.Lines("FormDropFiles: "),
              (std::vector<std::string>{"FormDropFiles: WARNING File drop rejected while processing is active"}));
}

// Ctrl is read from the keyboard at the drop, not from the keys this
// thread has handled (during a drag from Explorer they go to Explorer).
TEST_F(MainCommandsTest, TheDropMenuFollowsCtrlOnTheKeyboardNotTheThreadsKeys) {
    Context().ShowContextCurrent = true;
    Context().ShowContextSaved = true;
    static bool s_menuOpened;
    static TMN_Form* s_form;
    s_menuOpened = false;
    s_form = form_.get();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (s_form->MN_DragDropContext->Handle() == nullptr) return;
        s_menuOpened = true;
        EndMenu();
    });
    {
        CtrlDownInThisThread ctrl;
        drop_test::DropFiles(form_->Handle(), files_);
    }
    KillTimer(nullptr, timer);
    EXPECT_FALSE(s_menuOpened);
    EXPECT_EQ(Context().Scope->Count(), 3) << "a plain drop";
    EXPECT_FALSE(Context().ChangesPending);
    // Held on the keyboard, it opens the menu.
    DropChoosing(form_->MN_DragDropContextSaved, {files_[0]});
    EXPECT_EQ(Context().Scope->Count(), 1);
    EXPECT_TRUE(Context().ChangesPending);
}

TEST_F(MainCommandsTest, ADropWhileTheDropMenuIsOpenLeavesTheMenusDrop) {
    DebugLogCapture log;
    static TMN_Form* s_form;
    static std::string s_other;
    static bool s_dropped;
    s_form = form_.get();
    s_other = files_[0];
    s_dropped = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (s_dropped || s_form->MN_DragDropContext->Handle() == nullptr) return;
        s_dropped = true;
        drop_test::DropFiles(s_form->Handle(), {s_other});
    });
    DropChoosing(form_->MN_DragDropContextSaved, files_);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(s_dropped);
    EXPECT_EQ(log.Lines("FormDropFiles: "),
              (std::vector<std::string>{"FormDropFiles: WARNING File drop rejected while processing is active"}));
    EXPECT_EQ(log.Lines("ProcessDroppedItems: "),
              (std::vector<std::string>{"ProcessDroppedItems: Processing dropped items: count=3, context id=2"}));
    EXPECT_EQ(Context().Scope->Count(), 3);
}

TEST_F(MainCommandsTest, CtrlDropMenuUseSavedMarksChanges) {
    DebugLogCapture log;
    DropChoosing(form_->MN_DragDropContextSaved, files_);
    EXPECT_EQ(log.Lines("ProcessDroppedItems: "),
              (std::vector<std::string>{"ProcessDroppedItems: Processing dropped items: count=3, context id=2"}));
    EXPECT_EQ(Context().Scope->Count(), 3);
    EXPECT_TRUE(Context().ChangesPending);
}

TEST_F(MainCommandsTest, UseCurrentTakesTheFirstItemUseSavedTheStoredProfile) {
    // "Use Current": the first item gives the attribute states and is not
    // itself selected; what else the user set stays.
    const SYSTEMTIME modifiedUtc{2005, 1, 0, 7, 8, 9, 10, 0};  // winter: no daylight-saving question
    FILETIME modified{}, local{};
    SystemTimeToFileTime(&modifiedUtc, &modified);
    {
        const HANDLE h = CreateFileW(rtl::Utf8ToWide(files_[0]).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &modified));
        CloseHandle(h);
    }
    FileTimeToLocalFileTime(&modified, &local);
    SYSTEMTIME st{};
    FileTimeToSystemTime(&local, &st);
    const rtl::TDateTime modifiedLocal =
        rtl::EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0);
    SetFileAttributesW(rtl::Utf8ToWide(files_[0]).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    form_->PR_DateTime->SetChecked(true);
    DropChoosing(form_->MN_DragDropContextCurrent, files_);
    EXPECT_EQ(Context().Scope->Count(), 2);
    EXPECT_NEAR(form_->PR_ModifiedDate->DateTime(), modifiedLocal, 1e-6) << "the first item's modified time";
    EXPECT_NEAR(form_->PR_ModifiedTime->DateTime(), modifiedLocal, 1e-6);
    EXPECT_EQ(form_->PR_ReadOnly->State(), tk::cbChecked);
    EXPECT_EQ(form_->PR_Hidden->State(), tk::cbChecked);
    EXPECT_EQ(form_->PR_System->State(), tk::cbUnchecked);
    EXPECT_TRUE(form_->PR_DateTime->Checked());
    EXPECT_TRUE(Context().ChangesPending);

    // "Use Saved": the stored profile comes back over the user's choices.
    TProcessProfile stored;
    stored.ReadOnly = asClear;
    stored.System = asSet;
    ASSERT_TRUE(WriteProperties(stored));
    form_->PR_DateTime->SetChecked(true);
    DropChoosing(form_->MN_DragDropContextSaved, files_);
    EXPECT_EQ(Context().Scope->Count(), 3);
    EXPECT_EQ(form_->PR_ReadOnly->State(), tk::cbUnchecked);
    EXPECT_EQ(form_->PR_System->State(), tk::cbChecked);
    EXPECT_FALSE(form_->PR_DateTime->Checked());
    SetFileAttributesW(rtl::Utf8ToWide(files_[0]).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(MainCommandsTest, AttributeMenuSetsAllSixBoxes) {
    tk::TCheckBox* boxes[] = {form_->PR_ReadOnly, form_->PR_Hidden,   form_->PR_Archive,
                              form_->PR_System,   form_->PR_Compress, form_->PR_Index};
    const struct {
        tk::TMenuItem* Item;
        tk::TCheckBoxState State;
    } choices[] = {{form_->MN_AttrContextChecked, tk::cbChecked},
                   {form_->MN_AttrContextUnchecked, tk::cbUnchecked},
                   {form_->MN_AttrContextGrayed, tk::cbGrayed}};
    for (const auto& choice : choices) {
        Context().ChangesPending = false;
        const auto shown = ChooseFromPopup(*form_->PR_Hidden, *form_->MN_AttributeContext, choice.Item);
        EXPECT_EQ(shown, (std::vector<std::string>{"All Checked", "All Unchecked", "All Ignored"}));
        for (tk::TCheckBox* box : boxes) EXPECT_EQ(box->State(), choice.State) << box->Name();
        EXPECT_TRUE(Context().ChangesPending);
    }
}

TEST_F(MainCommandsTest, DateTimeMenuSetsThePickersItNames) {
    const rtl::TDateTime old = rtl::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
    tk::TDateTimePicker* pickers[] = {form_->PR_CreatedDate,  form_->PR_CreatedTime,  form_->PR_ModifiedDate,
                                      form_->PR_ModifiedTime, form_->PR_AccessedDate, form_->PR_AccessedTime,
                                      form_->PR_PhotoDate,    form_->PR_PhotoTime,    form_->PR_SequenceDate,
                                      form_->PR_SequenceTime};
    const auto reset = [&] {
        for (tk::TDateTimePicker* p : pickers) p->SetDateTime(old);
    };
    const auto changed = [&] {
        std::vector<std::string> names;
        for (tk::TDateTimePicker* p : pickers)
            if (p->DateTime() != old) names.push_back(p->Name());
        return names;
    };
    using Names = std::vector<std::string>;

    reset();
    ChooseFromPopup(*form_->PR_CreatedDate, *form_->MN_DTContext, form_->MN_DTContextDate);
    EXPECT_EQ(changed(), Names{"PR_CreatedDate"});
    EXPECT_EQ(rtl::DateOf(form_->PR_CreatedDate->DateTime()), rtl::DateOf(rtl::Now()));

    // Rows in advanced mode and the sequence keep their dates.
    reset();
    form_->PR_ModifiedAdvanced->SetDown(true);
    const auto shown = ChooseFromPopup(*form_->PR_AccessedTime, *form_->MN_DTContext, form_->MN_DTContextAllDate);
    EXPECT_EQ(changed(), (Names{"PR_CreatedDate", "PR_AccessedDate", "PR_PhotoDate"}));
    // A time picker: no date items; the paste items of basic rows other than its own.
    EXPECT_EQ(shown, (Names{"Date and time Now", "Time Now", "All Date and time Now", "All Time Now",
                            "All Date and time as Selected", "All Time as Selected",
                            "Paste Created date and time value", "Paste Photo date and time value"}));
    form_->PR_ModifiedAdvanced->SetDown(false);

    // The photo time goes to every basic row's time picker.
    reset();
    const rtl::TDateTime photoTime = rtl::EncodeDateTime(2001, 2, 3, 22, 33, 44, 0);
    form_->PR_PhotoTime->SetDateTime(photoTime);
    ChooseFromPopup(*form_->PR_PhotoTime, *form_->MN_DTContext, form_->MN_DTContextAllTimeAs);
    for (tk::TDateTimePicker* p : {form_->PR_CreatedTime, form_->PR_ModifiedTime, form_->PR_AccessedTime})
        EXPECT_EQ(p->DateTime(), photoTime) << p->Name();
    EXPECT_EQ(form_->PR_SequenceTime->DateTime(), old);
    EXPECT_EQ(form_->PR_CreatedDate->DateTime(), old);

    // The sequence picker offers only its own items.
    EXPECT_EQ(ChooseFromPopup(*form_->PR_SequenceDate, *form_->MN_DTContext, nullptr),
              (Names{"Date and time Now", "Date Now", "Paste Created date and time value",
                     "Paste Modified date and time value", "Paste Accessed date and time value",
                     "Paste Photo date and time value"}));
    EXPECT_TRUE(Context().ChangesPending);
}

TEST_F(MainCommandsTest, SaveBrowseAndLinks) {
    DebugLogCapture log;
    Click(*form_->GS_ButtonSave);
    EXPECT_EQ(log.Lines("DetectUIChanges: "),
              (std::vector<std::string>{"DetectUIChanges: Settings saved by user request"}));
    EXPECT_TRUE(rtl::Registry().KeyExists("\\Software\\Tervane\\Settings"));
    EXPECT_FALSE(Context().ChangesPending);

    // Browse starts on the desktop when the stored folder is gone.
    Context().Profile->ExportLocation = dir_ / "gone";
    std::string startedIn;
    tk::Application().FolderDialogHook = [&](tk::TFolderDialog& dialog, HWND) {
        startedIn = dialog.InitialDir;
        dialog.FileName = dir_ / "reports\\";
        return true;
    };
    Click(*form_->GS_ButtonBrowse);
    EXPECT_EQ(startedIn, GetDesktopFolder());
    EXPECT_EQ(form_->GS_ExportLocation->Text(), dir_ / "reports");
    EXPECT_FALSE(Context().ChangesPending);

    Click(*form_->AB_ButtonUserGuide);
    SendMessageW(form_->AB_WebValue->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(form_->AB_WebValue->Handle(), WM_LBUTTONUP, 0, 0);
    SendMessageW(form_->AB_Donate->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(form_->AB_Donate->Handle(), WM_LBUTTONUP, 0, 0);
    tk::Application().ProcessMessages();
    ASSERT_EQ(opened_.size(), 3u);
    EXPECT_TRUE(opened_[0].ends_with("\\tv.pdf")) << opened_[0];
    EXPECT_EQ(opened_[1], "https://tervane.example.org");
    EXPECT_EQ(opened_[2], std::string(DonationPage));
}

}  // namespace
