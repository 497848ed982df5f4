#pragma once
// Drives a modal dialog as a user does: a thread timer fires inside the
// dialog's own message loop, finds the dialog once it is shown and runs the
// test's step on it (clicks, keys). A dialog still open ten seconds later is
// closed, and the test fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rtl/Utf.h"

namespace testing_support {

// Puts the test program's main thread on a desktop of its own before any
// window exists: activation, focus and the foreground window are per
// desktop, so test programs running side by side do not take them from
// one another. Declare one at namespace scope in the test file.
class PrivateDesktop {
public:
    PrivateDesktop() {
        const std::wstring name = L"tvtest-" + std::to_wstring(GetCurrentProcessId());
        desktop_ = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (desktop_ && !SetThreadDesktop(desktop_)) {
            CloseDesktop(desktop_);
            desktop_ = nullptr;
        }
    }
    ~PrivateDesktop() = default;  // the desktop goes with the process
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;
    bool Active() const { return desktop_ != nullptr; }

private:
    HDESK desktop_ = nullptr;
};

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(HWND dialog)> step) {
        Step() = std::move(step);
        Done() = false;
        Started() = GetTickCount64();
        timer_ = SetTimer(nullptr, 0, 30, Tick);
    }
    ~ModalDriver() {
        KillTimer(nullptr, timer_);
        Step() = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Whether the step ran.
    bool Ran() const { return Done(); }

private:
    static std::function<void(HWND)>& Step() {
        static std::function<void(HWND)> step;
        return step;
    }
    static bool& Done() {
        static bool done = false;
        return done;
    }
    static ULONGLONG& Started() {
        static ULONGLONG started = 0;
        return started;
    }
    // The window the modal loop runs for: the active window when it is
    // visible and enabled, else the first such top-level window of the thread
    // (a test program beside others may not get the activation).
    static HWND ModalWindow() {
        const auto usable = [](HWND h) {
            return h && IsWindowVisible(h) && IsWindowEnabled(h) && !(GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        };
        if (const HWND active = GetActiveWindow(); usable(active)) return active;
        HWND found = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND h, LPARAM p) -> BOOL {
                const bool ok = IsWindowVisible(h) && IsWindowEnabled(h) && !(GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
                if (ok) *reinterpret_cast<HWND*>(p) = h;
                return !ok;
            },
            reinterpret_cast<LPARAM>(&found));
        return usable(found) ? found : nullptr;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        const HWND dialog = ModalWindow();
        const bool late = GetTickCount64() - Started() > 10000;
        if (!Done()) {
            if (dialog) {
                Done() = true;
                Started() = GetTickCount64();
                if (Step()) Step()(dialog);
            } else if (late) {
                ADD_FAILURE() << "no dialog showed up";
                Started() = GetTickCount64();
            }
            return;
        }
        if (late && dialog) {
            ADD_FAILURE() << "the dialog is still open: closing it";
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            Started() = GetTickCount64();
        }
    }

    UINT_PTR timer_ = 0;
};

inline std::string TextOf(HWND h) {
    std::wstring text(size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(h, text.data(), int(text.size()))));
    return rtl::WideToUtf8(text);
}

// The first window below `parent` (any depth) showing `text`, or null.
inline HWND ChildWithText(HWND parent, const std::string& text) {
    struct Search {
        std::string text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (TextOf(h) != s->text) return TRUE;
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A key pressed and released on the focused control, through the message loop.
inline void PressKey(UINT key) {
    const HWND focus = GetFocus();
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(focus, WM_KEYDOWN, key, LPARAM(1 | (scan << 16)));
    if (key == VK_RETURN) PostMessageW(focus, WM_CHAR, L'\r', LPARAM(1 | (scan << 16)));
    if (key == VK_ESCAPE) PostMessageW(focus, WM_CHAR, 27, LPARAM(1 | (scan << 16)));
    PostMessageW(focus, WM_KEYUP, key, LPARAM(1 | (scan << 16) | (3u << 30)));
}

}  // namespace testing_support
