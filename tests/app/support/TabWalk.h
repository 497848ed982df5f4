#pragma once
// Tab and Shift+Tab pressed as a user presses them, through the message
// loop, and the rules a form's Tab order keeps: from a tab strip into the
// first control of the page it shows, and stop after stop in the order the
// controls are seen (left to right along a row, rows and columns in turn).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/support/ModalDriver.h"
#include "toolkit/Toolkit.h"

namespace tab_walk {

// The messages a key caused, handled.
inline void Pump() {
    for (int i = 0; i < 3; ++i) {
        tk::Application().ProcessMessages();
        Sleep(5);
    }
}

// Tab (with Shift held for `back`) to the focused control; the focus after it.
inline HWND PressTab(bool back = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = back ? 0x80 : 0;
    SetKeyboardState(keys);
    testing_support::PressKey(VK_TAB);
    Pump();
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
    return GetFocus();
}

// What a control shows on the screen: a page control its row of tabs.
inline RECT ShownRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    RECT tab{};
    if (dynamic_cast<tk::TPageControl*>(tk::TControl::FromHandle(h)) &&
        SendMessageW(h, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab)))
        r.bottom = r.top + tab.bottom;
    return r;
}

inline std::string NameOf(HWND h) {
    if (const tk::TControl* c = tk::TControl::FromHandle(h)) return c->Name();
    return testing_support::TextOf(h);
}

inline bool IsStop(HWND h) {
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    return (style & WS_TABSTOP) && IsWindowVisible(h) && IsWindowEnabled(h);
}

// The control a user sees first on a page: the leftmost of the top row
// of its enabled Tab stops (a page control by its tabs); null when none.
inline HWND FirstSeenStop(HWND page) {
    std::vector<HWND> stops;
    EnumChildWindows(
        page,
        [](HWND h, LPARAM p) -> BOOL {
            // Windows inside a control (a picker's check box) are parts of it.
            if (IsStop(h) && (GetWindowLongW(GetParent(h), GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
                reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&stops));
    // Only stops on the shown pages of nested page controls.
    std::erase_if(stops, [](HWND h) {
        for (HWND w = GetParent(h); w; w = GetParent(w))
            if (!IsWindowVisible(w)) return true;
        return false;
    });
    if (stops.empty()) return nullptr;
    HWND top = stops.front();
    for (HWND h : stops)
        if (ShownRect(h).top < ShownRect(top).top) top = h;
    const RECT row = ShownRect(top);
    HWND first = top;
    for (HWND h : stops) {
        const RECT r = ShownRect(h);
        if (r.top < row.bottom && r.left < ShownRect(first).left) first = h;
    }
    return first;
}

// The Tab stops from the focus round to it again (at most 200 presses).
inline std::vector<HWND> Cycle() {
    const HWND start = GetFocus();
    std::vector<HWND> stops{start};
    for (int i = 0; i < 200; ++i) {
        const HWND next = PressTab();
        if (next == start || next == nullptr) break;
        stops.push_back(next);
    }
    return stops;
}

// Each stop of a cycle comes after the one before it as the eye reads:
// right of it on the same row, or on a lower row, or in a column right of it.
inline void ExpectVisualOrder(const std::vector<HWND>& stops) {
    for (size_t i = 1; i < stops.size(); ++i) {
        const RECT a = ShownRect(stops[i - 1]), b = ShownRect(stops[i]);
        const bool sameRow = b.top < a.bottom && a.top < b.bottom;
        const bool after = sameRow ? b.left > a.left : b.top > a.top || b.left >= a.right;
        EXPECT_TRUE(after) << NameOf(stops[i]) << " comes after " << NameOf(stops[i - 1]) << " in the Tab order";
    }
}

}  // namespace tab_walk
