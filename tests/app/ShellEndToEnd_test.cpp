// TV_TEST_USES_REGISTRY: the program reads and writes HKCU\Software\Tervane; the key is put back.
// TV_TEST_TAKES_DESKTOP: the program it starts opens its window and takes the activation.
// The real program started from the shell with three files: where its
// window opens, what it shows, what closing it stores, how it ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "tests/app/support/ProgramRun.h"
#include "tests/app/support/UiDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using program_run::ProgramLog;
using program_run::Standin;

constexpr const wchar_t* kSettings = L"Software\\Tervane\\Settings";

std::wstring ReadText(const wchar_t* key, const wchar_t* name) {
    wchar_t buf[512];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"?";
    return buf;
}

bool HasValue(const wchar_t* key, const wchar_t* name) {
    return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

class ShellEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        // Three files: all read-only and archived, one of them also system.
        const DWORD attributes[] = {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM,
                                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE};
        for (int i = 0; i < 3; ++i) {
            const std::string path = files_ / ("file" + std::to_string(i) + ".txt");
            testing_support::WriteAll(rtl::Utf8ToWide(path), {'a', 'b', 'c'});
            SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), attributes[i]);
            paths_.push_back(path);
        }
    }

    // The selection text of the shell extension's menu.
    std::wstring Payload(int x, int y, int verb) const {
        std::string text = std::to_string(x) + "|" + std::to_string(y) + "|" + std::to_string(verb) + "|";
        for (const std::string& p : paths_) text += p + "|";
        return rtl::Utf8ToWide(text);
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    testing_support::ScratchDir files_;
    std::vector<std::string> paths_;
};

// Starts the program from the shell with the payload and waits for its main
// window; the stand-in waits for the program's end.
struct Started {
    std::unique_ptr<Standin> standin;
    HWND main = nullptr;
};

Started StartFromShell(const std::wstring& payload) {
    Started s;
    s.standin = Standin::Launch({L"--payload", payload, L"--then", L"wait", L"--exit-wait", L"60000"});
    const DWORD pid = s.standin->ProgramId();
    if (pid == 0) return s;
    s.main = ui::WaitForMainWindow(pid);
    if (s.main) ui::Settle(s.main);
    return s;
}

// Closes the window with its close box and waits for the program's end.
void CloseAndFinish(Started& s) {
    EXPECT_TRUE(ui::PressCloseBox(s.main));
    EXPECT_TRUE(ui::WaitForWindowGone(s.main, 20000));
    ASSERT_TRUE(s.standin->Finish());
    EXPECT_EQ(s.standin->Value("exit_code"), "0");
}

TEST_F(ShellEndToEnd, OpensAtTheHandedPositionAndClosesWithoutStoringThePosition) {
    // A stored position: the hand-off's wins, and shell mode keeps the stored one.
    RegSetKeyValueW(HKEY_CURRENT_USER, kSettings, L"WindowPosition", REG_SZ, L"120,340", 8 * sizeof(wchar_t));
    ProgramLog log;
    Started s = StartFromShell(Payload(200, 150, 0));
    ASSERT_NE(s.main, nullptr) << "no main window";
    EXPECT_EQ(s.standin->Value("signalled"), "yes");

    // At the handed position, kept inside the work area.
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const RECT r = ui::ScreenRect(s.main);
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    EXPECT_EQ(r.left, std::max(area.left, std::min(200L, area.right - width)));
    EXPECT_EQ(r.top, std::max(area.top, std::min(150L, area.bottom - height)));

    CloseAndFinish(s);
    EXPECT_TRUE(log.Has("InitializeApplication: Run mode: shell extension mode"));
    EXPECT_TRUE(log.Has("ShellProcessItems: Shell payload processed: files=3, folders=0, total items=3"));
    EXPECT_TRUE(log.Has("FormClose: Form state saved"));
    EXPECT_TRUE(log.Has("$main: Tervane shutdown"));
    EXPECT_EQ(ReadText(kSettings, L"WindowPosition"), L"120,340");
    EXPECT_TRUE(HasValue(kSettings, L"ShowAlwaysReport"));  // the settings were written
}

