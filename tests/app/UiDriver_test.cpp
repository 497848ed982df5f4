// TV_TEST_TAKES_DESKTOP: its test window and message box take the activation.
// The UI driver against plain windows of a second thread: finding controls
// by caption, class and id, reading texts and states, and the actions that
// must reach the window's owner as a user's would (a tab picked, a list item
// picked, a button clicked, a box checked, a dialog answered).
#include "tests/app/support/UiDriver.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The window's thread raises these while the test's thread reads them, hence the atomics. Nothing
// resets them, so the expected counts build up over the test.
struct Counters {
    std::atomic<int> tabChanges{0}, listChanges{0}, okClicks{0};
};
Counters g_counters;

constexpr int kTabId = 10, kBoxId = 11, kOkId = 12, kListId = 13, kAskId = 14;

// Controls report to their parent window, so counting here shows what a real owner would hear. Tab
// and combo controls stay silent when their selection is set by message alone (TCM_SETCURSEL,
// CB_SETCURSEL), so a driver that did only that would leave these counters unchanged.
LRESULT CALLBACK TestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TCN_SELCHANGE) ++g_counters.tabChanges;
    if (m == WM_COMMAND && LOWORD(wp) == kListId && HIWORD(wp) == CBN_SELCHANGE) ++g_counters.listChanges;
    if (m == WM_COMMAND && LOWORD(wp) == kOkId && HIWORD(wp) == BN_CLICKED) ++g_counters.okClicks;
    if (m == WM_COMMAND && LOWORD(wp) == kAskId && HIWORD(wp) == BN_CLICKED)
        MessageBoxW(w, L"Go on?", L"Tervane question", MB_YESNO);
    // Ends the message loop in Run, without which the destructor's join would never return.
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, m, wp, lp);
}

// The window lives on its own thread, as another program's would.
class TestWindow {
public:
    // Returns once the window is published or ten seconds have passed, so the test checks the
    // handle before using it.
    TestWindow() {
        thread_ = std::thread([this] { Run(); });
        ui::WaitUntil([&] { return window_.load() != nullptr; }, 10000);
    }
    ~TestWindow() {
        // The window belongs to the other thread and must be destroyed there, so the close is
        // posted. If the test has already closed it, IsWindow is false and only the join remains.
        if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND Handle() const { return window_; }

private:
    // Creates the window and pumps its messages on the same thread, because Windows delivers
    // messages to the thread that created the window.
    void Run() {
        // The tab class has to be registered by comctl32 before a tab control can be created.
        if (HMODULE cc = LoadLibraryW(L"comctl32.dll")) {
            using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
            if (auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(cc, "InitCommonControlsEx"))))
                init(&icc);
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TvDriverTest";
        RegisterClassW(&wc);
        HWND w = CreateWindowExW(0, L"TvDriverTest", L"Tervane driver test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                 10, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
        // For a child window the menu parameter carries the control's id, which later arrives in
        // WM_COMMAND.
        const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id, int y) {
            return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, y, 200, 24, w,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), wc.hInstance, nullptr);
        };
        HWND tab = child(WC_TABCONTROLW, L"", 0, kTabId, 10);
        for (int i = 0; i < 3; ++i) {
            // pszText wants a writable pointer, so the text sits in a local string that lives
            // until SendMessageW has returned.
            std::wstring text = L"Tab " + std::to_wstring(i);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text.data();
            SendMessageW(tab, TCM_INSERTITEMW, i, LPARAM(&item));
        }
        child(L"BUTTON", L"&Hidden", BS_AUTO3STATE, kBoxId, 40);
        child(L"BUTTON", L"OK", BS_PUSHBUTTON, kOkId, 70);
        HWND list = child(L"COMBOBOX", L"", CBS_DROPDOWNLIST, kListId, 100);
        for (const wchar_t* item : {L"Keep", L"Upper", L"Lower"}) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(item));
        // Starts on "Keep" without notifying the parent, so listChanges is still 0 when the test
        // begins.
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        child(L"STATIC", L"3 Files, 0 Folders", 0, 0, 130);
        child(L"BUTTON", L"&Ask", BS_PUSHBUTTON, kAskId, 160);
        // Published only after every child exists, so whoever waits for the handle finds a
        // complete window.
        window_ = w;
        MSG m;
        // Zero means WM_QUIT and -1 an error; both end the loop.
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
};

