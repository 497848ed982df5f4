#include "tests/app/support/UiDriver.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>

namespace ui {
namespace {

constexpr DWORD kSendTimeoutMs = 5000;

bool SameText(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towlower(x) == towlower(y); });
}

// A sent message that gives up instead of hanging on a busy window.
LRESULT SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool* done = nullptr) {
    DWORD_PTR result = 0;
    const LRESULT ok = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &result);
    if (done) *done = ok != 0;
    return ok != 0 ? LRESULT(result) : 0;
}

std::wstring WithoutMnemonics(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == L'&') {
            out += L'&';
            ++i;
        }
    }
    return out;
}

HWND FirstMatching(DWORD processId, const std::function<bool(HWND)>& match) {
    for (HWND w : TopLevelWindows(processId))
        if (match(w)) return w;
    return nullptr;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(15);
    }
}

std::vector<HWND> TopLevelWindows(DWORD processId, bool visibleOnly) {
    struct Search {
        DWORD pid;
        bool visibleOnly;
        std::vector<HWND> found;
    } search{processId, visibleOnly, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == s.pid && (!s.visibleOnly || IsWindowVisible(w))) s.found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(DWORD processId, const std::wstring& caption, const std::wstring& className, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FirstMatching(processId, [&](HWND w) {
                return (caption.empty() || Text(w) == caption) && (className.empty() || SameText(ClassName(w), className));
            });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FirstMatching(processId, [](HWND w) {
                return GetWindow(w, GW_OWNER) == nullptr && Text(w).starts_with(L"Tervane") &&
                       ClassName(w) != L"#32770";
            });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

HWND WaitForDialog(DWORD processId, const std::wstring& caption, DWORD timeoutMs) {
    return WaitForWindow(processId, caption, L"#32770", timeoutMs);
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs, bool hiddenCounts) {
    return WaitUntil([&] { return !IsWindow(window) || (hiddenCounts && !IsWindowVisible(window)); }, timeoutMs);
}

bool CloseWindow(HWND window) { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

bool PressCloseBox(HWND window) { return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE; }

std::vector<HWND> Descendants(HWND root) {
    std::vector<HWND> all;
    EnumChildWindows(
        root,
        [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND FindControl(HWND root, const std::wstring& caption, const std::wstring& className) {
    for (HWND w : Descendants(root))
        if ((className.empty() || SameText(ClassName(w), className)) && PlainText(w) == caption) return w;
    return nullptr;
}

HWND FindControlById(HWND root, int id) {
    for (HWND w : Descendants(root))
        if (GetDlgCtrlID(w) == id) return w;
    return nullptr;
}

HWND FindControlByClass(HWND root, const std::wstring& className, int index) {
    for (HWND w : Descendants(root))
        if (SameText(ClassName(w), className) && index-- == 0) return w;
    return nullptr;
}

std::wstring ClassName(HWND window) {
    wchar_t buf[256];
    const int n = GetClassNameW(window, buf, 256);
    return std::wstring(buf, n > 0 ? size_t(n) : 0);
}

std::wstring Text(HWND window) {
    bool done = false;
    const LRESULT length = SendWithin(window, WM_GETTEXTLENGTH, 0, 0, kSendTimeoutMs, &done);
    if (!done) return {};
    std::wstring text(size_t(length) + 1, L'\0');
    const LRESULT got = SendWithin(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()), kSendTimeoutMs);
    text.resize(size_t(std::clamp<LRESULT>(got, 0, length)));
    return text;
}

std::wstring PlainText(HWND window) { return WithoutMnemonics(Text(window)); }

int CheckState(HWND button) {
    bool done = false;
    const LRESULT state = SendWithin(button, BM_GETCHECK, 0, 0, kSendTimeoutMs, &done);
    return done ? int(state) : -1;
}

bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

bool IsShown(HWND window) { return IsWindowVisible(window) != FALSE; }

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool Click(HWND button, DWORD timeoutMs) {
    bool done = false;
    SendWithin(button, BM_CLICK, 0, 0, timeoutMs, &done);
    return done;
}

bool PostClick(HWND button) { return PostMessageW(button, BM_CLICK, 0, 0) != FALSE; }

bool SetCheck(HWND box, int state) {
    for (int i = 0; i < 3 && CheckState(box) != state; ++i)
        if (!Click(box)) return false;
    return CheckState(box) == state;
}

int TabCount(HWND tab) { return int(SendWithin(tab, TCM_GETITEMCOUNT, 0, 0, kSendTimeoutMs)); }

int SelectedTab(HWND tab) {
    bool done = false;
    const LRESULT index = SendWithin(tab, TCM_GETCURSEL, 0, 0, kSendTimeoutMs, &done);
    return done ? int(index) : -1;
}

bool SelectTab(HWND tab, int index) {
    const int count = TabCount(tab);
    if (index < 0 || index >= count) return false;
    // Arrow keys move one tab at a time, and the tab control itself tells its
    // owner (TCN_SELCHANGING, TCN_SELCHANGE), as for a user's click.
    for (int guard = 0; guard < 2 * count; ++guard) {
        const int current = SelectedTab(tab);
        if (current == index) return true;
        SendWithin(tab, WM_KEYDOWN, current < index ? VK_RIGHT : VK_LEFT, 0, kSendTimeoutMs);
        SendWithin(tab, WM_KEYUP, current < index ? VK_RIGHT : VK_LEFT, LPARAM(0xC0000000), kSendTimeoutMs);
        Settle(tab);
    }
    return SelectedTab(tab) == index;
}

int ComboCount(HWND combo) { return int(SendWithin(combo, CB_GETCOUNT, 0, 0, kSendTimeoutMs)); }

int ComboSelection(HWND combo) {
    bool done = false;
    const LRESULT index = SendWithin(combo, CB_GETCURSEL, 0, 0, kSendTimeoutMs, &done);
    return done ? int(index) : -1;
}

bool SelectComboItem(HWND combo, int index) {
    if (index < 0 || index >= ComboCount(combo)) return false;
    SendWithin(combo, CB_SETCURSEL, WPARAM(index), 0, kSendTimeoutMs);
    // CB_SETCURSEL tells nobody; the owner learns of a user's pick from
    // WM_COMMAND, which carries no pointer.
    const HWND owner = GetParent(combo);
    SendWithin(owner, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo), kSendTimeoutMs);
    return ComboSelection(combo) == index;
}

void PressKey(HWND window, UINT virtualKey) {
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageW(window, WM_KEYDOWN, virtualKey, LPARAM(1 | (scan << 16)));
    PostMessageW(window, WM_KEYUP, virtualKey, LPARAM(1 | (scan << 16) | 0xC0000000u));
}

void TypeText(HWND window, const std::wstring& text) {
    for (wchar_t c : text) PostMessageW(window, WM_CHAR, WPARAM(c), 1);
}

bool AnswerDialog(DWORD processId, const std::wstring& dialogCaption, const std::wstring& button, DWORD timeoutMs) {
    const HWND dialog = WaitForDialog(processId, dialogCaption, timeoutMs);
    if (!dialog) return false;
    const HWND target = FindControl(dialog, button, L"Button");
    return target && PostClick(target);
}

std::vector<std::wstring> StaticTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    for (HWND w : Descendants(dialog))
        if (SameText(ClassName(w), L"Static")) {
            std::wstring t = Text(w);
            if (!t.empty()) texts.push_back(std::move(t));
        }
    return texts;
}

bool Settle(HWND window, DWORD timeoutMs) {
    bool first = false, second = false;
    SendWithin(window, WM_NULL, 0, 0, timeoutMs, &first);
    SendWithin(window, WM_NULL, 0, 0, timeoutMs, &second);
    return first && second;
}

}  // namespace ui
