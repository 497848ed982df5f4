#include "toolkit/Form.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "rtl/ScopeExit.h"
#include "rtl/Utf.h"
#include "toolkit/Application.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/Internal.h"
#include "toolkit/Menus.h"
#include "toolkit/StdCtrls.h"

namespace tk {

LRESULT CALLBACK FormWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* f = reinterpret_cast<TForm*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        f = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
        f->AttachHandle(h, nullptr);
    }
    if (!f) return DefDlgProcW(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        RemovePropW(h, L"TervaneControl");
        f->handle_ = nullptr;
        return DefDlgProcW(h, msg, wp, lp);
    }
    return DispatchToControl(f, msg, wp, lp);
}

TForm* TForm::FromFormHandle(HWND h) {
    if (!h || GetClassLongPtrW(h, GCW_ATOM) != Application().FormClass()) return nullptr;
    return reinterpret_cast<TForm*>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

TForm::TForm(TForm* owner) : TControl(owner, "") { Application().Initialize(); }

TForm::~TForm() {
    if (Application().MainForm() == this) Application().SetMainForm(nullptr);
    if (tooltip_) DestroyWindow(tooltip_);
    if (handle_) DestroyWindow(handle_);
    // Children before parents: later rows never own earlier ones.
    while (!owned_.empty()) owned_.pop_back();
}

namespace {

DWORD StyleOf(TBorderStyle b, uint8_t icons) {
    DWORD s = WS_CLIPSIBLINGS;
    switch (b) {
    case TBorderStyle::None: return s | WS_POPUP;
    case TBorderStyle::Single: s |= WS_CAPTION; break;
    case TBorderStyle::Dialog: s |= WS_CAPTION | DS_MODALFRAME; break;
    case TBorderStyle::Sizeable: s |= WS_CAPTION | WS_THICKFRAME; break;
    }
    if (icons & biSystemMenu) s |= WS_SYSMENU;
    if (b != TBorderStyle::Dialog) {
        if (icons & biMinimize) s |= WS_MINIMIZEBOX;
        if (icons & biMaximize) s |= WS_MAXIMIZEBOX;
    }
    return s;
}

DWORD ExStyleOf(TBorderStyle b, bool onTop) {
    DWORD ex = WS_EX_CONTROLPARENT;
    if (b == TBorderStyle::Dialog) ex |= WS_EX_DLGMODALFRAME;
    if (onTop) ex |= WS_EX_TOPMOST;
    return ex;
}

}  // namespace

void TForm::CreateFormWindow(const TFormDef& def) {
    auto& app = Application();
    dpi_ = app.Dpi();
    SetName(def.Name);
    position_ = def.Position;
    borderStyle_ = def.BorderStyle;
    borderIcons_ = def.BorderIcons;
    stayOnTop_ = (def.Flags & fmStayOnTop) != 0;
    showHint_ = (def.Flags & fmShowHint) != 0;
    minClientW_ = app.Scale(def.MinClientWidth);
    minClientH_ = app.Scale(def.MinClientHeight);
    designClientW_ = app.Scale(def.ClientWidth);
    designClientH_ = app.Scale(def.ClientHeight);
    designLeft_ = app.Scale(def.Left);
    designTop_ = app.Scale(def.Top);
    formFont_ = GetSharedFont(def.FontName, app.Scale(def.FontHeight), false);

    DWORD style = StyleOf(borderStyle_, borderIcons_);
    DWORD ex = ExStyleOf(borderStyle_, stayOnTop_);
    RECT r{0, 0, app.Scale(def.ClientWidth), app.Scale(def.ClientHeight)};
    AdjustWindowRectEx(&r, style, FALSE, ex);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (position_ == TPosition::Designed) x = designLeft_, y = designTop_;
    HWND ownerWnd = Owner() ? Owner()->Handle() : app.MainFormHandle();
    HWND h = CreateWindowExW(ex, reinterpret_cast<LPCWSTR>(uintptr_t(app.FormClass())),
                             rtl::Utf8ToWide(def.Caption).c_str(), style, x, y, r.right - r.left, r.bottom - r.top,
                             ownerWnd, nullptr, GetModuleHandleW(nullptr), this);
    if (!h) throw rtl::EOSError("Cannot create the window of " + Name(), GetLastError());
    visible_ = false;
    // The size the system cut to the screen before the window was ours.
    RECT made{};
    GetWindowRect(h, &made);
    if (made.right - made.left != r.right - r.left || made.bottom - made.top != r.bottom - r.top)
        SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);

    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (tooltip_) {
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, app.Scale(400));
        SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(app.HintHidePause(), 0));
        SendMessageW(tooltip_, TTM_ACTIVATE, showHint_, 0);
    }
    if (def.Flags & fmAcceptDrops) DragAcceptFiles(h, TRUE);
}

