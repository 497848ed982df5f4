// Forms built from tables under Wine's null graphics driver, driven through
// window messages as a user drives them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "rtl/Utf.h"
#include "toolkit/Toolkit.h"

using namespace tk;

namespace {

constexpr TFormDef kForm{.Name = "T_Form", .Caption = "Test form", .ClientWidth = 300, .ClientHeight = 200,
                         .OnCreate = "FormCreate"};
constexpr TComponentDef kRows[] = {
    {"T_Pages", TKind::PageControl, "", 4, 4, 292, 150},
    {"T_TSOne", TKind::TabSheet, "T_Pages", 0, 0, 0, 0, "One"},
    {"T_Check", TKind::CheckBox, "T_TSOne", 8, 8, 120, 17, "Read-only", "a hint", fAllowGrayed, "Changed"},
    {"T_Label", TKind::Label, "T_TSOne", 8, 30, 120, 13, "Label text"},
    {"T_TSTwo", TKind::TabSheet, "T_Pages", 0, 0, 0, 0, "Two"},
    {"T_Edit", TKind::Edit, "T_TSTwo", 8, 8, 120, 21, "0", "", 0, "Changed"},
    {"T_OK", TKind::Button, "", 140, 165, 75, 23, "OK", "", fDefault, "OkClick"},
    {"T_Cancel", TKind::Button, "", 220, 165, 75, 23, "Cancel", "", fCancel},
};

class TTestForm : public TForm {
public:
    TTestForm() {
        Build(kForm, kRows,
              {{{"FormCreate", [this](TComponent&) { ++created; }},
                {"Changed", [this](TComponent& s) { changes.push_back(s.Name()); }},
                {"OkClick", [this](TComponent&) {
                     ++okClicks;
                     if (throwOnOk) throw std::runtime_error("boom");
                 }}}});
    }
    int created = 0;
    int okClicks = 0;
    bool throwOnOk = false;
    std::vector<std::string> changes;
};

}  // namespace

TEST(Form, BuiltFromTableWithRealWindows) {
    TTestForm f;
    EXPECT_EQ(f.created, 1);
    EXPECT_EQ(f.Name(), "T_Form");
    ASSERT_EQ(f.Components().size(), std::size(kRows));
    EXPECT_EQ(f.Components()[2]->Name(), "T_Check");
    auto& check = f.Get<TCheckBox>("T_Check");
    wchar_t cls[64];
    GetClassNameW(check.Handle(), cls, 64);
    EXPECT_STREQ(cls, L"Button");
    EXPECT_EQ(WindowText(check.Handle()), "Read-only");
    EXPECT_EQ(check.Hint(), "a hint");
    EXPECT_EQ(f.Find<TButton>("T_Check"), nullptr);
    EXPECT_EQ(f.Find<TControl>("Nothing"), nullptr);
    EXPECT_THROW(f.Get<TLabel>("Nothing"), rtl::Exception);
    GetClassNameW(f.Get<TPageControl>("T_Pages").Handle(), cls, 64);
    EXPECT_STREQ(cls, L"SysTabControl32");
    EXPECT_EQ(check.Parent(), f.Find<TTabSheet>("T_TSOne"));
}