TEST(UiDriver, FindsReadsAndDrivesControls) {
    TestWindow tw;
    ASSERT_NE(tw.Handle(), nullptr);
    EXPECT_EQ(ui::WaitForWindow(GetCurrentProcessId(), L"Tervane driver test", L"", 5000), tw.Handle());
    EXPECT_EQ(ui::WaitForMainWindow(GetCurrentProcessId(), 5000), tw.Handle());

    // The caption is given without its "&", yet Text below returns it with the mark. The class
    // matches in any case.
    const HWND box = ui::FindControl(tw.Handle(), L"Hidden", L"Button");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ui::FindControlById(tw.Handle(), kBoxId), box);
    EXPECT_EQ(ui::FindControlByClass(tw.Handle(), L"button", 0), box);
    EXPECT_EQ(ui::Text(box), L"&Hidden");
    EXPECT_NE(ui::FindControl(tw.Handle(), L"3 Files, 0 Folders", L"Static"), nullptr);
    EXPECT_EQ(ui::FindControl(tw.Handle(), L"Nothing"), nullptr);

    // A three-state box cycles to each state.
    for (int state : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_INDETERMINATE}) {
        // The last step goes from unchecked to indeterminate, which in the box's own cycle passes
        // through checked, so one click is not enough.
        EXPECT_TRUE(ui::SetCheck(box, state));
        EXPECT_EQ(ui::CheckState(box), state);
    }

    const HWND ok = ui::FindControl(tw.Handle(), L"OK");
    EXPECT_TRUE(ui::IsEnabled(ok));
    EXPECT_TRUE(ui::IsShown(ok));
    EXPECT_TRUE(ui::Click(ok));
    // Read without waiting, so Click must not return before the owner has handled it.
    EXPECT_EQ(g_counters.okClicks, 1);
    EnableWindow(ok, FALSE);
    EXPECT_FALSE(ui::IsEnabled(ok));

    const HWND tab = ui::FindControlByClass(tw.Handle(), WC_TABCONTROLW);
    EXPECT_EQ(ui::TabCount(tab), 3);
    EXPECT_EQ(ui::SelectedTab(tab), 0);
    // Going from tab 0 to tab 2 passes tab 1 and so gives two notifications; the step back to 1
    // adds the third.
    EXPECT_TRUE(ui::SelectTab(tab, 2));
    EXPECT_EQ(ui::SelectedTab(tab), 2);
    EXPECT_EQ(g_counters.tabChanges, 2);  // the owner heard of each step
    EXPECT_TRUE(ui::SelectTab(tab, 1));
    EXPECT_EQ(g_counters.tabChanges, 3);
    // Valid indexes are 0 to 2, so 3 is refused.
    EXPECT_FALSE(ui::SelectTab(tab, 3));

    const HWND list = ui::FindControlById(tw.Handle(), kListId);
    EXPECT_EQ(ui::ComboCount(list), 3);
    EXPECT_TRUE(ui::SelectComboItem(list, 2));
    EXPECT_EQ(ui::ComboSelection(list), 2);
    EXPECT_EQ(ui::Text(list), L"Lower");
    // Unlike the tabs, moving from item 0 to item 2 is a single change.
    EXPECT_EQ(g_counters.listChanges, 1);

    // A click that opens a modal box returns at once; the box is answered.
    EXPECT_TRUE(ui::PostClick(ui::FindControl(tw.Handle(), L"Ask")));
    const HWND question = ui::WaitForDialog(GetCurrentProcessId(), L"Tervane question");
    ASSERT_NE(question, nullptr);
    const auto texts = ui::StaticTexts(question);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Go on?"), texts.end());
    EXPECT_TRUE(ui::AnswerDialog(GetCurrentProcessId(), L"Tervane question", L"No"));
    EXPECT_TRUE(ui::WaitForWindowGone(question));

    // After this the destructor finds no window left and just joins the thread.
    EXPECT_TRUE(ui::CloseWindow(tw.Handle()));
    EXPECT_TRUE(ui::WaitForWindowGone(tw.Handle()));
}

}  // namespace
