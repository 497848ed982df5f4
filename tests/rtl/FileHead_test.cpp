// Reading a file's head in steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rtl/FileIO.h"
#include "tests/TestSupport.h"

using namespace rtl;
using testing_support::ScratchDir;
using testing_support::WriteAll;

namespace {

// Byte i is (i * 7 + 3) mod 256, so the data starts 3, 10, 17. As 7 is odd, values repeat only
// after 256 bytes, and data shifted by less than that does not compare equal.
std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
    return b;
}

}  // namespace

TEST(FileHeadReader, ReadsInSteps) {
    ScratchDir dir;
    const auto content = Pattern(300000);
    WriteAll(dir.Path() / "a.bin", content);
    TFileHeadReader file;
    ASSERT_TRUE(file.Open(dir / "a.bin"));
    EXPECT_EQ(file.FileSize, 300000);
    // Open finds the size but reads no content yet.
    EXPECT_TRUE(file.Bytes.empty());
    ASSERT_TRUE(file.ReadTo(65536));
    EXPECT_EQ(file.Bytes, std::vector<uint8_t>(content.begin(), content.begin() + 65536));
    EXPECT_FALSE(file.AtEnd);
    // A smaller size reads nothing.
    ASSERT_TRUE(file.ReadTo(100));
    EXPECT_EQ(file.Bytes.size(), 65536u);
    // The argument is a total size counted from the start of the file, so this call adds 65536
    // bytes to those already held.
    ASSERT_TRUE(file.ReadTo(131072));
    EXPECT_EQ(file.Bytes, std::vector<uint8_t>(content.begin(), content.begin() + 131072));
    // Asking for more than the file holds is no error: the reader stops at 300000 bytes and sets
    // AtEnd.
    ASSERT_TRUE(file.ReadTo(1000000));
    EXPECT_TRUE(file.AtEnd);
    EXPECT_EQ(file.Bytes, std::vector<uint8_t>(content.begin(), content.end()));
}

TEST(FileHeadReader, ReadAllAndEmptyFile) {
    ScratchDir dir;
    const auto content = Pattern(200001);
    WriteAll(dir.Path() / "a.bin", content);
    TFileHeadReader file;
    ASSERT_TRUE(file.Open(dir / "a.bin"));
    ASSERT_TRUE(file.ReadTo(10));
    // ReadAll continues after the 10 bytes already read and must not repeat them.
    ASSERT_TRUE(file.ReadAll());
    EXPECT_TRUE(file.AtEnd);
    EXPECT_EQ(file.Bytes, std::vector<uint8_t>(content.begin(), content.end()));

    WriteAll(dir.Path() / "empty.bin", {});
    // The reader is opened again without Close, so the bytes and the AtEnd flag of the previous
    // file must be reset.
    ASSERT_TRUE(file.Open(dir / "empty.bin"));
    EXPECT_TRUE(file.Bytes.empty());
    // AtEnd is set by a read that meets the end, not by Open, even when the file is empty.
    EXPECT_FALSE(file.AtEnd);
    ASSERT_TRUE(file.ReadTo(65536));
    EXPECT_TRUE(file.AtEnd);
    EXPECT_TRUE(file.Bytes.empty());
    EXPECT_EQ(file.FileSize, 0);
}

TEST(FileHeadReader, Errors) {
    ScratchDir dir;
    TFileHeadReader file;
    const TFileResult missing = file.Open(dir / "missing.bin");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Step, TFileStep::fsOpen);
    EXPECT_NE(missing.Message.find("missing.bin"), std::string::npos);
    // Reading a reader that is not open fails without touching anything.
    const TFileResult closed = file.ReadTo(10);
    EXPECT_FALSE(closed);
    EXPECT_EQ(closed.Step, TFileStep::fsRead);
    // A folder exists but cannot be opened as a file.
    EXPECT_FALSE(file.Open(dir.Path().string()));
}

// The file is shared while it is open, and free again after Close.
TEST(FileHeadReader, SharesAndCloses) {
    ScratchDir dir;
    WriteAll(dir.Path() / "a.bin", Pattern(1000));
    TFileHeadReader file;
    ASSERT_TRUE(file.Open(dir / "a.bin"));
    ASSERT_TRUE(file.ReadTo(10));
    std::vector<uint8_t> whole;
    // This opens the file a second time while the reader still holds it.
    EXPECT_TRUE(ReadWholeFile(dir / "a.bin", whole));
    EXPECT_EQ(whole.size(), 1000u);
    file.Close();
    std::error_code ec;
    // On Windows a handle left open can block the removal, so this checks that Close let go of the
    // file. With the error code a failure is reported and not thrown.
    EXPECT_TRUE(std::filesystem::remove(dir.Path() / "a.bin", ec)) << ec.message();
}