std::unique_ptr<TComponent> TForm::MakeComponent(const TComponentDef& row, TControl* parent) {
    switch (row.Kind) {
    case TKind::Label: return std::make_unique<TLabel>(this, parent, row);
    case TKind::Button: return std::make_unique<TButton>(this, parent, row);
    case TKind::CheckBox: return std::make_unique<TCheckBox>(this, parent, row);
    case TKind::RadioButton: return std::make_unique<TRadioButton>(this, parent, row);
    case TKind::GroupBox: return std::make_unique<TGroupBox>(this, parent, row);
    case TKind::RadioGroup: return std::make_unique<TRadioGroup>(this, parent, row);
    case TKind::Edit: return std::make_unique<TEdit>(this, parent, row);
    case TKind::Memo: return std::make_unique<TMemo>(this, parent, row);
    case TKind::ComboBox: return std::make_unique<TComboBox>(this, parent, row);
    case TKind::DateTimePicker: return std::make_unique<TDateTimePicker>(this, parent, row);
    case TKind::SpeedButton: return std::make_unique<TSpeedButton>(this, parent, row);
    case TKind::Image: return std::make_unique<TImage>(this, parent, row);
    case TKind::Bevel: return std::make_unique<TBevel>(this, parent, row);
    case TKind::Panel: return std::make_unique<TPanel>(this, parent, row);
    case TKind::PageControl: return std::make_unique<TPageControl>(this, parent, row);
    case TKind::TabSheet: return std::make_unique<TTabSheet>(this, parent, row);
    case TKind::Splitter: return std::make_unique<TSplitter>(this, parent, row);
    case TKind::ListView: return std::make_unique<TListView>(this, parent, row);
    case TKind::PopupMenu: return std::make_unique<TPopupMenu>(this, row.Name);
    case TKind::FolderDialog: return std::make_unique<TFolderDialog>(this, row.Name, row.Caption);
    case TKind::MenuItem: {
        auto* menu = Find<TPopupMenu>(row.Parent);
        if (!menu) throw rtl::Exception("Menu item " + std::string(row.Name) + " needs a popup menu as parent");
        int command = kFirstMenuCommand + int(order_.size());
        auto item = std::make_unique<TMenuItem>(this, row.Name, *menu, row.Caption, command);
        item->SetHint(std::string(row.Hint));
        item->SetVisible(!(row.Flags & fHidden));
        item->SetEnabled(!(row.Flags & fDisabled));
        item->SetChecked((row.Flags & fChecked) != 0);
        menu->AddItem(*item);
        return item;
    }
    case TKind::Form: break;
    }
    throw rtl::Exception("Component kind not supported: " + std::string(row.Name));
}

void TForm::AddComponent(std::unique_ptr<TComponent> c) {
    if (!c->Name().empty()) {
        if (!byName_.emplace(c->Name(), c.get()).second)
            throw rtl::Exception("Duplicate component name: " + Name() + "." + c->Name());
    }
    order_.push_back(c.get());
    owned_.push_back(std::move(c));
}

