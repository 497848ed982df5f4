// TV_TEST_USES_REGISTRY: the main window loads and saves the settings; the key is put back.
// The run handler driven through the main window's buttons: what runs,
// what the summary says, and the state the window returns to.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UMN_Form.h"
#include "app/UREP_Form.h"
#include "rtl/Utf.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsWindows.h"
#include "tests/TestSupport.h"
#include "tests/app/support/MainFormDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::ScratchDir;

// Answers the modal dialogs that open while it exists: each one's form name
// and message are recorded and its OK button is clicked.
class DialogAnswerer {
public:
    struct Seen {
        std::string Form;
        std::string Text;
    };
    DialogAnswerer() {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, &DialogAnswerer::Tick);
    }
    ~DialogAnswerer() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    std::vector<Seen> Dialogs;
    std::string Answer = "MN_ButtonOK";

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!current_) return;
        EnumThreadWindows(GetCurrentThreadId(), &DialogAnswerer::Visit, 0);
    }
    static BOOL CALLBACK Visit(HWND h, LPARAM) {
        tk::TForm* form = tk::TForm::FromFormHandle(h);
        if (!form || !form->Modal() || !IsWindowVisible(h)) return TRUE;
        Seen seen{form->Name(), ""};
        if (auto* label = form->Find<tk::TLabel>("MN_LProcess")) seen.Text = label->Caption();
        if (auto* button = form->Find<tk::TButton>(current_->Answer)) {
            if (current_->Dialogs.empty() || current_->Dialogs.back().Form != seen.Form ||
                current_->lastHandle_ != h)
                current_->Dialogs.push_back(seen);
            current_->lastHandle_ = h;
            PostMessageW(button->Handle(), BM_CLICK, 0, 0);
        }
        return TRUE;
    }
    static inline DialogAnswerer* current_ = nullptr;
    UINT_PTR timer_ = 0;
    HWND lastHandle_ = nullptr;
};

class RunHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        tk::Application().OnException = [this](const std::string& cls, const std::string& text) {
            exceptions_.push_back(cls + ": " + text);
        };
    }
    void TearDown() override {
        tk::Application().OnException = nullptr;
        tk::Application().ClockHook = nullptr;
    }

    std::string MakeFile(const std::string& name) {
        const std::string path = dir_ / name;
        std::ofstream(std::filesystem::path(rtl::Utf8ToWide(path))) << "x";
        return path;
    }
    std::unique_ptr<TMN_Form> Start(const std::vector<std::string>& paths) {
        std::string payload = "-99999|-99999|0|";
        for (const std::string& p : paths) payload += p + "|";
        auto form = std::make_unique<TMN_Form>();
        form->InitializeApplication(payload);
        form->Show();
        tk::Application().ProcessMessages();
        // No confirmation unless a test asks for it; reports to a folder of the test.
        form->GS_ShowConfirmation->SetChecked(false);
        form->GS_ShowExportConfirmation->SetChecked(false);
        form->GS_ExportAutoCreate->SetChecked(false);
        form->AppContext()->ShowConfirmation = false;
        form->AppContext()->Profile->ShowExportConfirmation = false;
        form->AppContext()->Profile->ExportAutoCreate = false;
        return form;
    }
    static void Click(tk::TControl& control) {
        SendMessageW(control.Handle(), BM_CLICK, 0, 0);
        tk::Application().ProcessMessages();
    }
    static std::vector<std::string> Summary(TMN_Form& form) { return form.RS_BasicLog->Lines().ToVector(); }
    static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    static DWORD Attributes(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }
    // A pending change: the user ticks the read-only box.
    static void AskReadOnly(TMN_Form& form) { Tick(*form.PR_ReadOnly); }
    static void AskCompression(TMN_Form& form) { Tick(*form.PR_Compress); }
    // A click of the user on a three-state box that leaves it checked.
    static void Tick(tk::TCheckBox& box) {
        box.SetState(tk::cbUnchecked);
        SendMessageW(box.Handle(), BM_CLICK, 0, 0);
        ASSERT_EQ(box.State(), tk::cbChecked);
    }
    static void ClearAttributes(const std::vector<std::string>& paths) {
        for (const std::string& p : paths) SetFileAttributesW(rtl::Utf8ToWide(p).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(rtl::Utf8ToWide(folder)), ec)) {
            const std::u8string n = e.path().filename().u8string();
            names.emplace_back(n.begin(), n.end());
        }
        return names;
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    ScratchDir dir_;
    std::vector<std::string> exceptions_;
};


