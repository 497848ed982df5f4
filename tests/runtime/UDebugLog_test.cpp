// TV_TEST_USES_REGISTRY: changes HKCU\Software\Tervane\DebugEnabled and puts it back.
#include "runtime/UDebugLog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <regex>
#include <stdexcept>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Registry.h"
#include "tests/TestSupport.h"

using testing_support::ScratchDir;

namespace {

const wchar_t* const kKey = L"Software\\Tervane";
const wchar_t* const kSwitch = L"DebugEnabled";
const std::string kBanner =
    "\r\n---------------------------\r\nnew instance started\r\n---------------------------\r\n\r\n";

// A registry value as raw type and bytes.
struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

std::optional<RawValue> ReadRaw() {
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kSwitch, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    RawValue v{type, std::vector<BYTE>(size)};
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kSwitch, RRF_RT_ANY | RRF_NOEXPAND, &type, v.data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    v.data.resize(size);
    return v;
}

bool KeyExists() { return rtl::Registry().KeyExists("\\Software\\Tervane"); }

void SetSwitch(DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

std::optional<std::wstring> Environment(const wchar_t* name) {
    wchar_t buf[32768];
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring(buf, n);
}

// Each test: its own TEMP (a scratch folder), the log's lock, and the switch
// put back as it was found.
class DebugLogTest : public ::testing::Test {
protected:
    DebugLogTest() : savedTemp_(Environment(L"TEMP")), keyExisted_(KeyExists()), savedSwitch_(ReadRaw()) {
        SetTemp(scratch_.Path().wstring());
        DebugLogStartup();
    }
    ~DebugLogTest() override {
        DebugLogFinalize();
        DebugLogShutdown();
        SetEnvironmentVariableW(L"TEMP", savedTemp_ ? savedTemp_->c_str() : nullptr);
        if (!keyExisted_)
            RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        else if (savedSwitch_)
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch, savedSwitch_->type, savedSwitch_->data.data(),
                            DWORD(savedSwitch_->data.size()));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch);
    }

    static void SetTemp(const std::wstring& value) { ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", value.c_str())); }

    std::filesystem::path LogFile() const { return scratch_.Path() / "Tervane" / "tvmain-debug.txt"; }
    std::string LogText() const {
        const std::vector<unsigned char> bytes = testing_support::ReadAll(LogFile());
        return std::string(bytes.begin(), bytes.end());
    }
    // The log's text after `start` with every line's time stamp replaced by "T".
    std::string LinesAfter(size_t start) const {
        static const std::regex stamp("(^|\n)\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d ");
        return std::regex_replace(LogText().substr(start), stamp, "$1T ");
    }

    void StartLogging() {
        SetSwitch(1);
        DebugLogInitialize();
        ASSERT_TRUE(IsDebugLogEnabled());
    }

    ScratchDir scratch_;

private:
    std::optional<std::wstring> savedTemp_;
    bool keyExisted_;
    std::optional<RawValue> savedSwitch_;
};

}  // namespace

TEST(DebugLogFormat, TimestampUsesTheUsersTimeSeparator) {
    const rtl::TDateTime v = rtl::EncodeDateTime(2026, 1, 5, 16, 5, 9, 999);
    EXPECT_EQ(FormatLogTimestamp(v), "05.01.2026 16:05:09");
    const std::string saved = rtl::DefaultFormatSettings().TimeSeparator;
    rtl::DefaultFormatSettings().TimeSeparator = ".";
    EXPECT_EQ(FormatLogTimestamp(v), "05.01.2026 16.05.09");
    rtl::DefaultFormatSettings().TimeSeparator = saved;
    EXPECT_EQ(FormatLogTimestamp(rtl::EncodeDateTime(999, 12, 31, 0, 0, 0, 0)), "31.12.0999 00:00:00");
}

