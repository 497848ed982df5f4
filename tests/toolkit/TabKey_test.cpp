// Tab, Shift+Tab, the arrow keys and Enter in a form through the message
// loop, as a user presses them: the stops a dialog user expects, the radio
// group as one stop, and the dialog keys the Tab handling leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/Toolkit.h"

using namespace tk;

namespace {

constexpr TFormDef kForm{.Name = "T_Form", .Caption = "Tab", .ClientWidth = 400, .ClientHeight = 300};
constexpr TComponentDef kRows[] = {
    {"T_Pages", TKind::PageControl, "", 4, 4, 392, 100},
    {"T_TSA", TKind::TabSheet, "T_Pages", 0, 0, 0, 0, "A"},
    {"T_TSB", TKind::TabSheet, "T_Pages", 0, 0, 0, 0, "B"},
    {"T_A1", TKind::Edit, "T_TSA", 8, 8, 100, 21, "a"},
    {"T_AHidden", TKind::Edit, "T_TSA", 120, 8, 100, 21, "", "", fHidden},
    {"T_AOff", TKind::Button, "T_TSA", 230, 8, 75, 23, "Off", "", fDisabled},
    {"T_B1", TKind::Edit, "T_TSB", 8, 8, 100, 21, "b"},
    {"T_Panel", TKind::Panel, "", 4, 110, 392, 40},
    {"T_PanelEdit", TKind::Edit, "T_Panel", 8, 8, 100, 21, "p"},
    {"T_Group", TKind::GroupBox, "", 4, 155, 392, 46, "Group"},
    {"T_R1", TKind::RadioButton, "T_Group", 12, 20, 100, 17, "One"},
    {"T_R2", TKind::RadioButton, "T_Group", 130, 20, 100, 17, "Two", "", fChecked},
    {"T_R3", TKind::RadioButton, "T_Group", 250, 20, 100, 17, "Three"},
    {"T_Check", TKind::CheckBox, "", 8, 210, 200, 17, "Check"},
    {"T_OK", TKind::Button, "", 240, 260, 75, 25, "OK", "", fDefault, "Clicked"},
    {"T_Cancel", TKind::Button, "", 320, 260, 75, 25, "Cancel", "", fCancel, "Clicked"},
};

class TTabForm : public TForm {
public:
    TTabForm() {
        Build(kForm, kRows, {{{"Clicked", [this](TComponent& s) { clicks.push_back(s.Name()); }}}});
        Show();
        Application().ProcessMessages();
    }
    std::vector<std::string> clicks;
};

// A key pressed to the focused control (Shift held for `shift`), through the
// loop's dialog handling; the name of the control focused after it.
std::string Press(UINT key, bool shift = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE saved = keys[VK_SHIFT];
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG down{GetFocus(), WM_KEYDOWN, key, 1, 0, {}};
    Application().DispatchOne(down);
    MSG up{GetFocus(), WM_KEYUP, key, LPARAM(0xC0000001), 0, {}};
    Application().DispatchOne(up);
    Application().ProcessMessages();
    keys[VK_SHIFT] = saved;
    SetKeyboardState(keys);
    const TControl* c = TControl::FromHandle(GetFocus());
    return c ? c->Name() : std::string();
}

void FocusOn(TForm& form, const char* name) {
    SendMessageW(form.Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(form.Get<TControl>(name).Handle()), TRUE);
    Application().ProcessMessages();
}

}  // namespace

// Forward from the tab strip: into its page, past hidden and disabled
// controls, into the panel and the group box, the radio group at its checked
// button, round to the strip; Shift+Tab the same way back. A control
// brought to the front keeps its place.
TEST(TabKey, StopsInOrderBothWays) {
    TTabForm f;
    f.Get<TControl>("T_Cancel").BringToFront();
    FocusOn(f, "T_Pages");
    const std::vector<std::string> order{"T_A1", "T_PanelEdit", "T_R2", "T_Check", "T_OK", "T_Cancel", "T_Pages"};
    std::vector<std::string> forward, back;
    for (size_t i = 0; i < order.size(); ++i) forward.push_back(Press(VK_TAB));
    EXPECT_EQ(forward, order);
    for (size_t i = 0; i < order.size(); ++i) back.push_back(Press(VK_TAB, true));
    const std::vector<std::string> reversed{"T_Cancel", "T_OK", "T_Check", "T_R2", "T_PanelEdit", "T_A1", "T_Pages"};
    EXPECT_EQ(back, reversed);
    // The other page: its own control follows the strip.
    f.Get<TPageControl>("T_Pages").SetActivePage(&f.Get<TTabSheet>("T_TSB"));
    FocusOn(f, "T_Pages");
    EXPECT_EQ(Press(VK_TAB), "T_B1");
    EXPECT_EQ(Press(VK_TAB), "T_PanelEdit");
}

// The arrow keys still move within the radio group and check the button they
// reach, which then is the group's stop.
TEST(TabKey, ArrowKeysMoveInTheRadioGroupAndItsStopFollows) {
    TTabForm f;
    FocusOn(f, "T_R2");
    EXPECT_EQ(Press(VK_RIGHT), "T_R3");
    EXPECT_TRUE(f.Get<TRadioButton>("T_R3").Checked());
    EXPECT_FALSE(f.Get<TRadioButton>("T_R2").Checked());
    EXPECT_EQ(Press(VK_TAB), "T_Check");
    EXPECT_EQ(Press(VK_TAB, true), "T_R3");
}

// Enter presses the button Tab reached, and the default button again once
// the focus has left it; Escape presses the cancel button.
TEST(TabKey, EnterPressesTheButtonTabReached) {
    TTabForm f;
    FocusOn(f, "T_OK");
    EXPECT_EQ(Press(VK_TAB), "T_Cancel");
    Press(VK_RETURN);
    EXPECT_EQ(f.clicks, std::vector<std::string>{"T_Cancel"});
    EXPECT_EQ(Press(VK_TAB), "T_Pages");
    EXPECT_EQ(Press(VK_TAB), "T_A1");
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    EXPECT_EQ(f.clicks, (std::vector<std::string>{"T_Cancel", "T_OK", "T_Cancel"}));
}

// A Tab shows the focus cues, as the dialog manager's does: a form opened
// with the mouse hides them until the keyboard is used.
TEST(TabKey, TabShowsTheFocusCues) {
    TTabForm f;
    FocusOn(f, "T_A1");
    SendMessageW(f.Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    const HWND edit = f.Get<TControl>("T_A1").Handle();
    if (!(SendMessageW(edit, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS))
        GTEST_SKIP() << "the system hides no focus cues (keyboard cues always shown): nothing for Tab to show";
    EXPECT_EQ(Press(VK_TAB), "T_PanelEdit");
    EXPECT_FALSE(SendMessageW(f.Get<TControl>("T_PanelEdit").Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
    EXPECT_FALSE(SendMessageW(f.Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}
