// TV_TEST_USES_REGISTRY: the program deletes HKCU\Software\Tervane; the key is put back.
// TV_TEST_TAKES_DESKTOP: the program it starts opens its window and takes the activation.
// Reset from the settings tab of the real program: the stored settings are
// deleted and the program ends without writing them back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "rtl/win/Registry.h"
#include "tests/app/support/ProgramRun.h"
#include "tests/app/support/UiDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

TEST(ResetEndToEnd, YesDeletesTheSettingsAndEndsTheProgram) {
    registry_test::KeyBackup backup{L"Software\\Tervane"};
    program_run::ProgramLog log;
    const DWORD one = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", L"SaveOnExit", REG_DWORD, &one,
                              sizeof one),
              ERROR_SUCCESS);

    // A stand-alone start: no hand-off objects, no arguments.
    auto standin = program_run::Standin::Launch({L"--no-map", L"--no-event", L"--wait", L"0", L"--then", L"wait",
                                                 L"--exit-wait", L"30000", L"--"});
    ASSERT_NE(standin->ProgramId(), 0u) << standin->Value("error");
    const HWND main = ui::WaitForMainWindow(standin->ProgramId());
    ASSERT_NE(main, nullptr);

    const HWND tabs = ui::FindControlByClass(main, L"SysTabControl32");
    ASSERT_TRUE(ui::SelectTab(tabs, 2));
    const HWND reset = ui::FindControl(main, L"Reset", L"Button");
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsShown(reset); }, 5000));
    ASSERT_TRUE(ui::PostClick(reset));

    const HWND question = ui::WaitForWindow(standin->ProgramId(), L"Processing Confirmation", L"", 10000);
    ASSERT_NE(question, nullptr);
    const HWND yes = ui::FindControl(question, L"Yes", L"Button");
    ASSERT_NE(yes, nullptr);
    ASSERT_TRUE(ui::PostClick(yes));

    ASSERT_TRUE(standin->Finish(40000));
    EXPECT_EQ(standin->Value("exit_code"), "0");
    EXPECT_FALSE(rtl::Registry().KeyExists("\\Software\\Tervane")) << "nothing is written back after the reset";
    EXPECT_TRUE(log.Has("$main: Tervane shutdown"));
}

}  // namespace
