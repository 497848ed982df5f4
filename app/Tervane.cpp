// The program body: module start-ups in order, the Windows version test, the
// debug log, the hand-off from the shell extension, then the main window's
// message loop, and the shutdowns in reverse order.
#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UIPC.h"
#include "app/UMN_Form.h"
#include "rtl/Random.h"
#include "rtl/Utf.h"
#include "runtime/UDebugLog.h"
#include "runtime/UMessages.h"
#include "runtime/UUtils.h"
#include "toolkit/Application.h"

namespace {

constexpr const char* kMain = "$main";

std::string ExecutablePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return rtl::WideToUtf8(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

// Creates the main window, hands it the payload (empty for a stand-alone
// start) and runs the message loop until the window closes.
void RunMainWindow(const std::string& payload) {
    tk::TApplication& app = tk::Application();
    const auto mainForm = std::make_unique<TMN_Form>();
    app.SetMainForm(mainForm.get());
    mainForm->InitializeApplication(payload);
    app.Run();
}

int RunProgram() {
    const std::vector<std::wstring> args = ProgramArguments();
    DebugLogInfo("Tervane startup", kMain);
    DebugLogInfo("Executable: " + ExecutablePath(), kMain);
    DebugLogInfo("Command line parameter count: " + std::to_string(args.size()), kMain);

    // The hand-off's names and payload live until the body ends.
    std::string payload;
    std::wstring mapName, eventName;
    if (ParseIpcCommandLine(args, mapName, eventName))
        ReadShellParamsFromIPC(mapName, eventName, payload);
    else if (!args.empty())
        DebugLogWarning("Ignored invalid IPC command line", kMain);

    // The application object: forms scale with the screen's pixels per
    // inch and are built from their component tables; message boxes of the
    // toolkit carry the program's title.
    tk::TApplication& app = tk::Application();
    app.Initialize();
    app.Title = "Tervane";

    RunMainWindow(payload);
    DebugLogInfo("Tervane shutdown", kMain);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    StartProgramModules();

    int exitCode = 0;
    if (!IsWindows10OrNewer()) {
        MessageBoxW(nullptr, rtl::Utf8ToWide(MSG_UnsupportedWindows).c_str(), L"Tervane", MB_OK | MB_ICONERROR);
        exitCode = 1;
    } else {
        rtl::Randomize();
        DebugLogInitialize();
        // Whatever escapes the body is logged, the log and the modules are
        // stopped, and the process ends abnormally with it.
        try {
            exitCode = RunProgram();
        } catch (const std::exception& e) {
            DebugLogError("Unhandled application exception", &e, kMain);
            DebugLogFinalize();
            StopProgramModules();
            throw;
        } catch (...) {
            DebugLogError("Unhandled application exception", nullptr, kMain);
            DebugLogFinalize();
            StopProgramModules();
            throw;
        }
        DebugLogFinalize();
    }

    StopProgramModules();
    return exitCode;
}
