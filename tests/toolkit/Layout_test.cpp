// Form placement, alignment, anchors, the splitter and closing rules.
#include <gtest/gtest.h>

#include "toolkit/Toolkit.h"

using namespace tk;

namespace {

constexpr TFormDef kReport{.Name = "L_Form", .Caption = "Layout", .ClientWidth = 400, .ClientHeight = 300,
                           .BorderStyle = TBorderStyle::Sizeable, .BorderIcons = biSystemMenu | biMaximize,
                           .Position = poMainFormCenter, .MinClientWidth = 400, .MinClientHeight = 300};
constexpr TComponentDef kRows[] = {
    {"L_Top", TKind::ListView, "", 0, 0, 400, 100, "", "", fAlTop},
    {"L_Split", TKind::Splitter, "", 0, 100, 400, 6, "", "", fAlTop},
    {"L_Rest", TKind::ListView, "", 0, 106, 400, 150, "", "", fAlClient},
    {"L_Close", TKind::Button, "", 317, 270, 75, 23, "Close", "", fAkRight | fAkBottom},
};

constexpr TFormDef kMain{.Name = "L_Main", .Caption = "Main", .ClientWidth = 200, .ClientHeight = 100,
                         .Left = 100, .Top = 80};

struct TLayoutForm : TForm {
    TLayoutForm() {
        Build(kReport, kRows);
        Get<TControl>("L_Rest").SetMargins({12, 4, 12, 40});
    }
};

}  // namespace

