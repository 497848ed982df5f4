#pragma once
// Pieces the toolkit's own files share; not for users of the toolkit.
#include "toolkit/Component.h"

namespace tk {

// Posted to a form: wParam is the control that lost the focus to another control of the form.
constexpr UINT kExitMessage = WM_APP + 0x301;
// First command id of menu items (control ids stay below it).
constexpr int kFirstMenuCommand = 0x7000;

HFONT GetSharedFont(std::string_view name, int pixelHeight, bool bold);
LRESULT DispatchToControl(TControl* c, UINT msg, WPARAM wp, LPARAM lp);
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp turn the pages of
// the page control around the focus; true when the key was used.
bool HandlePageKeys(const MSG& m);
// Tab and Shift+Tab in the form `root` as in a dialog: stop after stop in
// the order the controls were made, each page control's tab strip in front
// of the page it shows; true when the key was used.
bool HandleTabKey(const MSG& m, HWND root);

}  // namespace tk
