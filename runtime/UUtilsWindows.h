#pragma once
// Window placement, screen DPI class, path shortening, the desktop folder
// and the Windows version test.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "runtime/UMessages.h"

struct HWND__;
typedef HWND__* HWND;

namespace tk {
class TComboBox;
class TControl;
}

// A window rectangle in screen pixels.
struct TWindowBounds {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
};

// Drop-down lists whose items carry integer ids (compared as whole words).
// Index of the first item with the id; -1 when none.
int ComboIndexOfValue(const tk::TComboBox& combo, intptr_t id);
// Id of the selected item; -1 when none is selected.
intptr_t ComboSelectedValue(const tk::TComboBox& combo);
// Deletes the first item with the id, if there is one.
void ComboRemoveValue(tk::TComboBox& combo, intptr_t id);
// ComboRemoveValue for each id, in order.
void ComboRemoveValues(tk::TComboBox& combo, std::span<const intptr_t> ids);
void ComboRemoveValues(tk::TComboBox& combo, std::initializer_list<intptr_t> ids);
// The list's texts with their ids in place of the items, in one update
// bracket; only the ids `keep` accepts, when it is given.
void ComboLoadValues(tk::TComboBox& combo, const TValueList& values, const std::function<bool(int)>& keep = {});

// A row of controls, left to right: each date or time picker widened to
// what its longest text needs (never narrowed), the controls after it moved
// right by as much. Returns the row's right edge.
int FitPickerRow(std::span<tk::TControl* const> row);

// Bounds moved into the work area of the nearest monitor.
TWindowBounds ClampToWorkArea(const TWindowBounds& bounds);
// The work area of the monitor a window is on (the nearest one), or the
// primary screen's when the monitor cannot be asked. The dialogs placed
// beside the main window stay within its monitor's work area.
TWindowBounds WorkAreaOfWindow(HWND window);
// The same arithmetic against a given work area (left, top, right, bottom).
TWindowBounds ClampToArea(const TWindowBounds& bounds, int32_t left, int32_t top, int32_t right, int32_t bottom);
// 1..4 from the screen's pixels per inch: below 120, 168, 288, and above.
int GetDpiClass();
int DpiClassOf(int pixelsPerInch);

// The width in pixels of a text drawn on one line.
using TTextWidthFn = std::function<int(std::string_view utf8)>;

// `path` shortened with "..." until `textWidth` of it is no more than
// `maxWidth`: first folder names after the drive part (C:\ or
// \\server\share\) give way, then the file name's leading characters (whole
// code points). Always ends; at worst the drive part, "...\" and "...".
std::string EllipsizePath(const std::string& path, const TTextWidthFn& textWidth, int maxWidth);
// The same, measured with the font `label` draws with.
std::string EllipsizePath(const std::string& path, HWND label, int maxWidth);
// The width of `utf8` on one line in `window`'s font, no prefix characters.
int TextWidthIn(HWND window, std::string_view utf8);

std::string GetDesktopFolder();
bool IsWindows10OrNewer();