TEST(Form, ClickReachesBoundHandler) {
    TTestForm f;
    f.Show();
    SendMessageW(f.Get<TButton>("T_OK").Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(f.okClicks, 1);
    // A check box on a tab sheet: its click is reflected by the sheet.
    HWND box = f.Get<TCheckBox>("T_Check").Handle();
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(f.changes, std::vector<std::string>{"T_Check"});
}

TEST(Form, ExceptionInHandlerIsCaughtAndWindowGoesOn) {
    std::vector<std::string> shown;
    Application().OnException = [&](const std::string& cls, const std::string& msg) { shown.push_back(cls + "|" + msg); };
    TTestForm f;
    f.Show();
    f.throwOnOk = true;
    SendMessageW(f.Get<TButton>("T_OK").Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "std::runtime_error|boom");
    f.throwOnOk = false;
    SendMessageW(f.Get<TButton>("T_OK").Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(f.okClicks, 2);
    EXPECT_EQ(shown.size(), 1u);
    Application().OnException = nullptr;
}

TEST(Form, ProgramAssignmentsRaiseNoChangeEvents) {
    TTestForm f;
    f.Show();
    f.Get<TEdit>("T_Edit").SetText("12");
    f.Get<TCheckBox>("T_Check").SetState(cbGrayed);
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(WindowText(f.Get<TEdit>("T_Edit").Handle()), "12");
    EXPECT_EQ(SendMessageW(f.Get<TCheckBox>("T_Check").Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    // A user's typing does.
    HWND edit = f.Get<TEdit>("T_Edit").Handle();
    SendMessageW(edit, WM_CHAR, L'3', 0);
    EXPECT_EQ(f.changes, std::vector<std::string>{"T_Edit"});
}

namespace {
// Ends a dialog the test failed to answer, so the test fails instead of hanging.
TForm* gHung = nullptr;
VOID CALLBACK GiveUp(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gHung && gHung->Modal()) gHung->SetModalResult(mrAbort);
}
VOID CALLBACK ClickLater(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gHung) PostMessageW(gHung->Get<TButton>("T_OK").Handle(), BM_CLICK, 0, 0);
}
}  // namespace

TEST(Form, ModalDialogDisablesOwnerAndReturnsResult) {
    TTestForm owner;
    owner.SetCaption("Owner");
    owner.Show();
    TTestForm dialog;
    dialog.Get<TButton>("T_OK").SetModalResult(mrOK);
    bool ownerEnabledDuringModal = true;
    dialog.Get<TButton>("T_OK").OnClick = [&](TComponent&) { ownerEnabledDuringModal = IsWindowEnabled(owner.Handle()); };
    gHung = &dialog;
    SetTimer(nullptr, 0, 50, ClickLater);
    UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
    EXPECT_EQ(dialog.ShowModal(), mrOK);
    KillTimer(nullptr, guard);
    gHung = nullptr;
    EXPECT_FALSE(ownerEnabledDuringModal);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
}

namespace {
int gClicksLeft = 0;
VOID CALLBACK ClickRepeatedly(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (!gHung || gClicksLeft <= 0) return;
    --gClicksLeft;
    PostMessageW(gHung->Get<TButton>("T_OK").Handle(), BM_CLICK, 0, 0);
    if (gClicksLeft > 0) SetTimer(nullptr, 0, 50, ClickRepeatedly);
}
}  // namespace

TEST(Form, ExceptionFromCloseQueryKeepsTheModalDialogOpen) {
    std::vector<std::string> shown;
    Application().OnException = [&](const std::string& cls, const std::string& msg) { shown.push_back(cls + "|" + msg); };
    TTestForm owner;
    owner.SetCaption("Owner");
    owner.Show();
    TTestForm dialog;
    dialog.Get<TButton>("T_OK").SetModalResult(mrOK);
    int queries = 0;
    bool visibleAfterFailure = false, ownerEnabledAfterFailure = true;
    dialog.OnCloseQuery = [&](TForm&, bool&) {
        if (++queries == 1) throw std::runtime_error("query boom");
        visibleAfterFailure = IsWindowVisible(dialog.Handle());
        ownerEnabledAfterFailure = IsWindowEnabled(owner.Handle());
    };
    gHung = &dialog;
    gClicksLeft = 2;
    SetTimer(nullptr, 0, 50, ClickRepeatedly);
    UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
    int result = mrNone;
    EXPECT_NO_THROW(result = dialog.ShowModal());
    KillTimer(nullptr, guard);
    gHung = nullptr;
    Application().OnException = nullptr;
    EXPECT_EQ(result, mrOK);
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(shown, std::vector<std::string>{"std::runtime_error|query boom"});
    EXPECT_TRUE(visibleAfterFailure);
    EXPECT_FALSE(ownerEnabledAfterFailure);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
}

TEST(Form, ShowModalWhoseShowEventThrowsReenablesTheOwner) {
    TTestForm owner;
    owner.SetCaption("Owner");
    owner.Show();
    TTestForm dialog;
    dialog.Get<TButton>("T_OK").SetModalResult(mrOK);
    dialog.OnShow = [](TComponent&) { throw std::runtime_error("show boom"); };
    EXPECT_THROW(dialog.ShowModal(), std::runtime_error);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
    EXPECT_FALSE(dialog.Modal());
    // It can be shown again.
    dialog.OnShow = nullptr;
    gHung = &dialog;
    SetTimer(nullptr, 0, 50, ClickLater);
    UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
    EXPECT_EQ(dialog.ShowModal(), mrOK);
    KillTimer(nullptr, guard);
    gHung = nullptr;
}

namespace {
WPARAM gKey = 0;
HWND gKeyTarget = nullptr;
VOID CALLBACK PressKeyLater(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // The control with the focus, known by name: another test program may hold the foreground.
    PostMessageW(gKeyTarget, WM_KEYDOWN, gKey, 1);
    PostMessageW(gKeyTarget, WM_KEYUP, gKey, 0xC0000001);
}
}  // namespace

TEST(Form, EnterAndEscapePressDefaultAndCancelButtons) {
    for (auto [key, expected] : {std::pair{WPARAM(VK_RETURN), int(mrOK)}, std::pair{WPARAM(VK_ESCAPE), int(mrCancel)}}) {
        TTestForm dialog;
        dialog.Get<TButton>("T_OK").SetModalResult(mrOK);
        dialog.Get<TButton>("T_Cancel").SetModalResult(mrCancel);
        dialog.SetActiveControl(&dialog.Get<TCheckBox>("T_Check"));
        gKey = key;
        gKeyTarget = dialog.Get<TCheckBox>("T_Check").Handle();
        gHung = &dialog;
        SetTimer(nullptr, 0, 50, PressKeyLater);
        UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
        EXPECT_EQ(dialog.ShowModal(), expected) << "key " << key;
        KillTimer(nullptr, guard);
        EXPECT_EQ(dialog.okClicks, expected == mrOK ? 1 : 0);
    }
    gHung = nullptr;
}

namespace {
TTestForm* gOwner = nullptr;
TForm* gModal = nullptr;
VOID CALLBACK KeysToTheOwnerLater(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // Keys typed ahead into the owner, then the modal dialog's own answer.
    const HWND owner = gOwner->Get<TCheckBox>("T_Check").Handle();
    for (const WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        PostMessageW(owner, WM_KEYDOWN, key, 1);
        PostMessageW(owner, WM_KEYUP, key, 0xC0000001);
    }
    PostMessageW(gModal->Handle(), WM_CLOSE, 0, 0);
}
}  // namespace

TEST(Form, AFormDisabledUnderAModalDialogTakesNoEnterOrEscape) {
    TTestForm owner;
    int cancelClicks = 0;
    owner.Get<TButton>("T_Cancel").OnClick = [&](TComponent&) { ++cancelClicks; };
    owner.Show();
    owner.SetActiveControl(&owner.Get<TCheckBox>("T_Check"));
    TTestForm dialog;
    gOwner = &owner;
    gModal = &dialog;
    gHung = &dialog;
    SetTimer(nullptr, 0, 50, KeysToTheOwnerLater);
    UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    KillTimer(nullptr, guard);
    gHung = nullptr;
    EXPECT_EQ(owner.okClicks, 0);
    EXPECT_EQ(cancelClicks, 0);
    // Enabled again, it takes them.
    PostMessageW(owner.Get<TCheckBox>("T_Check").Handle(), WM_KEYDOWN, VK_RETURN, 1);
    Application().ProcessMessages();
    EXPECT_EQ(owner.okClicks, 1);
}

TEST(Form, CommonControlsSixAreActive) {
    // The side-by-side common controls of the manifest (Wine's reports 5.81 as its version).
    TTestForm f;
    HMODULE cc = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(cc, nullptr);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(cc, path, MAX_PATH);
    EXPECT_NE(std::wstring(path).find(L"common-controls"), std::wstring::npos);
}

TEST(Form, FontIsMicrosoftSansSerifOrTheDialogFont) {
    TTestForm f;
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(f.FormFont(), sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, -MulDiv(11, Application().Dpi(), 96));
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    std::wstring face = lf.lfFaceName;
    EXPECT_TRUE(face == L"Microsoft Sans Serif" || face == ncm.lfMessageFont.lfFaceName) << rtl::WideToUtf8(face);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(f.Get<TLabel>("T_Label").Handle(), WM_GETFONT, 0, 0)), f.FormFont());
}
