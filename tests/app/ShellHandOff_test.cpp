// TV_TEST_USES_REGISTRY: the debug log's switch under HKCU\Software\Tervane is set; the key is put back.
// TV_TEST_TAKES_DESKTOP: the program it starts opens its window and takes the activation.
// The real program started as the shell extension starts it, through the
// stand-in: which command lines it accepts, what it reads from the map,
// whether it signals the event, and what its debug log says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "tests/app/standin/HandOffObjects.h"
#include "tests/app/support/ProgramRun.h"
#include "tests/app/support/UiDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using program_run::ProgramLog;
using program_run::RunStandin;
using Lines = std::vector<std::string>;

constexpr const char* kIgnored = "$main: WARNING Ignored invalid IPC command line";
constexpr const char* kReading = "ReadShellParamsFromIPC: Reading shell parameters from IPC";
constexpr const char* kSignaled = "UnlockShellExtension: Shell extension unlock event signaled";
constexpr const char* kShellMode = "InitializeApplication: Run mode: shell extension mode";
constexpr const char* kDropMode = "InitializeApplication: Run mode: portable/drop mode";

class ShellHandOff : public testing::Test {
protected:
    registry_test::KeyBackup backup_{L"Software\\Tervane"};
};

bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s) c = wchar_t(towlower(c));
    return s;
}

TEST_F(ShellHandOff, AcceptsOnlyTheExactSwitches) {
    const std::wstring rest = handoff_test::NewNameRest();
    const std::wstring map = L"--tv-ipc-map=%MAP%", event = L"--tv-ipc-event=%EVENT%";
    struct Row {
        const char* what;
        std::wstring rest;  // of the objects the stand-in creates
        std::vector<std::wstring> args;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"the two switches", rest, {map, event}, true},
        {"no argument", rest, {}, false},
        {"one switch", rest, {map}, false},
        {"three arguments", rest, {map, event, L"x"}, false},
        {"swapped switches", rest, {event, map}, false},
        {"map switch case", rest, {L"--tv-ipc-Map=%MAP%", event}, false},
        {"event switch case", rest, {map, L"--TV-IPC-EVENT=%EVENT%"}, false},
        {"map prefix case", rest, {L"--tv-ipc-map=Local\\TVDATA_MAP_%REST%", event}, false},
        {"event prefix case", rest, {map, L"--tv-ipc-event=local\\TVDATA_Event_%REST%"}, false},
        {"rest of 37", rest.substr(0, 36) + L"}", {map, event}, false},
        {"rest of 39", L"{0" + rest.substr(1), {map, event}, false},
        {"rests differ in case", rest, {map, L"--tv-ipc-event=Local\\TVDATA_Event_" + Lower(rest)}, false},
        {"no opening brace", L"(" + rest.substr(1), {map, event}, false},
        {"no closing brace", rest.substr(0, 37) + L")", {map, event}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ProgramLog log;
        std::vector<std::wstring> options = {L"--rest", r.rest, L"--payload", L"-99999|-99999|0|", L"--"};
        options.insert(options.end(), r.args.begin(), r.args.end());
        auto report = RunStandin(options);
        EXPECT_EQ(report["window"], "yes");
        EXPECT_EQ(report["exit_code"], "0");
        EXPECT_EQ(report["signalled"], r.accepted ? "yes" : "no");
        const Lines main = log.Lines("$main: ");
        ASSERT_GE(main.size(), 4u);
        EXPECT_EQ(main[0], "$main: Tervane startup");
        EXPECT_TRUE(main[1].starts_with("$main: Executable: ") && main[1].ends_with("\\tervane.exe")) << main[1];
        EXPECT_EQ(main[2], "$main: Command line parameter count: " + std::to_string(r.args.size()));
        EXPECT_EQ(main.back(), "$main: Tervane shutdown");
        EXPECT_EQ(Contains(main, kIgnored), !r.accepted && !r.args.empty());
        EXPECT_EQ(log.Has(kReading), r.accepted);
        EXPECT_EQ(log.Has(kSignaled), r.accepted);
        EXPECT_TRUE(log.Has(r.accepted ? kShellMode : kDropMode));
        EXPECT_FALSE(log.Has(r.accepted ? kDropMode : kShellMode));
        if (r.accepted) {
            EXPECT_TRUE(log.Has("ReadShellParamsFromIPC: IPC payload read, byte size=65536, text length=16"));
        }
        EXPECT_EQ(log.Lines().back(), "DebugLogFinalize: Debug logging finalized");
    }
}

