// The run confirmation, shown modally and answered as a user answers it.
#include "app/UCFM_Form.h"

#include <gtest/gtest.h>

#include "tests/Catalogue.h"
#include "support/ModalDriver.h"
#include "tests/app/support/TabWalk.h"
#include "toolkit/Toolkit.h"

using testing_support::ChildWithText;
using testing_support::ModalDriver;
using testing_support::PressKey;

namespace {

const testing_support::PrivateDesktop desktop;

constexpr const char* kSimulate = "Preview the changes ( Simulation mode )";

struct Answer {
    bool boxShown = false;  // the check box as the dialog opened
    bool okEnabled = false;
    std::string focused;
};

// Shows the confirmation for `simulate`, lets `act` answer it, and returns
// what ExecuteConfirmation gave.
bool Confirm(TCFM_Form& form, bool& simulate, const std::function<void(HWND dialog)>& act, Answer* seen = nullptr) {
    ModalDriver driver([&](HWND dialog) {
        const HWND box = ChildWithText(dialog, kSimulate);
        if (seen) {
            seen->boxShown = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
            seen->focused = testing_support::TextOf(GetFocus());
        }
        act(dialog);
    });
    const bool result = form.ExecuteConfirmation(simulate);
    EXPECT_TRUE(driver.Ran());
    return result;
}

void Click(HWND dialog, const char* text) {
    const HWND button = ChildWithText(dialog, text);
    ASSERT_NE(button, nullptr) << text;
    PostMessageW(button, BM_CLICK, 0, 0);
}

void ToggleBox(HWND dialog) { SendMessageW(ChildWithText(dialog, kSimulate), BM_CLICK, 0, 0); }

TEST(CFM_Form, LayoutAsDesigned) {
    TCFM_Form form(nullptr);
    EXPECT_EQ(form.Name(), "CFM_Form");
    EXPECT_EQ(testing_support::TextOf(form.Handle()), "Processing Confirmation");
    EXPECT_EQ(form.ClientWidth(), tk::Application().Scale(374));
    EXPECT_EQ(form.ClientHeight(), tk::Application().Scale(120));
    EXPECT_EQ(form.Position(), tk::poMainFormCenter);
    EXPECT_EQ(form.Get<tk::TLabel>("MN_LProcess").Caption(),
              "You have chosen to make changes to your file/folder selection.  Do you want to apply these changes ?");
    EXPECT_EQ(form.Get<tk::TButton>("MN_ButtonOK").Left(), tk::Application().Scale(210));
    EXPECT_EQ(form.Get<tk::TButton>("MN_ButtonCancel").Top(), tk::Application().Scale(88));
}

TEST(CFM_Form, OkCopiesTheCheckBoxBack) {
    TCFM_Form form(nullptr);
    for (const bool start : {false, true}) {
        bool simulate = start;
        Answer seen;
        EXPECT_TRUE(Confirm(form, simulate, [](HWND d) { ToggleBox(d); Click(d, "OK"); }, &seen));
        EXPECT_EQ(seen.boxShown, start);  // set from the flag at every use
        EXPECT_EQ(simulate, !start);
    }
}

TEST(CFM_Form, EnterCancelsAndTheFocusStartsOnCancel) {
    TCFM_Form form(nullptr);
    bool simulate = false;
    Answer seen;
    EXPECT_FALSE(Confirm(form, simulate, [](HWND d) { ToggleBox(d); PressKey(VK_RETURN); }, &seen));
    EXPECT_EQ(seen.focused, "Cancel");
    EXPECT_FALSE(simulate);
}

TEST(CFM_Form, EscapeCloseBoxAndCancelLeaveTheFlag) {
    TCFM_Form form(nullptr);
    const std::function<void(HWND)> answers[] = {
        [](HWND d) { ToggleBox(d); PressKey(VK_ESCAPE); },
        [](HWND d) { ToggleBox(d); PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); },
        [](HWND d) { ToggleBox(d); Click(d, "Cancel"); },
    };
    for (const auto& answer : answers) {
        bool simulate = true;
        EXPECT_FALSE(Confirm(form, simulate, answer));
        EXPECT_TRUE(simulate);
    }
}

TEST(CFM_Form, EnterOnOkConfirms) {
    TCFM_Form form(nullptr);
    bool simulate = false;
    EXPECT_TRUE(Confirm(form, simulate, [](HWND d) {
        SendMessageW(d, WM_NEXTDLGCTL, WPARAM(ChildWithText(d, "OK")), TRUE);
        PressKey(VK_RETURN);
    }));
}

TEST(CFM_Form, TranslatedAtEveryShow) {
    TCFM_Form form(nullptr);
    const testing_support::Catalogue catalogue(
        "[CFM_Form]\nCFM_Form.Caption=Best\xC3\xA4tigung\nCFM_Form.MN_ButtonOK.Caption=Anwenden\n"
        "CFM_Form.MN_Simulate.Caption=Nur Vorschau\n");
    std::string caption;
    bool simulate = false;
    ModalDriver driver([&](HWND d) {
        caption = testing_support::TextOf(d);
        SendMessageW(ChildWithText(d, "Nur Vorschau"), BM_CLICK, 0, 0);
        Click(d, "Anwenden");
    });
    EXPECT_TRUE(form.ExecuteConfirmation(simulate));
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(caption, "Best\xC3\xA4tigung");
    EXPECT_TRUE(simulate);
}

TEST(CFM_Form, DisablesItsOwnerWhileOpen) {
    constexpr tk::TFormDef kOwner{.Name = "T_Owner", .Caption = "Owner", .ClientWidth = 200, .ClientHeight = 100};
    tk::TForm owner;
    owner.Build(kOwner, {});
    owner.Show();
    TCFM_Form form(&owner);
    bool simulate = false;
    bool ownerEnabled = true;
    EXPECT_FALSE(Confirm(form, simulate, [&](HWND d) {
        ownerEnabled = IsWindowEnabled(owner.Handle());
        Click(d, "Cancel");
    }));
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

}  // namespace


// Tab and Shift+Tab in the dialog: from Cancel round into the panel's check
// box, on to OK and Cancel, back to OK; Enter then presses OK, the button
// Tab reached.
TEST(CFM_Form, TabWalksTheDialogAndEnterPressesTheButtonReached) {
    TCFM_Form form(nullptr);
    bool simulate = false;
    std::vector<std::string> walk;
    EXPECT_TRUE(Confirm(form, simulate, [&](HWND) {
        for (const bool back : {false, false, false, true}) walk.push_back(tab_walk::NameOf(tab_walk::PressTab(back)));
        PressKey(VK_RETURN);
    }));
    EXPECT_EQ(walk, (std::vector<std::string>{"MN_Simulate", "MN_ButtonOK", "MN_ButtonCancel", "MN_ButtonOK"}));
    EXPECT_FALSE(simulate);
}
