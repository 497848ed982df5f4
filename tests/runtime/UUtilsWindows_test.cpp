#include "runtime/UUtilsWindows.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "rtl/Utf.h"

TEST(UUtilsWindows, ClampToArea) {
    struct Row {
        TWindowBounds in;  // Top, Left, Height, Width
        int32_t left, top, right, bottom;
        int32_t wantTop, wantLeft;
    };
    static constexpr Row rows[] = {
        {{100, -20, 400, 500}, 0, 0, 1920, 1040, 100, 15},
        {{100, 1500, 400, 500}, 0, 0, 1920, 1040, 100, 1405},
        {{100, 300, 400, 2000}, 0, 0, 1920, 1040, 100, 0},     // wider than the area
        {{100, 300, 400, 1920}, 0, 0, 1920, 1040, 100, 0},     // exactly as wide
        {{100, 0, 400, 500}, 0, 0, 1920, 1040, 100, 0},        // on the edge: fits
        {{100, 1420, 400, 500}, 0, 0, 1920, 1040, 100, 1420},  // touching the right edge
        {{100, -5, 400, 1910}, 0, 0, 1920, 1040, 100, 0},      // the margin would push it out again
        {{-50, 10, 400, 500}, 0, 0, 1920, 1040, 15, 10},
        {{900, 10, 400, 500}, 0, 0, 1920, 1040, 625, 10},
        {{10, 10, 1200, 500}, 0, 0, 1920, 1040, 0, 10},        // taller than the area
        {{100, -2000, 400, 500}, -1920, 0, 0, 1080, 100, -1905},  // a monitor left of the primary
        {{100, 2147483000, 400, 500}, 0, 0, 1920, 1040, 100, 1405},  // no overflow
    };
    for (const Row& r : rows) {
        const TWindowBounds b = ClampToArea(r.in, r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(b.Top, r.wantTop) << r.in.Top << "," << r.in.Left;
        EXPECT_EQ(b.Left, r.wantLeft) << r.in.Top << "," << r.in.Left;
        EXPECT_EQ(b.Height, r.in.Height);
        EXPECT_EQ(b.Width, r.in.Width);
    }
}

TEST(UUtilsWindows, ClampToWorkAreaMovesOntoTheNearestMonitor) {
    const TWindowBounds distant{100000, 100000, 100, 200};
    const RECT r{distant.Left, distant.Top, distant.Left + distant.Width, distant.Top + distant.Height};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) GTEST_SKIP() << "no monitor reported";
    const TWindowBounds b = ClampToWorkArea(distant);
    EXPECT_GE(b.Left, info.rcWork.left);
    EXPECT_LE(b.Left + b.Width, info.rcWork.right);
    EXPECT_GE(b.Top, info.rcWork.top);
    EXPECT_LE(b.Top + b.Height, info.rcWork.bottom);
    EXPECT_EQ(b.Height, distant.Height);
    EXPECT_EQ(b.Width, distant.Width);
}

TEST(UUtilsWindows, DpiClasses) {
    struct Row {
        int ppi, dpiClass;
    };
    static constexpr Row rows[] = {{96, 1}, {120, 2}, {144, 2}, {168, 3}, {192, 3}, {288, 4},
                                   {0, 1},  {119, 1}, {167, 2}, {287, 3}, {480, 4}};
    for (const Row& r : rows) EXPECT_EQ(DpiClassOf(r.ppi), r.dpiClass) << r.ppi;
    const int c = GetDpiClass();
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 4);
}

TEST(UUtilsWindows, DesktopFolder) {
    const std::string desktop = GetDesktopFolder();
    ASSERT_FALSE(desktop.empty());
    wchar_t path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(desktop, rtl::WideToUtf8(path));
}

TEST(UUtilsWindows, WindowsVersion) { EXPECT_TRUE(IsWindows10OrNewer()); }