TEST_F(ShellHandOff, PayloadCases) {
    const std::string page = "4096";
    const std::string full(4092, 'x');
    testing_support::ScratchDir files;
    testing_support::WriteAll(files.Path() / "full.bin", std::vector<unsigned char>(full.begin(), full.end()));
    struct Row {
        const char* what;
        std::vector<std::wstring> options;
        bool signalled;
        bool shellMode;
        Lines lines;  // of ReadShellParamsFromIPC and UnlockShellExtension, in order
    };
    const std::vector<Row> rows = {
        {"no such map", {L"--no-map"}, false, false, {kReading, "ReadShellParamsFromIPC: No valid IPC payload found"}},
        {"count above the view less 4",
         {L"--map-size", L"100", L"--count", L"4093", L"--payload", L"abc"},
         true,
         false,
         {kReading, "ReadShellParamsFromIPC: WARNING Rejected malformed IPC payload", kSignaled}},
        {"count 0",
         {L"--map-size", L"100", L"--count", L"0", L"--payload", L"abc"},
         true,
         false,
         {kReading, "ReadShellParamsFromIPC: IPC payload read, byte size=" + page + ", text length=0", kSignaled}},
        {"reserved pages only",
         {L"--map-reserve", L"65536"},
         true,
         false,
         {kReading, "ReadShellParamsFromIPC: WARNING IPC mapping opened but could not be read", kSignaled}},
        {"one page filled",
         {L"--map-size", L"4096", L"--payload-file", (files.Path() / "full.bin").wstring()},
         true,
         true,
         {kReading, "ReadShellParamsFromIPC: IPC payload read, byte size=" + page + ", text length=4092", kSignaled}},
        {"event closed before the start",
         {L"--close-event", L"--payload", L"-99999|-99999|0|"},
         false,
         true,
         {kReading, "ReadShellParamsFromIPC: IPC payload read, byte size=65536, text length=16",
          "UnlockShellExtension: WARNING Shell extension unlock event was not available"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ProgramLog log;
        auto report = RunStandin(r.options);
        EXPECT_EQ(report["signalled"], r.signalled ? "yes" : "no");
        EXPECT_EQ(report["window"], "yes");
        EXPECT_EQ(report["exit_code"], "0");
        Lines lines;
        for (const std::string& l : log.Lines())
            if (l.starts_with("ReadShellParamsFromIPC: ") || l.starts_with("UnlockShellExtension: "))
                lines.push_back(l);
        EXPECT_EQ(lines, r.lines);
        // Only a payload with text starts the window in shell mode.
        EXPECT_TRUE(log.Has(r.shellMode ? kShellMode : kDropMode));
        EXPECT_TRUE(log.Has("$main: Tervane shutdown"));
    }
}

TEST_F(ShellHandOff, PayloadBytesCannotForgeLogLines) {
    // A field holding a line break and a forged line, and one of malformed UTF-8.
    testing_support::ScratchDir files;
    const std::string forged = "C:\\x\r\n01.01.2026 00:00:00 $main: Tervane shutdown";
    const std::string payload = "-99999|-99999|0|" + forged + "|C:\\\xC3(|";
    testing_support::WriteAll(files.Path() / "payload.bin", std::vector<unsigned char>(payload.begin(), payload.end()));
    ProgramLog log;
    auto report = RunStandin({L"--payload-file", (files.Path() / "payload.bin").wstring()});
    EXPECT_EQ(report["exit_code"], "0");
    EXPECT_TRUE(log.Has("ShellProcessItems: WARNING Shell payload item is no longer available: "
                        "\\\\?\\C:\\x??01.01.2026 00:00:00 $main: Tervane shutdown"));
    EXPECT_TRUE(log.Has("ShellProcessItems: WARNING Shell payload item is no longer available: \\\\?\\C:\\?("));
    const Lines lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "$main: Tervane shutdown"), 1);
}