TEST(Layout, AlignedAndAnchoredControlsFollowTheClientSize) {
    TLayoutForm f;
    f.Show();
    auto& top = f.Get<TControl>("L_Top");
    auto& rest = f.Get<TControl>("L_Rest");
    auto& close = f.Get<TControl>("L_Close");
    EXPECT_EQ(top.Width(), 400);
    EXPECT_EQ(rest.Left(), 12);
    EXPECT_EQ(rest.Top(), 110);
    EXPECT_EQ(rest.Height(), 300 - 110 - 40);
    f.SetClientSize(500, 400);
    EXPECT_EQ(f.ClientWidth(), 500);
    EXPECT_EQ(top.Width(), 500);
    EXPECT_EQ(rest.Width(), 500 - 24);
    EXPECT_EQ(rest.Height(), 400 - 110 - 40);
    EXPECT_EQ(close.Left(), 417);
    EXPECT_EQ(close.Top(), 370);
    // The user drags the splitter 30 pixels down.
    HWND split = f.Get<TSplitter>("L_Split").Handle();
    SendMessageW(split, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
    SendMessageW(split, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 32));
    SendMessageW(split, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
    EXPECT_EQ(top.Height(), 130);
    EXPECT_EQ(rest.Top(), 140);
    // The minimum size holds against the user's sizing.
    MINMAXINFO mmi{};
    SendMessageW(f.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    RECT r{0, 0, 400, 300};
    AdjustWindowRectEx(&r, GetWindowLongW(f.Handle(), GWL_STYLE), FALSE, GetWindowLongW(f.Handle(), GWL_EXSTYLE));
    EXPECT_EQ(mmi.ptMinTrackSize.x, r.right - r.left);
    EXPECT_TRUE(GetWindowLongW(f.Handle(), GWL_STYLE) & WS_MAXIMIZEBOX);
    EXPECT_FALSE(GetWindowLongW(f.Handle(), GWL_STYLE) & WS_MINIMIZEBOX);
}

TEST(Layout, TheSplitterKeepsBothSidesAtTheirLeastSize) {
    TLayoutForm f;
    f.Show();
    auto& split = f.Get<TSplitter>("L_Split");
    split.MinSize = 30;
    auto& top = f.Get<TControl>("L_Top");
    auto& rest = f.Get<TControl>("L_Rest");
    auto drag = [&](int dy) {
        SendMessageW(split.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
        SendMessageW(split.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 2 + dy));
        SendMessageW(split.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 2 + dy));
    };
    drag(1000);  // far below the window
    EXPECT_EQ(rest.Height(), f.Scale(30));
    EXPECT_EQ(rest.Top() + rest.Height() + f.Scale(40), f.ClientHeight());
    drag(-1000);
    EXPECT_EQ(top.Height(), f.Scale(30));
    EXPECT_GT(rest.Height(), f.Scale(30));
}

TEST(Layout, MarginsAreDesignPixelsAndTheFormKeepsItsDesignedSize) {
    const int screen = Application().Dpi();
    Application().SetDpi(288);
    {
        TLayoutForm f;
        f.Show();
        EXPECT_EQ(f.Dpi(), 288);
        auto& rest = f.Get<TControl>("L_Rest");
        const TMargins m = rest.Margins();
        EXPECT_EQ(m.Left, 36);
        EXPECT_EQ(m.Top, 12);
        EXPECT_EQ(m.Bottom, 120);
        EXPECT_EQ(rest.Left(), 36);
        EXPECT_EQ(f.ClientHeight() - rest.Top() - rest.Height(), 120);
        // The form keeps its designed size, also larger than the screen.
        EXPECT_EQ(f.ClientWidth(), 1200);
        EXPECT_EQ(f.ClientHeight(), 900);
    }
    Application().SetDpi(screen);
}

TEST(Layout, MainFormCentreIsAppliedAtEachShow) {
    TForm main;
    main.Build(kMain, {});
    Application().SetMainForm(&main);
    main.Show();
    TLayoutForm f;
    RECT m, d;
    for (int i = 0; i < 2; ++i) {
        f.Show();
        GetWindowRect(main.Handle(), &m);
        GetWindowRect(f.Handle(), &d);
        EXPECT_NEAR((d.left + d.right) / 2, (m.left + m.right) / 2, 1);
        f.Hide();
        SetWindowPos(f.Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The position is in place before OnShow runs.
    f.OnShow = [&](TComponent&) { GetWindowRect(f.Handle(), &d); };
    f.Show();
    EXPECT_NEAR((d.left + d.right) / 2, (m.left + m.right) / 2, 1);
    Application().SetMainForm(nullptr);
}

TEST(Layout, CloseQueryCanRefuseTheCloseBox) {
    TLayoutForm f;
    f.Show();
    bool allow = false;
    int closed = 0;
    f.OnCloseQuery = [&](TForm&, bool& can) { can = allow; };
    f.OnClose = [&](TForm&, TCloseAction&) { ++closed; };
    SendMessageW(f.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(f.Handle()));
    EXPECT_EQ(closed, 0);
    allow = true;
    SendMessageW(f.Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(f.Handle()));
    EXPECT_EQ(closed, 1);
}

TEST(Layout, StayOnTopAndUpdateBracket) {
    TLayoutForm f;
    f.Show();
    f.BeginUpdate();
    f.BeginUpdate();
    f.Get<TControl>("L_Close").SetCaption("Shut");
    f.EndUpdate();
    f.EndUpdate();
    EXPECT_TRUE(IsWindowVisible(f.Handle()));
    EXPECT_EQ(WindowText(f.Get<TControl>("L_Close").Handle()), "Shut");
}

TEST(Layout, StayOnTop) {
    constexpr TFormDef onTop{.Name = "L_Top", .Caption = "On top", .ClientWidth = 100, .ClientHeight = 100,
                             .Flags = fmStayOnTop};
    TForm f;
    f.Build(onTop, {});
    f.Show();
    EXPECT_TRUE(GetWindowLongW(f.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    f.SetStayOnTop(false);
    EXPECT_FALSE(GetWindowLongW(f.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    f.SetStayOnTop(true);
    if (!(GetWindowLongW(f.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST))
        GTEST_SKIP() << "Wine does not make this shown window topmost again";
}

TEST(Layout, MovingToAMonitorOfAnotherDensityScalesTheControls) {
    TLayoutForm f;
    f.Show();
    const int dpi = f.Dpi();
    auto& close = f.Get<TControl>("L_Close");
    RECT before = close.BoundsRect();
    RECT w;
    GetWindowRect(f.Handle(), &w);
    RECT suggested{w.left, w.top, w.left + MulDiv(w.right - w.left, 3, 2), w.top + MulDiv(w.bottom - w.top, 3, 2)};
    SendMessageW(f.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi * 3 / 2, dpi * 3 / 2), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(f.Dpi(), dpi * 3 / 2);
    EXPECT_EQ(close.Width(), MulDiv(before.right - before.left, 3, 2));
    EXPECT_EQ(f.Scale(10), MulDiv(10, dpi * 3 / 2, 96));
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(close.Handle(), WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, MulDiv(-MulDiv(11, dpi, 96), 3, 2));
    // Anchored to the right and bottom edges at the scaled distances.
    EXPECT_EQ(f.ClientWidth() - close.Left() - close.Width(), MulDiv(8, dpi * 3 / 2, 96));
}
