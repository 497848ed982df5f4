#include "toolkit/StdCtrls.h"

#include <commctrl.h>

#include "rtl/Utf.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"

namespace tk {

// ---- TLabel

TLabel::TLabel(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    wordWrap_ = (def.Flags & fWordWrap) != 0;
    autoSize_ = (def.Flags & fAutoSize) != 0;
    DWORD style = SS_NOTIFY | (def.Flags & fCenter ? SS_CENTER : (wordWrap_ ? SS_LEFT : SS_LEFTNOWORDWRAP));
    if (!(def.Flags & fShowAccelChar)) style |= SS_NOPREFIX;
    CreateWindowHandle(parent, L"STATIC", style, 0, def);
    if (autoSize_) AdjustSize();
}

void TLabel::SetCaption(const std::string& text) {
    TControl::SetCaption(text);
    if (autoSize_) AdjustSize();
}

void TLabel::SetWordWrap(bool wrap) {
    if (wrap == wordWrap_) return;
    wordWrap_ = wrap;
    LONG style = GetWindowLongW(handle_, GWL_STYLE);
    if (!(style & SS_CENTER)) {
        style = (style & ~LONG(SS_TYPEMASK)) | (wrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
        SetWindowLongW(handle_, GWL_STYLE, style);
    }
    if (autoSize_) AdjustSize();
    Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (autoSize_) AdjustSize();
}

void TLabel::AdjustSize() {
    std::string text = Caption();
    if (wordWrap_) {
        SIZE s = Canvas().MeasureText(text, Width(), true);
        SetHeight(s.cy);
    } else {
        SIZE s = Canvas().MeasureText(text.empty() ? std::string(" ") : text, 0, false);
        SetBounds(Left(), Top(), text.empty() ? 0 : s.cx, s.cy);
    }
}

bool TLabel::HandleCommand(WORD code) {
    if (code == STN_CLICKED || code == STN_DBLCLK) {
        if (code == STN_CLICKED && OnClick) OnClick(*this);
        return true;
    }
    return false;
}

// ---- TButton

TButton::TButton(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    CreateWindowHandle(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, def);
}

void TButton::Click() {
    if (OnClick) OnClick(*this);
    if (modalResult_ != mrNone)
        if (TForm* f = Form()) f->SetModalResult(modalResult_);
}

bool TButton::HandleCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    Click();
    return true;
}

bool TButton::Default() const { return Form() && Form()->DefaultButton() == this; }
void TButton::SetDefault(bool isDefault) {
    TForm* f = Form();
    if (!f) return;
    if (isDefault) f->SetDefaultButton(this);
    else if (f->DefaultButton() == this) f->SetDefaultButton(nullptr);
}
bool TButton::Cancel() const { return Form() && Form()->CancelButton() == this; }
void TButton::SetCancel(bool isCancel) {
    TForm* f = Form();
    if (!f) return;
    if (isCancel) f->SetCancelButton(this);
    else if (f->CancelButton() == this) f->SetCancelButton(nullptr);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    allowGrayed_ = (def.Flags & (fAllowGrayed | fGrayed)) != 0;
    CreateWindowHandle(parent, L"BUTTON", (allowGrayed_ ? BS_AUTO3STATE : BS_AUTOCHECKBOX) | WS_TABSTOP | WS_GROUP, 0,
                       def);
    if (def.Flags & fGrayed) SetState(TCheckBoxState::Grayed);
    else if (def.Flags & fChecked) SetState(TCheckBoxState::Checked);
}

TCheckBoxState TCheckBox::State() const {
    LRESULT s = SendMessageW(handle_, BM_GETCHECK, 0, 0);
    if (s == BST_INDETERMINATE) return TCheckBoxState::Grayed;
    return s == BST_CHECKED ? TCheckBoxState::Checked : TCheckBoxState::Unchecked;
}

void TCheckBox::SetState(TCheckBoxState state) {
    if (state == TCheckBoxState::Grayed && !allowGrayed_) SetAllowGrayed(true);
    TSilent s(*this);
    SendMessageW(handle_, BM_SETCHECK,
                 state == TCheckBoxState::Grayed    ? BST_INDETERMINATE
                 : state == TCheckBoxState::Checked ? BST_CHECKED
                                                    : BST_UNCHECKED,
                 0);
}

void TCheckBox::SetAllowGrayed(bool allow) {
    allowGrayed_ = allow;
    SendMessageW(handle_, BM_SETSTYLE, allow ? BS_AUTO3STATE : BS_AUTOCHECKBOX, TRUE);
}

bool TCheckBox::HandleCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    if (!Silent() && OnClick) OnClick(*this);
    return true;
}