TEST_F(RunHandlerTest, OKRunsAChangeAndShowsTheReportingTab) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    AskReadOnly(*form);
    form->GS_ShowAlwaysReport->SetChecked(true);
    form->AppContext()->ShowAlwaysReport = true;
    Click(*form->MN_ButtonOK);
    EXPECT_TRUE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(form->AppContext(), nullptr);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_FALSE(form->AppContext()->ChangesPending);
    EXPECT_EQ(form->MN_Selector->ActivePage(), form->MN_TSReporting);
    const std::vector<std::string> lines = Summary(*form);
    ASSERT_GE(lines.size(), 20u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("PROCESSING STARTED: ", 0), 0u) << lines[1];
    const std::vector<std::string> counts(lines.begin() + 2, lines.begin() + 17);
    EXPECT_EQ(counts, (std::vector<std::string>{"", "Processing summary:", "", "1 file(s) analysed",
                                                "0 file(s) excluded", "1 file(s) modified", "0 file(s) failed", "",
                                                "0 folder(s) analysed", "0 folder(s) excluded",
                                                "0 folder(s) modified", "0 folder(s) failed", "",
                                                "Selected files and folders", ""}));
    EXPECT_EQ(lines[17], file);
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19].rfind("PROCESSING ENDED: ", 0), 0u) << lines[19];
    EXPECT_FALSE(form->RS_Progress->Visible());
    EXPECT_TRUE(exceptions_.empty());
    ClearAttributes({file});
}

// The attribute boxes show the selected folder's own states (no read-only,
// hidden or archive flag). A user who only asks for a date, for the whole
// tree, changes no attribute of the files below.
TEST_F(RunHandlerTest, ARecursiveDatesOnlyRunLeavesTheAttributesBelowAsTheyAre) {
    const std::string treePath = dir_ / "Tree";
    const std::filesystem::path tree(rtl::Utf8ToWide(treePath));
    std::filesystem::create_directories(tree / "Sub");
    const std::vector<std::string> files = {MakeFile("Tree\\a.txt"), MakeFile("Tree\\Sub\\b.txt")};
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    for (const std::string& f : files) ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(f).c_str(), kept));
    for (const auto& folder : {tree, tree / "Sub"})
        ASSERT_TRUE(SetFileAttributesW(folder.wstring().c_str(), FILE_ATTRIBUTE_NORMAL));

    auto form = Start({treePath});
    for (tk::TCheckBox* box : {form->PR_ReadOnly, form->PR_Hidden, form->PR_Archive})
        ASSERT_EQ(box->State(), tk::cbUnchecked) << box->Name();
    Click(*form->PR_SubDir);
    ASSERT_TRUE(form->PR_SubDir->Checked());
    if (!form->PR_DateTime->Checked()) Click(*form->PR_DateTime);
    ASSERT_TRUE(form->PR_DateTime->Checked());
    main_form_test::PickDate(form->PR_ModifiedDate->Handle(), 2001, 2, 3);
    ASSERT_TRUE(form->MN_ButtonApply->Enabled());
    Click(*form->MN_ButtonApply);

    EXPECT_TRUE(exceptions_.empty());
    for (const std::string& f : files) {
        EXPECT_EQ(Attributes(f) & ~FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, kept) << f;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(rtl::Utf8ToWide(f).c_str(), GetFileExInfoStandard, &data));
        FILETIME local{};
        SYSTEMTIME st{};
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &st);
        EXPECT_EQ(std::tuple(st.wYear, st.wMonth, st.wDay), std::tuple(WORD(2001), WORD(2), WORD(3))) << f;
    }
    // A box the user changes acts on every item.
    form->PR_Hidden->SetState(tk::cbChecked);
    Click(*form->PR_Hidden);
    ASSERT_EQ(form->PR_Hidden->State(), tk::cbGrayed);
    Click(*form->PR_Hidden);
    ASSERT_EQ(form->PR_Hidden->State(), tk::cbUnchecked);
    Click(*form->MN_ButtonApply);
    for (const std::string& f : files)
        EXPECT_EQ(Attributes(f) & ~FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, kept & ~FILE_ATTRIBUTE_HIDDEN) << f;
    ClearAttributes(files);
}