TComponent* TForm::FindComponent(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

namespace {

void BindMainEvent(TComponent& c, const TNotifyEvent& h) {
    if (auto* x = dynamic_cast<TLabel*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TButton*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TCheckBox*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TRadioButton*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TRadioGroup*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TImage*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TSpeedButton*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TMenuItem*>(&c)) x->OnClick = h;
    else if (auto* x = dynamic_cast<TEdit*>(&c)) x->OnChange = h;
    else if (auto* x = dynamic_cast<TMemo*>(&c)) x->OnChange = h;
    else if (auto* x = dynamic_cast<TComboBox*>(&c)) x->OnChange = h;
    else if (auto* x = dynamic_cast<TPageControl*>(&c)) x->OnChange = h;
    else if (auto* x = dynamic_cast<TDateTimePicker*>(&c)) x->OnChange = x->OnCheckBoxChange = h;
    else if (auto* x = dynamic_cast<TPopupMenu*>(&c)) x->OnPopup = h;
    else if (auto* x = dynamic_cast<TSplitter*>(&c)) x->OnMoved = h;
    else throw rtl::Exception("Component " + c.Name() + " has no event to bind");
}

const TNotifyEvent& HandlerByName(std::span<const THandler> handlers, std::string_view name, const std::string& form) {
    for (const auto& h : handlers)
        if (h.Name == name) return h.Handler;
    throw rtl::Exception("Unknown handler " + std::string(name) + " in form " + form);
}

}  // namespace

void TForm::Build(const TFormDef& def, std::span<const TComponentDef> rows, std::span<const THandler> handlers) {
    CreateFormWindow(def);
    for (const TComponentDef& row : rows) {
        TControl* parent = this;
        if (!row.Parent.empty() && row.Kind != TKind::MenuItem) {
            parent = Find<TControl>(row.Parent);
            if (!parent) throw rtl::Exception("Unknown parent " + std::string(row.Parent) + " of " + std::string(row.Name));
        }
        AddComponent(MakeComponent(row, parent));
    }
    for (const TComponentDef& row : rows) {
        TComponent* c = FindComponent(row.Name);
        if (!row.PopupMenu.empty()) {
            auto* menu = Find<TPopupMenu>(row.PopupMenu);
            auto* ctl = dynamic_cast<TControl*>(c);
            if (!menu || !ctl) throw rtl::Exception("Unknown popup menu " + std::string(row.PopupMenu) + " of " + std::string(row.Name));
            ctl->SetPopupMenu(menu);
        }
        if (!row.Handler.empty()) BindMainEvent(*c, HandlerByName(handlers, row.Handler, Name()));
        if (auto* b = dynamic_cast<TButton*>(c)) {
            if (row.Flags & fDefault) SetDefaultButton(b);
            if (row.Flags & fCancel) SetCancelButton(b);
        }
    }
    if (!def.ActiveControl.empty()) SetActiveControl(&Get<TControl>(def.ActiveControl));
    if (!def.OnShow.empty()) OnShow = HandlerByName(handlers, def.OnShow, Name());
    if (!def.OnCreate.empty()) OnCreate = HandlerByName(handlers, def.OnCreate, Name());
    if (OnCreate) OnCreate(*this);
}

LRESULT TForm::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(handle_, msg, wp, lp); }

void TForm::HandleMenuCommand(int id) {
    for (TComponent* c : order_)
        if (auto* item = dynamic_cast<TMenuItem*>(c); item && item->Command() == id) {
            item->Click();
            return;
        }
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lp);
        int id = LOWORD(wp);
        if (!from || !FromHandle(from)) {
            // Menu items, and Enter / Escape from the dialog manager.
            if (id >= kFirstMenuCommand && HIWORD(wp) == 0) {
                HandleMenuCommand(id);
                return 0;
            }
            TButton* b = nullptr;
            if (id == IDOK || (defaultButton_ && id == defaultButton_->controlId_)) b = defaultButton_;
            else if (id == IDCANCEL) b = cancelButton_;
            if (b) {
                // A form disabled under a modal dialog takes no Enter or
                // Escape (keys typed ahead, or posted by automation).
                if (b->Enabled() && b->Showing() && IsWindowEnabled(handle_)) b->Click();
                return 0;
            }
            if (id == IDOK || id == IDCANCEL) return 0;
        }
        break;
    }
    case WM_CLOSE:
        Close();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        const DWORD style = GetWindowLongW(handle_, GWL_STYLE), ex = GetWindowLongW(handle_, GWL_EXSTYLE);
        if (minClientW_ > 0 || minClientH_ > 0) {
            RECT r{0, 0, minClientW_, minClientH_};
            AdjustWindowRectEx(&r, style, FALSE, ex);
            if (minClientW_ > 0) mmi->ptMinTrackSize.x = r.right - r.left;
            if (minClientH_ > 0) mmi->ptMinTrackSize.y = r.bottom - r.top;
        }
        // The system keeps a window within the screen's size: a form keeps
        // at least its designed size (and its minimum) at every density, so
        // its layout holds also where the scaled form is larger than a small
        // screen; the user moves it.
        RECT design{0, 0, std::max(designClientW_, minClientW_), std::max(designClientH_, minClientH_)};
        AdjustWindowRectEx(&design, style, FALSE, ex);
        mmi->ptMaxTrackSize.x = std::max<LONG>(mmi->ptMaxTrackSize.x, design.right - design.left);
        mmi->ptMaxTrackSize.y = std::max<LONG>(mmi->ptMaxTrackSize.y, design.bottom - design.top);
        return 0;
    }
    case kExitMessage: {
        HWND h = reinterpret_cast<HWND>(wp);
        if (TControl* c = IsWindow(h) ? FromHandle(h) : nullptr; c && c->OnExit) c->OnExit(*c);
        return 0;
    }
    case WM_DROPFILES:
        HandleDrop(reinterpret_cast<HDROP>(wp));
        return 0;
    case WM_DPICHANGED:
        ChangeDpi(LOWORD(wp), reinterpret_cast<const RECT*>(lp));
        return 0;
    default:
        break;
    }
    return TControl::WndProc(msg, wp, lp);
}