// ---- TRadioButton

TRadioButton::TRadioButton(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    // A group begins where asked or at the first radio button among its
    // siblings; it is one Tab stop (the checked button, else the first),
    // the arrow keys move within it.
    const bool afterRadio = parent && !parent->Controls().empty() && parent->Controls().back()->Is<TRadioButton>();
    startGroup_ = (def.Flags & fStartGroup) != 0 || !afterRadio;
    CreateWindowHandle(parent, L"BUTTON", BS_AUTORADIOBUTTON | (startGroup_ ? WS_GROUP | WS_TABSTOP : 0), 0, def);
    if (def.Flags & fChecked) SetChecked(true);
}

bool TRadioButton::Checked() const { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool checked) {
    TSilent s(*this);
    SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    checked_ = checked;
    if (checked) UncheckGroup();
}

void TRadioButton::SetTabStop(bool stop) {
    const LONG style = GetWindowLongW(handle_, GWL_STYLE);
    const LONG wanted = stop ? style | WS_TABSTOP : style & ~LONG(WS_TABSTOP);
    if (wanted != style) SetWindowLongW(handle_, GWL_STYLE, wanted);
}

void TRadioButton::UncheckGroup() {
    if (!parent_) return;
    const auto& sib = parent_->Controls();
    size_t me = 0;
    while (me < sib.size() && sib[me] != this) ++me;
    size_t first = me;
    while (first > 0) {
        auto* r = dynamic_cast<TRadioButton*>(sib[first]);
        if (r && r->startGroup_) break;
        --first;
    }
    for (size_t i = first; i < sib.size(); ++i) {
        auto* r = dynamic_cast<TRadioButton*>(sib[i]);
        if (!r) continue;
        if (i > me && r->startGroup_) break;
        // The checked button is the group's Tab stop.
        r->SetTabStop(r == this);
        if (r != this) r->checked_ = false;
        if (r != this && r->Checked()) {
            TSilent s(*r);
            SendMessageW(r->handle_, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

bool TRadioButton::HandleCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    if (Silent()) return true;
    // The button checks itself (a click, or an arrow key within the group):
    // a change when it was not checked before.
    if (!checked_) {
        SetChecked(true);
        if (OnClick) OnClick(*this);
    }
    return true;
}

// ---- TGroupBox, TRadioGroup

TGroupBox::TGroupBox(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    CreateWindowHandle(parent, L"BUTTON", BS_GROUPBOX | WS_GROUP, WS_EX_CONTROLPARENT, def);
}

TRadioGroup::TRadioGroup(TForm* owner, TControl* parent, const TComponentDef& def) : TGroupBox(owner, parent, def) {}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::ItemText(int i) const { return WindowText(items_.at(size_t(i))); }

void TRadioGroup::SetItemText(int i, const std::string& text) { SetWindowTextUtf8(items_.at(size_t(i)), text); }

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
    int index = ItemIndex();
    for (HWND h : items_) DestroyWindow(h);
    items_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        HWND h = CreateWindowExW(0, L"BUTTON", rtl::Utf8ToWide(items[i]).c_str(),
                                 WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0), 0, 0,
                                 10, 10, handle_, reinterpret_cast<HMENU>(INT_PTR(Form()->NextControlId())),
                                 GetModuleHandleW(nullptr), nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
        items_.push_back(h);
    }
    LayoutItems();
    if (index >= 0 && index < ItemCount()) SetItemIndex(index);
}

void TRadioGroup::LayoutItems() {
    if (items_.empty()) return;
    int top = Canvas().TextHeight("Ag") + ScaleDesign(2);
    int avail = ClientHeight() - top - ScaleDesign(4);
    int step = avail / int(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
        SetWindowPos(items_[i], nullptr, ScaleDesign(8), top + int(i) * step, ClientWidth() - ScaleDesign(16),
                     step, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SendMessageW(items_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return int(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    for (size_t i = 0; i < items_.size(); ++i)
        SendMessageW(items_[i], BM_SETCHECK, int(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TRadioGroup::HandleCommandFrom(HWND child, WORD code) {
    for (HWND h : items_)
        if (h == child) {
            if (code == BN_CLICKED && OnClick) OnClick(*this);
            return true;
        }
    return false;
}

LRESULT TRadioGroup::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && lp && HandleCommandFrom(reinterpret_cast<HWND>(lp), HIWORD(wp))) return 0;
    if (msg == WM_SIZE) LayoutItems();
    if (msg == WM_SETFONT)
        for (HWND h : items_) SendMessageW(h, WM_SETFONT, wp, lp);
    return TGroupBox::WndProc(msg, wp, lp);
}

// ---- TEdit

TEdit::TEdit(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    DWORD style = ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;
    if (def.Flags & fReadOnly) style |= ES_READONLY;
    CreateWindowHandle(parent, L"EDIT", style, def.Flags & fNoBorder ? 0 : WS_EX_CLIENTEDGE, def);
}

void TEdit::SetCaption(const std::string& text) { TControl::SetCaption(text); }

bool TEdit::ReadOnly() const { return (GetWindowLongW(handle_, GWL_STYLE) & ES_READONLY) != 0; }
void TEdit::SetReadOnly(bool readOnly) { SendMessageW(handle_, EM_SETREADONLY, readOnly, 0); }
void TEdit::SelectAll() { SendMessageW(handle_, EM_SETSEL, 0, -1); }

bool TEdit::HandleCommand(WORD code) {
    if (code != EN_CHANGE) return false;
    if (!Silent() && OnChange) OnChange(*this);
    return true;
}

// ---- TMemo

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text, start, stop - start);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    size_t n = 0;
    for (const auto& l : lines) n += l.size() + 2;
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

TMemo::TMemo(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    wordWrap_ = (def.Flags & fWordWrap) != 0;
    DWORD style = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_TABSTOP | WS_GROUP;
    if (!wordWrap_) style |= ES_AUTOHSCROLL;
    if (def.Flags & fScrollBars) style |= WS_VSCROLL | (wordWrap_ ? 0 : WS_HSCROLL);
    if (def.Flags & fReadOnly) style |= ES_READONLY;
    TComponentDef d = def;
    d.Caption = {};
    CreateWindowHandle(parent, L"EDIT", style, def.Flags & fNoBorder ? 0 : WS_EX_CLIENTEDGE, d);
    SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);
    if (!def.Caption.empty()) lines_.Assign(SplitLines(std::string(def.Caption)));
}

void TMemo::SetCaption(const std::string& text) {
    lines_.Assign(SplitLines(text));
}

bool TMemo::ReadOnly() const { return (GetWindowLongW(handle_, GWL_STYLE) & ES_READONLY) != 0; }
void TMemo::SetReadOnly(bool readOnly) { SendMessageW(handle_, EM_SETREADONLY, readOnly, 0); }
void TMemo::ScrollToBottom() { SendMessageW(handle_, WM_VSCROLL, SB_BOTTOM, 0); }

bool TMemo::HandleCommand(WORD code) {
    if (code != EN_CHANGE) return false;
    if (!Silent()) {
        lines_.valid_ = false;
        modified_ = true;
        ++changes_;
        if (OnChange) OnChange(*this);
    }
    return true;
}

LRESULT TMemo::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETDLGCODE) {
        // Tab and Escape work as elsewhere in the form: the next control, the
        // cancel button; Ctrl+Tab turns the page.
        LRESULT code = TControl::WndProc(msg, wp, lp);
        const auto* m = reinterpret_cast<const MSG*>(lp);
        if (m && m->message == WM_KEYDOWN && (m->wParam == VK_TAB || m->wParam == VK_ESCAPE))
            code &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        return code;
    }
    // A multi-line edit reports no EN_CHANGE for a text set from outside
    // (an assistive tool or automation): the lines are read anew.
    if (msg != WM_SETTEXT || Silent()) return TControl::WndProc(msg, wp, lp);
    const unsigned changesBefore = changes_;
    const LRESULT result = TControl::WndProc(msg, wp, lp);
    if (changes_ == changesBefore) HandleCommand(EN_CHANGE);
    return result;
}

void TMemoLines::Load() const {
    if (valid_) return;
    std::string text = WindowText(memo_.Handle());
    trailingBreak_ = !text.empty() && text.back() == '\n';
    cache_ = SplitLines(text);
    valid_ = true;
}

void TMemoLines::Store() {
    if (updating_ > 0) {
        dirty_ = true;
        return;
    }
    TControl::TSilent s(memo_);
    SetWindowTextW(memo_.Handle(), rtl::Utf8ToWide(JoinLines(cache_)).c_str());
    dirty_ = false;
    trailingBreak_ = false;
}

int TMemoLines::Count() const {
    Load();
    return int(cache_.size());
}

std::string TMemoLines::Get(int i) const {
    Load();
    return cache_.at(size_t(i));
}

void TMemoLines::Set(int i, const std::string& line) {
    Load();
    cache_.at(size_t(i)) = line;
    Store();
}

void TMemoLines::Add(const std::string& line) {
    Load();
    cache_.push_back(line);
    if (updating_ > 0) {
        dirty_ = true;
        return;
    }
    TControl::TSilent s(memo_);
    HWND h = memo_.Handle();
    int len = GetWindowTextLengthW(h);
    SendMessageW(h, EM_SETSEL, len, len);
    std::wstring w = rtl::Utf8ToWide(cache_.size() > 1 && !trailingBreak_ ? "\r\n" + line : line);
    SendMessageW(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(w.c_str()));
    trailingBreak_ = false;
}

void TMemoLines::Clear() {
    cache_.clear();
    valid_ = true;
    Store();
}

void TMemoLines::Assign(const std::vector<std::string>& lines) {
    cache_ = lines;
    valid_ = true;
    Store();
}

std::vector<std::string> TMemoLines::ToVector() const {
    Load();
    return cache_;
}

std::string TMemoLines::Text() const {
    Load();
    return JoinLines(cache_);
}

void TMemoLines::BeginUpdate() {
    if (updating_++ == 0) {
        Load();
        SendMessageW(memo_.Handle(), WM_SETREDRAW, FALSE, 0);
    }
}

void TMemoLines::EndUpdate() {
    if (updating_ == 0 || --updating_ > 0) return;
    if (dirty_) Store();
    SendMessageW(memo_.Handle(), WM_SETREDRAW, TRUE, 0);
    if (!memo_.Visible()) ShowWindow(memo_.Handle(), SW_HIDE);
    InvalidateRect(memo_.Handle(), nullptr, TRUE);
}

// ---- TComboBox

TComboBox::TComboBox(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    TComponentDef d = def;
    d.Caption = {};
    // The window height of a drop-down list includes its list.
    d.Height = def.Height + 20 * 16;
    CreateWindowHandle(parent, L"COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0, d);
    SetDropDownCount(20);
}

int TComboBox::Count() const { return int(SendMessageW(handle_, CB_GETCOUNT, 0, 0)); }

int TComboBox::Add(const std::string& text, intptr_t id) {
    std::wstring w = rtl::Utf8ToWide(text);
    int i = int(SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str())));
    if (i >= 0) SendMessageW(handle_, CB_SETITEMDATA, WPARAM(i), LPARAM(id));
    return i;
}

void TComboBox::Insert(int index, const std::string& text, intptr_t id) {
    std::wstring w = rtl::Utf8ToWide(text);
    int i = int(SendMessageW(handle_, CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(w.c_str())));
    if (i >= 0) SendMessageW(handle_, CB_SETITEMDATA, WPARAM(i), LPARAM(id));
}

void TComboBox::Delete(int index) { SendMessageW(handle_, CB_DELETESTRING, WPARAM(index), 0); }
void TComboBox::Clear() { SendMessageW(handle_, CB_RESETCONTENT, 0, 0); }

std::string TComboBox::ItemText(int index) const {
    LRESULT n = SendMessageW(handle_, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (n == CB_ERR) return {};
    std::wstring w(size_t(n) + 1, L'\0');
    n = SendMessageW(handle_, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(w.data()));
    w.resize(n == CB_ERR ? 0 : size_t(n));
    return rtl::WideToUtf8(w);
}

void TComboBox::SetItemText(int index, const std::string& text) {
    if (index < 0 || index >= Count()) return;
    intptr_t id = ItemId(index);
    bool selected = ItemIndex() == index;
    Delete(index);
    Insert(index, text, id);
    if (selected) SetItemIndex(index);
}

intptr_t TComboBox::ItemId(int index) const {
    LRESULT d = SendMessageW(handle_, CB_GETITEMDATA, WPARAM(index), 0);
    return d == CB_ERR && (index < 0 || index >= Count()) ? -1 : intptr_t(d);
}

int TComboBox::ItemIndex() const { return int(SendMessageW(handle_, CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageW(handle_, CB_SETCURSEL, WPARAM(index), 0); }

std::string TComboBox::Text() const {
    int i = ItemIndex();
    return i < 0 ? std::string() : ItemText(i);
}

void TComboBox::SetDropDownCount(int rows) { SendMessageW(handle_, CB_SETMINVISIBLE, WPARAM(rows), 0); }

void TComboBox::BeginUpdate() {
    if (updating_++ == 0) SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
}

void TComboBox::EndUpdate() {
    if (updating_ == 0 || --updating_ > 0) return;
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    if (!Visible()) ShowWindow(handle_, SW_HIDE);
    InvalidateRect(handle_, nullptr, TRUE);
}

bool TComboBox::HandleCommand(WORD code) {
    if (code != CBN_SELCHANGE) return false;
    if (!Silent() && OnChange) OnChange(*this);
    return true;
}

}  // namespace tk