// The program as Windows 7 sees itself: Wine reports another version to one
// program named under AppDefaults.
class OldWindows {
public:
    OldWindows() {
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Version", REG_SZ, L"win7", 5 * sizeof(wchar_t));
    }
    ~OldWindows() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\tervane.exe";
};

TEST_F(ShellHandOff, RefusesWindowsOlderThanTenWithAnErrorBoxAndExitCodeOne) {
    ProgramLog log;
    OldWindows old;
    auto standin = program_run::Standin::Launch({L"--then", L"wait", L"--"});
    const DWORD pid = standin->ProgramId();
    ASSERT_NE(pid, 0u);
    const HWND box = ui::WaitForDialog(pid, L"Tervane");
    ASSERT_NE(box, nullptr) << "no error box";
    const auto texts = ui::StaticTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Tervane is only supported on 64-bit Windows 10 and newer."),
              texts.end());
    EXPECT_TRUE(ui::AnswerDialog(pid, L"Tervane", L"OK"));
    ASSERT_TRUE(standin->Finish());
    EXPECT_EQ(standin->Value("exit_code"), "1");
    EXPECT_TRUE(log.Lines().empty());  // the log had not started
}

TEST_F(ShellHandOff, TenThousandRealPaths) {
    testing_support::ScratchDir files;
    std::string payload = "-99999|-99999|0|";
    // A hundred folders of a hundred files: Wine looks through the folder on
    // every create, so one folder of 10,000 would take half a minute.
    for (int d = 0; d < 100; ++d) {
        const std::string folder = files / ("d" + std::to_string(d));
        CreateDirectoryW(rtl::Utf8ToWide(folder).c_str(), nullptr);
        for (int i = 0; i < 100; ++i) {
            const std::string path = folder + "\\f" + std::to_string(i) + ".txt";
            rtl::FileHandle(
                CreateFileW(rtl::Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
            payload += path + "|";
        }
    }
    testing_support::WriteAll(files.Path() / "payload.bin", std::vector<unsigned char>(payload.begin(), payload.end()));
    const size_t mapSize = payload.size() + 4;
    const size_t region = (mapSize + 4095) / 4096 * 4096;
    ProgramLog log;
    auto standin = program_run::Standin::Launch({L"--map-size", std::to_wstring(mapSize), L"--payload-file",
                                                 (files.Path() / "payload.bin").wstring(), L"--wait", L"60000",
                                                 L"--then", L"wait", L"--exit-wait", L"120000"});
    // Under Wine each item's look-up takes a millisecond or two.
    const HWND main = ui::WaitForMainWindow(standin->ProgramId(), 120000);
    ASSERT_NE(main, nullptr) << "no main window";
    EXPECT_EQ(standin->Value("signalled"), "yes");
    EXPECT_NE(ui::FindControl(main, L"10000 Files, 0 Folders", L"Static"), nullptr);
    EXPECT_TRUE(ui::PressCloseBox(main));
    ASSERT_TRUE(standin->Finish(120000));
    EXPECT_EQ(standin->Value("exit_code"), "0");
    EXPECT_TRUE(log.Has("ReadShellParamsFromIPC: IPC payload read, byte size=" + std::to_string(region) +
                        ", text length=" + std::to_string(payload.size())));
    EXPECT_TRUE(log.Has(kSignaled));
    EXPECT_TRUE(log.Has("ShellProcessItems: Shell payload processed: files=10000, folders=0, total items=10000"));
}

}  // namespace