TEST_F(ShellEndToEnd, HandedPositionOutsideTheScreenIsBroughtBack) {
    ProgramLog log;
    Started s = StartFromShell(Payload(30000, -30000, 0));
    ASSERT_NE(s.main, nullptr) << "no main window";
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // 15 pixels in from the edges it crossed.
    const RECT r = ui::ScreenRect(s.main);
    EXPECT_EQ(r.right, area.right - 15);
    EXPECT_EQ(r.top, area.top + 15);
    CloseAndFinish(s);
}

TEST_F(ShellEndToEnd, TabsOfTheRealWindowArePickedFromOutside) {
    ProgramLog log;
    auto standin = Standin::Launch({L"--then", L"wait", L"--"});
    const HWND main = ui::WaitForMainWindow(standin->ProgramId());
    ASSERT_NE(main, nullptr) << "no main window";
    const HWND tabs = ui::FindControlByClass(main, L"SysTabControl32");
    ASSERT_EQ(ui::TabCount(tabs), 4);
    const HWND readOnly = ui::FindControl(main, L"Read-only", L"Button");
    const HWND saveOnExit = ui::FindControl(main, L"Save settings on exit", L"Button");
    ASSERT_TRUE(readOnly && saveOnExit);
    EXPECT_TRUE(ui::IsShown(readOnly));
    EXPECT_FALSE(ui::IsShown(saveOnExit));
    // The page control hears of the pick and shows the settings page.
    ASSERT_TRUE(ui::SelectTab(tabs, 2));
    EXPECT_TRUE(ui::IsShown(saveOnExit));
    EXPECT_FALSE(ui::IsShown(readOnly));
    ASSERT_TRUE(ui::SelectTab(tabs, 0));
    EXPECT_TRUE(ui::IsShown(readOnly));
    EXPECT_TRUE(ui::PressCloseBox(main));
    ASSERT_TRUE(standin->Finish());
    EXPECT_EQ(standin->Value("exit_code"), "0");
    EXPECT_TRUE(log.Has("InitializeApplication: Run mode: portable/drop mode"));
}

TEST_F(ShellEndToEnd, ShowsTheSelectionAndTheFilesAttributeStates) {
    ProgramLog log;
    Started s = StartFromShell(Payload(-99999, -99999, 0));
    ASSERT_NE(s.main, nullptr) << "no main window";
    EXPECT_NE(ui::FindControl(s.main, L"3 Files, 0 Folders", L"Static"), nullptr);
    struct Box {
        const wchar_t* caption;
        DWORD bit;
    };
    const Box boxes[] = {{L"Read-only", FILE_ATTRIBUTE_READONLY}, {L"Hidden", FILE_ATTRIBUTE_HIDDEN},
                         {L"System", FILE_ATTRIBUTE_SYSTEM},      {L"Compress", FILE_ATTRIBUTE_COMPRESSED},
                         {L"Archive", FILE_ATTRIBUTE_ARCHIVE},    {L"Index", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}};
    for (const Box& b : boxes) {
        // What the files hold as read back (Wine keeps some bits only).
        int set = 0;
        for (const std::string& p : paths_) set += (GetFileAttributesW(rtl::Utf8ToWide(p).c_str()) & b.bit) ? 1 : 0;
        const int expected = set == 0 ? BST_UNCHECKED : set == 3 ? BST_CHECKED : BST_INDETERMINATE;
        const HWND box = ui::FindControl(s.main, b.caption, L"Button");
        ASSERT_NE(box, nullptr) << rtl::WideToUtf8(b.caption);
        EXPECT_EQ(ui::CheckState(box), expected) << rtl::WideToUtf8(b.caption);
    }
    CloseAndFinish(s);
}

TEST_F(ShellEndToEnd, UseCurrentAndUseSavedHaveChangesPendingAtOnce) {
    for (int verb : {0, 1, 2}) {
        SCOPED_TRACE(verb);
        ProgramLog log;
        Started s = StartFromShell(Payload(-99999, -99999, verb));
        ASSERT_NE(s.main, nullptr);
        const HWND apply = ui::FindControl(s.main, L"Apply", L"Button");
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ(ui::IsEnabled(apply), verb > 0);
        // Use current: the first file only gives the initial values.
        EXPECT_NE(ui::FindControl(s.main, verb == 1 ? L"2 Files, 0 Folders" : L"3 Files, 0 Folders", L"Static"),
                  nullptr);
        CloseAndFinish(s);
    }
}

}  // namespace
