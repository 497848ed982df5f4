#pragma once
// Starting the real program for a test: through the shell extension's
// stand-in (shellext-standin.exe of the same build tree), with the debug log
// switched on into a scratch TEMP folder of its own.
#include <windows.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/win/Handles.h"
#include "tests/TestSupport.h"

namespace program_run {

// <build>\tests\shellext-standin.exe and <build>\app\tervane.exe.
std::wstring StandinPath();
std::wstring ProgramPath();

// One run of the stand-in. Start it with Launch; its report lines arrive in
// a file and are read as they come.
class Standin {
public:
    // Starts the stand-in with these options (see the head of its source).
    static std::unique_ptr<Standin> Launch(const std::vector<std::wstring>& options);
    ~Standin();

    // Waits until the report holds `key` (or the stand-in ended); its value
    // or "" after the time-out.
    std::string WaitFor(const std::string& key, DWORD timeoutMs = 20000);
    // Waits for the stand-in's end; False after the time-out (it is killed).
    bool Finish(DWORD timeoutMs = 60000);
    // The report as read so far.
    std::map<std::string, std::string> Values();
    std::string Value(const std::string& key) { return Values()[key]; }
    DWORD ExitCode() const { return exitCode_; }
    // The program's process id from the report; 0 when it did not start.
    DWORD ProgramId();

private:
    Standin() = default;
    testing_support::ScratchDir dir_;
    rtl::KernelHandle process_;
    DWORD exitCode_ = STILL_ACTIVE;
};

// Runs the stand-in to its end: Launch and Finish.
std::map<std::string, std::string> RunStandin(const std::vector<std::wstring>& options);

// The debug log switched on for the programs the test starts: TEMP of this
// process (which they inherit) points at a scratch folder, "DebugEnabled" is
// 1; TEMP is put back when it goes away (the registry key is the caller's
// KeyBackup's to restore).
class ProgramLog {
public:
    ProgramLog();
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // The log's lines without their time stamps ("routine: message"),
    // those beginning with `prefix` when one is given.
    std::vector<std::string> Lines(const std::string& prefix = "") const;
    bool Has(const std::string& line) const;
    std::filesystem::path Path() const { return dir_.Path() / L"Tervane" / L"tvmain-debug.txt"; }
    // Empties the log file.
    void Clear() const;

private:
    testing_support::ScratchDir dir_;
    std::wstring oldTemp_;
    bool hadTemp_ = false;
};

}  // namespace program_run
