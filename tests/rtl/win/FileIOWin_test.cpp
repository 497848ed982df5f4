#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rtl/FileIO.h"
#include "rtl/FileIOFaults.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "tests/TestSupport.h"

using namespace rtl;
using testing_support::ReadAll;
using testing_support::ScratchDir;
using testing_support::WriteAll;

namespace {

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Utf8ToWide(path).c_str()); }

size_t EntryCount(const ScratchDir& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
    return n;
}

constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

TEST(FileIOWin, HiddenSystemFileIsReplacedAndKeepsItsAttributes) {
    for (bool moveFallback : {false, true}) {
        ScratchDir dir;
        const std::string name = dir / "hidden.jpg";
        WriteAll(dir.Path() / "hidden.jpg", {1, 2, 3});
        ASSERT_TRUE(SetFileAttributesW(Utf8ToWide(name).c_str(), kHiddenSystem));
        TFileFaults faults;
        faults.SimulateReplaceUnsupported = moveFallback;
        const TFileFaultScope injected(faults);
        const TFileResult r = ReplaceFileContent(name, std::vector<uint8_t>{9, 8, 7, 6});
        ASSERT_TRUE(r.Ok) << r.Message;
        EXPECT_EQ(ReadAll(dir.Path() / "hidden.jpg"), (std::vector<unsigned char>{9, 8, 7, 6}));
        EXPECT_EQ(Attributes(name) & kHiddenSystem, kHiddenSystem) << moveFallback;
        EXPECT_EQ(EntryCount(dir), 1u);
    }
}

TEST(FileIOWin, FailureLeavesHiddenOriginalIdenticalAndNoTempFile) {
    for (TFileStep step : {TFileStep::fsCreateTemp, TFileStep::fsWrite, TFileStep::fsFlush, TFileStep::fsReplace}) {
        ScratchDir dir;
        const std::string name = dir / "keep.jpg";
        const std::vector<unsigned char> original(4096, 0x5A);
        WriteAll(dir.Path() / "keep.jpg", original);
        ASSERT_TRUE(SetFileAttributesW(Utf8ToWide(name).c_str(), kHiddenSystem | FILE_ATTRIBUTE_READONLY));
        TReplaceOptions options;
        options.OverwriteReadOnly = true;
        TFileFaults faults;
        faults.FailAt = step;
        const TFileFaultScope injected(faults);
        EXPECT_FALSE(ReplaceFileContent(name, std::vector<uint8_t>(10, 1), options).Ok);
        EXPECT_EQ(ReadAll(dir.Path() / "keep.jpg"), original) << int(step);
        EXPECT_EQ(Attributes(name) & (kHiddenSystem | FILE_ATTRIBUTE_READONLY),
                  kHiddenSystem | FILE_ATTRIBUTE_READONLY) << int(step);
        EXPECT_EQ(EntryCount(dir), 1u) << int(step);
    }
}

TEST(FileIOWin, ReadOnlyFlagIsRestoredAfterAnAllowedReplace) {
    for (bool moveFallback : {false, true}) {
        ScratchDir dir;
        const std::string name = dir / "ro.jpg";
        WriteAll(dir.Path() / "ro.jpg", {1});
        ASSERT_TRUE(SetFileAttributesW(Utf8ToWide(name).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        TReplaceOptions options;
        options.OverwriteReadOnly = true;
        TFileFaults faults;
        faults.SimulateReplaceUnsupported = moveFallback;
        const TFileFaultScope injected(faults);
        const TFileResult r = ReplaceFileContent(name, std::vector<uint8_t>{4, 5}, options);
        ASSERT_TRUE(r.Ok) << r.Message;
        EXPECT_EQ(ReadAll(dir.Path() / "ro.jpg"), (std::vector<unsigned char>{4, 5}));
        EXPECT_TRUE(Attributes(name) & FILE_ATTRIBUTE_READONLY);
        EXPECT_TRUE(Attributes(name) & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(EntryCount(dir), 1u);
    }
}

TEST(FileIOWin, LongPathsAndLongNamesWork) {
    ScratchDir dir;
    std::string folder = dir / std::string(120, 'a');
    folder += "\\" + std::string(120, 'b');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Utf8ToWide(dir / std::string(120, 'a'))).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Utf8ToWide(folder)).c_str(), nullptr));
    // A name at the length limit: the temporary file must not be longer.
    const std::string name = folder + "\\" + std::string(251, 'c') + ".jpg";
    ASSERT_GT(name.size(), size_t(MAX_PATH));
    {
        FileHandle h(CreateFileW((L"\\\\?\\" + Utf8ToWide(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(h.IsValid());
    }
    ASSERT_TRUE(ReplaceFileContent(name, std::vector<uint8_t>{1, 2, 3}).Ok);
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadWholeFile(name, got).Ok);
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3}));
}