// The form moved to a monitor of another pixel density: every control's
// bounds, margins, anchor distances and font are scaled by new / old.
void TForm::ChangeDpi(int dpi, const RECT* suggested) {
    const int old = dpi_;
    if (dpi <= 0 || dpi == old) return;
    auto sc = [&](int v) { return MulDiv(v, dpi, old); };
    struct TSnap {
        TControl* c;
        RECT r;
    };
    std::vector<TSnap> snaps;
    ForEachDescendant([&](TControl& c) {
        if (c.Handle() && c.Kind() != TKind::TabSheet) snaps.push_back({&c, c.BoundsRect()});
        c.anchorRight_ = sc(c.anchorRight_);
        c.anchorBottom_ = sc(c.anchorBottom_);
        c.margins_ = {sc(c.margins_.Left), sc(c.margins_.Top), sc(c.margins_.Right), sc(c.margins_.Bottom)};
        c.ScaleFonts(dpi, old);
    });
    LOGFONTW lf{};
    GetObjectW(formFont_, sizeof(lf), &lf);
    formFont_ = GetSharedFont(rtl::WideToUtf8(lf.lfFaceName), MulDiv(lf.lfHeight, dpi, old), lf.lfWeight >= FW_BOLD);
    minClientW_ = sc(minClientW_);
    minClientH_ = sc(minClientH_);
    designClientW_ = sc(designClientW_);
    designClientH_ = sc(designClientH_);
    dpi_ = dpi;
    BeginUpdate();
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
    if (suggested)
        SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const TSnap& s : snaps) {
        TControl* c = s.c;
        SendMessageW(c->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(c->Font()), FALSE);
        int h = sc(s.r.bottom - s.r.top);
        // A drop-down list's window height includes its list.
        if (c->Kind() == TKind::ComboBox) h += Scale(20 * 16);
        SetWindowPos(c->Handle(), nullptr, sc(s.r.left), sc(s.r.top), sc(s.r.right - s.r.left), h,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (auto* list = dynamic_cast<TListView*>(c))
            for (int i = 0; i < list->ColumnCount(); ++i) list->SetColumnWidth(i, sc(list->ColumnWidth(i)));
    }
    AlignChildren();
    EndUpdate();
}

void TForm::Resized() { TControl::Resized(); }

namespace {

// A name holding a lone surrogate has no UTF-8 form, and U+FFFD in its place
// could name another file. Each lone surrogate goes out as its three-byte
// form, which no UTF-8 reader accepts, so the name is refused, not mistaken.
std::string DroppedName(std::wstring_view name) {
    if (rtl::IsWellFormedUtf16(name)) return rtl::WideToUtf8(name);
    std::string out;
    size_t from = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint16_t c = uint16_t(name[i]);
        if (c < 0xD800 || c > 0xDFFF) continue;
        if (c <= 0xDBFF && i + 1 < name.size() && uint16_t(name[i + 1]) >= 0xDC00 &&
            uint16_t(name[i + 1]) <= 0xDFFF) {
            ++i;
            continue;
        }
        out += rtl::WideToUtf8(name.substr(from, i - from));
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
        from = i + 1;
    }
    out += rtl::WideToUtf8(name.substr(from));
    return out;
}

}  // namespace

