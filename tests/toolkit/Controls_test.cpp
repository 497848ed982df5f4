// The control kinds under Wine's null graphics driver: what they show after
// program assignments and after the user's actions.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <stdexcept>

#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "toolkit/Toolkit.h"

using namespace tk;

namespace {

constexpr TFormDef kForm{.Name = "C_Form", .Caption = "Controls", .ClientWidth = 400, .ClientHeight = 300,
                         .Flags = fmAcceptDrops | fmShowHint};
constexpr TComponentDef kRows[] = {
    {"C_Pages", TKind::PageControl, "", 4, 4, 392, 200},
    {"C_TSA", TKind::TabSheet, "C_Pages", 0, 0, 0, 0, "A"},
    {"C_TSB", TKind::TabSheet, "C_Pages", 0, 0, 0, 0, "B"},
    {"C_TSC", TKind::TabSheet, "C_Pages", 0, 0, 0, 0, "C"},
    {"C_Date", TKind::DateTimePicker, "C_TSA", 8, 8, 100, 21, "", "", fShowCheckBox | fChecked, "Changed",
     "C_Menu"},
    {"C_Time", TKind::DateTimePicker, "C_TSA", 8, 40, 100, 21, "", "", fTimeKind, "Changed"},
    {"C_Combo", TKind::ComboBox, "C_TSA", 120, 8, 100, 21, "", "", 0, "Changed"},
    {"C_Memo", TKind::Memo, "C_TSB", 8, 8, 200, 100, "one\ntwo", "", fScrollBars},
    {"C_Edit", TKind::Edit, "", 8, 210, 100, 21, "0"},
    {"C_Edit2", TKind::Edit, "", 120, 210, 100, 21, "0"},
    {"C_List", TKind::ListView, "C_TSC", 0, 0, 380, 170},
    {"C_Menu", TKind::PopupMenu, "", 0, 0, 0, 0, "", "", 0, "MenuPopup"},
    {"C_MenuOne", TKind::MenuItem, "C_Menu", 0, 0, 0, 0, "One", "", 0, "MenuClick"},
    {"C_MenuDash", TKind::MenuItem, "C_Menu", 0, 0, 0, 0, "-"},
    {"C_MenuTwo", TKind::MenuItem, "C_Menu", 0, 0, 0, 0, "Two", "", fHidden, "MenuClick"},
    {"C_Folder", TKind::FolderDialog, "", 0, 0, 0, 0, "Select folder"},
};

class TControlsForm : public TForm {
public:
    TControlsForm() {
        Build(kForm, kRows,
              {{{"Changed", [this](TComponent& s) { events.push_back(s.Name()); }},
                {"MenuPopup", [this](TComponent& s) { events.push_back("popup " + s.Name()); }},
                {"MenuClick", [this](TComponent& s) { events.push_back("click " + s.Name()); }}}});
        Show();
    }
    std::vector<std::string> events;
};

std::vector<std::string> TabTexts(HWND tabs) {
    std::vector<std::string> out;
    int n = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buf;
        item.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        out.push_back(std::string(buf, buf + wcslen(buf)));
    }
    return out;
}

}  // namespace

TEST(DateTimePicker, KeepsThePartItDoesNotShow) {
    TControlsForm f;
    auto& date = f.Get<TDateTimePicker>("C_Date");
    auto& time = f.Get<TDateTimePicker>("C_Time");
    const rtl::TDateTime v = rtl::EncodeDateTime(2024, 2, 29, 13, 45, 30, 0);
    date.SetDateTime(v);
    time.SetDateTime(v);
    EXPECT_EQ(WindowText(time.Handle()), "13:45:30");
    SYSTEMTIME st{};
    ASSERT_EQ(SendMessageW(date.Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_TRUE(f.events.empty());
    // The user picks another day: the time of day the date picker does not show survives.
    NMDATETIMECHANGE ch{};
    ch.nmhdr.hwndFrom = date.Handle();
    ch.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(date.Handle()));
    ch.nmhdr.code = DTN_DATETIMECHANGE;
    ch.dwFlags = GDT_VALID;
    ch.st = st;
    ch.st.wDay = 3;
    ch.st.wMonth = 3;
    ch.st.wHour = 0;
    // The control shows the day picked, then tells its parent.
    SendMessageW(date.Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&ch.st));
    SendMessageW(GetParent(date.Handle()), WM_NOTIFY, ch.nmhdr.idFrom, reinterpret_cast<LPARAM>(&ch));
    EXPECT_EQ(date.DateTime(), rtl::EncodeDateTime(2024, 3, 3, 13, 45, 30, 0));
    EXPECT_EQ(f.events, std::vector<std::string>{"C_Date"});
}

