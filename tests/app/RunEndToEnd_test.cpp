// TV_TEST_USES_REGISTRY: stores a profile under HKCU\Software\Tervane; the key is put back.
// TV_TEST_TAKES_DESKTOP: the program it starts opens its window and takes the activation.
// Runs of the real program started as the shell extension starts it: the
// stand-in hands over real files, the test answers the window as a user
// would, and then looks at the files, the EXIF date and the report files.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/USelection.h"
#include "rtl/DateTime.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"
#include "tests/app/support/ProgramRun.h"
#include "tests/app/support/UiDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

using testing_support::ScratchDir;

void StoreDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}
void StoreDate(const wchar_t* name, rtl::TDateTime value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tervane\\Properties", name, REG_BINARY, &value,
                              sizeof value),
              ERROR_SUCCESS);
}
void StoreText(const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tervane\\Settings", name, REG_SZ, text.c_str(),
                              DWORD((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

constexpr const wchar_t* kProperties = L"Software\\Tervane\\Properties";
constexpr const wchar_t* kSettings = L"Software\\Tervane\\Settings";

rtl::TDateTime Modified(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(rtl::Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data);
    return FileTimeToLocalDateTime(data.ftLastWriteTime);
}

std::vector<std::string> FilesEndingIn(const std::filesystem::path& folder, const std::string& suffix) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::u8string name = e.path().filename().u8string();
        const std::string text(name.begin(), name.end());
        if (text.ends_with(suffix)) found.push_back(e.path().string());
    }
    return found;
}

class RunEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A stored profile: the photo date and the modified time set to fixed
        // values, nothing else touched; reports exported into a folder.
        StoreDword(kProperties, L"DateTime", 1);
        for (const wchar_t* name : {L"CreatedDate", L"CreatedTime", L"AccessedDate", L"AccessedTime"})
            StoreDword(kProperties, name, 0);
        StoreDword(kProperties, L"ModifiedDate", 1);
        StoreDword(kProperties, L"ModifiedTime", 1);
        StoreDate(L"ModifiedValue", modified_);
        StoreDword(kProperties, L"PhotoDate", 1);
        StoreDword(kProperties, L"PhotoTime", 1);
        StoreDate(L"PhotoValue", photo_);
        StoreDword(kSettings, L"ExportAutoCreate", 1);
        StoreDword(kSettings, L"ShowExportConfirmation", 0);
        StoreDword(kSettings, L"ShowAlwaysReport", 0);
        std::filesystem::create_directory(reports_.Path() / "out");
        StoreText(L"ExportLocation", rtl::Utf8ToWide(reports_ / "out"));

        photoPath_ = files_ / "photo.jpg";
        photoBytes_ = testing_support::PhotoBytes("Canon_40D.jpg");
        testing_support::WriteAll(files_.Path() / "photo.jpg", photoBytes_);
        textPath_ = files_ / "notes.txt";
        testing_support::WriteAll(files_.Path() / "notes.txt", {'n'});
    }

    // Hands the two files over with "Use Saved" (changes pending at once),
    // clicks OK and answers the confirmation, optionally as a simulation.
    void RunWithOk(bool simulate) { RunWithOk(simulate, {photoPath_, textPath_}, L"2 Files, 0 Folders"); }
    void RunWithOk(bool simulate, const std::vector<std::string>& paths, const std::wstring& summary) {
        std::string payload = "-99999|-99999|2|";
        for (const std::string& p : paths) payload += p + "|";
        auto standin = program_run::Standin::Launch(
            {L"--payload", rtl::Utf8ToWide(payload), L"--then", L"wait", L"--exit-wait", L"60000"});
        ASSERT_NE(standin->ProgramId(), 0u) << standin->Value("error");
        const HWND main = ui::WaitForMainWindow(standin->ProgramId());
        ASSERT_NE(main, nullptr);
        if (!summary.empty()) {
            ASSERT_NE(ui::FindControl(main, summary, L"Static"), nullptr);
        }

        ASSERT_TRUE(ui::PostClick(ui::FindControl(main, L"OK", L"Button")));
        const HWND question = ui::WaitForWindow(standin->ProgramId(), L"Processing Confirmation", L"", 10000);
        ASSERT_NE(question, nullptr);
        if (simulate) {
            ASSERT_TRUE(ui::SetCheck(ui::FindControl(question, L"Preview the changes ( Simulation mode )"), 1));
        }
        ASSERT_TRUE(ui::PostClick(ui::FindControl(question, L"OK", L"Button")));
        if (simulate) {
            // A simulation keeps the window open on the reporting tab.
            ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsShown(ui::FindControl(main, L"Details", L"Button")); },
                                      30000));
            EXPECT_TRUE(ui::PressCloseBox(main));
        }
        ASSERT_TRUE(standin->Finish(90000));
        EXPECT_EQ(standin->Value("exit_code"), "0");
    }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    program_run::ProgramLog log_;
    ScratchDir files_, reports_;
    std::string photoPath_, textPath_;
    std::vector<unsigned char> photoBytes_;
    const rtl::TDateTime modified_ = rtl::EncodeDateTime(2019, 1, 2, 3, 4, 5, 0);
    const rtl::TDateTime photo_ = rtl::EncodeDateTime(2020, 5, 6, 7, 8, 9, 0);
};

