#include "rtl/IniFile.h"

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

using rtl::IniFile;

TEST(IniFile, SectionsKeysAndTrimmedValues) {
    const IniFile ini = IniFile::Parse(
        "[Misc]\r\n"
        "  MSG_A =  first value \t\r\n"
        "MSG_B=a=b\r\n"
        "MSG_Empty=\r\n"
        "\r\n"
        "[ MN_Form ]\n"
        "MN_Form.Caption=Main\n");
    EXPECT_EQ(ini.Value("Misc", "MSG_A"), "first value");
    EXPECT_EQ(ini.Value("Misc", "MSG_B"), "a=b");  // split at the first "="
    EXPECT_EQ(ini.Value("Misc", "MSG_Empty"), "");
    EXPECT_TRUE(ini.ValueExists("Misc", "MSG_Empty"));
    EXPECT_EQ(ini.Value("MN_Form", "MN_Form.Caption"), "Main");
    EXPECT_EQ(ini.Value("Misc", "MN_Form.Caption"), std::nullopt);
    EXPECT_EQ(ini.Value("Other", "MSG_A"), std::nullopt);
    EXPECT_EQ(ini.ReadString("Misc", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Misc", "MN_Form"}));
    EXPECT_EQ(ini.KeyNames("misc"), (std::vector<std::string>{"MSG_A", "MSG_B", "MSG_Empty"}));
}

TEST(IniFile, NamesIgnoreAsciiCaseOnly) {
    const IniFile ini = IniFile::Parse("[MiSc]\nKey=v\n[\xC3\x84rger]\nx=1\n");
    EXPECT_TRUE(ini.SectionExists("misc"));
    EXPECT_EQ(ini.Value("MISC", "kEY"), "v");
    EXPECT_TRUE(ini.SectionExists("\xC3\x84rger"));
    EXPECT_FALSE(ini.SectionExists("\xC3\xA4rger"));  // no case folding beyond ASCII
}

TEST(IniFile, ByteOrderMarkCommentsAndStrayLines) {
    const IniFile ini = IniFile::Parse(
        "\xEF\xBB\xBF"
        "orphan=before any section\n"
        "[Misc]\n"
        "; a=comment\n"
        "  # b=comment\n"
        "no equals sign\n"
        "=no key\n"
        "c=\"quoted\" ; kept\n"
        "[broken\n"
        "d=still Misc\n");
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"Misc"});
    EXPECT_EQ(ini.KeyNames("Misc"), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(ini.Value("Misc", "c"), "\"quoted\" ; kept");
    EXPECT_EQ(ini.Value("Misc", "d"), "still Misc");
    EXPECT_FALSE(ini.ValueExists("Misc", "a"));
    EXPECT_FALSE(ini.ValueExists("Misc", "# b"));
    EXPECT_FALSE(ini.ValueExists("Misc", "orphan"));
}

TEST(IniFile, RepeatedSectionsMergeAndTheFirstValueCounts) {
    const IniFile ini = IniFile::Parse("[S]\nk=1\n[T]\n[s]\nK=2\nj=3\n");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"S", "T"}));
    EXPECT_EQ(ini.Value("S", "k"), "1");
    EXPECT_EQ(ini.Value("S", "j"), "3");
}

TEST(IniFile, LoadsAFileAndRefusesAMissingOne) {
    testing_support::ScratchDir dir;
    const std::filesystem::path file = dir.Path() / "messages.ini";
    testing_support::WriteAll(file, {0xEF, 0xBB, 0xBF, '[', 'M', ']', '\r', '\n', 'k', '=', 0xC3, 0xA9, '\r', '\n'});
    const std::optional<IniFile> ini = IniFile::Load(file);
    ASSERT_TRUE(ini.has_value());
    EXPECT_EQ(ini->Value("m", "K"), "\xC3\xA9");
    EXPECT_FALSE(IniFile::Load(dir.Path() / "absent.ini").has_value());
}
