#include "toolkit/ExtCtrls.h"

#include <commctrl.h>
#include <windowsx.h>

#include "toolkit/Application.h"
#include "toolkit/Form.h"

namespace tk {

// ---- TPanel, TBevel

TPanel::TPanel(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    CreateWindowHandle(parent, L"STATIC", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                       def);
    if (def.Flags & fWhite) SetColor(clWhite);
}

TBevel::TBevel(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    DWORD kind = def.Height <= 2 ? SS_ETCHEDHORZ : def.Width <= 2 ? SS_ETCHEDVERT : SS_ETCHEDFRAME;
    TComponentDef d = def;
    d.Caption = {};
    CreateWindowHandle(parent, L"STATIC", kind, 0, d);
}

// ---- TImage

TImage::TImage(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    autoSize_ = (def.Flags & fAutoSize) != 0;
    center_ = (def.Flags & fCenter) != 0;
    TComponentDef d = def;
    d.Caption = {};
    CreateWindowHandle(parent, L"STATIC", SS_BITMAP | SS_NOTIFY | (autoSize_ ? 0 : SS_CENTERIMAGE), 0, d);
}

TImage::~TImage() {
    if (handle_) {
        auto shown = reinterpret_cast<HBITMAP>(SendMessageW(handle_, STM_SETIMAGE, IMAGE_BITMAP, 0));
        if (shown && shown != bitmap_) DeleteObject(shown);
    }
    if (bitmap_) DeleteObject(bitmap_);
}

bool TImage::LoadBitmapResource(int resourceId) {
    auto b = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!b) return false;
    SetBitmap(b);
    return true;
}

void TImage::SetBitmap(HBITMAP bitmap) {
    int w = Width(), h = Height();
    auto old = reinterpret_cast<HBITMAP>(SendMessageW(handle_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (old && old != bitmap_) DeleteObject(old);
    if (bitmap_ && bitmap_ != bitmap) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    BITMAP bm{};
    if (bitmap && GetObjectW(bitmap, sizeof(bm), &bm)) {
        if (autoSize_) SetBounds(Left(), Top(), bm.bmWidth, bm.bmHeight);
        else SetBounds(Left(), Top(), w, h);
    }
    Invalidate();
}

bool TImage::HandleCommand(WORD code) {
    if (code != STN_CLICKED && code != STN_DBLCLK) return false;
    if (code == STN_CLICKED && OnClick) OnClick(*this);
    return true;
}

// ---- TSpeedButton

TSpeedButton::TSpeedButton(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    DWORD style = BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP | WS_GROUP;
    if (def.Flags & fFlat) style |= BS_FLAT;
    CreateWindowHandle(parent, L"BUTTON", style, 0, def);
    if (def.Flags & fChecked) SetDown(true);
}

TSpeedButton::~TSpeedButton() {
    for (HBITMAP& b : glyphs_)
        if (b) DeleteObject(b);
}

bool TSpeedButton::Down() const { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TSpeedButton::SetDown(bool down) {
    TSilent s(*this);
    SendMessageW(handle_, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowGlyph();
}

bool TSpeedButton::LoadGlyphResource(int resourceId, int numGlyphs) {
    auto b = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!b) return false;
    SetGlyph(b, numGlyphs);
    return true;
}

void TSpeedButton::SetGlyph(HBITMAP bitmap, int numGlyphs) {
    for (HBITMAP& b : glyphs_)
        if (b) DeleteObject(b), b = nullptr;
    BITMAP bm{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm)) return;
    if (numGlyphs < 1) numGlyphs = 1;
    int w = bm.bmWidth / numGlyphs, h = bm.bmHeight;
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
    HGDIOBJ oldSrc = SelectObject(src, bitmap);
    // The bottom-left pixel's colour is the transparent one: it becomes the button face.
    COLORREF key = GetPixel(src, 0, h - 1);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    for (int i = 0; i < 2; ++i) {
        int from = (i < numGlyphs ? i : 0) * w;
        HBITMAP g = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ oldDst = SelectObject(dst, g);
        RECT r{0, 0, w, h};
        FillRect(dst, &r, face);
        TransparentBlt(dst, 0, 0, w, h, src, from, 0, w, h, key);
        SelectObject(dst, oldDst);
        glyphs_[i] = g;
    }
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DeleteDC(dst);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    SetWindowLongW(handle_, GWL_STYLE, GetWindowLongW(handle_, GWL_STYLE) | BS_BITMAP);
    ShowGlyph();
}

void TSpeedButton::ShowGlyph() {
    HBITMAP g = glyphs_[Down() ? 1 : 0];
    if (g) SendMessageW(handle_, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(g));
}

bool TSpeedButton::HandleCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    ShowGlyph();
    if (!Silent() && OnClick) OnClick(*this);
    return true;
}

// ---- TSplitter

TSplitter::TSplitter(TForm* owner, TControl* parent, const TComponentDef& def) : TControl(owner, def.Name) {
    TComponentDef d = def;
    d.Caption = {};
    CreateWindowHandle(parent, L"STATIC", SS_NOTIFY, 0, d);
    SetCursor(def.Flags & (fAlLeft | fAlRight) ? TCursor::SizeWE : TCursor::SizeNS);
}

TControl* TSplitter::Target() const {
    // The visible sibling created just before the splitter.
    if (!parent_) return nullptr;
    TControl* target = nullptr;
    for (TControl* c : parent_->Controls()) {
        if (c == this) break;
        if (c->Visible()) target = c;
    }
    return target;
}

LRESULT TSplitter::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    bool vertical = Cursor() == TCursor::SizeWE;
    switch (msg) {
    case WM_NCHITTEST: return HTCLIENT;
    case WM_LBUTTONDOWN:
        if (TControl* t = Target()) {
            POINT p;
            GetCursorPos(&p);
            startPos_ = vertical ? p.x : p.y;
            startSize_ = vertical ? t->Width() : t->Height();
            dragging_ = true;
            SetCapture(handle_);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (dragging_)
            if (TControl* t = Target()) {
                POINT p;
                GetCursorPos(&p);
                int size = startSize_ + (vertical ? p.x : p.y) - startPos_;
                if (size < MinSize) size = MinSize;
                if (vertical) t->SetWidth(size);
                else t->SetHeight(size);
            }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (dragging_) {
            dragging_ = false;
            if (msg == WM_LBUTTONUP) ReleaseCapture();
            if (OnMoved) OnMoved(*this);
        }
        return 0;
    default: break;
    }
    return TControl::WndProc(msg, wp, lp);
}

}  // namespace tk
