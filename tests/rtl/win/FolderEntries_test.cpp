#include "rtl/win/FolderEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

using rtl::FolderEntries;
using testing_support::ScratchDir;
using testing_support::WriteAll;

namespace {

std::vector<std::string> Names(FolderEntries& entries) {
    std::vector<std::string> names;
    for (const WIN32_FIND_DATAW& entry : entries) {
        EXPECT_NE(entry.cFileName[0], L'\0');
        names.push_back(entries.Name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FolderEntries, ListsEveryEntryButTheDots) {
    ScratchDir dir;
    WriteAll(dir.Path() / "b.txt", {1});
    WriteAll(std::filesystem::u8path(dir / "\xC3\xA9t\xC3\xA9.jpg"), {2});
    std::filesystem::create_directory(dir.Path() / "sub");
    // With and without the trailing delimiter.
    const std::string withDelimiter = dir / "";
    for (const std::string& folder : {withDelimiter, withDelimiter.substr(0, withDelimiter.size() - 1)}) {
        FolderEntries entries(folder);
        EXPECT_EQ(Names(entries), (std::vector<std::string>{"b.txt", "sub", "\xC3\xA9t\xC3\xA9.jpg"})) << folder;
        EXPECT_TRUE(entries.AtEnd());
        EXPECT_TRUE(entries.Ok());
        EXPECT_EQ(entries.Error(), DWORD(ERROR_SUCCESS));
    }
}

TEST(FolderEntries, AnEmptyFolderIsNoFailure) {
    ScratchDir dir;
    FolderEntries entries(dir / "");
    EXPECT_TRUE(entries.AtEnd());
    EXPECT_TRUE(entries.Ok());
    EXPECT_FALSE(entries.OpenFailed());
    EXPECT_EQ(entries.begin(), entries.end());
}

TEST(FolderEntries, AFolderThatIsNotThereCannotBeListed) {
    ScratchDir dir;
    WriteAll(dir.Path() / "file.txt", {1});
    for (const char* name : {"missing", "file.txt"}) {
        FolderEntries entries(dir / name);
        EXPECT_TRUE(entries.AtEnd()) << name;
        EXPECT_FALSE(entries.Ok()) << name;
        EXPECT_TRUE(entries.OpenFailed()) << name;
        EXPECT_NE(entries.Error(), DWORD(ERROR_SUCCESS)) << name;
    }
}

TEST(FolderEntries, ClosingEarlyEndsWithoutError) {
    ScratchDir dir;
    WriteAll(dir.Path() / "a.txt", {1});
    WriteAll(dir.Path() / "b.txt", {1});
    FolderEntries entries(dir / "");
    ASSERT_FALSE(entries.AtEnd());
    entries.Close();
    EXPECT_TRUE(entries.AtEnd());
    EXPECT_TRUE(entries.Ok());
    entries.Next();  // harmless once ended
    EXPECT_TRUE(entries.AtEnd());
}
