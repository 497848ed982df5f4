#pragma once
// Drives the windows of another process (the real program) from a test, as
// a user would: it finds windows and controls, reads what they show and
// clicks, checks and picks through messages that Windows carries between
// processes (no message that carries a pointer, except the texts Windows
// copies itself). Every wait has a time-out; nothing here blocks on a modal
// dialog that a click opens.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Polls `done` every few milliseconds until it holds or `timeoutMs` passed.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);

// --- windows of a process -------------------------------------------------

// The top-level windows of the process, visible ones only unless told.
std::vector<HWND> TopLevelWindows(DWORD processId, bool visibleOnly = true);
// The first visible top-level window of the process whose caption (when
// given) and class (when given) match exactly; null after the time-out.
HWND WaitForWindow(DWORD processId, const std::wstring& caption, const std::wstring& className, DWORD timeoutMs);
// The program's main window: visible, not owned, caption beginning with
// "Tervane", not a dialog-box window (class "#32770").
HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs = 15000);
// A dialog box ("#32770": message boxes and the program's modal dialogs)
// of the process, optionally with the given caption.
HWND WaitForDialog(DWORD processId, const std::wstring& caption = L"", DWORD timeoutMs = 10000);
// True once the window no longer exists (or is hidden, when told).
bool WaitForWindowGone(HWND window, DWORD timeoutMs = 10000, bool hiddenCounts = false);
// Posts WM_CLOSE.
bool CloseWindow(HWND window);
// Posts the close box's command (WM_SYSCOMMAND SC_CLOSE).
bool PressCloseBox(HWND window);

// --- controls ---------------------------------------------------------------

// Every descendant window in Z order, depth first.
std::vector<HWND> Descendants(HWND root);
// The first descendant whose text, without "&" mnemonics, equals `caption`
// and whose class (when given, case-insensitive) matches; null when none.
HWND FindControl(HWND root, const std::wstring& caption, const std::wstring& className = L"");
// The first descendant with this control id (GetDlgCtrlID); null when none.
HWND FindControlById(HWND root, int id);
// The index-th (from 0) descendant of this class, in Z order.
HWND FindControlByClass(HWND root, const std::wstring& className, int index = 0);

std::wstring ClassName(HWND window);
// WM_GETTEXT through a time-out; for a STATIC, BUTTON or EDIT its caption or
// text, for a date picker the date shown, for a drop-down list its edit text.
std::wstring Text(HWND window);
// Window text with "&" mnemonics removed ("&&" stays one "&").
std::wstring PlainText(HWND window);
// BST_UNCHECKED 0, BST_CHECKED 1, BST_INDETERMINATE 2; -1 for no window.
int CheckState(HWND button);
bool IsEnabled(HWND window);
// The window and every parent are visible.
bool IsShown(HWND window);
// The window's rectangle in screen coordinates.
RECT ScreenRect(HWND window);

// --- actions ------------------------------------------------------------------

// BM_CLICK, sent and waited for up to `timeoutMs`: True when the click was
// handled in time. A click that opens a modal dialog returns False after
// the time-out while the dialog stays open: use PostClick for those.
bool Click(HWND button, DWORD timeoutMs = 5000);
// BM_CLICK posted: returns at once.
bool PostClick(HWND button);
// Clicks a check box (three-state ones cycle) until it shows `state`.
bool SetCheck(HWND box, int state);

// Tabs of a SysTabControl32: count, selected index, and picking one so that
// the owner is notified as when the user clicks it.
int TabCount(HWND tab);
int SelectedTab(HWND tab);
bool SelectTab(HWND tab, int index);

// Drop-down lists: item count, selected index, and picking an item as the
// user does (the owner gets CBN_SELCHANGE).
int ComboCount(HWND combo);
int ComboSelection(HWND combo);
bool SelectComboItem(HWND combo, int index);

// Keys and characters posted to a window as the keyboard would deliver them.
void PressKey(HWND window, UINT virtualKey);
void TypeText(HWND window, const std::wstring& text);

// Waits for a dialog box of the process (caption when given), then clicks its
// button with this caption (mnemonics ignored). False when either is missing.
bool AnswerDialog(DWORD processId, const std::wstring& dialogCaption, const std::wstring& button,
                  DWORD timeoutMs = 10000);
// The static texts of a dialog box (a message box's message, for example).
std::vector<std::wstring> StaticTexts(HWND dialog);

// Waits until the window's thread has handled what was posted to it before
// (two WM_NULL sent one after the other); False after the time-out.
bool Settle(HWND window, DWORD timeoutMs = 5000);

}  // namespace ui