void TForm::HandleDrop(HDROP drop) {
    std::vector<std::string> paths;
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    paths.reserve(n);
    for (UINT i = 0; i < n; ++i) {
        UINT len = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring buf(size_t(len) + 1, L'\0');
        len = DragQueryFileW(drop, i, buf.data(), len + 1);
        buf.resize(len);
        paths.push_back(DroppedName(buf));
    }
    DragFinish(drop);
    if (OnDropFiles) OnDropFiles(*this, paths);
}

namespace {

RECT WorkAreaOf(HWND h) {
    RECT wa{};
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    HMONITOR mon = h ? MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY) : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (mon && GetMonitorInfoW(mon, &mi)) wa = mi.rcWork;
    else SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    return wa;
}

}  // namespace

void TForm::ApplyPosition() {
    RECT wr;
    GetWindowRect(handle_, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    RECT around{};
    bool centre = false;
    HWND centreOn = nullptr;
    switch (position_) {
    case TPosition::Designed:
    case TPosition::Default: return;
    case TPosition::ScreenCenter: break;
    case TPosition::MainFormCenter: centreOn = Application().MainFormHandle(); break;
    case TPosition::OwnerFormCenter: centreOn = Owner() ? Owner()->Handle() : Application().MainFormHandle(); break;
    }
    if (centreOn == handle_) centreOn = nullptr;
    if (centreOn && IsWindowVisible(centreOn) && GetWindowRect(centreOn, &around)) centre = true;
    RECT wa = WorkAreaOf(centreOn ? centreOn : handle_);
    if (!centre) around = wa;
    int x = around.left + ((around.right - around.left) - w) / 2;
    int y = around.top + ((around.bottom - around.top) - h) / 2;
    // Keep the window on the work area.
    if (x + w > wa.right) x = wa.right - w;
    if (y + h > wa.bottom) y = wa.bottom - h;
    if (x < wa.left) x = wa.left;
    if (y < wa.top) y = wa.top;
    SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
    if (!handle_) return;
    if (visible_ && IsWindowVisible(handle_)) {
        SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    ApplyPosition();
    if (OnShow) {
        RECT before{}, after{};
        GetWindowRect(handle_, &before);
        OnShow(*this);
        // A form that sized itself to its content is centred at its new size.
        GetWindowRect(handle_, &after);
        if (after.right - after.left != before.right - before.left || after.bottom - after.top != before.bottom - before.top)
            ApplyPosition();
    }
    visible_ = true;
    ShowWindow(handle_, SW_SHOW);
    if (stayOnTop_) SetWindowPos(handle_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (activeControl_ && activeControl_->CanFocus()) activeControl_->SetFocus();
    else if (!shownOnce_ || !Focused()) {
        if (HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE))
            SendMessageW(handle_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
    shownOnce_ = true;
}

void TForm::Hide() {
    if (!handle_ || !visible_) return;
    visible_ = false;
    ShowWindow(handle_, SW_HIDE);
    if (OnHide) OnHide(*this);
}

bool TForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(*this, can);
    return can;
}

void TForm::Close() {
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    DoClose();
}

void TForm::DoClose() {
    TCloseAction action = TCloseAction::Hide;
    if (OnClose) OnClose(*this, action);
    if (action == TCloseAction::None) return;
    Hide();
    if (Application().MainForm() == this) Application().Terminate();
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    // Wakes the modal loop, also when set from a message sent by another thread.
    if (modal_ && result != mrNone && handle_) PostMessageW(handle_, WM_NULL, 0, 0);
}

void TForm::DeliverPendingExits() {
    if (!handle_) return;
    MSG m;
    while (PeekMessageW(&m, handle_, kExitMessage, kExitMessage, PM_REMOVE))
        SendMessageW(handle_, m.message, m.wParam, m.lParam);
}

int TForm::ShowModal() {
    if (!handle_ || modal_ || visible_) throw rtl::Exception("Cannot make a visible window modal: " + Name());
    HWND previous = GetActiveWindow();
    std::vector<HWND> disabled;
    struct TEnum {
        HWND self;
        std::vector<HWND>* list;
    } e{handle_, &disabled};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            auto* en = reinterpret_cast<TEnum*>(p);
            // No exception may leave this callback: the list ends where memory does.
            try {
                if (h != en->self && IsWindowVisible(h) && IsWindowEnabled(h)) en->list->push_back(h);
            } catch (...) {
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&e));
    for (HWND h : disabled) EnableWindow(h, FALSE);
    int result = mrCancel;
    {
        const rtl::TScopeExit restore([&disabled] {
            for (HWND h : disabled)
                if (IsWindow(h)) EnableWindow(h, TRUE);
        });
        modal_ = true;
        modalResult_ = mrNone;
        try {
            Show();
            auto& app = Application();
            for (;;) {
                if (modalResult_ != mrNone) {
                    // Events of the loop itself: one that throws keeps the dialog open.
                    bool close = false;
                    Guarded([&] {
                        if (!CloseQuery()) return;
                        TCloseAction action = TCloseAction::Hide;
                        if (OnClose) OnClose(*this, action);
                        close = action != TCloseAction::None;
                    });
                    if (close) break;
                    modalResult_ = mrNone;
                }
                if (app.Terminated() || !handle_) {
                    modalResult_ = mrCancel;
                    break;
                }
                MSG m;
                BOOL r = GetMessageW(&m, nullptr, 0, 0);
                if (r == 0) {
                    PostQuitMessage(int(m.wParam));
                    modalResult_ = mrCancel;
                    break;
                }
                if (r == -1) break;
                app.DispatchOne(m);
            }
        } catch (...) {
            modal_ = false;
            throw;
        }
        result = modalResult_ == mrNone ? mrCancel : modalResult_;
    }
    modal_ = false;
    Hide();
    if (previous && IsWindow(previous)) SetActiveWindow(previous);
    return result;
}

void TForm::ApplyWindowStyle() {
    if (!handle_) return;
    SetWindowLongW(handle_, GWL_STYLE, LONG((GetWindowLongW(handle_, GWL_STYLE) & WS_VISIBLE) | StyleOf(borderStyle_, borderIcons_)));
    SetWindowLongW(handle_, GWL_EXSTYLE, LONG(ExStyleOf(borderStyle_, stayOnTop_)));
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(TBorderStyle style) {
    int cw = ClientWidth(), ch = ClientHeight();
    borderStyle_ = style;
    ApplyWindowStyle();
    SetClientSize(cw, ch);
}

void TForm::SetBorderIcons(uint8_t icons) {
    borderIcons_ = icons;
    ApplyWindowStyle();
}

void TForm::SetStayOnTop(bool onTop) {
    stayOnTop_ = onTop;
    if (!handle_) return;
    // A hidden form becomes topmost when shown. Wine makes a window topmost
    // only when it is activated on the way.
    if (onTop && !IsWindowVisible(handle_)) return;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | (onTop ? 0 : SWP_NOACTIVATE);
    SetWindowPos(handle_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

void TForm::AcceptDrops(bool accept) {
    if (handle_) DragAcceptFiles(handle_, accept);
}

void TForm::SetClientSize(int width, int height) {
    if (!handle_) return;
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, GetWindowLongW(handle_, GWL_STYLE), FALSE, GetWindowLongW(handle_, GWL_EXSTYLE));
    SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetShowHint(bool show) {
    showHint_ = show;
    if (tooltip_) SendMessageW(tooltip_, TTM_ACTIVATE, show, 0);
}

void TForm::SetDefaultButton(TButton* b) {
    if (defaultButton_ == b) return;
    if (defaultButton_ && defaultButton_->Handle())
        SendMessageW(defaultButton_->Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    defaultButton_ = b;
    if (!handle_) return;
    SendMessageW(handle_, DM_SETDEFID, b ? WPARAM(b->controlId_) : 0, 0);
    if (b && b->Handle()) SendMessageW(b->Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

TControl* TForm::ActiveControl() const {
    HWND f = GetFocus();
    if (!f || !IsChild(handle_, f)) return activeControl_;
    for (HWND h = f; h && h != handle_; h = GetParent(h))
        if (TControl* c = FromHandle(h)) return c;
    return activeControl_;
}

void TForm::SetActiveControl(TControl* c) {
    activeControl_ = c;
    if (c && visible_ && c->CanFocus()) c->SetFocus();
}

void TForm::BeginUpdate() {
    if (updateCount_++ == 0 && handle_ && IsWindowVisible(handle_)) {
        SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
        redrawOff_ = true;
    }
}

void TForm::EndUpdate() {
    if (updateCount_ == 0 || --updateCount_ > 0 || !handle_ || !redrawOff_) return;
    redrawOff_ = false;
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace tk
