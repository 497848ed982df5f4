/*
 * Tests reading whole files and replacing a file's content so that a failure leaves the old
 * content in place. Bytes makes content that differs by seed, and EntryCount shows whether a
 * replacement left an extra file in the folder. Failures are checked through the returned result,
 * which names the step that failed and carries a message. Some of them come from real conditions,
 * such as a missing or read-only file, and others are injected through a fault scope.
 */
#include "rtl/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rtl/FileIOFaults.h"
#include "tests/TestSupport.h"

using namespace rtl;
using testing_support::ReadAll;
using testing_support::ScratchDir;
using testing_support::WriteAll;

namespace {

// Byte i is (i * 31 + seed) mod 256; seeds that differ modulo 256 give different bytes at each
// position.
std::vector<unsigned char> Bytes(size_t n, unsigned seed) {
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
    return b;
}

size_t EntryCount(const ScratchDir& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
    return n;
}

}  // namespace

TEST(FileIO, ReadsWholeFiles) {
    ScratchDir dir;
    for (size_t size : {size_t(0), size_t(1), size_t(65536), size_t(200001)}) {
        const auto want = Bytes(size, 7);
        WriteAll(dir / "f.bin", want);
        // Old bytes in the buffer must be replaced, not appended to, also when the file is empty.
        std::vector<uint8_t> got{1, 2, 3};
        ASSERT_TRUE(ReadWholeFile(dir / "f.bin", got)) << size;
        EXPECT_EQ(got, want) << size;
    }
}

TEST(FileIO, ReadOfMissingFileFails) {
    ScratchDir dir;
    std::vector<uint8_t> got{1};
    const TFileResult r = ReadWholeFile(dir / "none.bin", got);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Step, TFileStep::fsOpen);
    EXPECT_NE(r.ErrorCode, 0u);
    EXPECT_NE(r.Message.find("none.bin"), std::string::npos) << r.Message;
    // A failed read clears the buffer, so the caller cannot take the earlier byte for content.
    EXPECT_TRUE(got.empty());
}

TEST(FileIO, NotFoundMeansNothingIsThere) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "folder");
    std::vector<uint8_t> got;
    EXPECT_TRUE(ReadWholeFile(dir / "none.bin", got).NotFound());
    // A missing parent folder counts as not found, just like a missing file.
    EXPECT_TRUE(ReadWholeFile(dir / "no folder/none.bin", got).NotFound());
    EXPECT_TRUE(ReplaceFileContent(dir / "none.jpg", Bytes(10, 1)).NotFound());
    // A folder is there, so reading it as a file fails for another reason.
    const TFileResult folder = ReadWholeFile(dir / "folder", got);
    EXPECT_FALSE(folder.Ok);
    EXPECT_FALSE(folder.NotFound()) << folder.Message;
    const TFileResult replaced = ReplaceFileContent(dir / "folder", Bytes(10, 1));
    EXPECT_FALSE(replaced.Ok);
    EXPECT_FALSE(replaced.NotFound()) << replaced.Message;
    // A default result describes no failure, so it must not claim that a file is missing.
    EXPECT_FALSE(TFileResult{}.NotFound());
}

TEST(FileIO, ReplaceWritesNewContentAndLeavesNothingBehind) {
    ScratchDir dir;
    // The name is UTF-8 with a non-ASCII letter; u8path turns the same bytes into a native path
    // for the helpers.
    const std::string name = dir / "photo \xC3\xA9.jpg";
    WriteAll(std::filesystem::u8path(name), Bytes(5000, 1));
    // The file grows from 5000 to 100000 bytes, becomes empty and then gets 3 bytes, so neither
    // old length nor old content may show through.
    for (size_t size : {size_t(100000), size_t(0), size_t(3)}) {
        const auto next = Bytes(size, unsigned(size));
        const TFileResult r = ReplaceFileContent(name, next);
        ASSERT_TRUE(r.Ok) << r.Message;
        EXPECT_EQ(ReadAll(std::filesystem::u8path(name)), next);
        EXPECT_EQ(EntryCount(dir), 1u);
    }
}

TEST(FileIO, ReplaceOfMissingFileFails) {
    ScratchDir dir;
    const TFileResult r = ReplaceFileContent(dir / "none.jpg", Bytes(10, 1));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Step, TFileStep::fsOpen);
    // Replacing needs an existing file: the call must neither create the target nor leave a
    // temporary file.
    EXPECT_EQ(EntryCount(dir), 0u);
}

TEST(FileIO, FailureAtAnyStepKeepsTheOriginal) {
    for (TFileStep step : {TFileStep::fsCreateTemp, TFileStep::fsWrite, TFileStep::fsFlush, TFileStep::fsReplace}) {
        // Each step gets a fresh folder, so an entry left by one pass cannot affect the count in
        // the next.
        ScratchDir dir;
        const auto original = Bytes(70000, 3);
        WriteAll(dir / "a.jpg", original);
        TFileFaults faults;
        faults.FailAt = step;
        // The faults stay active until the end of this pass. The original is written before the
        // scope starts.
        const TFileFaultScope injected(faults);
        const TFileResult r = ReplaceFileContent(dir / "a.jpg", Bytes(1000, 9));
        EXPECT_FALSE(r.Ok) << int(step);
        EXPECT_EQ(r.Step, step);
        EXPECT_FALSE(r.Message.empty());
        EXPECT_EQ(ReadAll(dir / "a.jpg"), original) << int(step);
        EXPECT_EQ(EntryCount(dir), 1u) << int(step);
    }
}

TEST(FileIO, ReadOnlyOriginalIsRefusedUnlessAsked) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    const auto original = Bytes(100, 1);
    WriteAll(dir / "ro.jpg", original);
    // Removing the write permissions makes the file read-only; on Windows this sets the read-only
    // attribute.
    fs::permissions(dir / "ro.jpg", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    TFileResult r = ReplaceFileContent(dir / "ro.jpg", Bytes(50, 2));
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find("read-only"), std::string::npos) << r.Message;
    EXPECT_EQ(ReadAll(dir / "ro.jpg"), original);
    // The refusal must not leave a temporary file either.
    EXPECT_EQ(EntryCount(dir), 1u);

    TReplaceOptions options;
    options.OverwriteReadOnly = true;
    r = ReplaceFileContent(dir / "ro.jpg", Bytes(50, 2), options);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(ReadAll(dir / "ro.jpg"), Bytes(50, 2));
    // The option permits the replacement but does not unlock the file: the new content is
    // read-only again afterwards.
    EXPECT_EQ(fs::status(dir / "ro.jpg").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(EntryCount(dir), 1u);
}