// An assistive tool sets the modified date picker (DTM_SETSYSTEMTIME, as
// UI Automation's value pattern does; no change notification): the run
// uses the date the picker shows.
TEST_F(RunHandlerTest, ADateSetOnThePickerFromOutsideIsTheOneRun) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    if (!form->PR_DateTime->Checked()) Click(*form->PR_DateTime);
    ASSERT_TRUE(form->PR_DateTime->Checked());
    SYSTEMTIME st{};
    ASSERT_EQ(SendMessageW(form->PR_ModifiedDate->Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)),
              GDT_VALID);
    st.wYear = 2002;
    st.wMonth = 3;
    st.wDay = 4;
    SendMessageW(form->PR_ModifiedDate->Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    ASSERT_TRUE(form->MN_ButtonApply->Enabled());
    Click(*form->MN_ButtonApply);
    EXPECT_TRUE(exceptions_.empty());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(rtl::Utf8ToWide(file).c_str(), GetFileExInfoStandard, &data));
    FILETIME local{};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &st);
    EXPECT_EQ(std::tuple(st.wYear, st.wMonth, st.wDay), std::tuple(WORD(2002), WORD(3), WORD(4)));
}

TEST_F(RunHandlerTest, ApplyIsDisabledAfterARunUntilTheNextChange) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    form->PR_ReadOnly->SetState(tk::cbUnchecked);
    Click(*form->PR_ReadOnly);
    ASSERT_EQ(form->PR_ReadOnly->State(), tk::cbChecked);
    ASSERT_TRUE(form->MN_ButtonApply->Enabled());
    Click(*form->MN_ButtonApply);
    EXPECT_TRUE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_FALSE(form->MN_ButtonApply->Enabled());
    EXPECT_TRUE(form->MN_ButtonOK->Enabled());
    EXPECT_TRUE(form->MN_Simulate->Enabled());
    Click(*form->PR_Hidden);
    EXPECT_TRUE(form->MN_ButtonApply->Enabled());
    EXPECT_TRUE(exceptions_.empty());
    ClearAttributes({file});
}

TEST_F(RunHandlerTest, ARunThatChangesNothingCountsNoModifiedItems) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    // Every attribute left as it is, no dates, no renaming.
    for (tk::TCheckBox* box : {form->PR_ReadOnly, form->PR_Hidden, form->PR_Archive, form->PR_System,
                               form->PR_Compress, form->PR_Index})
        box->SetState(tk::cbGrayed);
    form->PR_DateTime->SetChecked(false);
    form->MN_ButtonApply->Click();
    const std::vector<std::string> lines = Summary(*form);
    EXPECT_TRUE(Contains(lines, "1 file(s) analysed"));
    EXPECT_TRUE(Contains(lines, "0 file(s) modified"));
    EXPECT_TRUE(Contains(lines, "0 folder(s) modified"));
    EXPECT_EQ(form->AppContext()->RunState, stReady);
}

TEST_F(RunHandlerTest, SimulationShowsTheReportAndKeepsTheWindowOpen) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    AskReadOnly(*form);
    form->GS_ShowAlwaysReport->SetChecked(false);
    form->AppContext()->ShowAlwaysReport = false;
    form->MN_Simulate->SetChecked(true);
    // The report window is up before the first item is reported.
    bool shownDuringRun = false;
    tk::Application().ClockHook = [&]() -> uint64_t {
        if (form->AppContext()->RunState == stRunning)
            shownDuringRun = IsWindowVisible(form->ReportForm()->Handle()) != FALSE;
        return GetTickCount64();
    };
    Click(*form->MN_ButtonOK);
    tk::Application().ClockHook = nullptr;
    EXPECT_TRUE(shownDuringRun);
    EXPECT_FALSE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(form->AppContext(), nullptr);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->MN_Selector->ActivePage(), form->MN_TSReporting);
    EXPECT_TRUE(IsWindowVisible(form->ReportForm()->Handle()));
    HWND list = form->ReportForm()->MN_SuccessList().Handle();
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(form->ReportForm()->MN_SuccessList().CellText(0, 5), "R-A---");
    EXPECT_EQ(form->AppContext()->RunState, stReady);
}