TEST_F(RunEndToEnd, OkWritesTheProfileAndExportsTheReports) {
    RunWithOk(false);

    EXPECT_EQ(Modified(textPath_), modified_);
    EXPECT_EQ(Modified(photoPath_), modified_);
    rtl::TDateTime date = 0;
    ASSERT_TRUE(ReadExifPhotoDate(photoPath_, date));
    EXPECT_EQ(date, photo_);
    const auto after = testing_support::ReadAll(files_.Path() / "photo.jpg");
    EXPECT_NE(after, photoBytes_);

    const auto summaries = FilesEndingIn(reports_.Path() / "out", " - TV Summary.txt");
    const auto successes = FilesEndingIn(reports_.Path() / "out", " - TV Success.txt");
    ASSERT_EQ(summaries.size(), 1u);
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_TRUE(FilesEndingIn(reports_.Path() / "out", " - TV Failure.txt").empty());
    const auto bytes = testing_support::ReadAll(successes[0]);
    const std::string text(bytes.begin(), bytes.end());
    const auto lines = rtl::SplitString(text, '\n');
    // Three header lines, an empty line, the captions, two rows, and the end.
    ASSERT_EQ(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], "# Tervane - TV Success.txt\r");
    EXPECT_EQ(lines[3], "\r");
    EXPECT_TRUE(lines[4].starts_with("Name - Before\tName - After\tFolder\t")) << lines[4];
    EXPECT_NE(text.find("photo.jpg\tphoto.jpg\t"), std::string::npos);
    EXPECT_NE(text.find("notes.txt\tnotes.txt\t"), std::string::npos);
    EXPECT_EQ(lines[7], "");
    EXPECT_TRUE(log_.Has("StartProcessing: Processing run completed"));
}

TEST_F(RunEndToEnd, ASimulatedRunChangesNothing) {
    const rtl::TDateTime textBefore = Modified(textPath_);
    RunWithOk(true);

    EXPECT_EQ(Modified(textPath_), textBefore);
    EXPECT_EQ(testing_support::ReadAll(files_.Path() / "photo.jpg"), photoBytes_);
    EXPECT_TRUE(std::filesystem::is_empty(reports_.Path() / "out")) << "a simulation exports nothing";
    EXPECT_TRUE(log_.Has("StartProcessing: Confirmation simulation state=True"));
}

TEST_F(RunEndToEnd, AFolderWithSubFoldersIsWalked) {
    StoreDword(kProperties, L"SubDir", 1);
    std::filesystem::create_directories(files_.Path() / "tree" / "sub" / "deeper");
    testing_support::WriteAll(files_.Path() / "tree" / "sub" / "deeper" / "deep.txt", {'d'});
    RunWithOk(false, {files_ / "tree"}, L"");

    EXPECT_EQ(Modified(files_ / "tree\\sub\\deeper\\deep.txt"), modified_);
    EXPECT_EQ(FilesEndingIn(reports_.Path() / "out", " - TV Success.txt").size(), 1u);
}

}  // namespace
