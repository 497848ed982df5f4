// The reset question: only a click on Yes answers Yes.
#include "app/URST_Form.h"

#include <gtest/gtest.h>

#include "tests/Catalogue.h"
#include "support/ModalDriver.h"
#include "toolkit/Toolkit.h"

using testing_support::ChildWithText;
using testing_support::ModalDriver;
using testing_support::PressKey;

namespace {

const testing_support::PrivateDesktop desktop;

bool Answer(TRST_Form& form, const std::function<void(HWND)>& act) {
    ModalDriver driver(act);
    const bool result = form.ConfirmReset();
    EXPECT_TRUE(driver.Ran());
    return result;
}

TEST(RST_Form, LayoutAsDesigned) {
    TRST_Form form(nullptr);
    EXPECT_EQ(form.Name(), "RST_Form");
    EXPECT_EQ(testing_support::TextOf(form.Handle()), "Processing Confirmation");
    EXPECT_EQ(form.ClientWidth(), tk::Application().Scale(374));
    EXPECT_EQ(form.ClientHeight(), tk::Application().Scale(104));
    EXPECT_EQ(form.Get<tk::TLabel>("MN_LProcess").Caption(),
              "All configuration data will be lost and Tervane terminated. Are you sure ?");
    EXPECT_EQ(form.Get<tk::TButton>("MN_ButtonYes").Left(), tk::Application().Scale(210));
    EXPECT_EQ(form.Get<tk::TButton>("MN_ButtonNo").Top(), tk::Application().Scale(72));
}

TEST(RST_Form, EnterAndEscapeAnswerNo) {
    TRST_Form form(nullptr);
    std::string focused;
    EXPECT_FALSE(Answer(form, [&](HWND) {
        focused = testing_support::TextOf(GetFocus());
        PressKey(VK_RETURN);
    }));
    EXPECT_EQ(focused, "No");
    EXPECT_FALSE(Answer(form, [](HWND) { PressKey(VK_ESCAPE); }));
}

TEST(RST_Form, ClicksAnswer) {
    TRST_Form form(nullptr);
    EXPECT_TRUE(Answer(form, [](HWND d) { PostMessageW(ChildWithText(d, "Yes"), BM_CLICK, 0, 0); }));
    EXPECT_FALSE(Answer(form, [](HWND d) { PostMessageW(ChildWithText(d, "No"), BM_CLICK, 0, 0); }));
    EXPECT_FALSE(Answer(form, [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }));
}

}  // namespace

namespace {

TEST(RST_Form, TranslatedAtEveryShow) {
    TRST_Form form(nullptr);
    EXPECT_FALSE(Answer(form, [](HWND d) { PostMessageW(ChildWithText(d, "No"), BM_CLICK, 0, 0); }));
    const testing_support::Catalogue catalogue("[RST_Form]\nRST_Form.MN_ButtonYes.Caption=Ja\nRST_Form.MN_ButtonNo.Caption=Nein\n");
    EXPECT_TRUE(Answer(form, [](HWND d) { PostMessageW(ChildWithText(d, "Ja"), BM_CLICK, 0, 0); }));
}

}  // namespace
