// TV_TEST_USES_REGISTRY
// The main window as a user meets it: start-up, layout, placement.
#include "app/UMN_Form.h"
#include "tests/app/support/MainFormDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "rtl/Utf.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::DebugLogCapture;
using testing_support::ScratchDir;

// Calls that went through the message filter seam.
struct FilterCall {
    HWND Window;
    UINT Message;
    DWORD Action;
    PCHANGEFILTERSTRUCT Info;
};
std::vector<FilterCall> g_filterCalls;
BOOL RecordFilterCall(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT info) {
    g_filterCalls.push_back({window, message, action, info});
    return TRUE;
}

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        g_filterCalls.clear();
        ChangeMessageFilterCall = RecordFilterCall;
    }
    void TearDown() override { ChangeMessageFilterCall = ChangeWindowMessageFilterEx; }

    static std::unique_ptr<TMN_Form> Start(const std::string& payload = "") {
        return main_form_test::StartMainForm(payload);
    }
    static void StoreSetting(const wchar_t* name, const std::wstring& text) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", name, REG_SZ, text.c_str(),
                                  DWORD((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    static RECT WindowRect(const TMN_Form& form) {
        RECT r{};
        GetWindowRect(form.Handle(), &r);
        return r;
    }
    static RECT PrimaryWorkArea() {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }
    static std::string TabText(HWND tabs, int index) {
        wchar_t buf[128] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buf;
        item.cchTextMax = 128;
        SendMessageW(tabs, TCM_GETITEMW, WPARAM(index), LPARAM(&item));
        return rtl::WideToUtf8(buf);
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
};

TEST(SavedPosition, ReadAsTopThenLeftOnlyWhenExactlyTwoIntegers) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        int32_t top, left;
    };
    constexpr int32_t none = NoShellPosition;
    const Case cases[] = {
        {"120, 340", 120, 340},    {"120,340", 120, 340},    {"120 340", 120, 340},
        {"\"120\",\"340\"", 120, 340}, {" -5 , -7 ", -5, -7}, {"$10,0x20", 16, 32},
        {"", none, none},          {"120", none, none},      {"120, 340, 5", none, none},
        {"120,", none, none},      {",340", none, none},     {"120,,340", none, none},
        {"a, b", none, none},      {"120, b", none, none},   {"1.5, 2", none, none},
        {"99999999999, 1", none, none},
        // The text ends at a zero, as a Windows program reads it.
        {"120\0,340"sv, none, none}, {"120,340\0,5"sv, 120, 340}, {"\0"sv, none, none}, {"\"12\0\",3"sv, none, none},
    };
    for (const Case& c : cases) {
        int32_t top = 0, left = 0;
        const std::string text(c.text);
        TMN_Form::ParseSavedPosition(text, top, left);
        EXPECT_EQ(top, c.top) << text;
        EXPECT_EQ(left, c.left) << text;
    }
}

// Random bytes, many of them separators, quotes, digits and zeros: every
// text is read to its end, and gives two integers or none.
TEST(SavedPosition, RandomTextsEndAndGiveBothEdgesOrNeither) {
    std::mt19937 random(20261227);
    const std::string alphabet = std::string("0123456789-+$x, \t\"\"a.") + '\0' + '\xFF';
    std::uniform_int_distribution<size_t> length(0, 24), pick(0, alphabet.size() - 1), byte(0, 255);
    constexpr int32_t none = NoShellPosition;
    for (int round = 0; round < 20000; ++round) {
        std::string text(length(random), ' ');
        for (char& c : text) c = round % 4 == 0 ? char(byte(random)) : alphabet[pick(random)];
        int32_t top = 0, left = 0;
        TMN_Form::ParseSavedPosition(text, top, left);
        ASSERT_EQ(top == none, left == none) << round;
        // What follows a zero is never read.
        int32_t shortTop = 0, shortLeft = 0;
        TMN_Form::ParseSavedPosition(text.substr(0, text.find('\0')), shortTop, shortLeft);
        ASSERT_EQ(std::pair(top, left), std::pair(shortTop, shortLeft)) << round;
        if (top == none) continue;
        // Two integers read back the same when written as the window stores them.
        int32_t againTop = 0, againLeft = 0;
        TMN_Form::ParseSavedPosition(std::to_string(top) + "," + std::to_string(left), againTop, againLeft);
        ASSERT_EQ(std::pair(top, left), std::pair(againTop, againLeft)) << round;
    }
}