TEST(DebugLogFormat, LineShapes) {
    const rtl::TDateTime t = rtl::EncodeDateTime(2026, 1, 5, 16, 5, 9, 0);
    EXPECT_EQ(FormatDebugLogLine(t, "", "msg", "ScanFolder"), "05.01.2026 16:05:09 ScanFolder: msg\r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "WARNING", "msg", "ScanFolder"),
              "05.01.2026 16:05:09 ScanFolder: WARNING msg\r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "ERROR", "msg", ""), "05.01.2026 16:05:09 ERROR msg\r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "", "msg", ""), "05.01.2026 16:05:09 msg\r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "  NOTE ", "msg", "R"), "05.01.2026 16:05:09 R: NOTE msg\r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "   ", "msg", "R"), "05.01.2026 16:05:09 R: msg\r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "", "", "R"), "05.01.2026 16:05:09 R: \r\n");
    EXPECT_EQ(FormatDebugLogLine(t, "", "a\r\nb", "R"), "05.01.2026 16:05:09 R: a\r\nb\r\n");
}

TEST_F(DebugLogTest, AMissingSwitchIsCreatedAsZeroAndNoFileWritten) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch);
    DebugLogInitialize();
    EXPECT_FALSE(IsDebugLogEnabled());
    const std::optional<RawValue> v = ReadRaw();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, DWORD(REG_DWORD));
    EXPECT_EQ(v->data, (std::vector<BYTE>{0, 0, 0, 0}));
    DebugLogInfo("nothing", "Test");
    EXPECT_FALSE(std::filesystem::exists(scratch_.Path() / "Tervane"));
}

TEST_F(DebugLogTest, ATextSwitchLeavesTheLogOff) {
    const wchar_t one[] = L"1";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kSwitch, REG_SZ, one, sizeof one), ERROR_SUCCESS);
    DebugLogInitialize();
    EXPECT_FALSE(IsDebugLogEnabled());
    DebugLogWarning("nothing", "Test");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(ReadRaw()->type, DWORD(REG_SZ));  // left as it was
}

TEST_F(DebugLogTest, ZeroLeavesTheLogOff) {
    SetSwitch(0);
    DebugLogInitialize();
    EXPECT_FALSE(IsDebugLogEnabled());
    DebugLogError("nothing", nullptr, "Test");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DebugLogTest, OneWritesTheBannerAndTheStartLines) {
    StartLogging();
    const std::string text = LogText();
    ASSERT_EQ(text.substr(0, kBanner.size()), kBanner);
    const std::string path = rtl::WideToUtf8(scratch_.Path().wstring()) + "\\Tervane\\tvmain-debug.txt";
    EXPECT_EQ(GetDebugLogPath(), path);
    EXPECT_EQ(LinesAfter(kBanner.size()),
              "T DebugLogInitialize: Debug logging initialized\r\n"
              "T DebugLogInitialize: Process ID: " +
                  std::to_string(GetCurrentProcessId()) +
                  "\r\n"
                  "T DebugLogInitialize: Log file: " +
                  path + "\r\n");
    DebugLogFinalize();
    EXPECT_FALSE(IsDebugLogEnabled());
    EXPECT_EQ(LinesAfter(text.size()), "T DebugLogFinalize: Debug logging finalized\r\n");
}

TEST_F(DebugLogTest, ATempWithATrailingDelimiterGetsNoSecondOne) {
    SetTemp(scratch_.Path().wstring() + L"\\");
    EXPECT_EQ(GetDebugLogPath(), rtl::WideToUtf8(scratch_.Path().wstring()) + "\\Tervane\\tvmain-debug.txt");
    StartLogging();
    EXPECT_TRUE(std::filesystem::exists(LogFile()));
}

TEST_F(DebugLogTest, AStartAppendsToAnExistingLog) {
    std::filesystem::create_directories(LogFile().parent_path());
    testing_support::WriteAll(LogFile(), {'o', 'l', 'd', '\r', '\n'});
    StartLogging();
    const std::string text = LogText();
    EXPECT_EQ(text.substr(0, 5 + kBanner.size()), "old\r\n" + kBanner);
    // A second start adds its banner after the lines of the first.
    DebugLogFinalize();
    const std::string first = LogText();
    StartLogging();
    EXPECT_EQ(LogText().substr(0, first.size()), first);
    EXPECT_EQ(LogText().substr(first.size(), kBanner.size()), kBanner);
}