TEST_F(RunHandlerTest, RowsReachTheReportWindowOnlyWithDetailedLogging) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    for (bool detailed : {false, true}) {
        form->RS_DetailedLogging->SetChecked(detailed);
        form->AppContext()->Profile->DetailedLogging = detailed;
        AskReadOnly(*form);
        form->MN_ButtonApply->Click();
        EXPECT_EQ(form->ReportForm()->SuccessCount(), detailed ? 1 : 0) << detailed;
        EXPECT_TRUE(Contains(Summary(*form), "1 file(s) analysed"));
        ClearAttributes({file});
    }
}

TEST_F(RunHandlerTest, TheConfirmationRefusedRunsNothingAndAcceptedRuns) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    form->GS_ShowConfirmation->SetChecked(true);
    form->AppContext()->ShowConfirmation = true;
    AskReadOnly(*form);
    {
        DialogAnswerer answer;
        answer.Answer = "MN_ButtonCancel";
        form->MN_ButtonApply->Click();
        ASSERT_EQ(answer.Dialogs.size(), 1u);
        EXPECT_EQ(answer.Dialogs[0].Form, "CFM_Form");
    }
    EXPECT_FALSE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Summary(*form).empty());
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_TRUE(form->AppContext()->ChangesPending);  // the change is still pending
    {
        DialogAnswerer answer;
        form->MN_ButtonApply->Click();
        ASSERT_EQ(answer.Dialogs.size(), 1u);
    }
    EXPECT_TRUE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_TRUE(exceptions_.empty());
    ClearAttributes({file});
}

TEST_F(RunHandlerTest, ACancelledRunReturnsToReady) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) files.push_back(MakeFile("f" + std::to_string(i) + ".txt"));
    std::string folder = dir_ / "";
    folder.pop_back();
    auto form = Start({folder});
    AskReadOnly(*form);
    form->PR_SubDir->SetChecked(true);
    form->AppContext()->Profile->SubDir = true;
    // The first clock reading of the run presses Cancel; the clock moves on
    // 30 ms a reading, so every pump is due.
    bool pressed = false;
    uint64_t ms = 1000000;
    tk::Application().ClockHook = [&]() -> uint64_t {
        if (!pressed && form->AppContext()->RunState == stRunning) {
            pressed = true;
            PostMessageW(form->MN_ButtonCancel->Handle(), BM_CLICK, 0, 0);
        }
        return ms += 30;
    };
    Click(*form->MN_ButtonOK);
    tk::Application().ClockHook = nullptr;
    EXPECT_TRUE(pressed);
    ASSERT_NE(form->AppContext(), nullptr);
    EXPECT_TRUE(form->AppContext()->Result->Cancelled);
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_LT(form->AppContext()->Result->FilesSucceeded, 40);
    EXPECT_EQ(form->MN_Selector->ActivePage(), form->MN_TSProperties);
    ClearAttributes(files);
}

TEST_F(RunHandlerTest, AnExceptionDuringTheRunIsShownAndTheWindowReturnsToReady) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    AskReadOnly(*form);
    // The progress check of the first item raises inside the engine's loop.
    bool thrown = false;
    tk::Application().ClockHook = [&]() -> uint64_t {
        if (!thrown && form->AppContext()->RunState == stRunning) {
            thrown = true;
            throw std::runtime_error("clock broke");
        }
        return GetTickCount64();
    };
    Click(*form->MN_ButtonApply);
    tk::Application().ClockHook = nullptr;
    ASSERT_TRUE(thrown);
    ASSERT_EQ(exceptions_.size(), 1u);
    EXPECT_NE(exceptions_[0].find("clock broke"), std::string::npos) << exceptions_[0];
    ASSERT_NE(form->AppContext(), nullptr);
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_TRUE(form->MN_ButtonOK->Enabled());
    EXPECT_TRUE(form->MN_Simulate->Enabled());
    EXPECT_TRUE(form->MN_ButtonCancel->Enabled());
    EXPECT_EQ(form->MN_Selector->ActivePage(), form->MN_TSProperties);  // no report tab
    ClearAttributes({file});
}

TEST_F(RunHandlerTest, TheFirstFailureAddsAnEmptyLine) {
    const std::string a = MakeFile("a.txt"), b = MakeFile("b.txt");
    auto form = Start({a, b});
    AskCompression(*form);
    form->MN_ButtonApply->Click();
    const std::vector<std::string> lines = Summary(*form);
    if (!Contains(lines, a + " failed")) GTEST_SKIP() << "compression was set: nothing failed";
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], a + " failed");
    EXPECT_EQ(lines[4], b + " failed");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Processing summary:");
}

