#include "toolkit/ComCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Internal.h"

namespace tk {

// ---- TPageControl

TPageControl::TPageControl(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    TComponentDef d = def;
    d.Caption = {};
    CreateWindowHandle(parent, WC_TABCONTROLW, WS_TABSTOP | WS_GROUP | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, d);
}

RECT TPageControl::PageRect() const {
    RECT r{};
    GetClientRect(handle_, &r);
    TabCtrl_AdjustRect(handle_, FALSE, &r);
    return r;
}

void TPageControl::AddPage(TTabSheet* page) {
    pages_.push_back(page);
    SyncTabs();
}

int TPageControl::TabIndexOf(const TTabSheet* page) const {
    int i = 0;
    for (TTabSheet* p : pages_) {
        if (p == page) return p->tabVisible_ ? i : -1;
        if (p->tabVisible_) ++i;
    }
    return -1;
}

void TPageControl::SyncTabs() {
    SendMessageW(handle_, TCM_DELETEALLITEMS, 0, 0);
    int i = 0;
    for (TTabSheet* p : pages_) {
        if (!p->tabVisible_) continue;
        std::wstring text = rtl::Utf8ToWide(p->caption_);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = text.data();
        item.lParam = reinterpret_cast<LPARAM>(p);
        SendMessageW(handle_, TCM_INSERTITEMW, WPARAM(i++), reinterpret_cast<LPARAM>(&item));
    }
    if (!active_ || !active_->tabVisible_) {
        // The sheet after the hidden one, else the one before it.
        TTabSheet* next = nullptr;
        size_t from = 0;
        for (size_t k = 0; k < pages_.size(); ++k)
            if (pages_[k] == active_) from = k;
        for (size_t k = from; k < pages_.size() && !next; ++k)
            if (pages_[k]->tabVisible_) next = pages_[k];
        for (size_t k = from; k-- > 0 && !next;)
            if (pages_[k]->tabVisible_) next = pages_[k];
        active_ = next;
    }
    RECT r = PageRect();
    for (TTabSheet* p : pages_) {
        SetWindowPos(p->Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (p == active_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    SendMessageW(handle_, TCM_SETCURSEL, WPARAM(active_ ? TabIndexOf(active_) : -1), 0);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (!page || page == active_ || !page->tabVisible_) return;
    TTabSheet* old = active_;
    active_ = page;
    RECT r = PageRect();
    SetWindowPos(page->Handle(), HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (old && old->Handle()) {
        // A focused control on the sheet going away would keep the focus hidden.
        if (old->Focused()) SetFocus();
        ShowWindow(old->Handle(), SW_HIDE);
    }
    SendMessageW(handle_, TCM_SETCURSEL, WPARAM(TabIndexOf(page)), 0);
}

int TPageControl::ActivePageIndex() const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == active_) return int(i);
    return -1;
}

void TPageControl::SetActivePageIndex(int i) {
    if (i >= 0 && i < PageCount()) SetActivePage(pages_[size_t(i)]);
}

void TPageControl::SelectNextPage(bool forward) {
    if (pages_.empty()) return;
    int n = PageCount();
    int start = ActivePageIndex();
    if (start < 0) start = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        int k = ((start + (forward ? step : -step)) % n + n) % n;
        if (pages_[size_t(k)]->tabVisible_) {
            SetActivePage(pages_[size_t(k)]);
            return;
        }
    }
}

bool TPageControl::HandleNotify(NMHDR* n, LRESULT& result) {
    if (n->code == TCN_SELCHANGE) {
        int sel = int(SendMessageW(handle_, TCM_GETCURSEL, 0, 0));
        TCITEMW item{};
        item.mask = TCIF_PARAM;
        if (sel >= 0 && SendMessageW(handle_, TCM_GETITEMW, WPARAM(sel), reinterpret_cast<LPARAM>(&item))) {
            SetActivePage(reinterpret_cast<TTabSheet*>(item.lParam));
            if (OnChange) OnChange(*this);
        }
        result = 0;
        return true;
    }
    return false;
}

void TPageControl::Resized() {
    RECT r = PageRect();
    for (TTabSheet* p : pages_)
        SetWindowPos(p->Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    TControl::Resized();
}

bool HandlePageKeys(const MSG& m) {
    if (m.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return false;
    bool forward;
    if (m.wParam == VK_TAB) forward = GetKeyState(VK_SHIFT) >= 0;
    else if (m.wParam == VK_NEXT) forward = true;
    else if (m.wParam == VK_PRIOR) forward = false;
    else return false;
    for (HWND h = m.hwnd; h; h = GetParent(h)) {
        TControl* c = TControl::FromHandle(h);
        auto* pages = dynamic_cast<TPageControl*>(c);
        if (!pages)
            if (auto* sheet = dynamic_cast<TTabSheet*>(c)) pages = sheet->PageControl();
        if (!pages) continue;
        TTabSheet* before = pages->ActivePage();
        pages->SelectNextPage(forward);
        // Called from the message loop, outside any window procedure.
        if (pages->ActivePage() != before && pages->OnChange) Guarded([&] { pages->OnChange(*pages); });
        return true;
    }
    return false;
}

namespace {

// The Tab stops below `parent` in order: the enabled, shown controls with a
// stop, a page control's tab strip followed by the page it shows.
void CollectTabStops(HWND parent, std::vector<HWND>& stops) {
    // In the order the controls were made (their ids), not the stacking
    // order: a control brought to the front keeps its place.
    std::vector<HWND> children;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    std::stable_sort(children.begin(), children.end(),
                     [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    for (HWND h : children) {
        const LONG style = GetWindowLongW(h, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
        if (auto* pages = dynamic_cast<TPageControl*>(TControl::FromHandle(h))) {
            if (style & WS_TABSTOP) stops.push_back(h);
            if (pages->ActivePage() && pages->ActivePage()->Handle()) CollectTabStops(pages->ActivePage()->Handle(), stops);
        } else if (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            CollectTabStops(h, stops);
        } else if (style & WS_TABSTOP) {
            stops.push_back(h);
        }
    }
}

}  // namespace

bool HandleTabKey(const MSG& m, HWND root) {
    if (m.message != WM_KEYDOWN || m.wParam != VK_TAB || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
        return false;
    const HWND focus = GetFocus();
    if (!focus || focus == root || !IsChild(root, focus)) return false;
    // A control that takes Tab itself keeps it.
    const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m));
    if (code & (DLGC_WANTTAB | DLGC_WANTMESSAGE)) return false;
    std::vector<HWND> stops;
    CollectTabStops(root, stops);
    // The stop the focus is in: the focused control, or the control a focused
    // part belongs to (up to the container holding it).
    size_t at = stops.size();
    for (HWND h = focus; h && h != root && at == stops.size(); h = GetParent(h)) {
        for (size_t i = 0; i < stops.size(); ++i)
            if (stops[i] == h) at = i;
        if (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) break;
    }
    if (at == stops.size()) return false;  // not on a stop: the dialog manager's order
    const size_t n = stops.size();
    const HWND next = stops[GetKeyState(VK_SHIFT) < 0 ? (at + n - 1) % n : (at + 1) % n];
    // The keyboard is in use: the focus cues show, as after the dialog manager's Tab.
    SendMessageW(root, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    if (next != focus) SendMessageW(root, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    return true;
}

// ---- TTabSheet

LRESULT CALLBACK PageWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* c = reinterpret_cast<TControl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        c = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
        c->handle_ = h;
    }
    if (!c) return DefDlgProcW(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        RemovePropW(h, L"TervaneControl");
        c->handle_ = nullptr;
        return DefDlgProcW(h, msg, wp, lp);
    }
    return DispatchToControl(c, msg, wp, lp);
}

TTabSheet::TTabSheet(TForm* owner, TControl* parent, const TComponentDef& def)
    : TControl(owner, def.Name), caption_(def.Caption) {
    pageControl_ = dynamic_cast<TPageControl*>(parent);
    if (!pageControl_) throw rtl::Exception("Tab sheet " + Name() + " needs a page control as parent");
    controlId_ = owner->NextControlId();
    tabVisible_ = !(def.Flags & fHidden);
    HWND h = CreateWindowExW(WS_EX_CONTROLPARENT, reinterpret_cast<LPCWSTR>(uintptr_t(Application().PageClass())),
                             rtl::Utf8ToWide(caption_).c_str(), WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10,
                             parent->Handle(), reinterpret_cast<HMENU>(INT_PTR(controlId_)), GetModuleHandleW(nullptr),
                             static_cast<TControl*>(this));
    if (!h) throw rtl::EOSError("Cannot create the window of " + Name(), GetLastError());
    AttachHandle(h, parent);
    EnableThemeDialogTexture(h, ETDT_ENABLETAB);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    TComponentDef d = def;
    d.Flags &= ~uint32_t(fHidden);
    ApplyCommonFlags(d);
    visible_ = tabVisible_;
    pageControl_->AddPage(this);
}

LRESULT TTabSheet::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(handle_, msg, wp, lp); }

void TTabSheet::SetCaption(const std::string& text) {
    caption_ = text;
    SetWindowTextUtf8(handle_, text);
    int i = pageControl_->TabIndexOf(this);
    if (i < 0) return;
    std::wstring w = rtl::Utf8ToWide(text);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = w.data();
    SendMessageW(pageControl_->Handle(), TCM_SETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
}

int TTabSheet::PageIndex() const {
    const auto& pages = pageControl_->pages_;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i] == this) return int(i);
    return -1;
}

void TTabSheet::SetTabVisible(bool visible) {
    visible_ = visible;
    if (tabVisible_ == visible) return;
    tabVisible_ = visible;
    pageControl_->SyncTabs();
}

void TTabSheet::SetVisible(bool visible) { SetTabVisible(visible); }

// ---- TListView

TListView::TListView(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    TComponentDef d = def;
    d.Caption = {};
    CreateWindowHandle(parent, WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_GROUP,
                       def.Flags & fNoBorder ? 0 : WS_EX_CLIENTEDGE, d);
    SendMessageW(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
}

int TListView::AddColumn(const std::string& caption, int width) {
    std::wstring w = rtl::Utf8ToWide(caption);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = w.data();
    col.cx = ScaleDesign(width);
    col.iSubItem = ColumnCount();
    int i = int(SendMessageW(handle_, LVM_INSERTCOLUMNW, WPARAM(ColumnCount()), reinterpret_cast<LPARAM>(&col)));
    if (i >= 0) columns_.push_back(caption);
    return i;
}

void TListView::SetColumnCaption(int i, const std::string& caption) {
    if (i < 0 || i >= ColumnCount()) return;
    columns_[size_t(i)] = caption;
    std::wstring w = rtl::Utf8ToWide(caption);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = w.data();
    SendMessageW(handle_, LVM_SETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&col));
}

int TListView::ColumnWidth(int i) const { return int(SendMessageW(handle_, LVM_GETCOLUMNWIDTH, WPARAM(i), 0)); }
void TListView::SetColumnWidth(int i, int width) { SendMessageW(handle_, LVM_SETCOLUMNWIDTH, WPARAM(i), MAKELPARAM(width, 0)); }

void TListView::SetSortArrow(int column, TSortArrow arrow) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(handle_, LVM_GETHEADER, 0, 0));
    if (!header) return;
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!SendMessageW(header, HDM_GETITEMW, WPARAM(column), reinterpret_cast<LPARAM>(&item))) return;
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (arrow == TSortArrow::Up) item.fmt |= HDF_SORTUP;
    if (arrow == TSortArrow::Down) item.fmt |= HDF_SORTDOWN;
    SendMessageW(header, HDM_SETITEMW, WPARAM(column), reinterpret_cast<LPARAM>(&item));
}

TSortArrow TListView::SortArrow(int column) const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(handle_, LVM_GETHEADER, 0, 0));
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!header || !SendMessageW(header, HDM_GETITEMW, WPARAM(column), reinterpret_cast<LPARAM>(&item)))
        return TSortArrow::None;
    if (item.fmt & HDF_SORTUP) return TSortArrow::Up;
    if (item.fmt & HDF_SORTDOWN) return TSortArrow::Down;
    return TSortArrow::None;
}

