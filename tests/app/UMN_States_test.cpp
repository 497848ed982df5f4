// TV_TEST_USES_REGISTRY: opens the main window with HKCU\Software\Tervane removed (no stored settings) and starts a copy with visual styles off in HKCU\...\ThemeManager; both keys are put back.
#include <windows.h>
#include <uxtheme.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <utility>

#include "app/ProgramModules.h"
#include "tests/app/support/MainFormDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

using namespace main_form_test;

namespace {

const std::vector<intptr_t> AllCaseModes = {0, 30, 31, 32, 33, 34, 35, 36, 37, 38};

class MainStates : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override {
        // A copy started by a test leaves the key to the test that started it.
        if (!StartedWithoutVisualStyles()) backup_.emplace(L"Software\\Tervane");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tervane");
    }
    static bool StartedWithoutVisualStyles() { return GetEnvironmentVariableW(L"TV_TEST_UNTHEMED", nullptr, 0) > 0; }

    void Open(const std::string& payload) {
        form_ = std::make_unique<TMN_Form>();
        form_->InitializeApplication(payload);
    }
    HWND operator[](std::string_view name) const { return H(*form_, name); }
    std::vector<std::string> SubTabs() const { return TabCaptions((*this)["PR_Selector"]); }
    // User actions; the window's change handler refreshes the states.
    void Click(std::string_view name) { main_form_test::Click((*this)[name]); }
    void Choose(std::string_view name, intptr_t id) { main_form_test::Choose((*this)[name], id); }
    void ClickTab(const std::string& caption) { main_form_test::ClickTab((*this)["PR_Selector"], caption); }

    std::optional<registry_test::KeyBackup> backup_;
    SampleItems items_;
    std::unique_ptr<TMN_Form> form_;
};

TEST_F(MainStates, StandAloneStartWithoutStoredSettings) {
    Open("");
    // Every property control but the filter button, the selection label and
    // the sub-tab control (with its sheets) is disabled.
    std::vector<std::string> enabled;
    form_->MN_TSProperties->ForEachDescendant([&](tk::TControl& c) {
        if (c.Is<tk::TPageControl>() || c.Is<tk::TTabSheet>()) return;
        if (Enabled(c.Handle()) && Shown(c.Handle())) enabled.push_back(c.Name());
    });
    EXPECT_EQ(enabled, (std::vector<std::string>{"PR_Selected", "PR_ButtonAdvanced"}));
    EXPECT_TRUE(Enabled((*this)["PR_Selector"]));
    EXPECT_FALSE(Enabled((*this)["MN_ButtonApply"]));
    EXPECT_FALSE(Enabled((*this)["MN_Simulate"]));
    EXPECT_TRUE(Enabled((*this)["MN_ButtonOK"]));
    EXPECT_TRUE(Enabled((*this)["MN_ButtonCancel"]));
    EXPECT_EQ(Text(form_->Handle()), "Tervane 11");
    EXPECT_EQ(SubTabs(), (std::vector<std::string>{"System", "Mask"}));
    EXPECT_EQ(Text((*this)["PR_Selected"]), "0 Files, 0 Folders");
    EXPECT_EQ(form_->PR_Selected->Hint(), "0 Bytes");
    EXPECT_FALSE(Shown((*this)["PR_Config"]));
    // The default profile ticks the boxes of the system rows' pickers, not the photo row's.
    for (const auto& [picker, ticked] : {std::pair{"PR_CreatedDate", true}, std::pair{"PR_AccessedTime", true},
                                         std::pair{"PR_PhotoDate", false}, std::pair{"PR_PhotoTime", false}}) {
        SYSTEMTIME st{};
        EXPECT_EQ(SendMessageW((*this)[picker], DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)),
                  ticked ? GDT_VALID : GDT_NONE)
            << picker;
    }
}

// One user action: a click on a control, or the choice of an id in a list.
struct Step {
    const char* control;
    intptr_t id = -1;  // -1: a click
};

enum class Selection { OneJpeg, OneFile, TwoFiles, FileAndFolder, TwoFolders };

struct StateCase {
    const char* what;
    Selection selection;
    std::vector<Step> steps;
    std::vector<std::string> subTabs = {};
    std::vector<std::pair<const char*, bool>> enabled = {};
    std::vector<std::pair<const char*, bool>> shown = {};
    std::vector<std::pair<const char*, std::vector<intptr_t>>> offered = {};
    std::vector<std::pair<const char*, intptr_t>> selected = {};
    const char* caption = "Tervane 11";
};