TEST_F(DebugLogTest, LinesOfEachLevel) {
    StartLogging();
    const size_t start = LogText().size();
    DebugLogInfo("plain", "Routine");
    DebugLogWarning("careful", "ScanFolder");
    DebugLogError("failed", nullptr, "Load");
    const rtl::EConvertError convert("not a date");
    DebugLogError("bad value", &convert, "Parse");
    const std::runtime_error other("boom");
    DebugLogError("other", &other, "Run");
    DebugLogInfo("no routine", "");
    DebugLogWrite("   ", "blank level", "R");
    DebugLogWrite(" NOTE ", "padded level", "R");
    DebugLogInfo("", "Empty");
    EXPECT_EQ(LinesAfter(start),
              "T Routine: plain\r\n"
              "T ScanFolder: WARNING careful\r\n"
              "T Load: ERROR failed: unknown exception\r\n"
              "T Parse: ERROR bad value: EConvertError - not a date\r\n"
              "T Run: ERROR other: std::exception - boom\r\n"
              "T no routine\r\n"
              "T R: blank level\r\n"
              "T R: NOTE padded level\r\n"
              "T Empty: \r\n");
}

TEST_F(DebugLogTest, CallsBeforeInitialiseAndAfterFinaliseWriteNothing) {
    SetSwitch(1);
    DebugLogInfo("early", "Test");
    DebugLogWarning("early", "Test");
    DebugLogError("early", nullptr, "Test");
    EXPECT_FALSE(IsDebugLogEnabled());
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    DebugLogInitialize();
    DebugLogFinalize();
    const std::string text = LogText();
    DebugLogInfo("late", "Test");
    DebugLogError("late", nullptr, "Test");
    DebugLogFinalize();
    EXPECT_EQ(LogText(), text);
    EXPECT_EQ(text.find("late"), std::string::npos);
}

TEST_F(DebugLogTest, AReadOnlyLogSwitchesLoggingOff) {
    StartLogging();
    const std::wstring file = LogFile().wstring();
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        rtl::FileHandle probe(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (probe.IsValid()) {
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            GTEST_SKIP() << "this system opens read-only files for writing (Wine run as root)";
        }
    }
    const std::string text = LogText();
    DebugLogWarning("cannot be written", "Test");
    EXPECT_FALSE(IsDebugLogEnabled());
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    DebugLogWarning("stays off", "Test");
    EXPECT_EQ(LogText(), text);
}

TEST_F(DebugLogTest, ALogHeldByAnotherProgramSwitchesLoggingOff) {
    StartLogging();
    const std::string text = LogText();
    {
        // Open without sharing, as a program that locks the file would.
        rtl::FileHandle holder(
            CreateFileW(LogFile().wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.IsValid());
        DebugLogInfo("cannot be written", "Test");
        EXPECT_FALSE(IsDebugLogEnabled());
    }
    DebugLogWarning("stays off", "Test");
    EXPECT_EQ(LogText(), text);
}

TEST_F(DebugLogTest, ADeletedLogIsCreatedAgain) {
    StartLogging();
    ASSERT_TRUE(std::filesystem::remove(LogFile()));
    DebugLogInfo("after delete", "Test");
    EXPECT_EQ(LinesAfter(0), "T Test: after delete\r\n");
}

TEST_F(DebugLogTest, NoTempNoLog) {
    SetEnvironmentVariableW(L"TEMP", nullptr);
    EXPECT_EQ(GetDebugLogPath(), "");
    SetSwitch(1);
    DebugLogInitialize();
    EXPECT_FALSE(IsDebugLogEnabled());
}

TEST_F(DebugLogTest, AFolderThatCannotBeCreatedLeavesTheLogOff) {
    // TEMP names a file, so its "Tervane" folder cannot be made.
    testing_support::WriteAll(scratch_.Path() / "plain-file", {'x'});
    SetTemp((scratch_.Path() / "plain-file").wstring());
    SetSwitch(1);
    DebugLogInitialize();
    EXPECT_FALSE(IsDebugLogEnabled());
    DebugLogWarning("nothing", "Test");
    EXPECT_EQ(testing_support::ReadAll(scratch_.Path() / "plain-file"), std::vector<unsigned char>{'x'});
}

TEST(DebugLogLock, WithoutTheStartUpStepNothingHappens) {
    DebugLogShutdown();
    DebugLogInitialize();
    EXPECT_FALSE(IsDebugLogEnabled());
    DebugLogInfo("x", "y");
    DebugLogFinalize();
}
