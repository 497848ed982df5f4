// TV_TEST_USES_REGISTRY
// Closing the main window: when it may close and what it saves.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "tests/app/support/MainFormDriver.h"
#include "rtl/Utf.h"
#include "tests/TestSupport.h"
#include "tests/app/support/DropFiles.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::DebugLogCapture;

bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string StoredPosition() {
    wchar_t buf[64] = {};
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", L"WindowPosition", RRF_RT_REG_SZ, nullptr,
                     buf, &size) != ERROR_SUCCESS)
        return "<none>";
    return rtl::WideToUtf8(buf);
}

// Gives the settings key the access of the security descriptor text.
bool SetSettingsAccess(const wchar_t* descriptor) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", 0, nullptr, 0, WRITE_DAC, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool done = ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor, SDDL_REVISION_1, &sd, nullptr) &&
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    LocalFree(sd);
    RegCloseKey(key);
    return done;
}

class MainFormCloseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override { registry_test::DeleteTree(L"Software\\Tervane"); }

    static std::unique_ptr<TMN_Form> Start(const std::string& payload = "") {
        return main_form_test::StartMainForm(payload);
    }
    // Closing ends the program: the quit message it posts is taken away again
    // so that the next test's windows get their messages.
    static void Close(TMN_Form& form) {
        form.Close();
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    static void Click(tk::TControl& control) { SendMessageW(control.Handle(), BM_CLICK, 0, 0); }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
};

TEST_F(MainFormCloseTest, ClosingIsRefusedWhileARunIsUnderWay) {
    auto form = Start();
    for (TRunState state : {stInitializing, stPrepared, stRunning, stCancelRequested, stFinishing, stFinished,
                            stCancelled}) {
        form->AppContext()->RunState = state;
        Close(*form);
        EXPECT_TRUE(IsWindowVisible(form->Handle())) << int(state);
        ASSERT_NE(form->AppContext(), nullptr) << int(state);
    }
    form->AppContext()->RunState = stReady;
    Close(*form);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext(), nullptr);
}

TEST_F(MainFormCloseTest, WithSaveOnExitOffOnlyTheSettingsAreWritten) {
    auto form = Start();
    ASSERT_TRUE(form->GS_SaveOnExit->Checked());
    Click(*form->GS_SaveOnExit);
    ASSERT_FALSE(form->GS_SaveOnExit->Checked());
    registry_test::DeleteTree(L"Software\\Tervane");
    DebugLogCapture log;
    Close(*form);
    EXPECT_FALSE(KeyExists(L"Software\\Tervane\\Properties"));
    EXPECT_TRUE(KeyExists(L"Software\\Tervane\\Settings"));
    EXPECT_EQ(log.Lines("FormClose: "),
              (std::vector<std::string>{"FormClose: Capturing form state", "FormClose: Form state saved"}));
}

TEST_F(MainFormCloseTest, WithSaveOnExitOnTheProfileIsWrittenToo) {
    auto form = Start();
    registry_test::DeleteTree(L"Software\\Tervane");
    DebugLogCapture log;
    Close(*form);
    EXPECT_TRUE(KeyExists(L"Software\\Tervane\\Properties"));
    EXPECT_TRUE(KeyExists(L"Software\\Tervane\\Settings"));
    EXPECT_EQ(log.Lines("FormClose: "),
              (std::vector<std::string>{"FormClose: Capturing form state", "FormClose: Form state saved"}));
}

TEST_F(MainFormCloseTest, OnlyAStandAloneWindowStoresItsPositionAsTopThenLeft) {
    {
        auto form = Start();
        SetWindowPos(form->Handle(), nullptr, 70, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Close(*form);
        EXPECT_EQ(StoredPosition(), "60,70");
    }
    testing_support::ScratchDir dir;
    const std::string file = dir / "a.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file))) << "x";
    auto form = Start("200|150|0|" + file + "|");
    SetWindowPos(form->Handle(), nullptr, 90, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Close(*form);
    EXPECT_EQ(StoredPosition(), "60,70");
}

TEST_F(MainFormCloseTest, AFailedSettingsWriteIsReportedAndTheWindowStillCloses) {
    auto form = Start();
    ASSERT_TRUE(SetSettingsAccess(L"D:(A;;KR;;;WD)"));
    HKEY probe = nullptr;
    const bool denied = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", 0, KEY_SET_VALUE,
                                      &probe) == ERROR_ACCESS_DENIED;
    if (probe) RegCloseKey(probe);
    if (!denied) {
        ASSERT_TRUE(SetSettingsAccess(L"D:(A;;KA;;;WD)"));
        Close(*form);
        GTEST_SKIP() << "the registry does not enforce key access here";
    }
    DebugLogCapture log;
    Close(*form);
    ASSERT_TRUE(SetSettingsAccess(L"D:(A;;KA;;;WD)"));
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext(), nullptr);
    EXPECT_EQ(log.Lines("FormClose: "), (std::vector<std::string>{"FormClose: Capturing form state",
                                                                  "FormClose: WARNING Form state could not be saved "
                                                                  "completely"}));
}

TEST_F(MainFormCloseTest, FilesDroppedOnTheClosedWindowAreRefused) {
    auto form = Start();
    Close(*form);
    ASSERT_EQ(form->AppContext(), nullptr);
    DebugLogCapture log;
    drop_test::DropFiles(form->Handle(), {"C:\\windows"});
    EXPECT_EQ(log.Lines("FormDropFiles: "),
              (std::vector<std::string>{"FormDropFiles: WARNING File drop rejected while processing is active"}));
}

}  // namespace
