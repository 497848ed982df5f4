// TV_TEST_USES_REGISTRY: tvrun stores profiles under HKCU\Software\Tervane; the key is put back.
// Runs bench\tvrun.exe of the same build tree as a child process on a
// scratch folder and checks its rows, counters and the files on disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

namespace fs = std::filesystem;

// What one child run left behind. ExitCode stays 0xFFFFFFFF when RunTvrun returns early, so a run
// that never started fails a check for 0 or 2.
struct RunOutput {
    DWORD ExitCode = 0xFFFFFFFF;
    std::vector<std::string> Lines;
};

// Looks in the test program's own folder and the three above it. The bare name returned at the end
// lets the exists check in SetUp report a missing build.
fs::path TvrunPath() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The test lives below the build tree; tvrun is <build>\bench\tvrun.exe.
    fs::path dir = fs::path(std::wstring(self, n)).parent_path();
    for (int up = 0; up < 4; ++up, dir = dir.parent_path()) {
        const fs::path candidate = dir / L"bench" / L"tvrun.exe";
        if (fs::exists(candidate)) return candidate;
    }
    return L"tvrun.exe";
}

std::wstring Quote(const std::wstring& arg) {
    std::wstring q = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') q += L'\\';
        q += c;
    }
    // A single backslash right before the closing quote would escape that quote and run this
    // argument into the next.
    if (!arg.empty() && arg.back() == L'\\') q += L'\\';
    return q + L"\"";
}

// Sends the child's output into a pipe, drains it to the end, then waits for the exit code and
// cuts the text into lines.
RunOutput RunTvrun(const std::vector<std::string>& args) {
    RunOutput result;
    std::wstring command = Quote(TvrunPath().wstring());
    for (const std::string& a : args) command += L" " + Quote(rtl::Utf8ToWide(a));

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    rtl::FileHandle reader(readEnd), writer(writeEnd);
    // The child needs the write end only, so the read end is taken out of inheritance.
    SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writer.Get();
    // Errors share the pipe with normal output, so usage messages appear in Lines too.
    si.hStdError = writer.Get();
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence the writable buffer. Handle
    // inheritance must be on for the standard handles to reach the child.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << TvrunPath().string();
        return result;
    }
    rtl::FileHandle process(pi.hProcess), thread(pi.hThread);
    // ReadFile reports the end only after the last write handle is closed. With this copy left
    // open the read loop would never finish.
    writer.Close();

    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(reader.Get(), buf, sizeof(buf), &got, nullptr) && got > 0) text.append(buf, got);
    // Waiting comes after draining: a child blocked on a full pipe would never exit. The exit code
    // is final only once the process has ended.
    WaitForSingleObject(process.Get(), INFINITE);
    GetExitCodeProcess(process.Get(), &result.ExitCode);

    size_t start = 0;
    // A final newline adds no empty line, so Lines.back() is the last line printed. Text after the
    // last newline is kept as a line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.Lines.push_back(line);
        start = end + 1;
    }
    return result;
}

// Splits at tabs and keeps empty fields, so column numbers stay fixed. On the last field the count
// passed to substr is oversized and substr clips it.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        f.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return f;
        start = tab + 1;
    }
}

// The row of the file named `name`; empty when there is none.
std::vector<std::string> RowOf(const RunOutput& out, const std::string& name) {
    for (const std::string& line : out.Lines) {
        std::vector<std::string> f = Fields(line);
        // The test for 15 fields comes first, so counter lines and other short lines are skipped
        // before column 3 is read.
        if (f.size() == 15 && f[3] == name) return f;
    }
    return {};
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }

// Last write time as one count of 100-nanosecond units, in UTC; 0 when the query fails, because
// data starts zeroed.
uint64_t ModifiedTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(rtl::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data);
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

class TvrunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(TvrunPath())) << "build the tvrun target first";
        fs::create_directories(dir_.Path() / "sub");
        for (const char* name : {"one.txt", "sub\\two.txt"}) {
            std::ofstream(dir_.Path() / name) << "data";
            // Clears the other attributes, so hidden is known to be off before tvrun touches the
            // files.
            ASSERT_TRUE(SetFileAttributesW((dir_.Path() / name).c_str(), FILE_ATTRIBUTE_NORMAL));
        }
        one_ = dir_ / "one.txt";
        two_ = dir_ / "sub\\two.txt";
        // Stored: set archive and hidden, modified 2001-02-03 04:05:06,
        // recursion on. (Wine shows every file with the archive flag and
        // keeps only hidden and system, so hidden is the flag seen to change.)
        const RunOutput stored = RunTvrun({"--store", "defaults", "--store", "archive=1", "--store", "hidden=1",
                                           "--store", "subdir=1",
                                           "--store", "created=off", "--store", "accessed=off", "--store",
                                           "modified=2001-02-03 04:05:06"});
        ASSERT_EQ(stored.ExitCode, 0u);
    }

    // Constructed before SetUp runs, so the key is saved before the first --store changes it.
    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    testing_support::ScratchDir dir_;
    std::string one_, two_;
};

TEST_F(TvrunTest, SimulationReportsTheChangesAndLeavesTheFilesAlone) {
    const uint64_t before = ModifiedTime(one_);
    const RunOutput out = RunTvrun({"--simulate", dir_.Path().string()});
    EXPECT_EQ(out.ExitCode, 0u);
    // Keeps the indexing from the end below within bounds.
    ASSERT_GE(out.Lines.size(), 6u);
    const std::vector<std::string> row = RowOf(out, "two.txt");
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], dir_ / "sub\\");
    // Only the read-only and hidden places are compared; the archive place depends on the
    // platform.
    EXPECT_EQ(row[5].substr(0, 2), "--");
    EXPECT_EQ(row[6], "-HA---");
    EXPECT_NE(row[10].find("2001"), std::string::npos) << row[10];
    // The counters stand second to last, before the timing line. The two folders are the scratch
    // folder and sub.
    EXPECT_EQ(out.Lines[out.Lines.size() - 2],
              "files: excluded=0 succeeded=2 failed=0; folders: excluded=0 succeeded=2 failed=0");
    // A prefix test, since the figures differ from run to run.
    EXPECT_EQ(out.Lines.back().rfind("elapsed_ms=", 0), 0u) << out.Lines.back();
    EXPECT_NE(out.Lines.back().find(" peak_kb="), std::string::npos);
    EXPECT_EQ(Attributes(one_) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Attributes(two_) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(ModifiedTime(one_), before);
}

TEST_F(TvrunTest, RealRunWritesTheStoredProfile) {
    const RunOutput out = RunTvrun({dir_.Path().string()});
    EXPECT_EQ(out.ExitCode, 0u);
    EXPECT_EQ(out.Lines[out.Lines.size() - 2],
              "files: excluded=0 succeeded=2 failed=0; folders: excluded=0 succeeded=2 failed=0");
    EXPECT_EQ(Attributes(one_) & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Attributes(two_) & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    // The third member of SYSTEMTIME is the weekday, left 0; the day of the month is the fourth.
    // The profile holds local time while file times are UTC, hence the conversion.
    SYSTEMTIME local{2001, 2, 0, 3, 4, 5, 6, 0}, utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME expected{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &expected));
    const uint64_t want = (uint64_t(expected.dwHighDateTime) << 32) | expected.dwLowDateTime;
    // Ten million units make one second, so fractions of a second are left out of the comparison.
    EXPECT_EQ(ModifiedTime(two_) / 10'000'000, want / 10'000'000);
    const std::vector<std::string> row = RowOf(out, "one.txt");
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[6], "-HA---");
}

TEST_F(TvrunTest, SelectionTextAndVanishedItem) {
    const std::string gone = dir_ / "gone.txt";
    const RunOutput out = RunTvrun({"--simulate", "--text", "-99999|-99999|0|" + one_ + "|" + gone + "|"});
    // The vanished item is dropped while the selection is built.
    EXPECT_EQ(out.ExitCode, 0u);
    // The missing file appears in no counter, neither as excluded nor as failed.
    EXPECT_EQ(out.Lines[out.Lines.size() - 2],
              "files: excluded=0 succeeded=1 failed=0; folders: excluded=0 succeeded=0 failed=0");
    ASSERT_EQ(RowOf(out, "one.txt").size(), 15u);
}

TEST_F(TvrunTest, BadArgumentsGiveUsage) {
    const RunOutput out = RunTvrun({"--verb", "7", "x"});
    EXPECT_EQ(out.ExitCode, 2u);
    ASSERT_FALSE(out.Lines.empty());
    // The message is found in Lines whether tvrun prints it to standard output or standard error.
    EXPECT_NE(out.Lines.front().find("bad verb"), std::string::npos);
}

}  // namespace