std::vector<std::string> PathsOf(const SampleItems& s, Selection selection) {
    switch (selection) {
    case Selection::OneJpeg:
        return {s.photo};
    case Selection::OneFile:
        return {s.textA};
    case Selection::TwoFiles:
        return {s.textA, s.textB};
    case Selection::FileAndFolder:
        return {s.textA, s.folderA};
    case Selection::TwoFolders:
        return {s.folderA, s.folderB};
    }
    return {};
}

TEST_F(MainStates, RulesAfterUserActions) {
    const StateCase cases[] = {
        {"one JPEG with All: no Photo sub-tab, extension-only case modes gone",
         Selection::OneJpeg,
         {},
         {"System", "Mask"},
         {{"PR_ReadOnly", true}, {"PR_NameList", true}, {"PR_DateTime", true}, {"PR_Compress", true},
          {"PR_ProcessAll", true}, {"PR_ProcessFile", true}, {"PR_ProcessFolder", false}, {"PR_SubDir", false},
          {"MN_Simulate", true}, {"MN_ButtonApply", false}, {"PR_CreatedDate", false}, {"PR_LSystemHint", false},
          {"PR_MaskDay", false}},
         {{"PR_CreatedDate", true}, {"PR_CreatedList", false}},
         {{"PR_NameList", {0, 30, 32, 33, 35, 36, 38}}},
         {{"PR_NameList", 0}}},
        {"one JPEG with Files only: Photo sub-tab, every case mode",
         Selection::OneJpeg,
         {{"PR_ProcessFile"}},
         {"System", "Photo", "Mask"},
         {{"MN_ButtonApply", true}},
         {},
         {{"PR_NameList", AllCaseModes}}},
        {"Files only and back to All hides the Photo sub-tab again",
         Selection::OneJpeg,
         {{"PR_ProcessFile"}, {"PR_ProcessAll"}},
         {"System", "Mask"}},
        {"Folders only with an extension-only mode falls back to no change",
         Selection::FileAndFolder,
         {{"PR_ProcessFile"}, {"PR_NameList", 31}, {"PR_ProcessFolder"}},
         {"System", "Mask"},
         {{"PR_SubDir", true}, {"PR_ProcessFolder", true}},
         {},
         {{"PR_NameList", {0, 30, 33, 36}}},
         {{"PR_NameList", 0}}},
        {"date on: rows, mask and hint enabled; Advanced shows the list over the pickers",
         Selection::OneFile,
         {{"PR_DateTime"}, {"PR_CreatedAdvanced"}},
         {"System", "Mask"},
         {{"PR_CreatedList", true}, {"PR_ModifiedDate", true}, {"PR_LSystemHint", true}, {"PR_MaskDay", true}},
         {{"PR_CreatedDate", false}, {"PR_CreatedTime", false}, {"PR_CreatedList", true}, {"PR_ModifiedDate", true}},
         {{"PR_CreatedList", {0, 22, 2, 3, 6, 7, 15, 16}}}},
        {"one file with Files only: no sequence",
         Selection::OneJpeg,
         {{"PR_ProcessFile"}, {"PR_DateTime"}, {"PR_CreatedAdvanced"}, {"PR_PhotoAdvanced"}},
         {"System", "Photo", "Mask"},
         {},
         {},
         {{"PR_CreatedList", {0, 22, 2, 3, 4, 6, 7, 8, 15, 16}}, {"PR_PhotoList", {0, 22, 2, 3, 5, 6, 7, 15, 21, 16}}}},
        {"two files: sequence offered and its sub-tab shown when chosen",
         Selection::TwoFiles,
         {{"PR_ProcessFile"}, {"PR_DateTime"}, {"PR_ModifiedAdvanced"}, {"PR_ModifiedList", 21}},
         {"System", "Sequence", "Mask"},
         {{"PR_SequenceDay", true}, {"PR_LSequence", true}},
         {},
         {{"PR_ModifiedList", {0, 22, 1, 3, 5, 7, 15, 21, 16}}},
         {{"PR_ModifiedList", 21}}},
        {"pressing Created Advanced removes its System-tab id from the other advanced lists",
         Selection::TwoFiles,
         {{"PR_DateTime"}, {"PR_ModifiedAdvanced"}, {"PR_CreatedAdvanced"}},
         {"System", "Mask"},
         {},
         {},
         {{"PR_ModifiedList", {0, 22, 3, 5, 7, 15, 21, 16}}, {"PR_CreatedList", {0, 22, 3, 6, 7, 15, 21, 16}}}},
        {"offset shows the Offset sub-tab; Limit only while limiting",
         Selection::TwoFiles,
         {{"PR_DateTime"}, {"PR_CreatedAdvanced"}, {"PR_CreatedList", 15}},
         {"System", "Offset", "Mask"},
         {{"PR_Limit", true}, {"PR_OffsetDay", true}}},
        {"Limit sub-tab follows the limit box",
         Selection::TwoFiles,
         {{"PR_DateTime"}, {"PR_CreatedAdvanced"}, {"PR_CreatedList", 15}, {"PR_Limit"}},
         {"System", "Offset", "Limit", "Mask"},
         {{"PR_LimitDateMin", true}, {"PR_LimitMaxForce", true}}},
        {"no offset mode: Offset and Limit both hidden",
         Selection::TwoFiles,
         {{"PR_DateTime"}, {"PR_CreatedAdvanced"}, {"PR_CreatedList", 15}, {"PR_Limit"}, {"PR_CreatedList", 0}},
         {"System", "Mask"}},
        {"random mode shows the Randomize sub-tab",
         Selection::TwoFolders,
         {{"PR_DateTime"}, {"PR_AccessedAdvanced"}, {"PR_AccessedList", 16}},
         {"System", "Randomize", "Mask"},
         {{"PR_RandomStrict", true}, {"PR_ProcessFile", false}, {"PR_SubDir", true}},
         {},
         {{"PR_AccessedList", {0, 22, 1, 2, 5, 6, 15, 21, 16}}}},
        {"folders with sub-folders: Files only becomes possible, sequence gone, photo ids back",
         Selection::TwoFolders,
         {{"PR_SubDir"}, {"PR_ProcessFile"}, {"PR_DateTime"}, {"PR_CreatedAdvanced"}},
         {"System", "Photo", "Mask"},
         {{"PR_ProcessFile", true}},
         {},
         {{"PR_CreatedList", {0, 22, 2, 3, 4, 6, 7, 8, 15, 16}}}},
        {"a photo source that gives a whole date allows adding it; an unchecked mask part does not",
         Selection::OneJpeg,
         {{"PR_ProcessFile"}, {"PR_DateTime"}, {"PR_PhotoAdvanced"}, {"PR_PhotoList", 22}, {"PR_MaskDay"}},
         {"System", "Photo", "Mask"},
         {{"PR_PhotoAddExif", false}, {"PR_PhotoList", true}}},
        {"the photo date from now allows adding it",
         Selection::OneJpeg,
         {{"PR_ProcessFile"}, {"PR_DateTime"}, {"PR_PhotoAdvanced"}, {"PR_PhotoList", 22}},
         {"System", "Photo", "Mask"},
         {{"PR_PhotoAddExif", true}}},
        {"simulation in the caption",
         Selection::OneFile,
         {{"MN_Simulate"}},
         {"System", "Mask"},
         {{"MN_ButtonApply", true}},
         {},
         {},
         {},
         "Tervane 11 - SIMULATION"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        Open(Payload(PathsOf(items_, c.selection)));
        for (const Step& step : c.steps) {
            if (step.id < 0)
                Click(step.control);
            else
                Choose(step.control, step.id);
        }
        EXPECT_EQ(SubTabs(), c.subTabs);
        for (const auto& [name, want] : c.enabled) EXPECT_EQ(Enabled((*this)[name]), want) << name;
        for (const auto& [name, want] : c.shown) EXPECT_EQ(Shown((*this)[name]), want) << name;
        for (const auto& [name, want] : c.offered) EXPECT_EQ(ListIds((*this)[name]), want) << name;
        for (const auto& [name, want] : c.selected) EXPECT_EQ(SelectedId((*this)[name]), want) << name;
        EXPECT_EQ(Text(form_->Handle()), c.caption);
    }
}

TEST_F(MainStates, HiddenActiveSubTabGivesWayToItsVisibleNeighbour) {
    Open(Payload({items_.textA, items_.textB}));
    Click("PR_DateTime");
    Click("PR_CreatedAdvanced");
    Choose("PR_CreatedList", 15);
    ClickTab("Offset");
    ASSERT_EQ(SelectedTab((*this)["PR_Selector"]), "Offset");
    Choose("PR_CreatedList", 0);
    EXPECT_EQ(SubTabs(), (std::vector<std::string>{"System", "Mask"}));
    EXPECT_EQ(SelectedTab((*this)["PR_Selector"]), "System");
    EXPECT_EQ(form_->PR_Selector->ActivePage(), form_->PR_TSGeneral);
}

TEST_F(MainStates, ContextIconBoxNeedsVisualStyles) {
    Open(Payload({items_.textA}));
    if (StartedWithoutVisualStyles()) {
        // The copy started below, whose registry says visual styles are off.
        ASSERT_FALSE(IsThemeActive()) << "visual styles still active";
        EXPECT_FALSE(Enabled((*this)["GS_ShowContextIcon"]));
        EXPECT_TRUE(Enabled((*this)["GS_ShowContextDefault"]));
        return;
    }
    EXPECT_EQ(Enabled((*this)["GS_ShowContextIcon"]), IsThemeActive() != FALSE);
    EXPECT_TRUE(Enabled((*this)["GS_ShowContextDefault"]));
    EXPECT_TRUE(Enabled((*this)["GS_ButtonBrowse"]));

    // This test again, in a process that starts with visual styles switched off.
    const wchar_t* themeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";
    registry_test::KeyBackup themes{themeKey};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, themeKey, L"ThemeActive", REG_SZ, L"0", 4), ERROR_SUCCESS);
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=MainStates.ContextIconBoxNeedsVisualStyles";
    SetEnvironmentVariableW(L"TV_TEST_UNTHEMED", L"1");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"TV_TEST_UNTHEMED", nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "the window without visual styles";
}

