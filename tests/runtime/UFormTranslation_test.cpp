// Form translation on real windows, from a catalogue written for the test.
#include "runtime/UFormTranslation.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Catalogue.h"
#include "tests/TestSupport.h"
#include "rtl/Utf.h"
#include "runtime/UMessages.h"
#include "toolkit/Toolkit.h"

namespace {

constexpr tk::TFormDef kForm{.Name = "T_Form", .Caption = "Test form", .ClientWidth = 400, .ClientHeight = 300};
constexpr tk::TComponentDef kRows[] = {
    {"T_Label", tk::TKind::Label, "", 8, 8, 200, 13, "Label text", "label hint"},
    {"T_Button", tk::TKind::Button, "", 8, 30, 75, 23, "Button", "button hint"},
    {"T_Edit", tk::TKind::Edit, "", 8, 60, 120, 21, "edit text", "edit hint"},
    {"T_Memo", tk::TKind::Memo, "", 8, 90, 200, 60},
    {"T_Radio", tk::TKind::RadioGroup, "", 220, 8, 160, 80, "Radio"},
    {"T_Combo", tk::TKind::ComboBox, "", 220, 100, 160, 21},
    {"T_List", tk::TKind::ListView, "", 8, 160, 380, 100},
    {"T_Menu", tk::TKind::PopupMenu, ""},
    {"T_MenuItem", tk::TKind::MenuItem, "T_Menu", 0, 0, 0, 0, "Menu item"},
    {"T_Folder", tk::TKind::FolderDialog, "", 0, 0, 0, 0, "Select folder"},
};

// The test form, its items filled as a window fills them.
class TestForm : public tk::TForm {
public:
    TestForm() {
        Build(kForm, kRows);
        Get<tk::TMemo>("T_Memo").Lines().Assign({"first", "second", "third"});
        Get<tk::TRadioGroup>("T_Radio").SetItems({"All", "Files only", "Folders only"});
        auto& combo = Get<tk::TComboBox>("T_Combo");
        combo.Add("No changes", 0);
        combo.Add("Name UPPERCASE", 30);
        combo.SetItemIndex(1);
        auto& list = Get<tk::TListView>("T_List");
        list.AddColumn("Name", 100);
        list.AddColumn("Path", 100);
    }
};

std::string WindowTextOf(HWND h) { return tk::WindowText(h); }

std::string ComboItemShown(const tk::TComboBox& c, int i) {
    std::wstring text(size_t(SendMessageW(c.Handle(), CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
    text.resize(size_t(SendMessageW(c.Handle(), CB_GETLBTEXT, i, LPARAM(text.data()))));
    return rtl::WideToUtf8(text);
}

std::string ColumnShown(const tk::TListView& list, int i) {
    wchar_t buf[128] = {};
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = 128;
    SendMessageW(list.Handle(), LVM_GETCOLUMNW, i, LPARAM(&col));
    return rtl::WideToUtf8(buf);
}

using testing_support::Catalogue;

const char* const kCatalogue =
    "[T_Form]\n"
    "T_Form.Caption=Testformular\n"
    "T_Form.T_Label.Caption=   Beschriftung  \n"
    "T_Form.T_Button.Hint=Knopf-Hinweis\n"
    "T_Form.T_Button.Caption=\n"
    "T_Form.T_Edit.Caption=never shown\n"
    "T_Form.T_Edit.Hint=Feld-Hinweis\n"
    "T_Form.T_Memo.Lines[0]=\n"
    "T_Form.T_Memo.Lines[1]=!Default!\n"
    "T_Form.T_Memo.Lines[3]=a line the memo does not have\n"
    "T_Form.T_Radio.Items[1]=Nur Dateien\n"
    "T_Form.T_Radio.Caption=\xC2\xA0Was?\xC2\xA0\n"
    "T_Form.T_Combo.Items[0]=\n"
    "T_Form.T_Combo.Items[1]=Name GROSS\n"
    "T_Form.T_List.Column[1].Caption=Ordner\n"
    "T_Form.T_MenuItem.Caption=Eintrag\n"
    "T_Form.T_Folder.Title=Ordner w\xC3\xA4hlen\n"
    "[TestForm]\n"
    "TestForm.Caption=by class name\n"
    "[Other_Form]\n"
    "T_Form.T_Label.Caption=from another section\n";

TEST(FormTranslation, WithoutCatalogueEveryTextStays) {
    MessagesStartup("Z:\\no\\such\\folder\\messages.ini");
    ASSERT_EQ(GetCatalog(), nullptr);
    TestForm f;
    TranslateForm(&f);
    TranslateForm(nullptr);
    EXPECT_EQ(WindowTextOf(f.Handle()), "Test form");
    EXPECT_EQ(WindowTextOf(f.Get<tk::TLabel>("T_Label").Handle()), "Label text");
    EXPECT_EQ(f.Get<tk::TMemo>("T_Memo").Lines().ToVector(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(ComboItemShown(f.Get<tk::TComboBox>("T_Combo"), 0), "No changes");
    EXPECT_EQ(ColumnShown(f.Get<tk::TListView>("T_List"), 1), "Path");
    EXPECT_EQ(f.Get<tk::TFolderDialog>("T_Folder").Title, "Select folder");
    MessagesShutdown();
}

TEST(FormTranslation, TextsComeFromTheSectionOfTheFormsName) {
    const Catalogue catalogue(kCatalogue);
    TestForm f;
    TranslateForm(&f);
    EXPECT_EQ(WindowTextOf(f.Handle()), "Testformular");
    EXPECT_EQ(WindowTextOf(f.Get<tk::TLabel>("T_Label").Handle()), "Beschriftung");  // trimmed
    EXPECT_EQ(f.Get<tk::TLabel>("T_Label").Hint(), "label hint");                    // no key
    const auto& button = f.Get<tk::TButton>("T_Button");
    EXPECT_EQ(WindowTextOf(button.Handle()), "Button");  // an empty value leaves the text
    EXPECT_EQ(button.Hint(), "Knopf-Hinweis");
    const auto& edit = f.Get<tk::TEdit>("T_Edit");
    EXPECT_EQ(WindowTextOf(edit.Handle()), "edit text");  // an edit has no Caption
    EXPECT_EQ(edit.Hint(), "Feld-Hinweis");
    EXPECT_EQ(f.Get<tk::TRadioGroup>("T_Radio").Caption(), "Was?");  // no-break spaces trimmed
    EXPECT_EQ(f.Get<tk::TMenuItem>("T_MenuItem").Caption(), "Eintrag");
    EXPECT_EQ(f.Get<tk::TFolderDialog>("T_Folder").Title, "Ordner w\xC3\xA4hlen");
}

TEST(FormTranslation, MemoLinesUseTheDefaultSentinel) {
    const Catalogue catalogue(kCatalogue);
    TestForm f;
    TranslateForm(&f);
    // Empty value: the line empties; "!Default!" or no key: the line stays;
    // no line is added.
    EXPECT_EQ(f.Get<tk::TMemo>("T_Memo").Lines().ToVector(), (std::vector<std::string>{"", "second", "third"}));
}

TEST(FormTranslation, ItemsKeepTheirIdsAndTheSelection) {
    const Catalogue catalogue(kCatalogue);
    TestForm f;
    TranslateForm(&f);
    const auto& radio = f.Get<tk::TRadioGroup>("T_Radio");
    EXPECT_EQ(radio.ItemText(0), "All");
    EXPECT_EQ(radio.ItemText(1), "Nur Dateien");
    EXPECT_EQ(radio.ItemText(2), "Folders only");
    const auto& combo = f.Get<tk::TComboBox>("T_Combo");
    EXPECT_EQ(ComboItemShown(combo, 0), "No changes");  // an empty value leaves the item
    EXPECT_EQ(ComboItemShown(combo, 1), "Name GROSS");
    EXPECT_EQ(combo.ItemId(1), 30);
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(WindowTextOf(combo.Handle()), "Name GROSS");
}

TEST(FormTranslation, ReportColumnCaptions) {
    const Catalogue catalogue(kCatalogue);
    TestForm f;
    TranslateForm(&f);
    const auto& list = f.Get<tk::TListView>("T_List");
    ASSERT_EQ(list.ViewStyle(), tk::TViewStyle::Report);
    EXPECT_EQ(ColumnShown(list, 0), "Name");
    EXPECT_EQ(ColumnShown(list, 1), "Ordner");
}

TEST(FormTranslation, ListInAnotherViewStyleKeepsItsColumnCaptions) {
    const Catalogue catalogue(kCatalogue);
    TestForm f;
    const HWND list = f.Get<tk::TListView>("T_List").Handle();
    SetWindowLongPtrW(list, GWL_STYLE, (GetWindowLongPtrW(list, GWL_STYLE) & ~LONG_PTR(LVS_TYPEMASK)) | LVS_LIST);
    TranslateForm(&f);
    EXPECT_EQ(ColumnShown(f.Get<tk::TListView>("T_List"), 1), "Path");
}

TEST(FormTranslation, AppliedAgainAtEveryCall) {
    const Catalogue catalogue(kCatalogue);
    TestForm f;
    TranslateForm(&f);
    f.Get<tk::TLabel>("T_Label").SetCaption("set by the program");
    TranslateForm(&f);
    EXPECT_EQ(WindowTextOf(f.Get<tk::TLabel>("T_Label").Handle()), "Beschriftung");
}

}  // namespace
