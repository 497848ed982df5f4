// The message dialog: its layout around the measured texts, its link, and
// its answer by a click.
#include "app/UDLG_Form.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/Catalogue.h"
#include "support/ModalDriver.h"
#include "toolkit/Toolkit.h"

using testing_support::ChildWithText;
using testing_support::ModalDriver;

namespace {

const testing_support::PrivateDesktop desktop;

// What the dialog showed, read while it was open.
struct Shown {
    RECT text{}, prefix{}, link{}, panel{}, button{};
    bool prefixVisible = false, linkVisible = false;
    int clientWidth = 0, clientHeight = 0;
    HFONT textFont = nullptr, prefixFont = nullptr;
};

RECT RectInParent(const tk::TControl& c) { return RECT{c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()}; }

// Height of a text wrapped in a width, measured as Windows lays it out.
int WrappedHeight(HFONT font, const std::string& text, int width) {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    const std::wstring w = rtl::Utf8ToWide(text);
    RECT r{0, 0, width, 0};
    DrawTextW(dc, w.c_str(), int(w.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return r.bottom - r.top;
}

int TextWidth(HFONT font, const std::string& text) {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    const std::wstring w = rtl::Utf8ToWide(text);
    SIZE s{};
    GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s.cx;
}

class DLG_Form : public ::testing::Test {
protected:
    void SetUp() override {
        tk::Application().Initialize();
        if (tk::Application().Dpi() != 96) GTEST_SKIP() << "the layout figures are those of 96 pixels per inch";
    }

    // Shows the dialog, reads its layout and closes it with its OK button.
    static Shown ShowAndRead(TDLG_Form& d) {
        Shown s;
        ModalDriver driver([&](HWND) {
            const auto& text = d.Get<tk::TLabel>("MN_LProcess");
            const auto& prefix = d.Get<tk::TLabel>("MN_LLinkPrefix");
            const auto& link = d.Get<tk::TLabel>("MN_LLink");
            s.text = RectInParent(text);
            s.prefix = RectInParent(prefix);
            s.link = RectInParent(link);
            s.panel = RectInParent(d.Get<tk::TPanel>("MN_Panel"));
            s.button = RectInParent(d.Get<tk::TButton>("MN_ButtonOK"));
            s.prefixVisible = IsWindowVisible(prefix.Handle());
            s.linkVisible = IsWindowVisible(link.Handle());
            s.clientWidth = d.ClientWidth();
            s.clientHeight = d.ClientHeight();
            s.textFont = text.Font();
            s.prefixFont = prefix.Font();
            PostMessageW(d.Get<tk::TButton>("MN_ButtonOK").Handle(), BM_CLICK, 0, 0);
        });
        EXPECT_EQ(d.ShowModal(), tk::mrOK);
        EXPECT_TRUE(driver.Ran());
        return s;
    }
};

TEST_F(DLG_Form, ShortMessageGetsTheMinimumHeight) {
    TDLG_Form d(nullptr);
    d.MessageText = "Done.";
    // A small font: the text measures less than 13 pixels.
    d.Get<tk::TLabel>("MN_LProcess").SetFont("Microsoft Sans Serif", -7);
    ASSERT_LT(WrappedHeight(d.Get<tk::TLabel>("MN_LProcess").Font(), "Done.", 322), 13);
    const Shown s = ShowAndRead(d);
    EXPECT_EQ(s.text.left, 26);
    EXPECT_EQ(s.text.top, 10);
    EXPECT_EQ(s.text.bottom - s.text.top, 13);
    EXPECT_EQ(s.panel.bottom - s.panel.top, 33);
    EXPECT_EQ(s.button.top, 33 + 12);
    EXPECT_EQ(s.button.left, 374 - 75 - 8);
    EXPECT_EQ(s.clientHeight, 78);
    EXPECT_EQ(s.clientWidth, 374);
    EXPECT_FALSE(s.prefixVisible);
    EXPECT_FALSE(s.linkVisible);
}

TEST_F(DLG_Form, LongMessageWrapsAtThePanelWidthLessFiftyTwo) {
    TDLG_Form d(nullptr);
    d.MessageText =
        "The following reports were generated: TV Summary, TV Success and TV Failure, each as a text file "
        "with one line per item, its old and new attributes and its four dates.";
    const Shown s = ShowAndRead(d);
    EXPECT_EQ(s.text.right - s.text.left, 374 - 52);
    const int height = WrappedHeight(s.textFont, d.MessageText, 322);
    EXPECT_GT(height, 2 * 13);
    EXPECT_EQ(s.text.bottom - s.text.top, height);
    EXPECT_EQ(s.panel.bottom - s.panel.top, height + 20);
    EXPECT_EQ(s.clientHeight, height + 20 + 12 + 23 + 10);
    EXPECT_GT(s.clientHeight, 78);
}

TEST_F(DLG_Form, LinkFollowsThePrefixOneBlankApart) {
    struct Row {
        const char* prefix;
    };
    for (const Row r : {Row{"in folder"}, Row{""}}) {
        SCOPED_TRACE(r.prefix);
        TDLG_Form d(nullptr);
        d.MessageText = "The following reports were generated:";
        d.LinkPrefix = r.prefix;
        d.LinkCaption = "C:\\Users\\ann\\Documents\\Reports";
        d.LinkTarget = "C:\\Users\\ann\\Documents\\Reports";
        const Shown s = ShowAndRead(d);
        const int textHeight = std::max(13, WrappedHeight(s.textFont, d.MessageText, 322));
        EXPECT_TRUE(s.prefixVisible);  // also when its text is empty
        EXPECT_TRUE(s.linkVisible);
        const int top = 10 + textHeight + 10;
        EXPECT_EQ(s.prefix.left, 26);
        EXPECT_EQ(s.prefix.top, top);
        EXPECT_EQ(s.prefix.right - s.prefix.left, TextWidth(s.prefixFont, r.prefix));
        const int linkLeft = 26 + TextWidth(s.prefixFont, r.prefix) + TextWidth(s.prefixFont, " ");
        EXPECT_EQ(s.link.left, linkLeft);
        EXPECT_EQ(s.link.top, top);
        EXPECT_EQ(s.link.right - s.link.left, 374 - linkLeft - 26);
        const int linkHeight = std::max(13, WrappedHeight(s.textFont, d.LinkCaption, 374 - linkLeft - 26));
        EXPECT_EQ(s.link.bottom - s.link.top, linkHeight);
        EXPECT_EQ(s.panel.bottom - s.panel.top, top + linkHeight + 10);
        EXPECT_EQ(s.clientHeight, top + linkHeight + 10 + 12 + 23 + 10);
    }
}

TEST_F(DLG_Form, CentredOnItsOwnerAtTheHeightItsTextGave) {
    tk::TForm owner;
    constexpr tk::TFormDef ownerDef{.Name = "Owner_Form", .Caption = "Owner", .ClientWidth = 600, .ClientHeight = 400,
                                    .Left = 40, .Top = 30};
    owner.Build(ownerDef, {});
    owner.Show();
    TDLG_Form d(&owner);
    d.MessageText = "A long message that wraps over several lines, so that the dialog grows well beyond the "
                    "height it was designed with: one, two, three, four, five, six, seven, eight, nine, ten, "
                    "eleven, twelve, thirteen, fourteen, fifteen, sixteen, seventeen, eighteen, nineteen.";
    RECT shown{}, around{};
    int clientHeight = 0;
    ModalDriver driver([&](HWND dialog) {
        GetWindowRect(dialog, &shown);
        clientHeight = d.ClientHeight();
        PostMessageW(d.Get<tk::TButton>("MN_ButtonOK").Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(d.ShowModal(), tk::mrOK);
    ASSERT_TRUE(driver.Ran());
    GetWindowRect(owner.Handle(), &around);
    ASSERT_GT(clientHeight, 90 + 20);  // grew with its text
    EXPECT_NEAR((shown.left + shown.right) / 2, (around.left + around.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (around.top + around.bottom) / 2, 1);
}

TEST_F(DLG_Form, EmptyLinkCaptionHidesPrefixAndLink) {
    TDLG_Form d(nullptr);
    d.MessageText = "Path for exported reports is invalid in settings.";
    d.LinkPrefix = "in folder";
    d.LinkTarget = "C:\\Reports";
    const Shown s = ShowAndRead(d);
    EXPECT_FALSE(s.prefixVisible);
    EXPECT_FALSE(s.linkVisible);
    EXPECT_EQ(s.panel.bottom - s.panel.top, (s.text.bottom - s.text.top) + 20);
}

// A click on the link label: the mouse pressed and released over it.
void ClickLabel(HWND label) {
    PostMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

TEST_F(DLG_Form, ShowMessageDialogOpensTheLinkAndReturnsOnOk) {
    std::vector<std::string> opened;
    tk::Application().OpenDocumentHook = [&](const std::string& target) {
        opened.push_back(target);
        return true;
    };
    struct Row {
        const char* target;
        std::vector<std::string> opens;
    };
    const Row rows[] = {{"C:\\Reports", {"C:\\Reports"}}, {"", {}}};
    for (const Row& r : rows) {
        opened.clear();
        std::string shownText, shownLink;
        ModalDriver driver([&](HWND dialog) {
            shownText = testing_support::TextOf(ChildWithText(dialog, "Report files written:"));
            const HWND link = ChildWithText(dialog, "C:\\Reports");
            shownLink = testing_support::TextOf(link);
            ClickLabel(link);
            PostMessageW(ChildWithText(dialog, "OK"), BM_CLICK, 0, 0);
        });
        ShowMessageDialog(nullptr, "Report files written:", "in folder", "C:\\Reports", r.target);
        EXPECT_TRUE(driver.Ran());
        EXPECT_EQ(shownText, "Report files written:");
        EXPECT_EQ(shownLink, "C:\\Reports");
        EXPECT_EQ(opened, r.opens);
    }
    tk::Application().OpenDocumentHook = nullptr;
}

TEST_F(DLG_Form, TranslatedBeforeItsTextsAreSet) {
    const testing_support::Catalogue catalogue(
        "[DLG_Form]\nDLG_Form.Caption=Meldung\nDLG_Form.MN_ButtonOK.Caption=Schlie\xC3\x9F" "en\n"
        "DLG_Form.MN_LProcess.Caption=not the message\n");
    std::string caption, message;
    ModalDriver driver([&](HWND dialog) {
        caption = testing_support::TextOf(dialog);
        message = ChildWithText(dialog, "Impossible to exclude all items") ? "shown" : "missing";
        PostMessageW(ChildWithText(dialog, "Schlie\xC3\x9F" "en"), BM_CLICK, 0, 0);
    });
    ShowMessageDialog(nullptr, "Impossible to exclude all items", "", "", "");
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(caption, "Meldung");
    EXPECT_EQ(message, "shown");
}

TEST_F(DLG_Form, EnterAndEscapeCloseIt) {
    for (const UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
        TDLG_Form d(nullptr);
        d.MessageText = "Please enter a numerical value";
        ModalDriver driver([&](HWND) { testing_support::PressKey(key); });
        EXPECT_EQ(d.ShowModal(), tk::mrOK);
        EXPECT_TRUE(driver.Ran());
    }
}

// The validation messages' dialog: information icon, short title, one
// button with the catalogue's OK text, answered by Enter, Escape or a click.
TEST_F(DLG_Form, TheInformationMessageShowsItsIconTextAndOneOkButton) {
    for (const UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE), UINT(0)}) {
        TMSG_Form d(nullptr);
        d.MessageText = "Please enter a numerical value";
        std::string caption, text;
        int buttons = 0;
        bool isDefault = false, hasIcon = false;
        ModalDriver driver([&](HWND dialog) {
            caption = testing_support::TextOf(dialog);
            text = testing_support::TextOf(d.Get<tk::TLabel>("MN_LProcess").Handle());
            for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                wchar_t cls[32] = {};
                GetClassNameW(h, cls, 32);
                if (std::wstring(cls) == L"Button") ++buttons;
            }
            const HWND ok = d.Get<tk::TButton>("MN_ButtonOK").Handle();
            isDefault = (GetWindowLongW(ok, GWL_STYLE) & BS_DEFPUSHBUTTON) != 0;
            hasIcon = d.Get<tk::TImage>("MN_Image").Bitmap() != nullptr;
            if (key != 0)
                testing_support::PressKey(key);
            else
                PostMessageW(ok, BM_CLICK, 0, 0);
        });
        EXPECT_EQ(d.ShowModal(), tk::mrOK);
        EXPECT_TRUE(driver.Ran());
        EXPECT_EQ(caption, "Tervane 11");
        EXPECT_EQ(text, "Please enter a numerical value");
        EXPECT_EQ(buttons, 1);
        EXPECT_TRUE(isDefault);
        EXPECT_TRUE(hasIcon);
        // The button below the text, the text beside the icon.
        const auto& ok = d.Get<tk::TButton>("MN_ButtonOK");
        EXPECT_GT(ok.Top(), d.Get<tk::TImage>("MN_Image").Top() + d.Get<tk::TImage>("MN_Image").Height());
        EXPECT_GT(d.Get<tk::TLabel>("MN_LProcess").Left(),
                  d.Get<tk::TImage>("MN_Image").Left() + d.Get<tk::TImage>("MN_Image").Width());
    }
}

TEST_F(DLG_Form, TheInformationMessageIsTranslatedAndItsButtonIsTheCataloguesOk) {
    const testing_support::Catalogue catalogue("[MSG_Form]\nMSG_Form.Caption=Tervane 11 (de)\n"
                                               "[Misc]\nMSG_GLButOK=Gut\n");
    std::string caption;
    ModalDriver driver([&](HWND dialog) {
        caption = testing_support::TextOf(dialog);
        PostMessageW(ChildWithText(dialog, "Gut"), BM_CLICK, 0, 0);
    });
    ShowInformationDialog(nullptr, "Min value > Max value");
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(caption, "Tervane 11 (de)");
}

}  // namespace