// What UI Automation's value pattern does: DTM_SETSYSTEMTIME on the control.
TEST(DateTimePicker, AValueSetOnTheControlFromOutsideIsItsValue) {
    TControlsForm f;
    auto& date = f.Get<TDateTimePicker>("C_Date");
    auto& time = f.Get<TDateTimePicker>("C_Time");
    const rtl::TDateTime v = rtl::EncodeDateTime(2024, 2, 29, 13, 45, 30, 500);
    date.SetDateTime(v);
    time.SetDateTime(v);
    // Untouched, the whole kept value (milliseconds too).
    EXPECT_EQ(date.DateTime(), v);
    EXPECT_EQ(time.DateTime(), v);
    SYSTEMTIME st{};
    st.wYear = 2001;
    st.wMonth = 5;
    st.wDay = 6;
    st.wHour = 8;
    st.wMinute = 9;
    st.wSecond = 10;
    for (auto* picker : {&date, &time})
        SendMessageW(picker->Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    // The part each shows is the control's, the other part the kept one.
    EXPECT_EQ(date.DateTime(), rtl::EncodeDateTime(2001, 5, 6, 13, 45, 30, 500));
    EXPECT_EQ(date.Date(), rtl::EncodeDate(2001, 5, 6));
    EXPECT_EQ(time.DateTime(), rtl::EncodeDateTime(2024, 2, 29, 8, 9, 10, 0));
    EXPECT_EQ(time.Time(), rtl::EncodeTime(8, 9, 10, 0));
}

TEST(DateTimePicker, ProgramAssignmentLeavesItsCheckBoxAndShowsNull) {
    TControlsForm f;
    auto& date = f.Get<TDateTimePicker>("C_Date");
    EXPECT_TRUE(date.Checked());
    date.SetChecked(false);
    date.SetDateTime(rtl::EncodeDate(2001, 5, 6));
    EXPECT_FALSE(date.Checked());
    SYSTEMTIME st{};
    EXPECT_EQ(SendMessageW(date.Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_NONE);
    date.SetChecked(true);
    EXPECT_EQ(date.DateTime(), rtl::EncodeDate(2001, 5, 6));
    auto& time = f.Get<TDateTimePicker>("C_Time");
    time.SetDateTime(NullDate);
    EXPECT_TRUE(time.IsNull());
    EXPECT_EQ(WindowText(time.Handle()), "NULL");
    time.SetDateTime(rtl::EncodeTime(1, 2, 3, 0));
    EXPECT_EQ(WindowText(time.Handle()), "01:02:03");
    time.SetTimeFormat(TTimeFormat::H12);
    EXPECT_EQ(WindowText(time.Handle()), "01:02:03 AM");
    EXPECT_TRUE(f.events.empty());
}

TEST(PageControl, HiddenTabComesBackInOrder) {
    TControlsForm f;
    auto& pages = f.Get<TPageControl>("C_Pages");
    HWND tabs = pages.Handle();
    EXPECT_EQ(TabTexts(tabs), (std::vector<std::string>{"A", "B", "C"}));
    pages.SetActivePage(&f.Get<TTabSheet>("C_TSB"));
    f.Get<TTabSheet>("C_TSB").SetTabVisible(false);
    EXPECT_EQ(TabTexts(tabs), (std::vector<std::string>{"A", "C"}));
    // The sheet after the hidden one became active.
    EXPECT_EQ(pages.ActivePage(), f.Find<TTabSheet>("C_TSC"));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(IsWindowVisible(f.Get<TTabSheet>("C_TSB").Handle()));
    pages.SelectNextPage(false);
    EXPECT_EQ(pages.ActivePage(), f.Find<TTabSheet>("C_TSA"));
    f.Get<TTabSheet>("C_TSB").SetTabVisible(true);
    EXPECT_EQ(TabTexts(tabs), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(pages.ActivePageIndex(), 0);
    // A user's tab pick shows the sheet and tells the owner.
    std::vector<std::string> changes;
    pages.OnChange = [&](TComponent& s) { changes.push_back(s.Name()); };
    SendMessageW(tabs, TCM_SETCURSEL, 2, 0);
    NMHDR n{tabs, UINT_PTR(GetDlgCtrlID(tabs)), UINT(TCN_SELCHANGE)};
    SendMessageW(f.Handle(), WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(pages.ActivePage(), f.Find<TTabSheet>("C_TSC"));
    EXPECT_TRUE(IsWindowVisible(f.Get<TTabSheet>("C_TSC").Handle()));
    EXPECT_EQ(changes, std::vector<std::string>{"C_Pages"});
}

TEST(ComboBox, ItemsCarryIds) {
    TControlsForm f;
    auto& c = f.Get<TComboBox>("C_Combo");
    c.Add("zero", 50);
    c.Add("one", 51);
    c.Add("again", 50);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.ItemId(2), 50);
    EXPECT_EQ(c.ItemIndex(), -1);
    c.SetItemIndex(1);
    c.SetItemText(1, "eins");
    EXPECT_EQ(c.ItemIndex(), 1);
    EXPECT_EQ(c.ItemId(1), 51);
    EXPECT_EQ(c.Text(), "eins");
    EXPECT_EQ(WindowText(c.Handle()), "eins");
    EXPECT_TRUE(f.events.empty());
}

// A multi-line edit tells nobody of a WM_SETTEXT from outside (an
// assistive tool): the lines are read anew and count as edited.
TEST(Memo, ATextSetFromOutsideIsItsTextAndAnEdit) {
    TControlsForm f;
    auto& m = f.Get<TMemo>("C_Memo");
    m.SetModified(false);
    EXPECT_EQ(m.Lines().Count(), 2);
    m.Lines().Add("three");
    EXPECT_FALSE(m.Modified()) << "program assignments are no edits";
    SendMessageW(m.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"*.tmp\r\n*.bak\r\n# note"));
    EXPECT_EQ(m.Lines().ToVector(), (std::vector<std::string>{"*.tmp", "*.bak", "# note"}));
    EXPECT_TRUE(m.Modified());
    m.SetModified(false);
    SendMessageW(m.Handle(), EM_SETSEL, 0, 0);
    SendMessageW(m.Handle(), WM_CHAR, L'x', 0);
    EXPECT_TRUE(m.Modified()) << "typing is an edit";
    EXPECT_EQ(m.Lines()[0], "x*.tmp");
}

TEST(Memo, LinesModel) {
    TControlsForm f;
    auto& m = f.Get<TMemo>("C_Memo");
    EXPECT_EQ(m.Lines().Count(), 2);
    EXPECT_EQ(m.Lines()[1], "two");
    m.Lines().BeginUpdate();
    for (int i = 0; i < 100; ++i) m.Lines().Add("line " + std::to_string(i));
    m.Lines().EndUpdate();
    m.Lines().Add("last");
    EXPECT_EQ(m.Lines().Count(), 103);
    m.Lines().Set(0, "");
    std::string text = WindowText(m.Handle());
    EXPECT_EQ(text.substr(0, 7), "\r\ntwo\r\n");
    EXPECT_EQ(text.substr(text.size() - 6), "\r\nlast");
    m.ScrollToBottom();
    // Typing by the user is seen by the model.
    SendMessageW(m.Handle(), EM_SETSEL, 0, 0);
    SendMessageW(m.Handle(), WM_CHAR, L'x', 0);
    EXPECT_EQ(m.Lines()[0], "x");
    // A text the user ended with a line break gets the next line right after it.
    m.SetText("a");
    SendMessageW(m.Handle(), EM_SETSEL, 1, 1);
    SendMessageW(m.Handle(), WM_CHAR, L'\r', 0);
    m.Lines().Add("c");
    EXPECT_EQ(m.Lines().Count(), 2);
    EXPECT_EQ(m.Lines()[1], "c");
}

TEST(ListView, OwnerDataRowsAndColumns) {
    TControlsForm f;
    auto& l = f.Get<TListView>("C_List");
    l.AddColumn("Name", 120);
    l.AddColumn("Folder", 0);
    l.OnData = [](int row, int column) { return (column ? "folder " : "name ") + std::to_string(row); };
    std::vector<int> clicks;
    l.OnColumnClick = [&](TListView&, int column) { clicks.push_back(column); };
    l.SetItemCount(100000);
    EXPECT_EQ(SendMessageW(l.Handle(), LVM_GETITEMCOUNT, 0, 0), 100000);
    EXPECT_EQ(l.CellText(99999, 0), "name 99999");
    EXPECT_EQ(l.CellText(5, 1), "folder 5");
    EXPECT_EQ(l.ColumnWidth(1), 0);
    l.SetSortArrow(1, TSortArrow::Down);
    EXPECT_EQ(l.SortArrow(1), TSortArrow::Down);
    EXPECT_EQ(l.SortArrow(0), TSortArrow::None);
    NMLISTVIEW n{};
    n.hdr = {l.Handle(), UINT_PTR(GetDlgCtrlID(l.Handle())), UINT(LVN_COLUMNCLICK)};
    n.iItem = -1;
    n.iSubItem = 1;
    SendMessageW(GetParent(l.Handle()), WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_EQ(l.ColumnCaption(1), "Folder");
}

namespace {
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const auto& p : paths) chars += p.size() + 1;
    HGLOBAL g = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* df = static_cast<DROPFILES*>(GlobalLock(g));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
    for (const auto& p : paths) {
        memcpy(out, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        out += p.size() + 1;
    }
    *out = L'\0';
    GlobalUnlock(g);
    return g;
}
}  // namespace

TEST(Form, DroppedFilesReachTheHandlerInOrder) {
    TControlsForm f;
    std::vector<std::string> got;
    f.OnDropFiles = [&](TForm&, const std::vector<std::string>& paths) { got.insert(got.end(), paths.begin(), paths.end()); };
    SendMessageW(f.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\b.txt", L"C:\\a\u00e9.txt"})), 0);
    EXPECT_EQ(got, (std::vector<std::string>{"C:\\b.txt", "C:\\a\xc3\xa9.txt"}));
    // A lone surrogate has no UTF-8 form: the name comes as bytes no UTF-8
    // reader accepts, never as U+FFFD, which could name another file.
    SendMessageW(f.Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({std::wstring(L"C:\\a") + wchar_t(0xD800) + L"\U0001F600.jpg"})), 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "C:\\a\xed\xa0\x80\xf0\x9f\x98\x80.jpg");
    EXPECT_FALSE(rtl::IsValidUtf8(got[2]));
    // A child registered as a drop target of its own hands its drop to the form.
    auto& memo = f.Get<TMemo>("C_Memo");
    memo.AcceptDrops(true);
    EXPECT_TRUE(GetWindowLongW(memo.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    SendMessageW(memo.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\z"})), 0);
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(got.back(), "C:\\z");
}

namespace {
VOID CALLBACK CloseMenuLater(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EndMenu();
}
}  // namespace

TEST(PopupMenu, OpensForItsControlAndItemsClickByCommand) {
    TControlsForm f;
    auto& date = f.Get<TDateTimePicker>("C_Date");
    auto& menu = f.Get<TPopupMenu>("C_Menu");
    EXPECT_EQ(date.PopupMenu(), &menu);
    // Shift+F10 / the menu key send WM_CONTEXTMENU with no position.
    SetTimer(nullptr, 0, 50, CloseMenuLater);
    SendMessageW(date.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(date.Handle()), -1);
    EXPECT_EQ(menu.PopupComponent(), &date);
    ASSERT_FALSE(f.events.empty());
    EXPECT_EQ(f.events[0], "popup C_Menu");
    // The hidden item is not in the menu; the separator is.
    ASSERT_NE(menu.Handle(), nullptr);
    EXPECT_EQ(GetMenuItemCount(menu.Handle()), 2);
    SendMessageW(f.Handle(), WM_COMMAND, MAKEWPARAM(f.Get<TMenuItem>("C_MenuOne").Command(), 0), 0);
    EXPECT_EQ(f.events.back(), "click C_MenuOne");
}

TEST(Control, ExitIsPostedWhenTheFocusMovesWithinTheForm) {
    TControlsForm f;
    auto& a = f.Get<TEdit>("C_Edit");
    int exits = 0;
    a.OnExit = [&](TComponent&) { ++exits; };
    a.SetFocus();
    if (GetFocus() != a.Handle()) GTEST_SKIP() << "the window got no focus (another program holds the foreground)";
    f.Get<TEdit>("C_Edit2").SetFocus();
    EXPECT_EQ(exits, 0);  // posted, not raised inside WM_KILLFOCUS
    Application().ProcessMessages();
    EXPECT_EQ(exits, 1);
}

TEST(Component, PublishedTextsByName) {
    TControlsForm f;
    EXPECT_TRUE(f.Get<TTabSheet>("C_TSA").SetTextProperty("Caption", "Erste"));
    EXPECT_EQ(TabTexts(f.Get<TPageControl>("C_Pages").Handle())[0], "Erste");
    EXPECT_FALSE(f.Get<TEdit>("C_Edit").SetTextProperty("Caption", "x"));
    EXPECT_TRUE(f.Get<TEdit>("C_Edit").SetTextProperty("Hint", "h"));
    EXPECT_EQ(f.Get<TEdit>("C_Edit").Hint(), "h");
    // Hints are tooltips of the form, shown for the hint pause.
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = f.Handle();
    ti.uId = reinterpret_cast<UINT_PTR>(f.Get<TEdit>("C_Edit").Handle());
    EXPECT_TRUE(SendMessageW(f.TooltipHandle(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)));
    Application().SetHintHidePause(15000);
    EXPECT_EQ(SendMessageW(f.TooltipHandle(), TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 15000);
    EXPECT_EQ(f.Get<TFolderDialog>("C_Folder").GetTextProperty("Title"), "Select folder");
    EXPECT_FALSE(f.Get<TPopupMenu>("C_Menu").HasTextProperty("Caption"));
    EXPECT_TRUE(f.Get<TMenuItem>("C_MenuOne").SetTextProperty("Caption", "Eins"));
    EXPECT_EQ(f.Get<TMenuItem>("C_MenuOne").Caption(), "Eins");
}

TEST(Seams, FolderDialogOpenerAndClockCanBeReplaced) {
    TControlsForm f;
    Application().FolderDialogHook = [](TFolderDialog& d, HWND) {
        d.FileName = d.InitialDir + "\\sub";
        return true;
    };
    auto& dlg = f.Get<TFolderDialog>("C_Folder");
    dlg.InitialDir = "C:\\x";
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FileName, "C:\\x\\sub");
    std::string opened;
    Application().OpenDocumentHook = [&](const std::string& t) {
        opened = t;
        return true;
    };
    EXPECT_TRUE(OpenDocument("https://example.org"));
    EXPECT_EQ(opened, "https://example.org");
    Application().ClockHook = [] { return uint64_t(1234); };
    EXPECT_EQ(Application().TickCount(), 1234u);
    Application().FolderDialogHook = nullptr;
    Application().OpenDocumentHook = nullptr;
    Application().ClockHook = nullptr;
}

namespace {
constexpr TFormDef kMoreForm{.Name = "M_Form", .Caption = "More", .ClientWidth = 300, .ClientHeight = 200};
constexpr TComponentDef kMoreRows[] = {
    {"M_Panel", TKind::Panel, "", 0, 0, 300, 60, "", "", fWhite},
    {"M_Wrap", TKind::Label, "M_Panel", 10, 10, 60, 13, "a rather long text that wraps", "", fWordWrap},
    {"M_Auto", TKind::Label, "M_Panel", 10, 40, 10, 10, "x", "", fAutoSize},
    {"M_RadioA", TKind::RadioButton, "", 10, 70, 80, 17, "A", "", fChecked, "Clicked"},
    {"M_RadioB", TKind::RadioButton, "", 10, 90, 80, 17, "B", "", 0, "Clicked"},
    {"M_Three", TKind::CheckBox, "", 100, 70, 80, 17, "Three", "", fAllowGrayed, "Clicked"},
    {"M_Advanced", TKind::SpeedButton, "", 100, 100, 32, 16, "", "", fFlat, "Clicked"},
    {"M_Picture", TKind::Image, "", 200, 70, 10, 10, "", "", fAutoSize | fHandCursor, "Clicked"},
};
class TMoreForm : public TForm {
public:
    TMoreForm() {
        Build(kMoreForm, kMoreRows, {{{"Clicked", [this](TComponent& s) { events.push_back(s.Name()); }}}});
        Show();
    }
    std::vector<std::string> events;
};
}  // namespace

TEST(Label, SizesItselfToItsTextInItsFont) {
    TMoreForm f;
    auto& wrap = f.Get<TLabel>("M_Wrap");
    int oneLine = wrap.Canvas().TextHeight("Ag");
    EXPECT_GT(wrap.Canvas().WrappedTextHeight(wrap.Caption(), 60), oneLine);
    wrap.AdjustSize();
    EXPECT_EQ(wrap.Height(), wrap.Canvas().WrappedTextHeight(wrap.Caption(), 60));
    EXPECT_EQ(wrap.Width(), 60);
    auto& autoLabel = f.Get<TLabel>("M_Auto");
    autoLabel.SetCaption("wider text");
    EXPECT_EQ(autoLabel.Width(), autoLabel.Canvas().TextWidth("wider text"));
    EXPECT_GT(autoLabel.Canvas().TextWidth("\xc3\xa9\xc3\xa9\xc3\xa9"), 0);
}

TEST(Buttons, RadioGroupThreeStatesAndSpeedButton) {
    TMoreForm f;
    auto& a = f.Get<TRadioButton>("M_RadioA");
    auto& b = f.Get<TRadioButton>("M_RadioB");
    SendMessageW(b.Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(b.Checked());
    EXPECT_EQ(SendMessageW(a.Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    a.SetChecked(true);
    EXPECT_FALSE(b.Checked());
    HWND three = f.Get<TCheckBox>("M_Three").Handle();
    std::vector<LRESULT> states;
    for (int i = 0; i < 3; ++i) {
        SendMessageW(three, BM_CLICK, 0, 0);
        states.push_back(SendMessageW(three, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(states, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
    auto& adv = f.Get<TSpeedButton>("M_Advanced");
    ASSERT_TRUE(adv.LoadGlyphResource(301));
    SendMessageW(adv.Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(adv.Down());
    auto shown = [&] {
        BUTTON_IMAGELIST bil{};
        SendMessageW(adv.Handle(), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&bil));
        return bil.himl;
    };
    ASSERT_NE(adv.Glyph(1), nullptr);
    EXPECT_EQ(shown(), adv.Glyph(1));
    EXPECT_EQ(ImageList_GetImageCount(adv.Glyph(1)), 6);
    adv.SetDown(false);
    EXPECT_EQ(shown(), adv.Glyph(0));
    EXPECT_EQ(f.events, (std::vector<std::string>{"M_RadioB", "M_Three", "M_Three", "M_Three", "M_Advanced"}));
}

TEST(Buttons, RadioButtonsOfAGroupAreOneTabStopAndTheArrowsMoveWithin) {
    TMoreForm f;
    const HWND a = f.Get<TRadioButton>("M_RadioA").Handle();
    const HWND b = f.Get<TRadioButton>("M_RadioB").Handle();
    const HWND three = f.Get<TCheckBox>("M_Three").Handle();
    auto style = [](HWND h) { return GetWindowLongW(h, GWL_STYLE); };
    EXPECT_TRUE(style(a) & WS_GROUP);
    EXPECT_FALSE(style(b) & WS_GROUP);
    EXPECT_TRUE(style(three) & WS_GROUP);  // the group ends before it
    // The checked button is the group's one Tab stop.
    EXPECT_TRUE(style(a) & WS_TABSTOP);
    EXPECT_FALSE(style(b) & WS_TABSTOP);
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_FALSE(style(a) & WS_TABSTOP);
    EXPECT_TRUE(style(b) & WS_TABSTOP);
    EXPECT_EQ(GetNextDlgTabItem(f.Handle(), three, TRUE), b);
    EXPECT_EQ(GetNextDlgTabItem(f.Handle(), b, FALSE), three);
    EXPECT_EQ(GetNextDlgGroupItem(f.Handle(), b, FALSE), a);
    EXPECT_EQ(GetNextDlgGroupItem(f.Handle(), a, FALSE), b);

    // The user presses the up arrow on the checked button.
    SetFocus(b);
    if (GetFocus() != b) GTEST_SKIP() << "the window got no focus (another program holds the foreground)";
    MSG m{b, WM_KEYDOWN, VK_UP, 1, 0, {}};
    Application().DispatchOne(m);
    Application().ProcessMessages();
    EXPECT_EQ(GetFocus(), a);
    EXPECT_TRUE(f.Get<TRadioButton>("M_RadioA").Checked());
    EXPECT_FALSE(f.Get<TRadioButton>("M_RadioB").Checked());
}

TEST(Image, BitmapResourceSizesThePicture) {
    TMoreForm f;
    auto& p = f.Get<TImage>("M_Picture");
    ASSERT_TRUE(p.LoadBitmapResource(501));
    BITMAP bm{};
    GetObjectW(p.Bitmap(), sizeof(bm), &bm);
    EXPECT_EQ(p.Width(), bm.bmWidth);
    EXPECT_EQ(p.Height(), bm.bmHeight);
    EXPECT_FALSE(p.LoadBitmapResource(9999));
    EXPECT_EQ(p.Cursor(), TCursor::HandPoint);
}

TEST(DateTimePicker, UserClearsItsCheckBox) {
    TControlsForm f;
    auto& date = f.Get<TDateTimePicker>("C_Date");
    HWND box = FindWindowExW(date.Handle(), nullptr, L"Button", nullptr);
    if (!box) GTEST_SKIP() << "the picker draws its check box itself (no child button to click)";
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_FALSE(date.Checked());
    EXPECT_EQ(f.events, std::vector<std::string>{"C_Date"});
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_TRUE(date.Checked());
    EXPECT_EQ(f.events.size(), 2u);
}

TEST(PageControl, CtrlTabTurnsThePage) {
    TControlsForm f;
    auto& pages = f.Get<TPageControl>("C_Pages");
    int changes = 0;
    pages.OnChange = [&](TComponent&) { ++changes; };
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG m{f.Get<TComboBox>("C_Combo").Handle(), WM_KEYDOWN, VK_TAB, 1, 0, {}};
    Application().DispatchOne(m);
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
    EXPECT_EQ(pages.ActivePageIndex(), 1);
    EXPECT_EQ(changes, 1);
}

TEST(PageControl, ExceptionFromItsChangeByCtrlTabIsCaught) {
    std::vector<std::string> shown;
    Application().OnException = [&](const std::string& cls, const std::string& msg) { shown.push_back(cls + "|" + msg); };
    TControlsForm f;
    auto& pages = f.Get<TPageControl>("C_Pages");
    pages.OnChange = [](TComponent&) { throw std::runtime_error("page boom"); };
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG m{f.Get<TComboBox>("C_Combo").Handle(), WM_KEYDOWN, VK_TAB, 1, 0, {}};
    bool escaped = false;
    try {
        Application().DispatchOne(m);
    } catch (...) {
        escaped = true;
    }
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
    Application().OnException = nullptr;
    EXPECT_FALSE(escaped);
    EXPECT_EQ(shown, std::vector<std::string>{"std::runtime_error|page boom"});
    EXPECT_EQ(pages.ActivePageIndex(), 1);
}

TEST(Application, ProcessMessagesKeepsTheQuitMessage) {
    PostQuitMessage(3);
    Application().ProcessMessages();
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
}

TEST(RadioGroup, ItemsAreRadioButtonsOfTheGroup) {
    constexpr TFormDef form{.Name = "R_Form", .Caption = "Radio", .ClientWidth = 200, .ClientHeight = 120};
    constexpr TComponentDef rows[] = {{"R_Group", TKind::RadioGroup, "", 8, 8, 180, 100, " What ? ", "", 0, "Click"}};
    TForm f;
    int clicks = 0;
    f.Build(form, rows, {{{"Click", [&](TComponent&) { ++clicks; }}}});
    f.Show();
    auto& g = f.Get<TRadioGroup>("R_Group");
    g.SetItems({"All", "Files only", "Folders only"});
    g.SetItemIndex(0);
    g.SetItemText(1, "Nur Dateien");
    EXPECT_EQ(g.ItemCount(), 3);
    EXPECT_EQ(g.ItemText(1), "Nur Dateien");
    HWND second = FindWindowExW(g.Handle(), FindWindowExW(g.Handle(), nullptr, L"Button", nullptr), L"Button", nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WindowText(second), "Nur Dateien");
    SendMessageW(second, BM_CLICK, 0, 0);
    EXPECT_EQ(g.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
}

TEST(ComboBox, OnlyTheUsersPickIsAChange) {
    TControlsForm f;
    auto& c = f.Get<TComboBox>("C_Combo");
    c.Add("a", 1);
    c.Add("b", 2);
    c.SetItemIndex(0);
    EXPECT_TRUE(f.events.empty());
    SendMessageW(c.Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(c.ItemIndex(), 1);
    EXPECT_EQ(f.events, std::vector<std::string>{"C_Combo"});
}
