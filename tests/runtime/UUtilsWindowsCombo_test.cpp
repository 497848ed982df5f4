// The id routines on a real drop-down list, and the fitting of a row of real pickers.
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

namespace {

constexpr tk::TFormDef kRowForm{.Name = "T_Row", .Caption = "Row", .ClientWidth = 400, .ClientHeight = 60};
constexpr tk::TComponentDef kPickerRow[] = {
    {"T_Date", tk::TKind::DateTimePicker, "", 8, 8, 40, 21},
    {"T_Time", tk::TKind::DateTimePicker, "", 52, 8, 40, 21, "", "", tk::fTimeKind | tk::fShowCheckBox},
    {"T_And", tk::TKind::Label, "", 96, 12, 20, 13, "and"},
    {"T_Wide", tk::TKind::DateTimePicker, "", 120, 8, 250, 21, "", "", tk::fTimeKind},
};

}  // namespace

// Pickers too narrow for their text grow to what it needs, what follows them
// moves along; a picker wider than needed keeps its width; fitting again
// changes nothing.
TEST(PickerRow, NarrowPickersGrowAndTheRestOfTheRowMovesAlong) {
    tk::TForm form;
    form.Build(kRowForm, kPickerRow);
    auto& date = form.Get<tk::TDateTimePicker>("T_Date");
    auto& time = form.Get<tk::TDateTimePicker>("T_Time");
    time.SetTimeFormat(tk::TTimeFormat::H12);
    auto& label = form.Get<tk::TControl>("T_And");
    auto& wide = form.Get<tk::TDateTimePicker>("T_Wide");
    if (date.IdealWidth() == 0) GTEST_SKIP() << "the date picker cannot tell the width its text needs";
    ASSERT_GT(date.IdealWidth(), 40);
    ASSERT_GT(time.IdealWidth(), 40);
    tk::TControl* const row[] = {&date, &time, &label, &wide};
    const int right = FitPickerRow(row);
    EXPECT_EQ(date.Width(), date.IdealWidth());
    EXPECT_EQ(time.Width(), time.IdealWidth());
    EXPECT_EQ(time.Left(), 52 + date.Width() - 40);
    const int shift = date.Width() - 40 + time.Width() - 40;
    EXPECT_EQ(label.Left(), 96 + shift);
    EXPECT_EQ(label.Width(), 20);
    EXPECT_EQ(wide.Left(), 120 + shift);
    EXPECT_EQ(wide.Width(), 250);
    EXPECT_EQ(right, wide.Left() + 250);
    EXPECT_EQ(FitPickerRow(row), right);
    EXPECT_EQ(wide.Left(), 120 + shift);
}
