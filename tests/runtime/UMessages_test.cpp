#include "runtime/UMessages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "rtl/Utf.h"
#include "tests/TestSupport.h"

namespace {

std::vector<int> Ids(const TValueList& list) {
    std::vector<int> ids;
    for (const TValueListEntry& e : list) ids.push_back(e.Id);
    return ids;
}

class MessagesTest : public ::testing::Test {
protected:
    ~MessagesTest() override { MessagesShutdown(); }

    // Starts the module with a catalogue file of the given bytes.
    void StartWith(const std::string& text) {
        const std::string path = dir_ / "messages.ini";
        testing_support::WriteAll(path, std::vector<unsigned char>(text.begin(), text.end()));
        MessagesStartup(path);
    }

    testing_support::ScratchDir dir_;
};

}  // namespace

TEST_F(MessagesTest, WithoutACatalogueTheDefaultsStay) {
    MessagesStartup(dir_ / "messages.ini");
    EXPECT_EQ(GetCatalog(), nullptr);
    EXPECT_EQ(MSG_GLButOK, "OK");
    EXPECT_EQ(MSG_RSLogEnd, "Processing ended:");
    EXPECT_EQ(MSG_PRSelectionHint, "%d Files, %d Folders");
    EXPECT_EQ(MSG_UnsupportedWindows, "Tervane is only supported on 64-bit Windows 10 and newer.");
    ASSERT_EQ(TimestampModeList.size(), 17u);
    EXPECT_EQ(TimestampModeList[0].Text, "No changes");
    EXPECT_EQ(TimestampModeList[16].Text, "Redate with oldest folder");
    EXPECT_EQ(SizeUnitList[3].Text, "GBytes");
    // No catalogue: the default comes back untouched, blanks and all.
    EXPECT_EQ(GetCatalogText("Misc", "MSG_X", " padded "), " padded ");
}

TEST_F(MessagesTest, TheCatalogueLivesBesideTheExecutable) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    EXPECT_EQ(std::filesystem::path(rtl::Utf8ToWide(DefaultCatalogPath())),
              std::filesystem::path(exe).parent_path() / "messages.ini");
    MessagesStartup();
    EXPECT_EQ(RenameModeList.size(), 10u);
}

TEST_F(MessagesTest, AllFiveListsCarryTheirIds) {
    MessagesStartup(dir_ / "none.ini");
    EXPECT_EQ(Ids(TimestampModeList),
              (std::vector<int>{0, 22, 1, 2, 3, 4, 5, 6, 7, 8, 15, 21, 16, 17, 18, 19, 20}));
    EXPECT_EQ(Ids(RenameModeList), (std::vector<int>{0, 30, 31, 32, 33, 34, 35, 36, 37, 38}));
    EXPECT_EQ(Ids(DateFilterList), (std::vector<int>{50, 51, 52, 53, 54, 55, 56, 57, 58}));
    EXPECT_EQ(Ids(SizeFilterList), (std::vector<int>{70, 71, 72}));
    EXPECT_EQ(Ids(SizeUnitList), (std::vector<int>{80, 81, 82, 83}));
    EXPECT_EQ(RenameModeList[9].Text, "Name and extension Capitalization");
    EXPECT_EQ(DateFilterList[8].Text, "Accessed after");
    EXPECT_EQ(SizeFilterList[1].Text, "Size smaller");
}

TEST_F(MessagesTest, APaddedValueIsTrimmed) {
    StartWith("[Misc]\r\nMSG_RSLogEnd= \xC2\xA0\tVerarbeitung beendet:\xE2\x80\x8B \r\n");
    ASSERT_NE(GetCatalog(), nullptr);
    EXPECT_EQ(MSG_RSLogEnd, "Verarbeitung beendet:");
    EXPECT_EQ(MSG_RSLogStart, "Processing started:");  // missing key: the default
}

