// TV_TEST_USES_REGISTRY
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/USettingsStore.h"
#include "rtl/win/Registry.h"
#include "runtime/UUtilsDates.h"
#include "support/LogCapture.h"
#include "support/RegistryTestSupport.h"

namespace {

using registry_test::KeyBackup;
using LogCapture = testing_support::DebugLogCapture;

constexpr std::string_view kFileList = "\\Software\\Tervane\\File Settings\\List";
constexpr std::string_view kFolderList = "\\Software\\Tervane\\Folder Settings\\List";
constexpr std::string_view kVendorKey = "\\Software\\Orrin's Software";

class SettingsMigrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        registry_test::DeleteTree(L"Software\\Orrin's Software");
    }

    rtl::Registry& Key(std::string_view path) {
        EXPECT_TRUE(raw_.OpenKey(path, true));
        return raw_;
    }
    void Put(std::string_view path, std::initializer_list<std::pair<const char*, const char*>> values) {
        rtl::Registry& key = Key(path);
        for (const auto& [name, text] : values) key.WriteString(name, text);
        raw_.CloseKey();
    }
    void PutVersion(std::string_view version) {
        Key(ProductKey).WriteString("Version", version);
        raw_.CloseKey();
    }
    bool Exists(std::string_view path) const { return rtl::Registry().KeyExists(path); }
    std::optional<std::string> Text(std::string_view path, std::string_view name) {
        rtl::Registry reg;
        if (!reg.OpenKey(path, false)) return std::nullopt;
        return reg.ReadString(name);
    }
    std::vector<std::string> Patterns() {
        rtl::Registry reg;
        std::vector<std::string> out;
        if (!reg.OpenKey(PatternKey, false)) return out;
        for (int i = 0; i < 20; ++i)
            if (auto v = reg.ReadString("List" + std::to_string(i))) out.push_back(*v);
        EXPECT_EQ(reg.ValueNames().size(), out.size());
        return out;
    }

    KeyBackup product_{L"Software\\Tervane"};
    KeyBackup vendor_{L"Software\\Orrin's Software"};
    rtl::Registry raw_;
};

TEST_F(SettingsMigrationTest, LegacyPatternsReplaceTheCurrentOnes) {
    Put(kFileList, {{"a", "*.jpg"}, {"b", " *.png "}, {"c", "*.gif"}});
    Put(kFolderList, {{"x", "Temp\\"}, {"y", "Cache"}});
    Put("\\Software\\Tervane\\Global Settings", {{"Old", "1"}});
    rtl::Registry& list = Key(PatternKey);
    for (int i = 0; i < 10; ++i) list.WriteString("List" + std::to_string(i), "current" + std::to_string(i));
    raw_.CloseKey();
    PutVersion("11.50a");

    LogCapture log;
    TAppContext ctx;
    LoadSettings(ctx);
    const std::vector<std::string> migrated = {"*.jpg", "*.png", "*.gif", "Temp", "Cache"};
    EXPECT_EQ(Patterns(), migrated);
    EXPECT_EQ(ctx.Profile->NameFilter.List, migrated);
    for (std::string_view gone : {kFileList, kFolderList, std::string_view("\\Software\\Tervane\\File Settings"),
                                  std::string_view("\\Software\\Tervane\\Folder Settings"),
                                  std::string_view("\\Software\\Tervane\\Global Settings")})
        EXPECT_FALSE(Exists(gone)) << gone;
    EXPECT_TRUE(log.Problems().empty());
}

TEST_F(SettingsMigrationTest, EmptyLegacyKeysAreDeletedWithoutWriting) {
    Key(kFileList);
    Key("\\Software\\Tervane\\Folder Settings");
    raw_.CloseKey();
    PutVersion("11.50a");
    TAppContext ctx;
    LoadSettings(ctx);
    EXPECT_FALSE(Exists(PatternKey));
    EXPECT_FALSE(Exists("\\Software\\Tervane\\File Settings"));
    EXPECT_FALSE(Exists("\\Software\\Tervane\\Folder Settings"));
}

TEST_F(SettingsMigrationTest, KeysWithSubKeysStayWithoutAnError) {
    Key(std::string(kVendorKey) + "\\Sub");
    Key("\\Software\\Tervane\\Global Settings");
    raw_.CloseKey();
    LogCapture log;
    ASSERT_TRUE(log.Enabled());
    TAppContext ctx;
    LoadSettings(ctx);
    EXPECT_TRUE(Exists(kVendorKey));
    EXPECT_FALSE(Exists("\\Software\\Tervane\\Global Settings"));  // later keys are still deleted
    EXPECT_TRUE(log.Problems().empty());

    registry_test::DeleteTree(L"Software\\Orrin's Software\\Sub");
    LoadSettings(ctx);
    EXPECT_FALSE(Exists(kVendorKey));  // now empty
}