TEST_F(MainStates, BusyFreezesPropertiesAndSettingsButNotReporting) {
    Open(Payload({items_.textA, items_.folderA}));
    TAppContext& context = *form_->AppContext();
    context.RunState = stRunning;
    form_->RefreshControlStates();
    std::vector<std::string> enabled;
    for (tk::TTabSheet* tab : {form_->MN_TSProperties, form_->MN_TSSettings})
        tab->ForEachDescendant([&](tk::TControl& c) {
            if (!c.Is<tk::TPageControl>() && !c.Is<tk::TTabSheet>() && Enabled(c.Handle()))
                enabled.push_back(c.Name());
        });
    EXPECT_EQ(enabled, (std::vector<std::string>{"PR_Selected"}));
    EXPECT_TRUE(Enabled((*this)["PR_Selector"]));
    EXPECT_TRUE(Enabled((*this)["RS_DetailedLogging"]));
    EXPECT_TRUE(Enabled((*this)["RS_ButtonDetails"]));
    EXPECT_FALSE(Enabled((*this)["RS_ButtonExport"]));
    form_->RS_BasicLog->Lines().Add("Processing started:");
    form_->RefreshControlStates();
    EXPECT_TRUE(Enabled((*this)["RS_ButtonExport"]));

    context.RunState = stReady;
    form_->RefreshControlStates();
    for (const char* name : {"PR_ReadOnly", "PR_SubDir", "PR_ProcessFolder", "GS_SaveOnExit", "GS_ButtonReset"})
        EXPECT_TRUE(Enabled((*this)[name])) << name;
}

// The cost of one refresh with every sub-tab shown (printed, not asserted).
TEST_F(MainStates, RefreshWithEverySubTabShown) {
    Open(Payload({items_.photo, items_.textA, items_.textB}));
    Click("PR_ProcessFile");
    Click("PR_DateTime");
    Click("PR_CreatedAdvanced");
    Choose("PR_CreatedList", 15);
    Click("PR_ModifiedAdvanced");
    Choose("PR_ModifiedList", 16);
    Click("PR_AccessedAdvanced");
    Choose("PR_AccessedList", 21);
    Click("PR_PhotoAdvanced");
    Click("PR_Limit");
    ASSERT_EQ(SubTabs(),
              (std::vector<std::string>{"System", "Photo", "Sequence", "Offset", "Limit", "Randomize", "Mask"}));
    form_->Show();
    constexpr int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) form_->RefreshControlStates();
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
    std::printf("RefreshControlStates with every sub-tab shown: %.1f us per call (%d calls)\n", micros, rounds);
    // Nothing changed: the lists kept their items and choices.
    EXPECT_EQ(SelectedId((*this)["PR_CreatedList"]), 15);
    EXPECT_EQ(SelectedId((*this)["PR_AccessedList"]), 21);
    form_->Hide();
}

}  // namespace