TEST_F(RunHandlerTest, TwoWrongRangesGiveOneDialog) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    form->PR_DateTime->SetChecked(true);
    form->PR_TSLimit->SetTabVisible(true);
    form->PR_TSRandom->SetTabVisible(true);
    const rtl::TDateTime later = rtl::EncodeDate(2025, 6, 1), earlier = rtl::EncodeDate(2024, 6, 1);
    form->PR_LimitDateMin->SetDateTime(later);
    form->PR_LimitDateMax->SetDateTime(earlier);
    form->PR_RandomDateMin->SetDateTime(later);
    form->PR_RandomDateMax->SetDateTime(earlier);
    for (tk::TDateTimePicker* p : {form->PR_LimitTimeMin, form->PR_LimitTimeMax, form->PR_RandomTimeMin,
                                   form->PR_RandomTimeMax})
        p->SetDateTime(rtl::EncodeTime(12, 0, 0, 0));
    DialogAnswerer answer;
    form->MN_ButtonApply->Click();
    ASSERT_EQ(answer.Dialogs.size(), 1u);
    EXPECT_EQ(answer.Dialogs[0].Form, "MSG_Form") << "the information message";
    const std::string props = form->MN_TSProperties->Caption();
    EXPECT_EQ(answer.Dialogs[0].Text, props + " / " + form->PR_TSLimit->Caption() + "\rMin value > Max value\r\r" +
                                          props + " / " + form->PR_TSRandom->Caption() + "\rMin value > Max value");
    EXPECT_TRUE(Summary(*form).empty());  // nothing ran
    EXPECT_EQ(form->AppContext()->RunState, stReady);
}

TEST_F(RunHandlerTest, NumericalValues) {
    auto form = Start({});
    struct Case {
        const char* text;
        bool rejected;
    };
    const Case cases[] = {{"", true}, {"12x", true}, {"0x10", true}, {"-5", false}, {"2147483648", true}};
    for (const Case& c : cases) {
        DialogAnswerer answer;
        form->PR_OffsetDay->SetText(c.text);
        ASSERT_TRUE(form->PR_OffsetDay->OnExit);
        form->PR_OffsetDay->OnExit(*form->PR_OffsetDay);
        ASSERT_EQ(answer.Dialogs.size(), c.rejected ? 1u : 0u) << c.text;
        if (c.rejected) EXPECT_EQ(answer.Dialogs[0].Text, "Please enter a numerical value");
        if (c.rejected) EXPECT_EQ(answer.Dialogs[0].Form, "MSG_Form");
        EXPECT_EQ(form->PR_OffsetDay->Text(), c.text);
    }
}

TEST_F(RunHandlerTest, AFailedAutomaticExportReturnsToReady) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    AskReadOnly(*form);
    form->GS_ExportAutoCreate->SetChecked(true);
    form->AppContext()->Profile->ExportAutoCreate = true;
    form->AppContext()->Profile->ExportLocation = dir_ / "gone";
    form->GS_ExportLocation->SetText(dir_ / "gone");
    // The folder chosen after the path message cannot take files either.
    tk::Application().FolderDialogHook = [&](tk::TFolderDialog& dialog, HWND) {
        dialog.FileName = dir_ / "gone\\deeper";
        return true;
    };
    DialogAnswerer answer;
    form->MN_ButtonApply->Click();
    tk::Application().FolderDialogHook = nullptr;
    ASSERT_EQ(answer.Dialogs.size(), 2u);
    EXPECT_EQ(answer.Dialogs[0].Text, MSG_RSLogPathError);
    EXPECT_NE(answer.Dialogs[1].Text.find("Cannot create file"), std::string::npos) << answer.Dialogs[1].Text;
    EXPECT_TRUE(Attributes(file) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(form->AppContext()->RunState, stReady);
    EXPECT_TRUE(exceptions_.empty());
    EXPECT_TRUE(form->MN_ButtonOK->Enabled());
    EXPECT_TRUE(form->MN_Simulate->Enabled());
    EXPECT_TRUE(form->GS_ExportLocation->Enabled());
    ClearAttributes({file});
}