int TListView::ItemCount() const { return int(SendMessageW(handle_, LVM_GETITEMCOUNT, 0, 0)); }
void TListView::SetItemCount(int count) {
    // Rows appended after the shown ones leave those alone: only the new rows
    // in view are drawn (and the scroll bar), not the whole list again.
    const LPARAM flags = count >= ItemCount() ? LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL : LVSICF_NOSCROLL;
    SendMessageW(handle_, LVM_SETITEMCOUNT, WPARAM(count), flags);
}

int TListView::Selected() const { return int(SendMessageW(handle_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

void TListView::BeginUpdate() {
    if (updating_++ == 0) SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
}

void TListView::EndUpdate() {
    if (updating_ == 0 || --updating_ > 0) return;
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    if (!Visible()) ShowWindow(handle_, SW_HIDE);
    InvalidateRect(handle_, nullptr, TRUE);
}

std::string TListView::CellText(int row, int column) const {
    std::wstring buf(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf.data();
    item.cchTextMax = int(buf.size());
    LRESULT n = SendMessageW(handle_, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    buf.resize(size_t(n));
    return rtl::WideToUtf8(buf);
}

bool TListView::HandleNotify(NMHDR* n, LRESULT& result) {
    switch (n->code) {
    case LVN_GETDISPINFOW: {
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(n);
        if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
            cellBuffer_ = OnData ? rtl::Utf8ToWide(OnData(di->item.iItem, di->item.iSubItem)) : std::wstring();
            size_t len = std::min(cellBuffer_.size(), size_t(di->item.cchTextMax - 1));
            cellBuffer_.copy(di->item.pszText, len);
            di->item.pszText[len] = L'\0';
        }
        result = 0;
        return true;
    }
    case LVN_COLUMNCLICK:
        if (OnColumnClick) OnColumnClick(*this, reinterpret_cast<NMLISTVIEW*>(n)->iSubItem);
        result = 0;
        return true;
    default:
        return false;
    }
}

// ---- TDateTimePicker

namespace {

SYSTEMTIME ToSystemTime(rtl::TDateTime v) {
    if (v < TDateTimePicker::MinDate) v = TDateTimePicker::MinDate;
    if (v >= TDateTimePicker::MaxDate + 1) v = TDateTimePicker::MaxDate;
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(v, y, mo, d, h, mi, s, ms);
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    st.wMilliseconds = WORD(ms);
    st.wDayOfWeek = WORD(rtl::DayOfWeek(v) - 1);
    return st;
}

// The user's short date with day and month always two digits.
std::wstring DateFormatWithLeadingZeros() {
    wchar_t buf[100] = {};
    if (!GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, buf, 100)) return L"dd.MM.yyyy";
    std::wstring in = buf, out;
    for (size_t i = 0; i < in.size();) {
        wchar_t c = in[i];
        if (c == L'\'') {
            size_t end = in.find(L'\'', i + 1);
            end = end == std::wstring::npos ? in.size() : end + 1;
            out.append(in, i, end - i);
            i = end;
            continue;
        }
        size_t run = 1;
        while (i + run < in.size() && in[i + run] == c) ++run;
        if ((c == L'd' || c == L'M') && run == 1) out.append(2, c);
        else out.append(run, c);
        i += run;
    }
    return out;
}

}  // namespace

TDateTimePicker::TDateTimePicker(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    timeKind_ = (def.Flags & fTimeKind) != 0;
    showCheckBox_ = (def.Flags & fShowCheckBox) != 0;
    checked_ = !showCheckBox_ || (def.Flags & fChecked) != 0;
    TComponentDef d = def;
    d.Caption = {};
    DWORD style = WS_TABSTOP | WS_GROUP | (timeKind_ ? DTS_TIMEFORMAT : DTS_SHORTDATEFORMAT) | (showCheckBox_ ? DTS_SHOWNONE : 0);
    CreateWindowHandle(parent, DATETIMEPICK_CLASSW, style, 0, d);
    SYSTEMTIME range[2] = {ToSystemTime(MinDate), ToSystemTime(MaxDate + 0.99998)};
    SendMessageW(handle_, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    ApplyFormat();
    ShowValue();
}

void TDateTimePicker::ApplyFormat() {
    std::wstring f;
    if (IsNull()) f = L"'NULL'";
    else if (timeKind_) f = timeFormat_ == TTimeFormat::H24 ? L"HH':'mm':'ss" : L"hh':'mm':'ss tt";
    else f = DateFormatWithLeadingZeros();
    SendMessageW(handle_, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

void TDateTimePicker::ShowValue() {
    TSilent s(*this);
    SYSTEMTIME st = ToSystemTime(IsNull() ? MinDate : value_);
    SendMessageW(handle_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    // Wine refuses GDT_NONE without a time.
    if (showCheckBox_ && !checked_) SendMessageW(handle_, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&st));
}

bool TDateTimePicker::WithShownPart(const SYSTEMTIME& st, rtl::TDateTime& v) const {
    const bool null = IsNull();
    if (!null) {
        // What the control shows of the kept value: unchanged, the kept value
        // stays whole (milliseconds, a value beyond the control's range).
        const SYSTEMTIME own = ToSystemTime(value_);
        const bool same = timeKind_ ? st.wHour == own.wHour && st.wMinute == own.wMinute && st.wSecond == own.wSecond
                                    : st.wYear == own.wYear && st.wMonth == own.wMonth && st.wDay == own.wDay;
        if (same) {
            v = value_;
            return true;
        }
    }
    if (timeKind_) {
        rtl::TDateTime t;
        if (!rtl::TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, t)) return false;
        v = rtl::ComposeDateTime(null ? 0.0 : rtl::DateOf(value_), t);
    } else {
        rtl::TDateTime d;
        if (!rtl::TryEncodeDate(st.wYear, st.wMonth, st.wDay, d)) return false;
        v = rtl::ComposeDateTime(d, null ? 0.0 : rtl::TimeOf(value_));
    }
    return true;
}

rtl::TDateTime TDateTimePicker::DateTime() const {
    if (IsNull() || !handle_) return value_;
    SYSTEMTIME shown{};
    rtl::TDateTime v = value_;
    if (SendMessageW(handle_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)) != GDT_VALID ||
        !WithShownPart(shown, v))
        return value_;
    return v;
}

void TDateTimePicker::SetDateTime(rtl::TDateTime v) {
    bool wasNull = IsNull();
    checked_ = Checked();
    value_ = v;
    if (wasNull != IsNull()) ApplyFormat();
    ShowValue();
}

bool TDateTimePicker::Checked() const {
    if (!showCheckBox_) return true;
    SYSTEMTIME st;
    return SendMessageW(handle_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
}

void TDateTimePicker::SetChecked(bool checked) {
    if (!showCheckBox_) return;
    checked_ = checked;
    ShowValue();
}

void TDateTimePicker::SetTimeFormat(TTimeFormat f) {
    timeFormat_ = f;
    ApplyFormat();
}

int TDateTimePicker::IdealWidth() const {
    SIZE ideal{};
    if (!handle_) return 0;
    // A picker places its parts (the check box), which the measure counts,
    // when it draws: drawn once into memory, a picker not yet shown has them.
    RECT client{};
    GetClientRect(handle_, &client);
    if (HDC screen = GetDC(handle_)) {
        if (HDC memory = CreateCompatibleDC(screen)) {
            if (HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1L, client.right), std::max(1L, client.bottom))) {
                const HGDIOBJ old = SelectObject(memory, bitmap);
                SendMessageW(handle_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
                SelectObject(memory, old);
                DeleteObject(bitmap);
            }
            DeleteDC(memory);
        }
        ReleaseDC(handle_, screen);
    }
    if (!SendMessageW(handle_, DTM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) return 0;
    return int(ideal.cx);
}

bool TDateTimePicker::HandleNotify(NMHDR* n, LRESULT& result) {
    if (n->code != DTN_DATETIMECHANGE) return false;
    result = 0;
    if (Silent()) return true;
    auto* ch = reinterpret_cast<NMDATETIMECHANGE*>(n);
    bool nowChecked = ch->dwFlags == GDT_VALID;
    if (showCheckBox_ && nowChecked != checked_) {
        checked_ = nowChecked;
        if (OnCheckBoxChange) OnCheckBoxChange(*this);
    }
    if (!nowChecked) return true;
    const bool wasNull = IsNull();
    rtl::TDateTime v = value_;
    if (!WithShownPart(ch->st, v) || v == value_) return true;
    value_ = v;
    if (wasNull) ApplyFormat();
    if (OnChange) OnChange(*this);
    return true;
}

}  // namespace tk
