// TV_TEST_USES_REGISTRY
// The reset command deletes the stored settings, and the closing window
// writes nothing back. A program of its own: the reset ends the program,
// and a modal dialog opens no more in a program that is ending.
#include <gtest/gtest.h>

#include <memory>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "support/ModalDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

TEST(MainFormReset, AfterTheResetCommandNothingIsWrittenOnClosing) {
    registry_test::KeyBackup backup(L"Software\\Tervane");
    registry_test::DeleteTree(L"Software\\Tervane");
    StartProgramModules();
    {
        TMN_Form form;
        form.InitializeApplication("");
        form.Show();
        tk::Application().ProcessMessages();
        ASSERT_TRUE(KeyExists(L"Software\\Tervane"));
        {
            testing_support::ModalDriver driver(
                [](HWND dialog) { PostMessageW(testing_support::ChildWithText(dialog, "Yes"), BM_CLICK, 0, 0); });
            SendMessageW(form.GS_ButtonReset->Handle(), BM_CLICK, 0, 0);
            EXPECT_TRUE(driver.Ran());
        }
        EXPECT_FALSE(KeyExists(L"Software\\Tervane"));
        form.Close();
        EXPECT_FALSE(IsWindowVisible(form.Handle()));
        EXPECT_EQ(form.AppContext(), nullptr);
        EXPECT_FALSE(KeyExists(L"Software\\Tervane"));
    }
    EXPECT_FALSE(KeyExists(L"Software\\Tervane"));
    StopProgramModules();
}

}  // namespace