TEST_F(MessagesTest, AByteOrderMarkIsSkipped) {
    StartWith("\xEF\xBB\xBF[Misc]\nMSG_GLButOK=Gut\nMSG_PRUnitBytes=Octets\n");
    EXPECT_EQ(MSG_GLButOK, "Gut");
    EXPECT_EQ(SizeUnitList[0].Text, "Octets");
    EXPECT_EQ(SizeUnitList[0].Id, 80);
}

TEST_F(MessagesTest, AnEmptyNoChangesEmptiesBothListsFirstEntries) {
    StartWith("[Misc]\nMSG_PRNoChanges=\nMSG_GLSimulation=\n");
    EXPECT_EQ(MSG_GLSimulation, "");
    EXPECT_EQ(TimestampModeList[0].Text, "");
    EXPECT_EQ(TimestampModeList[0].Id, 0);
    EXPECT_EQ(RenameModeList[0].Text, "");
    EXPECT_EQ(RenameModeList[0].Id, 0);
    EXPECT_EQ(TimestampModeList[1].Text, "Date and time Now");
}

TEST_F(MessagesTest, TranslatingNoChangesChangesBothLists) {
    StartWith("[misc]\nmsg_prnochanges=Keine \xC3\x84nderung\n");
    EXPECT_EQ(TimestampModeList[0].Text, "Keine \xC3\x84nderung");
    EXPECT_EQ(RenameModeList[0].Text, "Keine \xC3\x84nderung");
}

TEST_F(MessagesTest, ACatalogueWithOnlyAFormSectionChangesNoText) {
    StartWith("[MN_Form]\nMSG_RSLogEnd=Wrong section\nMN_Form.Caption=Haupt\n");
    ASSERT_NE(GetCatalog(), nullptr);
    EXPECT_EQ(GetCatalog()->Value("MN_Form", "MN_Form.Caption"), "Haupt");
    EXPECT_EQ(MSG_RSLogEnd, "Processing ended:");
    EXPECT_EQ(TimestampModeList[0].Text, "No changes");
    EXPECT_EQ(SizeFilterList[2].Text, "Size greater");
}

TEST_F(MessagesTest, AnUnreadableCatalogueMeansDefaults) {
    std::filesystem::create_directory(dir_.Path() / "messages.ini");
    MessagesStartup(dir_ / "messages.ini");
    EXPECT_EQ(GetCatalog(), nullptr);
    EXPECT_EQ(MSG_GLButOK, "OK");
}

TEST_F(MessagesTest, ShutdownFreesTheListsAndTheCatalogue) {
    StartWith("[Misc]\nMSG_GLButOK=Gut\n");
    MessagesShutdown();
    EXPECT_EQ(GetCatalog(), nullptr);
    EXPECT_TRUE(TimestampModeList.empty());
    EXPECT_TRUE(SizeUnitList.empty());
    EXPECT_EQ(MSG_GLButOK, "OK");
    // A new start-up begins from the defaults again.
    StartWith("[Misc]\nMSG_RSFileType=Datei\n");
    EXPECT_EQ(MSG_GLButOK, "OK");
    EXPECT_EQ(MSG_RSFileType, "Datei");
    EXPECT_EQ(TimestampModeList.size(), 17u);
}

TEST_F(MessagesTest, CatalogueHelpers) {
    StartWith("[Misc]\nK=  v  \nEmpty=\n[Form]\nF.C=x\n");
    EXPECT_EQ(GetCatalogText("Misc", "K", "d"), "v");
    EXPECT_EQ(GetCatalogText("Misc", "Missing", " d "), "d");  // the default, trimmed
    EXPECT_EQ(GetCatalogText("Misc", "Empty", "d"), "");
    EXPECT_EQ(GetCatalogText("form", "f.c", ""), "x");
    std::string text = "fallback";
    TranslateMiscText(text, "K");
    EXPECT_EQ(text, "v");
    TValueList list;
    AddCatalogValue(list, "Missing", "Dflt", 7);
    AddCatalogValue(list, "K", "Dflt", 9);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Text, "Dflt");
    EXPECT_EQ(list[0].Id, 7);
    EXPECT_EQ(list[1].Text, "v");
    EXPECT_EQ(list[1].Id, 9);
}
