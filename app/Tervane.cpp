// The program body: module start-ups in order, the Windows version test, the
// debug log, then the main window's message loop, and the shutdowns in
// reverse order.
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <string>

#include "app/ProgramModules.h"
#include "rtl/FormatSettings.h"
#include "rtl/Random.h"
#include "rtl/Utf.h"
#include "runtime/UDebugLog.h"
#include "runtime/UMessages.h"
#include "runtime/UUtils.h"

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

int RunProgram() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int paramCount = argc > 0 ? argc - 1 : 0;
    if (argv) LocalFree(argv);

    DebugLogInfo("Tervane startup", kMain);
    DebugLogInfo("Executable: " + ExecutablePath(), kMain);
    DebugLogInfo("Command line parameter count: " + std::to_string(paramCount), kMain);

    // The main window is not part of this build yet: the start-up checks ran.
    MessageBoxW(nullptr, L"Tervane started: Windows version, settings and debug log checked.\n"
                         L"The main window is not part of this build yet.",
                L"Tervane", MB_OK | MB_ICONINFORMATION);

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
        try {
            exitCode = RunProgram();
        } catch (const std::exception& e) {
            DebugLogError("Unhandled application exception", &e, kMain);
            DebugLogFinalize();
            StopProgramModules();
            throw;
        }
        DebugLogFinalize();
    }

    StopProgramModules();
    return exitCode;
}
