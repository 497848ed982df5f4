#pragma once
// Drives the main window as a user would (clicks, list choices, tab clicks)
// and reads back what its controls show, through their window handles.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UMN_Form.h"
#include "rtl/Utf.h"
#include "tests/TestSupport.h"

namespace main_form_test {

// A main window started as the program starts it, shown, its messages handled.
inline std::unique_ptr<TMN_Form> StartMainForm(const std::string& payload = "") {
    auto form = std::make_unique<TMN_Form>();
    form->InitializeApplication(payload);
    form->Show();
    tk::Application().ProcessMessages();
    return form;
}

inline HWND H(const TMN_Form& form, std::string_view name) { return form.Get<tk::TControl>(name).Handle(); }

inline std::string Text(HWND h) {
    std::wstring w(size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    w.resize(size_t(GetWindowTextW(h, w.data(), int(w.size()))));
    return rtl::WideToUtf8(w);
}

inline bool Enabled(HWND h) { return IsWindowEnabled(h) != FALSE; }
// Shown by its own style (the window itself need not be on screen).
inline bool Shown(HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0; }
inline int CheckState(HWND h) { return int(SendMessageW(h, BM_GETCHECK, 0, 0)); }

// The ids of a drop-down list's items, in order.
inline std::vector<intptr_t> ListIds(HWND combo) {
    std::vector<intptr_t> ids;
    const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) ids.push_back(intptr_t(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)));
    return ids;
}

inline intptr_t SelectedId(HWND combo) {
    const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return i < 0 ? -1 : intptr_t(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
}

// The captions of the tabs a tab control shows, and the selected one.
inline std::vector<std::string> TabCaptions(HWND tabs) {
    std::vector<std::string> captions;
    const int n = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buffer[128] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 128;
        SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        captions.push_back(rtl::WideToUtf8(buffer));
    }
    return captions;
}

inline std::string SelectedTab(HWND tabs) {
    const int sel = int(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    const std::vector<std::string> captions = TabCaptions(tabs);
    return sel >= 0 && sel < int(captions.size()) ? captions[size_t(sel)] : std::string();
}

// A mouse click on a button, check box, radio button or toggle button.
inline void Click(HWND h) { SendMessageW(h, BM_CLICK, 0, 0); }

// The user picks the item with the id from a drop-down list.
inline void Choose(HWND combo, intptr_t id) {
    const std::vector<intptr_t> ids = ListIds(combo);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != id) continue;
        SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
        SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        return;
    }
    ADD_FAILURE() << "no item with id " << id;
}

// The user clicks the tab with the caption.
inline void ClickTab(HWND tabs, const std::string& caption) {
    const std::vector<std::string> captions = TabCaptions(tabs);
    for (size_t i = 0; i < captions.size(); ++i) {
        if (captions[i] != caption) continue;
        SendMessageW(tabs, TCM_SETCURSEL, WPARAM(i), 0);
        NMHDR n{tabs, UINT_PTR(GetDlgCtrlID(tabs)), UINT(TCN_SELCHANGE)};
        SendMessageW(GetParent(tabs), WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
        return;
    }
    ADD_FAILURE() << "no tab " << caption;
}

// The user types a text into an edit (it replaces what was there).
inline void Type(HWND edit, const std::string& text) {
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rtl::Utf8ToWide(text).c_str()));
    SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), EN_CHANGE),
                 reinterpret_cast<LPARAM>(edit));
}

// The user picks a day in a date picker: the control shows it and tells
// its parent, keeping the time of day it had.
inline void PickDate(HWND picker, WORD year, WORD month, WORD day) {
    NMDATETIMECHANGE change{};
    change.nmhdr.hwndFrom = picker;
    change.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(picker));
    change.nmhdr.code = DTN_DATETIMECHANGE;
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&change.st));
    change.st.wYear = year;
    change.st.wMonth = month;
    change.st.wDay = day;
    change.dwFlags = GDT_VALID;
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&change.st));
    SendMessageW(GetParent(picker), WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// Sample items in a scratch folder: a JPEG photo, two text files, two
// folders with a file each.
struct SampleItems {
    testing_support::ScratchDir dir;
    std::string photo, textA, textB, folderA, folderB;
    SampleItems() {
        photo = dir / "photo.jpg";
        testing_support::WriteAll(std::filesystem::u8path(photo), testing_support::PhotoBytes("Canon_40D.jpg"));
        textA = dir / "a.txt";
        textB = dir / "b.txt";
        testing_support::WriteAll(std::filesystem::u8path(textA), std::vector<unsigned char>(200, 'a'));
        testing_support::WriteAll(std::filesystem::u8path(textB), std::vector<unsigned char>(312, 'b'));
        folderA = dir / "Folder A";
        folderB = dir / "Folder B";
        for (const std::string& f : {folderA, folderB}) {
            std::filesystem::create_directory(std::filesystem::u8path(f));
            testing_support::WriteAll(std::filesystem::u8path(f) / "inner.txt", {'x'});
        }
    }
};

// The selection text the shell extension sends: no position, the verb, the paths.
inline std::string Payload(const std::vector<std::string>& paths, int verb = 0) {
    std::string text = "-99999|-99999|" + std::to_string(verb) + "|";
    for (const std::string& p : paths) text += p + "|";
    return text;
}

}  // namespace main_form_test
