#pragma once
// Components and controls: the base types every kind derives from.
// A TComponent has a name and an owning form; a TControl is also a window
// of a standard class, subclassed so that its parent's notifications reach
// the object, which turns them into typed events.
#include "toolkit/Types.h"

#include <optional>

namespace tk {

class TPopupMenu;

// A published text property ("Caption", "Hint", "Title"): each kind lists
// the ones it has in a small table; the translation sets them by name.
struct TTextProperty {
    std::string_view Name;
    std::string (*Get)(const TComponent&);
    void (*Set)(TComponent&, const std::string&);
};

class TComponent {
public:
    TComponent(TForm* owner, std::string_view name);
    virtual ~TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    // The form that owns the component (for a form: its owner form or null).
    TForm* Owner() const { return owner_; }
    virtual TKind Kind() const = 0;

    // Published texts by name; false / nullopt when the kind has no such property.
    virtual std::span<const TTextProperty> TextProperties() const { return {}; }
    bool HasTextProperty(std::string_view property) const;
    bool SetTextProperty(std::string_view property, const std::string& value);
    std::optional<std::string> GetTextProperty(std::string_view property) const;

    intptr_t Tag = 0;

protected:
    void SetName(std::string_view name) { name_ = name; }
    void SetOwner(TForm* owner) { owner_ = owner; }

private:
    TForm* owner_;
    std::string name_;
};

// Measures text with one font (a label's canvas).
class TCanvas {
public:
    explicit TCanvas(HFONT font) : font_(font) {}
    HFONT Font() const { return font_; }
    int TextWidth(std::string_view text) const;
    int TextHeight(std::string_view text) const;
    SIZE TextExtent(std::string_view text) const;
    // Height of the text laid out in the width with word wrapping and no
    // prefix characters (DrawTextW with DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX).
    int WrappedTextHeight(std::string_view text, int width) const;
    // Size of the text as DrawTextW lays it out: lines broken at line breaks,
    // and with wrap also at the width.
    SIZE MeasureText(std::string_view text, int width, bool wrap) const;

private:
    HFONT font_;
};

struct TMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TControl : public TComponent {
public:
    TControl(TForm* owner, std::string_view name);
    ~TControl() override;

    HWND Handle() const { return handle_; }
    // The control's window parent (null for a form).
    TControl* Parent() const { return parent_; }
    // The form it lies on (a form: itself).
    TForm* Form() const;
    // Direct child controls, in creation order.
    const std::vector<TControl*>& Controls() const { return children_; }
    // Kind tests: control.Is<TCheckBox>(), control.As<TCheckBox>() (null if not).
    template <class T> bool Is() const { return dynamic_cast<const T*>(this) != nullptr; }
    template <class T> T* As() { return dynamic_cast<T*>(this); }
    // Calls f for every control below this one (children before grandchildren
    // of the next child: depth first, each child before its own children).
    void ForEachDescendant(const std::function<void(TControl&)>& f);

    // Bounds in pixels relative to the parent's client area.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    RECT BoundsRect() const;
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    int ClientWidth() const;
    int ClientHeight() const;

    bool Enabled() const;
    virtual void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Showing() const;  // visible together with every parent

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    TPopupMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(TPopupMenu* menu) { popup_ = menu; }

    // The window text.
    virtual std::string Caption() const;
    virtual void SetCaption(const std::string& text);

    void BringToFront();
    void SendToBack();
    void SetFocus();
    bool Focused() const;
    bool CanFocus() const;
    void Invalidate();
    void Repaint();

    // Files dropped onto this control go to the form's OnDropFiles.
    void AcceptDrops(bool accept);

    // Font: the form's font unless set; colours: clDefault for the system's.
    HFONT Font() const;
    void SetFont(std::string_view name, int height, bool bold = false);  // height in design pixels (negative: character height)
    void SetFontPointSize(int points, bool bold);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor c);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TCanvas Canvas() const { return TCanvas(Font()); }

    // Layout inside the parent: alignment and anchors (see fAl*/fAk* flags).
    void SetAlign(uint32_t alignFlag);
    void SetAnchors(uint32_t anchorFlags);
    // Margins in design pixels, scaled to the form's pixel density.
    void SetMargins(const TMargins& m);
    TMargins Margins() const { return margins_; }  // in pixels
    // Re-runs alignment of the children (after a size change of this control).
    void Realign();

    TNotifyEvent OnExit;    // focus moved to another control of the same form (posted)
    TNotifyEvent OnResize;

    // The control object of a window handle of this toolkit, or null.
    static TControl* FromHandle(HWND h);

    // Program assignments bracket their window calls with this, so change
    // notifications they cause are not reported as user changes.
    struct TSilent {
        explicit TSilent(TControl& c) : c_(c) { ++c_.silent_; }
        ~TSilent() { --c_.silent_; }
        TSilent(const TSilent&) = delete;
        TSilent& operator=(const TSilent&) = delete;
        TControl& c_;
    };
    bool Silent() const { return silent_ > 0; }

protected:
    // Creates the window; bounds are in design pixels and are scaled.
    void CreateWindowHandle(TControl* parent, const wchar_t* className, DWORD style, DWORD exStyle,
                            const TComponentDef& def);
    void AttachHandle(HWND h, TControl* parent);  // a window made elsewhere (forms)
    void ApplyCommonFlags(const TComponentDef& def);

    // Message handling: WndProc sees every message of the window first.
    virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
    // A reflected WM_COMMAND notification code; true when handled.
    virtual bool HandleCommand(WORD code) { (void)code; return false; }
    // A reflected WM_NOTIFY; true when handled, with the result.
    virtual bool HandleNotify(NMHDR* n, LRESULT& result) { (void)n; (void)result; return false; }
    // The colours a child asks its parent for (WM_CTLCOLOR*): may set hdc and return a brush.
    virtual HBRUSH ChildColors(TControl* child, UINT msg, HDC hdc);
    // Whether the control's background shows its parent's (labels, check boxes ...).
    virtual bool Transparent() const { return false; }
    // Called after the size changed.
    virtual void Resized();

    int ScaleDesign(int v) const;

    HWND handle_ = nullptr;
    TControl* parent_ = nullptr;
    int controlId_ = 0;
    bool visible_ = true;

private:
    friend class TForm;
    friend LRESULT CALLBACK ControlSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    friend LRESULT DispatchToControl(TControl*, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK PageWindowProc(HWND, UINT, WPARAM, LPARAM);
    HBRUSH BackgroundFor(UINT msg, HDC hdc);
    void UpdateTooltip();
    void AlignChildren();
    void ScaleFonts(int newDpi, int oldDpi);

    std::vector<TControl*> children_;
    std::string hint_;
    TCursor cursor_ = TCursor::Default;
    TPopupMenu* popup_ = nullptr;
    HFONT font_ = nullptr;
    TColor fontColor_ = clDefault;
    TColor color_ = clDefault;
    HBRUSH brush_ = nullptr;
    int silent_ = 0;
    uint32_t align_ = 0;
    uint32_t anchors_ = fAkLeft | fAkTop;
    TMargins margins_{};
    // Distances to the parent's right and bottom edges, for right/bottom anchors.
    int anchorRight_ = 0, anchorBottom_ = 0;
    bool toolAdded_ = false;
};

// The window text of a control as UTF-8, and setting it.
std::string WindowText(HWND h);
void SetWindowTextUtf8(HWND h, const std::string& text);

// Property tables shared by several kinds.
std::span<const TTextProperty> CaptionHintProperties();
std::span<const TTextProperty> HintProperties();

}  // namespace tk
