// The id routines on a real drop-down list.
#include <windows.h>

#include <gtest/gtest.h>

#include "rtl/Utf.h"
#include "runtime/UUtilsWindows.h"
#include "toolkit/Toolkit.h"

namespace {

constexpr tk::TFormDef kForm{.Name = "T_Form", .Caption = "Combo", .ClientWidth = 200, .ClientHeight = 60};
constexpr tk::TComponentDef kRows[] = {{"T_Combo", tk::TKind::ComboBox, "", 8, 8, 180, 21}};

struct Fixture {
    Fixture() {
        form.Build(kForm, kRows);
        for (const auto& [text, id] : std::initializer_list<std::pair<const char*, intptr_t>>{
                 {"five", 5}, {"seven", 7}, {"five again", 5}, {"minus one", -1}, {"wide", intptr_t(1) << 40}})
            combo().Add(text, id);
    }
    tk::TComboBox& combo() { return form.Get<tk::TComboBox>("T_Combo"); }
    // The item texts as the list shows them.
    std::vector<std::string> Shown() {
        std::vector<std::string> items;
        const HWND h = combo().Handle();
        const int count = int(SendMessageW(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring t(size_t(SendMessageW(h, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            t.resize(size_t(SendMessageW(h, CB_GETLBTEXT, i, LPARAM(t.data()))));
            items.push_back(rtl::WideToUtf8(t));
        }
        return items;
    }
    tk::TForm form;
};

TEST(ComboValues, IndexOfTheFirstItemWithTheId) {
    Fixture f;
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 5), 0);
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 7), 1);
    EXPECT_EQ(ComboIndexOfValue(f.combo(), -1), 3);
    EXPECT_EQ(ComboIndexOfValue(f.combo(), intptr_t(1) << 40), 4);
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 0), -1);  // whole words: 1 << 40 is not 0
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 9), -1);
}

TEST(ComboValues, SelectedValue) {
    Fixture f;
    EXPECT_EQ(SendMessageW(f.combo().Handle(), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(ComboSelectedValue(f.combo()), -1);
    SendMessageW(f.combo().Handle(), CB_SETCURSEL, 1, 0);
    EXPECT_EQ(ComboSelectedValue(f.combo()), 7);
    SendMessageW(f.combo().Handle(), CB_SETCURSEL, 3, 0);
    EXPECT_EQ(ComboSelectedValue(f.combo()), -1);
    SendMessageW(f.combo().Handle(), CB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_EQ(ComboSelectedValue(f.combo()), -1);
}

TEST(ComboValues, RemoveDeletesOnlyTheFirstItemWithTheId) {
    Fixture f;
    ComboRemoveValue(f.combo(), 5);
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"seven", "five again", "minus one", "wide"}));
    ComboRemoveValue(f.combo(), 42);
    EXPECT_EQ(f.Shown().size(), 4u);
    ComboRemoveValues(f.combo(), {-1, 5, 5, 8});
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"seven", "wide"}));
    const intptr_t rest[] = {7, intptr_t(1) << 40};
    ComboRemoveValues(f.combo(), rest);
    EXPECT_TRUE(f.Shown().empty());
    EXPECT_EQ(ComboSelectedValue(f.combo()), -1);
}

}  // namespace

TEST(ComboValues, LoadReplacesTheItemsWithTheKeptValues) {
    Fixture f;
    const TValueList values = {{"none", 0}, {"upper", 30}, {"lower", 33}};
    ComboLoadValues(f.combo(), values);
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"none", "upper", "lower"}));
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 33), 2);
    ComboLoadValues(f.combo(), values, [](int id) { return id != 30; });
    EXPECT_EQ(f.Shown(), (std::vector<std::string>{"none", "lower"}));
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 33), 1);
    EXPECT_EQ(ComboIndexOfValue(f.combo(), 5), -1);
}