// A replace that moved the original to its backup name and failed, or that
// reported success but left the new content under another name, puts the
// original back, read-only again when it was; when that move fails too, the
// result names where it is.
TEST(FileIOWin, OriginalMovedAsideIsPutBackOrNamed) {
    for (int c = 0; c < 8; ++c) {
        const bool elsewhere = (c & 4) != 0, failMoveBack = (c & 2) != 0, readOnly = (c & 1) != 0;
        SCOPED_TRACE(std::string(elsewhere ? "new content elsewhere" : "moved to backup") +
                     (failMoveBack ? ", move back fails" : "") + (readOnly ? ", read-only" : ""));
        ScratchDir dir;
        const std::string name = dir / "photo.jpg";
        WriteAll(dir.Path() / "photo.jpg", {1, 2, 3});
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesW(Utf8ToWide(name).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        TFileFaults faults;
        faults.SimulateMovedToBackup = !elsewhere;
        faults.SimulateReplaceElsewhere = elsewhere;
        faults.FailMoveBack = failMoveBack;
        const TFileFaultScope injected(faults);
        TReplaceOptions options;
        options.OverwriteReadOnly = true;
        const TFileResult r = ReplaceFileContent(name, std::vector<uint8_t>{4, 5}, options);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.Step, TFileStep::fsReplace);
        if (elsewhere) {
            EXPECT_NE(r.Message.find("is not the new one"), std::string::npos) << r.Message;
            std::filesystem::remove(std::filesystem::u8path(name + ".elsewhere"));
        }
        // No temporary copy of the new content stays behind.
        EXPECT_EQ(EntryCount(dir), 1u);
        if (!failMoveBack) {
            EXPECT_TRUE(r.OriginalNowAt.empty());
            EXPECT_EQ(ReadAll(dir.Path() / "photo.jpg"), (std::vector<unsigned char>{1, 2, 3}));
            EXPECT_EQ(Attributes(name) & FILE_ATTRIBUTE_READONLY, readOnly ? DWORD(FILE_ATTRIBUTE_READONLY) : 0u);
            SetFileAttributesW(Utf8ToWide(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            continue;
        }
        ASSERT_FALSE(r.OriginalNowAt.empty());
        EXPECT_EQ(Attributes(name), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadAll(std::filesystem::u8path(r.OriginalNowAt)), (std::vector<unsigned char>{1, 2, 3}));
        EXPECT_EQ(std::filesystem::u8path(r.OriginalNowAt).parent_path(),
                  std::filesystem::u8path(name).parent_path());
        EXPECT_NE(r.Message.find("The original file is now \"" + r.OriginalNowAt + "\"."), std::string::npos);
        SetFileAttributesW(Utf8ToWide(r.OriginalNowAt).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A path given in other letter case names the same file where names match
// without regard to case: the replace succeeds whichever case the new file
// keeps.
TEST(FileIOWin, PathInOtherLetterCaseIsReplaced) {
    ScratchDir dir;
    WriteAll(dir.Path() / "Photo.JPG", {1, 2, 3});
    const TFileResult r = ReplaceFileContent(dir / "photo.jpg", std::vector<uint8_t>{4, 5});
    ASSERT_TRUE(r) << r.Message;
    EXPECT_EQ(EntryCount(dir), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(ReadAll(entry.path()), (std::vector<unsigned char>{4, 5}));
}