TEST_F(SettingsMigrationTest, LegacyPatternsMigrateOnceWhenTheirKeyMustStay) {
    Put(kFileList, {{"0", "*.old"}});
    Key(std::string(kFileList) + "\\Extra");
    raw_.CloseKey();
    PutVersion("11.50a");
    TAppContext ctx;
    LoadSettings(ctx);
    EXPECT_EQ(Patterns(), (std::vector<std::string>{"*.old"}));
    ASSERT_TRUE(Exists(kFileList));
    EXPECT_TRUE(Key(kFileList).ValueNames().empty());
    raw_.CloseKey();

    // The user's later patterns survive the next start.
    ctx.Profile->NameFilter.List = {"*.mine"};
    ASSERT_TRUE(WriteProperties(*ctx.Profile));
    TAppContext next;
    LoadSettings(next);
    EXPECT_EQ(Patterns(), (std::vector<std::string>{"*.mine"}));
    EXPECT_EQ(next.Profile->NameFilter.List, (TPatternList{"*.mine"}));
}

TEST_F(SettingsMigrationTest, CurrentStoreIsOnlyRead) {
    PutVersion("11.50a");
    Key(PropertiesKey).WriteInteger("ReadOnly", 1);
    raw_.CloseKey();
    TAppContext ctx;
    LoadSettings(ctx);
    EXPECT_EQ(ctx.Profile->ReadOnly, asSet);
    EXPECT_EQ(Key(PropertiesKey).ValueNames().size(), 1u);
    raw_.CloseKey();
    EXPECT_FALSE(Exists(SettingsKey));
    EXPECT_EQ(Text(ProductKey, "Version"), "11.50a");
}

TEST_F(SettingsMigrationTest, EarlierStoreIsRewrittenInTheCurrentForm) {
    const struct {
        const char* what;
        void (*version)(rtl::Registry&);
    } cases[] = {
        {"no version", [](rtl::Registry&) {}},
        {"older version", [](rtl::Registry& k) { k.WriteString("Version", "11.00"); }},
        {"version that is no text", [](rtl::Registry& k) { k.WriteInteger("Version", 1150); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        rtl::Registry& product = Key(ProductKey);
        product.WriteInteger("DebugEnabled", 1);
        c.version(product);
        rtl::Registry& props = Key(PropertiesKey);
        props.WriteInteger("NameList", 40);
        props.WriteInteger("ReadOnly", 7);
        props.WriteInteger("ProcessFile", 1);
        Key(PatternKey).WriteInteger("PatternCount", 3);
        raw_.CloseKey();

        TAppContext ctx;
        LoadSettings(ctx);
        rtl::Registry& p = Key(PropertiesKey);
        EXPECT_EQ(p.ValueNames().size(), 85u);
        EXPECT_EQ(p.ReadInteger("NameList"), 35);
        EXPECT_EQ(p.ReadInteger("ReadOnly"), 2);
        EXPECT_EQ(p.ReadInteger("ProcessAll"), 0);
        EXPECT_EQ(p.ReadInteger("ProcessFile"), 1);
        EXPECT_EQ(Key(SettingsKey).ValueNames().size(), 14u);
        EXPECT_TRUE(Key(PatternKey).ValueNames().empty());  // "PatternCount" gone
        rtl::Registry& k = Key(ProductKey);
        EXPECT_EQ(k.ReadInteger("DebugEnabled"), 1);
        EXPECT_EQ(k.ValueType("Version"), std::optional<DWORD>(REG_SZ));
        EXPECT_EQ(k.ReadString("Version"), "11.50a");
        raw_.CloseKey();
        EXPECT_EQ(ctx.Profile->NameList, 35);
        EXPECT_EQ(ctx.Profile->ProcessTarget, ptFiles);
    }
}

TEST_F(SettingsMigrationTest, FirstStartWithoutAnyKeyOnlyStampsTheVersion) {
    TAppContext fresh, ctx;
    LoadSettings(ctx);
    EXPECT_EQ(Text(ProductKey, "Version"), "11.50a");
    EXPECT_FALSE(Exists(PropertiesKey));
    EXPECT_FALSE(Exists(SettingsKey));
    EXPECT_EQ(ctx.Profile->ExportLocation, fresh.Profile->ExportLocation);
    EXPECT_EQ(ctx.SaveOnExit, fresh.SaveOnExit);
}

TEST_F(SettingsMigrationTest, FreshInstallationGetsTheCompleteStore) {
    // The debug log has already created the key with its switch.
    Key(ProductKey).WriteInteger("DebugEnabled", 0);
    raw_.CloseKey();
    TAppContext ctx;
    LoadSettings(ctx);
    EXPECT_EQ(Key(PropertiesKey).ValueNames().size(), 85u);
    EXPECT_EQ(Key(SettingsKey).ValueNames().size(), 14u);
    EXPECT_EQ(Key(ProductKey).ReadInteger("DebugEnabled"), 0);
    EXPECT_EQ(raw_.ReadString("Version"), "11.50a");
}

TEST_F(SettingsMigrationTest, DeleteAllSettingsRemovesTheWholeKey) {
    LogCapture log;
    Key(PropertiesKey).WriteInteger("ReadOnly", 1);
    Put(PatternKey, {{"List0", "*.x"}});
    Key(SettingsKey).WriteInteger("AlwaysOnTop", 1);
    raw_.CloseKey();
    DeleteAllSettings();
    EXPECT_FALSE(Exists(ProductKey));
    DeleteAllSettings();  // nothing there: silent
    EXPECT_FALSE(Exists(ProductKey));
    EXPECT_TRUE(log.Problems().empty());
}

}  // namespace
