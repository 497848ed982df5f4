#include "toolkit/Component.h"

#include <commctrl.h>
#include <windowsx.h>

#include <map>
#include <string_view>
#include <tuple>

#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "toolkit/Application.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Form.h"
#include "toolkit/Internal.h"
#include "toolkit/Menus.h"
#include "toolkit/StdCtrls.h"

namespace tk {

namespace {

constexpr wchar_t kControlProp[] = L"TervaneControl";

bool FontFamilyExists(const std::wstring& face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(
        dc, &lf, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
            *reinterpret_cast<bool*>(p) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

}  // namespace

// Fonts live as long as the process; one per face, height and weight.
HFONT GetSharedFont(std::string_view name, int pixelHeight, bool bold) {
    static std::map<std::tuple<std::string, int, bool>, HFONT> cache;
    auto key = std::make_tuple(std::string(name), pixelHeight, bold);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::wstring face = rtl::Utf8ToWide(name);
    LOGFONTW lf{};
    if (face.empty() || !FontFamilyExists(face)) {
        // The system's dialog font where the face is missing.
        NONCLIENTMETRICSW ncm{};
        ncm.cbSize = sizeof(ncm);
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) face = ncm.lfMessageFont.lfFaceName;
        else face = L"MS Shell Dlg 2";
    }
    lf.lfHeight = pixelHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT f = CreateFontIndirectW(&lf);
    if (!f) f = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    cache.emplace(key, f);
    return f;
}

std::string WindowText(HWND h) {
    if (!h) return {};
    int n = GetWindowTextLengthW(h);
    if (n <= 0) return {};
    std::wstring w(size_t(n) + 1, L'\0');
    n = GetWindowTextW(h, w.data(), n + 1);
    w.resize(size_t(n > 0 ? n : 0));
    return rtl::WideToUtf8(w);
}

void SetWindowTextUtf8(HWND h, const std::string& text) {
    if (h) SetWindowTextW(h, rtl::Utf8ToWide(text).c_str());
}

// ---- TComponent

TComponent::TComponent(TForm* owner, std::string_view name) : owner_(owner), name_(name) {}

bool TComponent::HasTextProperty(std::string_view property) const {
    for (const auto& p : TextProperties())
        if (p.Name == property) return true;
    return false;
}

bool TComponent::SetTextProperty(std::string_view property, const std::string& value) {
    for (const auto& p : TextProperties())
        if (p.Name == property) {
            p.Set(*this, value);
            return true;
        }
    return false;
}

std::optional<std::string> TComponent::GetTextProperty(std::string_view property) const {
    for (const auto& p : TextProperties())
        if (p.Name == property) return p.Get(*this);
    return std::nullopt;
}

namespace {
std::string GetCaptionProp(const TComponent& c) { return static_cast<const TControl&>(c).Caption(); }
void SetCaptionProp(TComponent& c, const std::string& v) { static_cast<TControl&>(c).SetCaption(v); }
std::string GetHintProp(const TComponent& c) { return static_cast<const TControl&>(c).Hint(); }
void SetHintProp(TComponent& c, const std::string& v) { static_cast<TControl&>(c).SetHint(v); }
constexpr TTextProperty kCaptionHint[] = {{"Caption", GetCaptionProp, SetCaptionProp}, {"Hint", GetHintProp, SetHintProp}};
constexpr TTextProperty kHint[] = {{"Hint", GetHintProp, SetHintProp}};
}  // namespace

std::span<const TTextProperty> CaptionHintProperties() { return kCaptionHint; }
std::span<const TTextProperty> HintProperties() { return kHint; }

// ---- TCanvas

namespace {
struct TMeasureDC {
    explicit TMeasureDC(HFONT f) : dc(CreateCompatibleDC(nullptr)) { old = SelectObject(dc, f); }
    ~TMeasureDC() {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    HDC dc;
    HGDIOBJ old;
};
}  // namespace

SIZE TCanvas::TextExtent(std::string_view text) const {
    TMeasureDC m(font_);
    std::wstring w = rtl::Utf8ToWide(text);
    SIZE s{0, 0};
    GetTextExtentPoint32W(m.dc, w.c_str(), int(w.size()), &s);
    if (w.empty()) {
        TEXTMETRICW tm;
        GetTextMetricsW(m.dc, &tm);
        s.cy = tm.tmHeight;
    }
    return s;
}

int TCanvas::TextWidth(std::string_view text) const { return TextExtent(text).cx; }
int TCanvas::TextHeight(std::string_view text) const { return TextExtent(text).cy; }

int TCanvas::WrappedTextHeight(std::string_view text, int width) const { return MeasureText(text, width, true).cy; }

SIZE TCanvas::MeasureText(std::string_view text, int width, bool wrap) const {
    TMeasureDC m(font_);
    std::wstring w = rtl::Utf8ToWide(text);
    RECT r{0, 0, width, 0};
    DrawTextW(m.dc, w.c_str(), int(w.size()), &r, DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : 0));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// ---- TControl

LRESULT CALLBACK ControlSubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
    auto* c = reinterpret_cast<TControl*>(ref);
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(h, ControlSubclassProc, 1);
        RemovePropW(h, kControlProp);
        c->handle_ = nullptr;
        return DefSubclassProc(h, msg, wp, lp);
    }
    return DispatchToControl(c, msg, wp, lp);
}

// The exception boundary of every control and form window.
LRESULT DispatchToControl(TControl* c, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return c->WndProc(msg, wp, lp);
    } catch (...) {
        Application().HandleCurrentException();
        return 0;
    }
}

