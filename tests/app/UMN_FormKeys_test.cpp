// TV_TEST_USES_REGISTRY
// Enter and Escape on the main window, pressed as a user presses them.
// Closing ends the program, so the test that closes the window comes last.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "tests/app/support/MainFormDriver.h"
#include "tests/app/support/TabWalk.h"
#include "rtl/Utf.h"
#include "support/ModalDriver.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::DebugLogCapture;
using testing_support::PressKey;

bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class MainFormKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override { registry_test::DeleteTree(L"Software\\Tervane"); }

    static std::unique_ptr<TMN_Form> Start(const std::string& payload = "") {
        return main_form_test::StartMainForm(payload);
    }
    // A key to the focused control, and the messages it causes handled.
    static void Press(UINT key) {
        PressKey(key);
        for (int i = 0; i < 5; ++i) {
            tk::Application().ProcessMessages();
            Sleep(10);
        }
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
};

TEST_F(MainFormKeysTest, EnterActsAsOk) {
    // No confirmation: OK with a selection and a pending change runs at once.
    const DWORD off = 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", L"ShowConfirmation", REG_DWORD,
                              &off, sizeof off),
              ERROR_SUCCESS);
    testing_support::ScratchDir dir;
    const std::string file = dir / "a.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file))) << "x";
    // With "Use Current" the first item gives the values and the second is the selection.
    auto form = Start("-99999|-99999|1|" + file + "|" + file + "|");
    ASSERT_EQ(form->AppContext()->Scope->Count(), 1);
    ASSERT_NE(GetFocus(), form->MN_ButtonCancel->Handle());

    Press(VK_RETURN);
    // The run ended and, as the processing report is always shown, the
    // window stayed open on its reporting tab.
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    ASSERT_NE(form->AppContext(), nullptr);
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_EQ(SendMessageW(form->MN_Selector->Handle(), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_GT(form->RS_BasicLog->Lines().Count(), 0);
}

// The pages of both tab strips, each shown in turn: `visit` runs with the
// strip that shows it.
void ForEveryPage(TMN_Form& form, const std::function<void(tk::TPageControl& strip)>& visit) {
    using main_form_test::ClickTab;
    using main_form_test::TabCaptions;
    for (const std::string& tab : TabCaptions(form.MN_Selector->Handle())) {
        SCOPED_TRACE("tab " + tab);
        ClickTab(form.MN_Selector->Handle(), tab);
        visit(*form.MN_Selector);
    }
    ClickTab(form.MN_Selector->Handle(), "Properties");
    for (const std::string& tab : TabCaptions(form.PR_Selector->Handle())) {
        SCOPED_TRACE("sub-tab " + tab);
        ClickTab(form.PR_Selector->Handle(), tab);
        visit(*form.PR_Selector);
    }
}

// The user gives a tab strip the focus (a click on its tab).
void FocusStrip(TMN_Form& form, tk::TPageControl& strip) {
    SendMessageW(form.Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(strip.Handle()), TRUE);
    tab_walk::Pump();
    ASSERT_EQ(GetFocus(), strip.Handle());
}

// A window with a file selected and the time stamps on: every page's controls enabled.
std::unique_ptr<TMN_Form> StartWithASelection(const testing_support::ScratchDir& dir) {
    const std::string file = dir / "a.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file))) << "x";
    auto form = main_form_test::StartMainForm("-99999|-99999|1|" + file + "|" + file + "|");
    if (main_form_test::CheckState(main_form_test::H(*form, "PR_DateTime")) == BST_UNCHECKED)
        main_form_test::Click(main_form_test::H(*form, "PR_DateTime"));
    return form;
}

TEST_F(MainFormKeysTest, TabFromATabStripGoesToTheFirstControlOfThePageShown) {
    testing_support::ScratchDir dir;
    auto form = StartWithASelection(dir);
    int pages = 0;
    ForEveryPage(*form, [&](tk::TPageControl& strip) {
        const HWND first = tab_walk::FirstSeenStop(strip.ActivePage()->Handle());
        ++pages;
        ASSERT_NE(first, nullptr) << "no control to go to on " << strip.ActivePage()->Name();
        FocusStrip(*form, strip);
        EXPECT_EQ(tab_walk::NameOf(tab_walk::PressTab()), tab_walk::NameOf(first));
        // Shift+Tab goes back to the strip.
        EXPECT_EQ(tab_walk::NameOf(tab_walk::PressTab(true)), strip.Name());
    });
    EXPECT_GE(pages, 6) << "the four tabs and the sub-tabs shown";
}

TEST_F(MainFormKeysTest, TabOrderFollowsTheVisualOrder) {
    testing_support::ScratchDir dir;
    auto form = StartWithASelection(dir);
    ForEveryPage(*form, [&](tk::TPageControl&) {
        FocusStrip(*form, *form->MN_Selector);
        const std::vector<HWND> stops = tab_walk::Cycle();
        tab_walk::ExpectVisualOrder(stops);
        // The buttons row ends the cycle: "Simulation mode" stands left of OK.
        std::vector<std::string> names;
        for (HWND h : stops) names.push_back(tab_walk::NameOf(h));
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "MN_ButtonCancel");
        const auto simulate = std::find(names.begin(), names.end(), "MN_Simulate");
        if (simulate != names.end()) EXPECT_LT(simulate, std::find(names.begin(), names.end(), "MN_ButtonOK"));
    });
}

// A row in list mode shows its list over the pickers: the list takes the
// pickers' place in the Tab order, not the first place on the page.
TEST_F(MainFormKeysTest, AModeListIsReachedInItsRowsPlace) {
    testing_support::ScratchDir dir;
    auto form = StartWithASelection(dir);
    main_form_test::ClickTab(form->MN_Selector->Handle(), "Properties");
    main_form_test::ClickTab(form->PR_Selector->Handle(), "System");
    main_form_test::Click(main_form_test::H(*form, "PR_ModifiedAdvanced"));
    tab_walk::Pump();
    ASSERT_TRUE(form->PR_ModifiedList->Visible());
    ASSERT_TRUE(form->PR_ModifiedList->Enabled());
    FocusStrip(*form, *form->PR_Selector);
    EXPECT_EQ(tab_walk::NameOf(tab_walk::PressTab()), "PR_CreatedDate");
    FocusStrip(*form, *form->MN_Selector);
    const std::vector<HWND> stops = tab_walk::Cycle();
    tab_walk::ExpectVisualOrder(stops);
    std::vector<std::string> names;
    for (HWND h : stops) names.push_back(tab_walk::NameOf(h));
    const auto list = std::find(names.begin(), names.end(), "PR_ModifiedList");
    ASSERT_NE(list, names.end());
    EXPECT_EQ(*(list - 1), "PR_CreatedAdvanced");
    EXPECT_EQ(*(list + 1), "PR_ModifiedAdvanced");
}

TEST_F(MainFormKeysTest, EscapeClosesTheReadyWindowAndSaves) {
    auto form = Start();
    registry_test::DeleteTree(L"Software\\Tervane");
    DebugLogCapture log;
    Press(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext(), nullptr);
    EXPECT_TRUE(KeyExists(L"Software\\Tervane\\Properties"));
    EXPECT_TRUE(KeyExists(L"Software\\Tervane\\Settings"));
    EXPECT_EQ(log.Lines("FormClose: "),
              (std::vector<std::string>{"FormClose: Capturing form state", "FormClose: Form state saved"}));
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace
