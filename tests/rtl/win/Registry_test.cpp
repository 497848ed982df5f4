#include "rtl/win/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rtl/Utf.h"

using rtl::Registry;

namespace {

// A key of its own below HKCU\Software, removed with everything in it.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        std::random_device rd;
        base_ = "\\Software\\TervaneRegistryTest-" + std::to_string(rd());
    }
    ~RegistryTest() override { Registry().DeleteTree(base_); }
    std::string base_;
};

}  // namespace

TEST_F(RegistryTest, OpensCreatesAndClosesKeys) {
    Registry reg;
    EXPECT_FALSE(reg.OpenKey(base_ + "\\A", false));
    EXPECT_FALSE(reg.IsOpen());
    EXPECT_FALSE(reg.KeyExists(base_));
    ASSERT_TRUE(reg.OpenKey(base_ + "\\A\\B", true));  // parents too
    EXPECT_TRUE(reg.IsOpen());
    EXPECT_EQ(reg.CurrentPath(), base_.substr(1) + "\\A\\B");
    EXPECT_TRUE(reg.KeyExists(base_ + "\\A"));
    // A path without a leading "\" goes from the open key.
    ASSERT_TRUE(reg.OpenKey("C", true));
    EXPECT_EQ(reg.CurrentPath(), base_.substr(1) + "\\A\\B\\C");
    EXPECT_TRUE(reg.KeyExists(base_ + "\\A\\B\\C"));
    reg.CloseKey();
    EXPECT_FALSE(reg.IsOpen());
    EXPECT_EQ(reg.CurrentPath(), "");
    // With no key open it goes from the root.
    EXPECT_TRUE(reg.KeyExists(base_.substr(1) + "\\A\\B\\C\\"));
    // A failed open leaves no key open, so nothing lands in the old one.
    ASSERT_TRUE(reg.OpenKey(base_ + "\\A", false));
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_FALSE(reg.IsOpen());
    EXPECT_FALSE(reg.WriteInteger("Lost", 1));
    EXPECT_EQ(reg.ReadInteger("Lost"), std::nullopt);
    EXPECT_FALSE(reg.ValueExists("Lost"));
    EXPECT_TRUE(reg.ValueNames().empty());
    EXPECT_TRUE(reg.KeyNames().empty());
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(RegistryTest, ReadsAndWritesEachType) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(base_, true));
    EXPECT_TRUE(reg.WriteInteger("Int", -5));
    EXPECT_TRUE(reg.WriteString("Text", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"));
    EXPECT_TRUE(reg.WriteString("Empty", ""));
    EXPECT_TRUE(reg.WriteBinary("Bytes", {1, 2, 0, 255}));
    EXPECT_TRUE(reg.WriteDate("Date", 46027.6704861111));

    EXPECT_EQ(reg.ValueType("Int"), DWORD(REG_DWORD));
    EXPECT_EQ(reg.ValueType("Text"), DWORD(REG_SZ));
    EXPECT_EQ(reg.ValueType("Date"), DWORD(REG_BINARY));
    EXPECT_EQ(reg.ValueType("Missing"), std::nullopt);
    EXPECT_EQ(reg.ReadInteger("Int"), -5);
    EXPECT_EQ(reg.ReadString("Text"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(reg.ReadBinary("Bytes"), (std::vector<uint8_t>{1, 2, 0, 255}));
    EXPECT_EQ(reg.ReadDate("Date"), 46027.6704861111);

    // Reopened from scratch, the values are still there.
    Registry other;
    ASSERT_TRUE(other.OpenKey(base_, false));
    EXPECT_EQ(other.ReadInteger("Int"), -5);
}

TEST_F(RegistryTest, AValueOfAnotherTypeCountsAsMissing) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(base_, true));
    reg.WriteString("S", "1");
    reg.WriteInteger("I", 1);
    reg.WriteBinary("B4", {0, 0, 0, 0});
    EXPECT_TRUE(reg.ValueExists("S"));
    EXPECT_EQ(reg.ReadInteger("S"), std::nullopt);
    EXPECT_EQ(reg.ReadString("I"), std::nullopt);
    EXPECT_EQ(reg.ReadBinary("I"), std::nullopt);
    EXPECT_EQ(reg.ReadDate("B4"), std::nullopt);  // not 8 bytes
    EXPECT_EQ(reg.ReadInteger("B4"), std::nullopt);
    EXPECT_EQ(reg.ReadInteger("Missing"), std::nullopt);
}

TEST_F(RegistryTest, ListsAndDeletesValues) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(base_, true));
    reg.WriteInteger("One", 1);
    reg.WriteInteger("Two", 2);
    std::vector<std::string> names = reg.ValueNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(reg.DeleteValue("One"));
    EXPECT_FALSE(reg.ValueExists("One"));
    EXPECT_FALSE(reg.DeleteValue("One"));
    EXPECT_EQ(reg.LastStatus(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.ValueNames(), std::vector<std::string>{"Two"});
    EXPECT_TRUE(reg.WriteInteger("Three", 3));
    EXPECT_EQ(reg.LastStatus(), ERROR_SUCCESS);
    reg.CloseKey();
    EXPECT_FALSE(reg.WriteInteger("Four", 4));
    EXPECT_EQ(reg.LastStatus(), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, AKeyThatCannotOpenKeepsTheReason) {
    Registry reg;
    EXPECT_FALSE(reg.OpenKey(base_ + "\\Missing", false));
    EXPECT_EQ(reg.LastStatus(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(reg.OpenKey(base_ + "\\Missing", true));
    EXPECT_EQ(reg.LastStatus(), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SubKeysAndDeletion) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(base_ + "\\Parent\\Child", true));
    reg.WriteInteger("v", 1);
    ASSERT_TRUE(reg.OpenKey(base_ + "\\Parent\\Sibling", true));
    EXPECT_FALSE(reg.HasSubKeys());
    ASSERT_TRUE(reg.OpenKey(base_ + "\\Parent", false));
    EXPECT_TRUE(reg.HasSubKeys());
    std::vector<std::string> keys = reg.KeyNames();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Child", "Sibling"}));
    reg.CloseKey();

    // A key with sub-keys stays; one without goes, values and all.
    EXPECT_FALSE(reg.DeleteKey(base_ + "\\Parent"));
    EXPECT_TRUE(reg.KeyExists(base_ + "\\Parent"));
    EXPECT_TRUE(reg.DeleteKey(base_ + "\\Parent\\Child"));
    EXPECT_FALSE(reg.KeyExists(base_ + "\\Parent\\Child"));
    EXPECT_FALSE(reg.DeleteKey(base_ + "\\Parent\\Child"));

    // A whole tree goes at once.
    ASSERT_TRUE(reg.OpenKey(base_ + "\\Parent\\Sibling\\Deep", true));
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteTree(base_ + "\\Parent"));
    EXPECT_FALSE(reg.KeyExists(base_ + "\\Parent"));
    EXPECT_FALSE(reg.DeleteTree(base_ + "\\Parent"));
    EXPECT_FALSE(reg.DeleteTree(""));  // never the root's content
    EXPECT_TRUE(reg.KeyExists(base_));
}

TEST(RegKey, ClosesOnceAndMoves) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &raw), ERROR_SUCCESS);
    rtl::RegKey a(raw);
    rtl::RegKey b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), raw);
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKeyW(b.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Put() closes the key held and takes the one the call returns.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, b.Put()), ERROR_SUCCESS);
    EXPECT_TRUE(b);
    EXPECT_EQ(RegQueryInfoKeyW(b.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    rtl::RegKey root(HKEY_CURRENT_USER);
    root.Reset();  // a predefined key is never closed
    EXPECT_EQ(RegQueryInfoKeyW(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, ATextWithAZeroInsideEndsThere) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(base_, true));
    const std::wstring key = rtl::Utf8ToWide(reg.CurrentPath());
    // As a .reg file or another program can store them: a zero inside, no
    // terminating zero, an odd byte count.
    const struct {
        const wchar_t* Name;
        std::wstring Data;
        size_t Bytes;
        const char* Read;
    } rows[] = {
        {L"Inside", std::wstring(L"120\0,340\0", 9), 9 * sizeof(wchar_t), "120"},
        {L"Unterminated", L"120,340", 7 * sizeof(wchar_t), "120,340"},
        {L"Odd", L"12", 3, "1"},
        {L"Leading", std::wstring(L"\0" L"5", 2), 2 * sizeof(wchar_t), ""},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), row.Name, REG_SZ, row.Data.data(), DWORD(row.Bytes)),
                  ERROR_SUCCESS);
        EXPECT_EQ(reg.ReadString(rtl::WideToUtf8(row.Name)), row.Read) << rtl::WideToUtf8(row.Name);
    }
}
