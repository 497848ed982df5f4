#include "tests/app/support/ProgramRun.h"

#include <filesystem>

#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "tests/app/support/CommandLine.h"

namespace program_run {
namespace {

namespace fs = std::filesystem;

// A file beside the test or up to three folders above it, joined with `rel`.
std::wstring InBuildTree(const fs::path& rel) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    fs::path dir = fs::path(std::wstring(self, n)).parent_path();
    for (int up = 0; up < 4; ++up, dir = dir.parent_path())
        if (fs::exists(dir / rel)) return (dir / rel).wstring();
    return rel.wstring();
}

std::string ReadText(const fs::path& p) {
    const auto bytes = testing_support::ReadAll(p);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::wstring StandinPath() { return InBuildTree(L"shellext-standin.exe"); }
std::wstring ProgramPath() { return InBuildTree(fs::path(L"app") / L"tervane.exe"); }

std::unique_ptr<Standin> Standin::Launch(const std::vector<std::wstring>& options) {
    std::unique_ptr<Standin> s(new Standin());
    std::wstring command = testing_support::QuoteArgument(StandinPath()) + L" --program " + testing_support::QuoteArgument(ProgramPath()) + L" --report " +
                           testing_support::QuoteArgument((s->dir_.Path() / L"report.txt").wstring());
    for (const std::wstring& o : options) command += L" " + testing_support::QuoteArgument(o);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return s;
    s->process_.Reset(pi.hProcess);
    CloseHandle(pi.hThread);
    return s;
}

Standin::~Standin() {
    if (process_ && WaitForSingleObject(process_.Get(), 0) != WAIT_OBJECT_0) TerminateProcess(process_.Get(), 255);
    // A program left running by a failed test would hold its windows and
    // the registry for the next one.
    auto values = Values();
    const std::string& pid = values["program_pid"];
    if (!pid.empty() && values["exit_code"].empty()) {
        const rtl::KernelHandle program(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(std::stoul(pid))));
        if (program && WaitForSingleObject(program.Get(), 0) != WAIT_OBJECT_0) {
            TerminateProcess(program.Get(), 255);
            WaitForSingleObject(program.Get(), 5000);
        }
    }
}

std::map<std::string, std::string> Standin::Values() {
    std::map<std::string, std::string> values;
    for (const std::string& line : rtl::SplitString(rtl::ReplaceAll(ReadText(dir_.Path() / L"report.txt"), "\r", ""), '\n')) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string Standin::WaitFor(const std::string& key, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        const bool ended = !process_ || WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0;
        auto values = Values();
        if (values.count(key)) return values[key];
        if (ended || GetTickCount64() >= end) return "";
        Sleep(15);
    }
}

bool Standin::Finish(DWORD timeoutMs) {
    if (!process_) return false;
    if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process_.Get(), 255);
        WaitForSingleObject(process_.Get(), 5000);
        return false;
    }
    GetExitCodeProcess(process_.Get(), &exitCode_);
    return true;
}

DWORD Standin::ProgramId() {
    const std::string pid = WaitFor("program_pid");
    return pid.empty() ? 0 : DWORD(std::stoul(pid));
}

std::map<std::string, std::string> RunStandin(const std::vector<std::wstring>& options) {
    auto s = Standin::Launch(options);
    s->Finish();
    auto values = s->Values();
    values["standin_exit"] = std::to_string(s->ExitCode());
    return values;
}

ProgramLog::ProgramLog() {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"TEMP", buf.data(), DWORD(buf.size()));
    hadTemp_ = n > 0;
    oldTemp_.assign(buf.data(), n);
    SetEnvironmentVariableW(L"TEMP", dir_.Path().wstring().c_str());
    const DWORD on = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tervane", L"DebugEnabled", REG_DWORD, &on, sizeof on);
}

ProgramLog::~ProgramLog() { SetEnvironmentVariableW(L"TEMP", hadTemp_ ? oldTemp_.c_str() : nullptr); }

std::vector<std::string> ProgramLog::Lines(const std::string& prefix) const {
    const std::string text = ReadText(dir_.Path() / L"Tervane" / L"tvmain-debug.txt");
    std::vector<std::string> out;
    for (std::string& line : rtl::SplitString(rtl::ReplaceAll(text, "\r\n", "\n"), '\n')) {
        // "dd.mm.yyyy hh:nn:ss " before the routine.
        if (line.size() < 20 || line[2] != '.' || line[5] != '.') continue;
        line.erase(0, 20);
        if (line.starts_with(prefix)) out.push_back(std::move(line));
    }
    return out;
}

bool ProgramLog::Has(const std::string& line) const {
    for (const std::string& l : Lines())
        if (l == line) return true;
    return false;
}

void ProgramLog::Clear() const {
    std::error_code ec;
    fs::remove(dir_.Path() / L"Tervane" / L"tvmain-debug.txt", ec);
}

}  // namespace program_run
