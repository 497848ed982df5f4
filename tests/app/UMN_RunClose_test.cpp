// TV_TEST_USES_REGISTRY: the main window loads and saves the settings; the key is put back.
// OK closes the main window when there is nothing to run, and after a run
// that has nothing to show.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "rtl/Utf.h"
#include "tests/TestSupport.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

class RunCloseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override { registry_test::DeleteTree(L"Software\\Tervane"); }

    std::unique_ptr<TMN_Form> Start(const std::string& path) {
        auto form = std::make_unique<TMN_Form>();
        form->InitializeApplication("-99999|-99999|0|" + path + "|");
        form->Show();
        tk::Application().ProcessMessages();
        form->GS_ShowConfirmation->SetChecked(false);
        form->GS_ShowAlwaysReport->SetChecked(false);
        form->GS_ExportAutoCreate->SetChecked(false);
        form->AppContext()->ShowConfirmation = false;
        form->AppContext()->ShowAlwaysReport = false;
        form->AppContext()->Profile->ExportAutoCreate = false;
        return form;
    }
    // Closing ends the program: its quit message is taken away again.
    static void ClickOK(TMN_Form& form) {
        SendMessageW(form.MN_ButtonOK->Handle(), BM_CLICK, 0, 0);
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    std::string MakeFile(const std::string& name) {
        const std::string path = dir_ / name;
        std::ofstream(std::filesystem::path(rtl::Utf8ToWide(path))) << "x";
        return path;
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    testing_support::ScratchDir dir_;
};

TEST_F(RunCloseTest, WithoutAChangeOKCloses) {
    const std::string file = MakeFile("a.txt");
    auto form = Start(file);
    ASSERT_FALSE(form->AppContext()->ChangesPending);
    ClickOK(*form);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext(), nullptr);
}

TEST_F(RunCloseTest, WithoutASelectionOKClosesWithoutARun) {
    auto form = std::make_unique<TMN_Form>();
    form->InitializeApplication("-99999|-99999|0|");
    form->Show();
    tk::Application().ProcessMessages();
    ASSERT_EQ(form->AppContext()->Scope->Count(), 0);
    form->AppContext()->ChangesPending = true;
    ClickOK(*form);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext(), nullptr);
    EXPECT_TRUE(form->RS_BasicLog->Lines().ToVector().empty());  // nothing ran
}

TEST_F(RunCloseTest, AFinishedRunWithNothingToShowCloses) {
    const std::string file = MakeFile("b.txt");
    auto form = Start(file);
    // The user ticks the read-only box.
    form->PR_ReadOnly->SetState(tk::cbUnchecked);
    SendMessageW(form->PR_ReadOnly->Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(form->PR_ReadOnly->State(), tk::cbChecked);
    ASSERT_TRUE(form->AppContext()->ChangesPending);
    ClickOK(*form);
    EXPECT_TRUE(GetFileAttributesW(rtl::Utf8ToWide(file).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext(), nullptr);
    SetFileAttributesW(rtl::Utf8ToWide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