TEST_F(RunHandlerTest, TheExportButtonShowsAFailedExport) {
    const std::string file = MakeFile("a.txt");
    auto form = Start({file});
    form->MN_ButtonApply->Click();
    ASSERT_TRUE(form->RS_ButtonExport->Enabled());
    form->GS_ExportLocation->SetText(dir_ / "gone");
    form->AppContext()->Profile->ExportLocation = dir_ / "gone";
    tk::Application().FolderDialogHook = [&](tk::TFolderDialog& dialog, HWND) {
        dialog.FileName = dir_ / "gone\\deeper";
        return true;
    };
    DialogAnswerer answer;
    Click(*form->RS_ButtonExport);
    tk::Application().FolderDialogHook = nullptr;
    ASSERT_EQ(answer.Dialogs.size(), 2u);
    EXPECT_EQ(answer.Dialogs[0].Text, MSG_RSLogPathError);
    EXPECT_NE(answer.Dialogs[1].Text.find("Cannot create file"), std::string::npos) << answer.Dialogs[1].Text;
    EXPECT_TRUE(exceptions_.empty());
    EXPECT_EQ(form->GS_ExportLocation->Text(), dir_ / "gone");  // nothing else changed
    EXPECT_EQ(form->AppContext()->RunState, stReady);
}

TEST_F(RunHandlerTest, ExportWithCtrlKeepsTheStoredFolder) {
    const std::string file = MakeFile("a.txt");
    const std::string stored = dir_ / "stored", other = dir_ / "other";
    std::filesystem::create_directories(std::filesystem::path(rtl::Utf8ToWide(stored)));
    std::filesystem::create_directories(std::filesystem::path(rtl::Utf8ToWide(other)));
    auto form = Start({file});
    form->AppContext()->Profile->ExportLocation = stored;
    form->GS_ExportLocation->SetText(stored);
    form->MN_ButtonApply->Click();
    std::string startedIn;
    tk::Application().FolderDialogHook = [&](tk::TFolderDialog& dialog, HWND) {
        startedIn = dialog.InitialDir;
        dialog.FileName = other;
        return true;
    };
    form->ExportReports(true);
    tk::Application().FolderDialogHook = nullptr;
    EXPECT_EQ(startedIn, GetDesktopFolder());
    EXPECT_TRUE(FilesIn(stored).empty());
    const std::vector<std::string> written = FilesIn(other);
    ASSERT_EQ(written.size(), 2u);  // the summary and the success table
    EXPECT_NE(written[0].find(" - TV Su"), std::string::npos);
    EXPECT_EQ(form->AppContext()->Profile->ExportLocation, stored);
    EXPECT_EQ(form->GS_ExportLocation->Text(), stored);
}

TEST_F(RunHandlerTest, ADeletedStoredFolderAsksAndStoresTheChosenOne) {
    const std::string file = MakeFile("a.txt");
    const std::string chosen = dir_ / "chosen";
    std::filesystem::create_directories(std::filesystem::path(rtl::Utf8ToWide(chosen)));
    auto form = Start({file});
    form->AppContext()->Profile->ExportLocation = dir_ / "deleted";
    form->GS_ExportLocation->SetText(dir_ / "deleted");
    form->AppContext()->Profile->DetailedLogging = true;
    form->RS_DetailedLogging->SetChecked(true);
    AskReadOnly(*form);
    form->MN_ButtonApply->Click();
    tk::Application().FolderDialogHook = [&](tk::TFolderDialog& dialog, HWND) {
        dialog.FileName = chosen;
        return true;
    };
    form->GS_ShowExportConfirmation->SetChecked(true);
    form->AppContext()->Profile->ShowExportConfirmation = true;
    DialogAnswerer answer;
    form->ExportReports(false);
    tk::Application().FolderDialogHook = nullptr;
    ASSERT_EQ(answer.Dialogs.size(), 2u);
    EXPECT_EQ(answer.Dialogs[0].Text, MSG_RSLogPathError);
    EXPECT_EQ(answer.Dialogs[1].Text.rfind("The following reports were generated:\r\r", 0), 0u);
    EXPECT_EQ(FilesIn(chosen).size(), 2u);  // summary and success
    EXPECT_EQ(form->AppContext()->Profile->ExportLocation, chosen);
    EXPECT_EQ(form->GS_ExportLocation->Text(), chosen);
    ClearAttributes({file});
}

}  // namespace