TControl::TControl(TForm* owner, std::string_view name) : TComponent(owner, name) {}

TControl::~TControl() {
    if (handle_) DestroyWindow(handle_);
    if (brush_) DeleteObject(brush_);
}

TControl* TControl::FromHandle(HWND h) {
    return h ? static_cast<TControl*>(GetPropW(h, kControlProp)) : nullptr;
}

TForm* TControl::Form() const {
    if (auto* f = dynamic_cast<const TForm*>(this)) return const_cast<TForm*>(f);
    return Owner();
}

void TControl::ForEachDescendant(const std::function<void(TControl&)>& f) {
    for (TControl* c : children_) {
        f(*c);
        c->ForEachDescendant(f);
    }
}

int TControl::ScaleDesign(int v) const {
    TForm* f = Form();
    return f ? f->Scale(v) : Application().Scale(v);
}

void TControl::AttachHandle(HWND h, TControl* parent) {
    handle_ = h;
    parent_ = parent;
    if (parent) parent->children_.push_back(this);
    SetPropW(h, kControlProp, this);
}

void TControl::CreateWindowHandle(TControl* parent, const wchar_t* className, DWORD style, DWORD exStyle,
                                  const TComponentDef& def) {
    TForm* form = Owner();
    controlId_ = form ? form->NextControlId() : 0;
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    // The control after a group of radio buttons ends their arrow-key group.
    const DWORD buttonType = style & BS_TYPEMASK;
    const bool radio = std::wstring_view(className) == L"BUTTON" &&
                       (buttonType == BS_RADIOBUTTON || buttonType == BS_AUTORADIOBUTTON);
    if (!radio && parent && !parent->Controls().empty() && parent->Controls().back()->Is<TRadioButton>())
        style |= WS_GROUP;
    if (!(def.Flags & fHidden)) style |= WS_VISIBLE;
    if (def.Flags & fDisabled) style |= WS_DISABLED;
    std::wstring text = rtl::Utf8ToWide(def.Caption);
    HWND h = CreateWindowExW(exStyle, className, text.c_str(), style, ScaleDesign(def.Left), ScaleDesign(def.Top),
                             ScaleDesign(def.Width), ScaleDesign(def.Height), parent ? parent->Handle() : nullptr,
                             reinterpret_cast<HMENU>(INT_PTR(controlId_)), GetModuleHandleW(nullptr), nullptr);
    if (!h) throw rtl::EOSError("Cannot create the window of " + Name(), GetLastError());
    AttachHandle(h, parent);
    SetWindowSubclass(h, ControlSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    ApplyCommonFlags(def);
}

void TControl::ApplyCommonFlags(const TComponentDef& def) {
    visible_ = !(def.Flags & fHidden);
    if (!def.Hint.empty()) SetHint(std::string(def.Hint));
    if (def.Flags & fHandCursor) cursor_ = TCursor::HandPoint;
    if (def.Flags & fBold) {
        LOGFONTW lf{};
        GetObjectW(Font(), sizeof(lf), &lf);
        font_ = GetSharedFont(rtl::WideToUtf8(lf.lfFaceName), lf.lfHeight, true);
        SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    uint32_t al = def.Flags & (fAlTop | fAlBottom | fAlLeft | fAlRight | fAlClient);
    uint32_t ak = def.Flags & fAkAll;
    if (ak) SetAnchors(ak);
    else SetAnchors(fAkLeft | fAkTop);
    if (al) SetAlign(al);
}

int TControl::Left() const { return BoundsRect().left; }
int TControl::Top() const { return BoundsRect().top; }
int TControl::Width() const {
    RECT r = BoundsRect();
    return r.right - r.left;
}
int TControl::Height() const {
    RECT r = BoundsRect();
    return r.bottom - r.top;
}

RECT TControl::BoundsRect() const {
    RECT r{};
    if (!handle_) return r;
    GetWindowRect(handle_, &r);
    HWND p = GetParent(handle_);
    if (p && (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD)) MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (!handle_) return;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (parent_ && !align_) {
        anchorRight_ = parent_->ClientWidth() - (left + width);
        anchorBottom_ = parent_->ClientHeight() - (top + height);
    }
    if (parent_ && align_) parent_->AlignChildren();
}
void TControl::SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
void TControl::SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
void TControl::SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
void TControl::SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

int TControl::ClientWidth() const {
    RECT r{};
    if (handle_) GetClientRect(handle_, &r);
    return r.right;
}
int TControl::ClientHeight() const {
    RECT r{};
    if (handle_) GetClientRect(handle_, &r);
    return r.bottom;
}

bool TControl::Enabled() const { return handle_ && IsWindowEnabled(handle_); }
void TControl::SetEnabled(bool enabled) {
    if (handle_ && bool(IsWindowEnabled(handle_)) != enabled) EnableWindow(handle_, enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (handle_) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
    if (align_ && parent_) parent_->AlignChildren();
}

bool TControl::Showing() const { return handle_ && IsWindowVisible(handle_); }

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    UpdateTooltip();
}

void TControl::UpdateTooltip() {
    TForm* f = Form();
    HWND tip = f ? f->TooltipHandle() : nullptr;
    if (!tip || !handle_ || f == this) return;
    std::wstring text = rtl::Utf8ToWide(hint_);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = f->Handle();
    ti.uId = reinterpret_cast<UINT_PTR>(handle_);
    ti.lpszText = text.data();
    if (hint_.empty()) {
        if (toolAdded_) SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        toolAdded_ = false;
    } else if (!toolAdded_) {
        toolAdded_ = SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
    } else {
        SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

std::string TControl::Caption() const { return WindowText(handle_); }

void TControl::SetCaption(const std::string& text) {
    TSilent s(*this);
    SetWindowTextUtf8(handle_, text);
}

void TControl::BringToFront() {
    if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
void TControl::SendToBack() {
    if (handle_) SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::SetFocus() {
    if (!handle_) return;
    TForm* f = Form();
    if (f && f != this && f->Handle()) SendMessageW(f->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(handle_), TRUE);
    else ::SetFocus(handle_);
}

bool TControl::Focused() const {
    HWND fh = GetFocus();
    return handle_ && (fh == handle_ || IsChild(handle_, fh));
}

bool TControl::CanFocus() const { return handle_ && IsWindowVisible(handle_) && IsWindowEnabled(handle_); }

void TControl::Invalidate() {
    if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}
void TControl::Repaint() {
    if (handle_) RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TControl::AcceptDrops(bool accept) {
    if (handle_) DragAcceptFiles(handle_, accept);
}

HFONT TControl::Font() const {
    if (font_) return font_;
    if (TForm* f = Form(); f && f->FormFont()) return f->FormFont();
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void TControl::SetFont(std::string_view name, int height, bool bold) {
    font_ = GetSharedFont(name, ScaleDesign(height), bold);
    if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void TControl::SetFontPointSize(int points, bool bold) {
    LOGFONTW lf{};
    GetObjectW(Font(), sizeof(lf), &lf);
    TForm* f = Form();
    font_ = GetSharedFont(rtl::WideToUtf8(lf.lfFaceName), -MulDiv(points, f ? f->Dpi() : Application().Dpi(), 72), bold);
    if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void TControl::ScaleFonts(int newDpi, int oldDpi) {
    if (!font_) return;
    LOGFONTW lf{};
    GetObjectW(font_, sizeof(lf), &lf);
    font_ = GetSharedFont(rtl::WideToUtf8(lf.lfFaceName), MulDiv(lf.lfHeight, newDpi, oldDpi), lf.lfWeight >= FW_BOLD);
}

void TControl::SetFontColor(TColor c) {
    fontColor_ = c;
    Invalidate();
}

void TControl::SetColor(TColor c) {
    color_ = c;
    if (brush_) DeleteObject(brush_);
    brush_ = c == clDefault ? nullptr : CreateSolidBrush(c);
    Invalidate();
}

void TControl::SetAlign(uint32_t alignFlag) {
    align_ = alignFlag;
    if (parent_) parent_->AlignChildren();
}

void TControl::SetAnchors(uint32_t anchorFlags) {
    anchors_ = anchorFlags;
    if (parent_ && handle_) {
        RECT r = BoundsRect();
        anchorRight_ = parent_->ClientWidth() - r.right;
        anchorBottom_ = parent_->ClientHeight() - r.bottom;
    }
}

void TControl::SetMargins(const TMargins& m) {
    margins_ = {ScaleDesign(m.Left), ScaleDesign(m.Top), ScaleDesign(m.Right), ScaleDesign(m.Bottom)};
    if (parent_ && align_) parent_->AlignChildren();
}

void TControl::Realign() { AlignChildren(); }

void TControl::AlignChildren() {
    if (!handle_) return;
    RECT area{};
    GetClientRect(handle_, &area);
    const int pw = area.right, ph = area.bottom;
    auto place = [](TControl* c, int l, int t, int w, int h) {
        if (w < 0) w = 0;
        if (h < 0) h = 0;
        SetWindowPos(c->handle_, nullptr, l, t, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // Top and bottom first, then left and right, then the client filler.
    for (uint32_t pass : {fAlTop | fAlBottom, fAlLeft | fAlRight, uint32_t(fAlClient)}) {
        for (TControl* c : children_) {
            if (!(c->align_ & pass) || !c->visible_ || !c->handle_) continue;
            const TMargins& m = c->margins_;
            int w = c->Width(), h = c->Height();
            int aw = area.right - area.left, ah = area.bottom - area.top;
            if (c->align_ & fAlTop) {
                place(c, area.left + m.Left, area.top + m.Top, aw - m.Left - m.Right, h);
                area.top += m.Top + h + m.Bottom;
            } else if (c->align_ & fAlBottom) {
                place(c, area.left + m.Left, area.bottom - m.Bottom - h, aw - m.Left - m.Right, h);
                area.bottom -= m.Top + h + m.Bottom;
            } else if (c->align_ & fAlLeft) {
                place(c, area.left + m.Left, area.top + m.Top, w, ah - m.Top - m.Bottom);
                area.left += m.Left + w + m.Right;
            } else if (c->align_ & fAlRight) {
                place(c, area.right - m.Right - w, area.top + m.Top, w, ah - m.Top - m.Bottom);
                area.right -= m.Left + w + m.Right;
            } else {
                place(c, area.left + m.Left, area.top + m.Top, aw - m.Left - m.Right, ah - m.Top - m.Bottom);
            }
        }
    }
    for (TControl* c : children_) {
        if (c->align_ || !c->handle_) continue;
        uint32_t a = c->anchors_;
        if (!(a & (fAkRight | fAkBottom))) continue;
        RECT r = c->BoundsRect();
        int l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
        if (a & fAkRight) {
            if (a & fAkLeft) w = pw - c->anchorRight_ - l;
            else l = pw - c->anchorRight_ - w;
        }
        if (a & fAkBottom) {
            if (a & fAkTop) h = ph - c->anchorBottom_ - t;
            else t = ph - c->anchorBottom_ - h;
        }
        place(c, l, t, w, h);
    }
}

void TControl::Resized() {
    AlignChildren();
    if (OnResize) OnResize(*this);
}

LRESULT TControl::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return DefSubclassProc(handle_, msg, wp, lp); }

HBRUSH TControl::ChildColors(TControl* child, UINT msg, HDC hdc) {
    (void)child;
    (void)msg;
    (void)hdc;
    return nullptr;
}

LRESULT TControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        if (lp) {
            if (TControl* child = FromHandle(reinterpret_cast<HWND>(lp)); child && child != this)
                if (child->HandleCommand(HIWORD(wp))) return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<NMHDR*>(lp);
        if (TControl* child = FromHandle(n->hwndFrom); child && child != this) {
            LRESULT r = 0;
            if (child->HandleNotify(n, r)) return r;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG: {
        HDC hdc = reinterpret_cast<HDC>(wp);
        TControl* child = FromHandle(reinterpret_cast<HWND>(lp));
        bool editLike = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        LRESULT br = 0;
        bool decided = false;
        if (!editLike) {
            // The background of the nearest container with a colour of its own,
            // else what the page or form gives.
            for (TControl* c = this; c; c = c->parent_) {
                if (c->color_ != clDefault) {
                    SetBkColor(hdc, c->color_);
                    br = reinterpret_cast<LRESULT>(c->brush_);
                    decided = true;
                    break;
                }
                if (c->Is<TTabSheet>() || c->Is<TForm>()) {
                    br = c == this ? DefaultProc(msg, wp, lp) : SendMessageW(c->handle_, msg, wp, lp);
                    decided = true;
                    break;
                }
            }
        }
        if (!decided) br = DefaultProc(msg, wp, lp);
        if (child && child != this) {
            if (child->color_ != clDefault) {
                SetBkColor(hdc, child->color_);
                br = reinterpret_cast<LRESULT>(child->brush_);
            }
            if (child->fontColor_ != clDefault) SetTextColor(hdc, child->fontColor_);
            if (HBRUSH own = ChildColors(child, msg, hdc)) br = reinterpret_cast<LRESULT>(own);
        }
        return br;
    }
    case WM_CONTEXTMENU:
        if (popup_) {
            int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
            if (lp == -1) {  // Shift+F10 or the menu key
                RECT r;
                GetWindowRect(handle_, &r);
                x = r.left + 4;
                y = r.top + (r.bottom - r.top) / 2;
            }
            popup_->SetPopupComponent(this);
            popup_->Popup(x, y);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (Application().WaitCursor()) {
            ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        if (cursor_ != TCursor::Default && LOWORD(lp) == HTCLIENT) {
            const wchar_t* id = IDC_ARROW;
            switch (cursor_) {
            case TCursor::HandPoint: id = IDC_HAND; break;
            case TCursor::Wait: id = IDC_WAIT; break;
            case TCursor::SizeNS: id = IDC_SIZENS; break;
            case TCursor::SizeWE: id = IDC_SIZEWE; break;
            case TCursor::IBeam: id = IDC_IBEAM; break;
            default: break;
            }
            ::SetCursor(LoadCursorW(nullptr, id));
            return TRUE;
        }
        break;
    case WM_KILLFOCUS:
        if (OnExit) {
            HWND to = reinterpret_cast<HWND>(wp);
            TForm* f = Form();
            if (to && f && f != this && to != handle_ && !IsChild(handle_, to) && IsChild(f->Handle(), to))
                PostMessageW(f->Handle(), kExitMessage, reinterpret_cast<WPARAM>(handle_), 0);
        }
        break;
    case WM_DROPFILES:
        if (TForm* f = Form()) {
            f->HandleDrop(reinterpret_cast<HDROP>(wp));
            return 0;
        }
        break;
    case WM_SIZE: {
        LRESULT r = DefaultProc(msg, wp, lp);
        Resized();
        return r;
    }
    default:
        break;
    }
    return DefaultProc(msg, wp, lp);
}

}  // namespace tk