TEST_F(MainFormTest, StandAloneStartShowsTheFourTabsAndAcceptsDrops) {
    DebugLogCapture log;
    auto form = Start();

    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    const HWND tabs = form->MN_Selector->Handle();
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    const char* captions[] = {"Properties", "Reporting", "Settings", "About"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TabText(tabs, i), captions[i]);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    ASSERT_EQ(form->PR_Selector->PageCount(), 7);

    const LONG style = GetWindowLongW(form->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    RECT client{};
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(client.right, tk::Application().Scale(460));
    EXPECT_EQ(client.bottom, tk::Application().Scale(550));

    EXPECT_TRUE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    ASSERT_NE(form->AppContext(), nullptr);
    EXPECT_TRUE(form->AppContext()->PortableMode);
    EXPECT_EQ(form->AppContext()->RunState, stReady);

    // The about tab and the settings the store starts with.
    EXPECT_EQ(form->AB_Title->Caption(), "Tervane 11.50a");
    LOGFONTW title{};
    GetObjectW(form->AB_Title->Font(), sizeof title, &title);
    EXPECT_EQ(title.lfWeight, FW_BOLD);
    EXPECT_EQ(title.lfHeight, -MulDiv(10, tk::Application().Dpi(), 72));
    EXPECT_EQ(form->AB_WebValue->FontColor(), RGB(0, 0, 255));
    EXPECT_EQ(form->AB_Build->Caption(), "Build 2026.9.24");
    EXPECT_EQ(form->AB_WebValue->Caption(), "tervane.example.org");
    EXPECT_EQ(WebAddressOf(form->AB_WebValue->Caption()), "https://tervane.example.org");
    EXPECT_NE(form->AB_Image->Bitmap(), nullptr);
    EXPECT_NE(form->AB_Donate->Bitmap(), nullptr);
    EXPECT_TRUE(form->GS_SaveOnExit->Checked());
    EXPECT_TRUE(form->RS_DetailedLogging->Checked());
    EXPECT_EQ(form->RS_DetailedLogging->Hint(), "Can be enabled/disabled at any time during processing.");

    EXPECT_EQ(log.Lines("InitializeApplication: "),
              (std::vector<std::string>{"InitializeApplication: Initializing main form, build=2026.9.24, "
                                        "shell payload length=0",
                                        "InitializeApplication: Run mode: portable/drop mode",
                                        "InitializeApplication: Loading persisted settings",
                                        "InitializeApplication: Main form initialization completed"}));
    EXPECT_EQ(log.Lines("FormCreate: "), (std::vector<std::string>{"FormCreate: Main form created"}));
}

TEST_F(MainFormTest, StandAloneStartLetsTheThreeDropMessagesThroughTheFilter) {
    auto form = Start();
    ASSERT_EQ(g_filterCalls.size(), 3u);
    const UINT messages[] = {0x004A, 0x0233, 0x0049};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_filterCalls[i].Window, form->Handle());
        EXPECT_EQ(g_filterCalls[i].Message, messages[i]);
        EXPECT_EQ(g_filterCalls[i].Action, DWORD(MSGFLT_ALLOW));
        EXPECT_EQ(g_filterCalls[i].Info, nullptr);
    }
}

TEST_F(MainFormTest, ShellStartTakesTheSelectionAndNeitherAcceptsDropsNorChangesTheFilter) {
    ScratchDir dir;
    const std::string file = dir / "a.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file))) << "x";
    DebugLogCapture log;
    auto form = Start("-99999|-99999|0|" + file + "|");

    EXPECT_TRUE(g_filterCalls.empty());
    EXPECT_FALSE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_FALSE(form->AppContext()->PortableMode);
    EXPECT_EQ(form->AppContext()->Scope->FileCount, 1);
    const auto lines = log.Lines("InitializeApplication: ");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "InitializeApplication: Run mode: shell extension mode");
}

TEST_F(MainFormTest, AHandOffWithTheUseCurrentOrUseSavedCommandStartsWithChangesPending) {
    ScratchDir dir;
    const std::string file = dir / "a.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file))) << "x";
    for (const auto& [verb, pending] : {std::pair{"0", false}, std::pair{"1", true}, std::pair{"2", true}}) {
        auto form = Start(std::string("-99999|-99999|") + verb + "|" + file + "|");
        EXPECT_EQ(form->AppContext()->ChangesPending, pending) << verb;
        EXPECT_EQ(form->AppContext()->RunState, stReady) << verb;
    }
}

