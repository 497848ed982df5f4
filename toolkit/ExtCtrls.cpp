#include "toolkit/ExtCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "toolkit/Application.h"
#include "toolkit/Form.h"

namespace tk {

namespace {

// A copy of columns x0 .. x0 + w of a bitmap with its transparent pixels
// painted in bg: by per-pixel alpha where the bitmap has it, else the
// bottom-left pixel's colour is the transparent one.
HBITMAP FlattenBitmap(HBITMAP src, int x0, int w, COLORREF bg) {
    BITMAP bm{};
    if (!GetObjectW(src, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    const int W = bm.bmWidth, h = bm.bmHeight;
    if (x0 < 0 || w <= 0 || x0 + w > W) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> px(size_t(W) * size_t(h));
    HDC dc = GetDC(nullptr);
    bool ok = GetDIBits(dc, src, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS) == h;
    HBITMAP out = nullptr;
    void* bits = nullptr;
    if (ok) {
        bi.bmiHeader.biWidth = w;
        out = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    ReleaseDC(nullptr, dc);
    if (!out) return nullptr;
    bool alpha = false;
    for (uint32_t p : px)
        if (p >> 24) {
            alpha = true;
            break;
        }
    const uint32_t key = px[size_t(h - 1) * size_t(W) + size_t(x0)] & 0xFFFFFFu;
    const uint32_t br = GetRValue(bg), bgG = GetGValue(bg), bb = GetBValue(bg);
    auto* dst = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = px[size_t(y) * size_t(W) + size_t(x0 + x)];
            uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (alpha) {
                uint32_t a = p >> 24;
                r = (r * a + br * (255 - a)) / 255;
                g = (g * a + bgG * (255 - a)) / 255;
                b = (b * a + bb * (255 - a)) / 255;
            } else if ((p & 0xFFFFFFu) == key) {
                r = br, g = bgG, b = bb;
            }
            dst[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return out;
}

HBITMAP LoadBitmapOfProgram(int resourceId) {
    return static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace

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
    HBITMAP b = LoadBitmapOfProgram(resourceId);
    if (!b) return false;
    SetBitmap(b);
    return true;
}

bool TImage::LoadSystemIcon(const wchar_t* iconId) {
    const int w = Width(), h = Height();
    const auto icon = static_cast<HICON>(LoadImageW(nullptr, iconId, IMAGE_ICON, w, h, LR_SHARED));
    if (!icon || w <= 0 || h <= 0) return false;
    // Drawn on the background colour, which SetBitmap takes as transparent.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !dc) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return false;
    }
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const TColor back = BackgroundColor();
    const HBRUSH brush = CreateSolidBrush(back);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(dc, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
    DeleteDC(dc);
    SetBitmap(bitmap);
    return true;
}

TColor TImage::BackgroundColor() const {
    for (const TControl* c = Parent(); c; c = c->Parent()) {
        if (c->Color() != clDefault) return c->Color();
        if (c->Kind() == TKind::TabSheet) return IsThemeActive() ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
    }
    return GetSysColor(COLOR_BTNFACE);
}

void TImage::SetBitmap(HBITMAP source) {
    int w = Width(), h = Height();
    BITMAP sbm{};
    HBITMAP bitmap = nullptr;
    if (source && GetObjectW(source, sizeof(sbm), &sbm)) bitmap = FlattenBitmap(source, 0, sbm.bmWidth, BackgroundColor());
    if (source) DeleteObject(source);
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
    // With a glyph only the glyph shows; the caption still names the button
    // (screen readers read it).
    DWORD style = BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_BITMAP | WS_TABSTOP | WS_GROUP;
    if (def.Flags & fFlat) style |= BS_FLAT;
    CreateWindowHandle(parent, L"BUTTON", style, 0, def);
    if (def.Flags & fChecked) SetDown(true);
}

TSpeedButton::~TSpeedButton() {
    for (HIMAGELIST& l : glyphs_)
        if (l) ImageList_Destroy(l);
}

bool TSpeedButton::Down() const { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TSpeedButton::SetDown(bool down) {
    TSilent s(*this);
    SendMessageW(handle_, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowGlyph();
}

namespace {

// The glyph faded to grey for the disabled state.
HBITMAP GreyedCopy(HBITMAP b, COLORREF face) {
    DIBSECTION ds{};
    if (GetObjectW(b, sizeof(ds), &ds) != sizeof(ds) || ds.dsBm.bmBitsPixel != 32) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader = ds.dsBmih;
    void* bits = nullptr;
    HBITMAP g = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!g) return nullptr;
    const auto* src = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    auto* dst = static_cast<uint32_t*>(bits);
    const uint32_t fr = GetRValue(face), fg = GetGValue(face), fb = GetBValue(face);
    for (size_t i = 0, n = size_t(ds.dsBm.bmWidth) * size_t(ds.dsBm.bmHeight); i < n; ++i) {
        uint32_t p = src[i];
        uint32_t y = (((p >> 16) & 255) * 30 + ((p >> 8) & 255) * 59 + (p & 255) * 11) / 100;
        dst[i] = 0xFF000000u | (((y + fr) / 2) << 16) | (((y + fg) / 2) << 8) | ((y + fb) / 2);
    }
    return g;
}

}  // namespace

bool TSpeedButton::LoadGlyphResource(int resourceId, int numGlyphs) {
    HBITMAP b = LoadBitmapOfProgram(resourceId);
    if (!b) return false;
    SetGlyph(b, numGlyphs);
    return true;
}

void TSpeedButton::SetGlyph(HBITMAP bitmap, int numGlyphs) {
    for (HIMAGELIST& l : glyphs_)
        if (l) ImageList_Destroy(l), l = nullptr;
    BITMAP bm{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm)) return;
    if (numGlyphs < 1) numGlyphs = 1;
    const int w = bm.bmWidth / numGlyphs, h = bm.bmHeight;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int i = 0; i < 2; ++i) {
        HBITMAP normal = FlattenBitmap(bitmap, (i < numGlyphs ? i : 0) * w, w, face);
        HBITMAP grey = normal ? GreyedCopy(normal, face) : nullptr;
        HIMAGELIST list = normal ? ImageList_Create(w, h, ILC_COLOR32, 6, 0) : nullptr;
        if (list) {
            // Normal, hot, pressed, disabled, defaulted, stylus hot.
            for (HBITMAP img : {normal, normal, normal, grey ? grey : normal, normal, normal}) ImageList_Add(list, img, nullptr);
        }
        if (normal) DeleteObject(normal);
        if (grey) DeleteObject(grey);
        glyphs_[i] = list;
    }
    DeleteObject(bitmap);
    ShowGlyph();
}

void TSpeedButton::ShowGlyph() {
    HIMAGELIST list = glyphs_[Down() ? 1 : 0];
    if (!list) return;
    BUTTON_IMAGELIST bil{};
    bil.himl = list;
    bil.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
    SendMessageW(handle_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&bil));
    Invalidate();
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

TControl* TSplitter::Rest() const {
    // The first visible sibling after the splitter.
    if (!parent_) return nullptr;
    bool after = false;
    for (TControl* c : parent_->Controls()) {
        if (c == this) after = true;
        else if (after && c->Visible()) return c;
    }
    return nullptr;
}

LRESULT TSplitter::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
    const bool vertical = Cursor() == TCursor::SizeWE;
    // Mouse positions in screen pixels: the splitter itself moves while dragged.
    auto screenPos = [&] {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(handle_, &p);
        return vertical ? p.x : p.y;
    };
    switch (msg) {
    case WM_NCHITTEST: return HTCLIENT;
    case WM_LBUTTONDOWN:
        if (TControl* t = Target()) {
            startPos_ = screenPos();
            startSize_ = vertical ? t->Width() : t->Height();
            const TControl* rest = Rest();
            restSize_ = !rest ? -1 : vertical ? rest->Width() : rest->Height();
            dragging_ = true;
            SetCapture(handle_);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (dragging_)
            if (TControl* t = Target()) {
                const int least = ScaleDesign(MinSize);
                int size = startSize_ + screenPos() - startPos_;
                // The rest keeps its least size too, unless it was smaller already.
                if (restSize_ >= 0) size = std::min(size, startSize_ + std::max(0, restSize_ - least));
                if (size < least) size = least;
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