TEST_F(MainFormTest, WithoutAStoredPositionTheWindowIsCentredOnThePrimaryWorkArea) {
    auto form = Start();
    const RECT r = WindowRect(*form);
    const RECT work = PrimaryWorkArea();
    EXPECT_EQ(r.left, work.left + (work.right - work.left - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2);
}

TEST_F(MainFormTest, AStoredPositionIsTopThenLeftAndABadOneCentres) {
    struct Case {
        std::wstring stored;
        bool used;
    };
    // A zero inside, as a .reg file or another program can store it: the
    // text ends there, so the window is centred.
    const Case cases[] = {{L"120, 340", true},  {L"120, 340, 5", false},          {L"120", false},
                          {L"top, left", false}, {std::wstring(L"120\0,340", 8), false}};
    const RECT work = PrimaryWorkArea();
    for (const Case& c : cases) {
        StoreSetting(L"WindowPosition", c.stored);
        auto form = Start();
        const RECT r = WindowRect(*form);
        if (c.used) {
            EXPECT_EQ(r.top, 120) << rtl::WideToUtf8(c.stored);
            EXPECT_EQ(r.left, 340) << rtl::WideToUtf8(c.stored);
        } else {
            EXPECT_EQ(r.left, work.left + (work.right - work.left - (r.right - r.left)) / 2)
                << rtl::WideToUtf8(c.stored);
            EXPECT_EQ(r.top, work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2)
                << rtl::WideToUtf8(c.stored);
        }
    }
}

TEST_F(MainFormTest, AHandedOffPositionWinsOverTheStoredOneAndIsKeptOnTheWorkArea) {
    ScratchDir dir;
    const std::string file = dir / "a.txt";
    std::ofstream(std::filesystem::path(rtl::Utf8ToWide(file))) << "x";
    StoreSetting(L"WindowPosition", L"120, 340");
    const RECT work = PrimaryWorkArea();
    {
        auto form = Start("200|150|0|" + file + "|");
        const RECT r = WindowRect(*form);
        EXPECT_EQ(r.left, 200);
        EXPECT_EQ(r.top, 150);
    }
    {
        auto form = Start("-500|-400|0|" + file + "|");
        const RECT r = WindowRect(*form);
        EXPECT_EQ(r.left, work.left + 15);
        EXPECT_EQ(r.top, work.top + 15);
    }
}

TEST_F(MainFormTest, PickersCarryCheckBoxesAndTheDateMenuOnlyInTheStampRowsAndCaptionsKeepTheirBlanks) {
    auto form = Start();
    for (tk::TComponent* component : form->Components()) {
        auto* picker = dynamic_cast<tk::TDateTimePicker*>(component);
        if (!picker) continue;
        const std::string& name = picker->Name();
        const bool stampRow = name.find("Created") != name.npos || name.find("Modified") != name.npos ||
                              name.find("Accessed") != name.npos || name.find("Photo") != name.npos;
        const bool sequence = name.find("Sequence") != name.npos;
        EXPECT_EQ((GetWindowLongW(picker->Handle(), GWL_STYLE) & DTS_SHOWNONE) != 0, stampRow) << name;
        EXPECT_EQ(picker->PopupMenu(), stampRow || sequence ? form->MN_DTContext : nullptr) << name;
    }
    for (tk::TCheckBox* box : {form->PR_ReadOnly, form->PR_Hidden, form->PR_System, form->PR_Compress,
                               form->PR_Archive, form->PR_Index}) {
        EXPECT_EQ(GetWindowLongW(box->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_AUTO3STATE) << box->Name();
        EXPECT_EQ(box->PopupMenu(), form->MN_AttributeContext) << box->Name();
    }
    EXPECT_EQ(form->PR_LProcess->Caption(), " What to process ? ");
    EXPECT_EQ(form->PR_RandomStrict->Caption(), "Use strict mode ( Created \u2264 Modified \u2264 Accessed )");
    EXPECT_EQ(form->GS_ShowContextSaved->Caption(), "Enable Tervane / Use Saved menu ");
}

TEST_F(MainFormTest, AdvancedButtonsAreNamedAndTheProcessChoiceIsOneTabStop) {
    auto form = Start();
    const std::pair<tk::TSpeedButton*, const char*> advanced[] = {
        {form->PR_CreatedAdvanced, "Advanced: Created"},
        {form->PR_ModifiedAdvanced, "Advanced: Modified"},
        {form->PR_AccessedAdvanced, "Advanced: Accessed"},
        {form->PR_PhotoAdvanced, "Advanced: Photo"},
    };
    for (const auto& [button, name] : advanced) {
        // A screen reader reads the window text; only the glyph is drawn.
        EXPECT_EQ(main_form_test::Text(button->Handle()), name);
        EXPECT_TRUE(GetWindowLongW(button->Handle(), GWL_STYLE) & BS_BITMAP) << name;
    }
    int stops = 0;
    for (tk::TRadioButton* radio : {form->PR_ProcessAll, form->PR_ProcessFile, form->PR_ProcessFolder})
        if (GetWindowLongW(radio->Handle(), GWL_STYLE) & WS_TABSTOP) {
            ++stops;
            EXPECT_TRUE(radio->Checked()) << radio->Name();
        }
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(GetWindowLongW(form->PR_ProcessAll->Handle(), GWL_STYLE) & WS_GROUP);
}

}  // namespace
