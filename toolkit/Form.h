#pragma once
// Forms: a top-level window built from a table of component rows, owning
// its components in table order, with modal showing and dialog keys.
#include "toolkit/Component.h"

#include <memory>
#include <unordered_map>

#include "rtl/Exceptions.h"

namespace tk {

class TButton;

enum class TBorderStyle : uint8_t { None, Single, Dialog, Sizeable };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
enum class TPosition : uint8_t { Designed, Default, ScreenCenter, MainFormCenter, OwnerFormCenter };
constexpr TPosition poDesigned = TPosition::Designed;
constexpr TPosition poDefault = TPosition::Default;
constexpr TPosition poScreenCenter = TPosition::ScreenCenter;
constexpr TPosition poMainFormCenter = TPosition::MainFormCenter;
constexpr TPosition poOwnerFormCenter = TPosition::OwnerFormCenter;

enum TFormFlag : uint32_t {
    fmShowHint = 1u << 0,    // tooltips for the controls' hints
    fmAcceptDrops = 1u << 1, // WM_DROPFILES on the form
    fmStayOnTop = 1u << 2,
};

// The form's own row. Sizes in design pixels.
struct TFormDef {
    std::string_view Name;
    std::string_view Caption;
    int ClientWidth = 0, ClientHeight = 0;
    TBorderStyle BorderStyle = TBorderStyle::Single;
    uint8_t BorderIcons = biSystemMenu;
    TPosition Position = TPosition::Designed;
    uint32_t Flags = 0;
    std::string_view ActiveControl = {};
    std::string_view OnCreate = {};  // handler names, as in the component rows
    std::string_view OnShow = {};
    int MinClientWidth = 0, MinClientHeight = 0;  // sizeable forms
    int Left = 0, Top = 0;                        // poDesigned
    std::string_view FontName = "Microsoft Sans Serif";
    int FontHeight = -11;
};

// What OnClose lets happen: None keeps the form open; Hide and Free both hide
// it (the form's owner frees it).
enum class TCloseAction : uint8_t { None, Hide, Free };

class TForm : public TControl {
public:
    // owner: the owner form (the window stays above it); null: the main form.
    explicit TForm(TForm* owner = nullptr);
    ~TForm() override;
    TKind Kind() const override { return TKind::Form; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }

    // Creates the window and every component of the table, in table order,
    // binds the named handlers, then raises OnCreate. Throws rtl::Exception
    // for a row naming an unknown parent, menu or handler.
    void Build(const TFormDef& form, std::span<const TComponentDef> rows, std::span<const THandler> handlers = {});

    // Components in table order (menus, their items, dialogs included).
    const std::vector<TComponent*>& Components() const { return order_; }
    TComponent* FindComponent(std::string_view name) const;
    template <class T> T* Find(std::string_view name) const { return dynamic_cast<T*>(FindComponent(name)); }
    // Like Find, but a missing component (or one of another kind) throws.
    template <class T> T& Get(std::string_view name) const {
        if (T* c = Find<T>(name)) return *c;
        throw rtl::Exception("Component not found: " + Name() + "." + std::string(name));
    }
    // Adds a component made by code; the form owns it from now on.
    template <class T> T& Adopt(std::unique_ptr<T> c) {
        T& ref = *c;
        AddComponent(std::move(c));
        return ref;
    }

    // Showing and closing.
    void Show();
    void Hide();
    void SetVisible(bool visible) override { visible ? Show() : Hide(); }
    void Close();          // OnCloseQuery, OnClose, hides; the main form ends the program
    int ShowModal();       // returns the modal result
    bool Modal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);
    // Runs the OnExit handlers still queued for this form: a click that took
    // the focus from a control and acted at once comes before them.
    void DeliverPendingExits();

    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    uint8_t BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(uint8_t icons);
    void SetStayOnTop(bool onTop);
    bool StayOnTop() const { return stayOnTop_; }
    void AcceptDrops(bool accept);
    void SetClientSize(int width, int height);
    void SetMinClientSize(int width, int height) { minClientW_ = width; minClientH_ = height; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    // Default (Enter) and cancel (Escape) buttons.
    TButton* DefaultButton() const { return defaultButton_; }
    TButton* CancelButton() const { return cancelButton_; }
    void SetDefaultButton(TButton* b);
    void SetCancelButton(TButton* b) { cancelButton_ = b; }

    TControl* ActiveControl() const;
    void SetActiveControl(TControl* c);

    // Form update bracket: no drawing until the last EndUpdate, then one repaint.
    void BeginUpdate();
    void EndUpdate();

    // Pixels per inch of the monitor the form is on, and design pixels scaled to it.
    int Dpi() const { return dpi_; }
    int Scale(int designPixels) const { return MulDiv(designPixels, dpi_, 96); }

    HWND TooltipHandle() const { return tooltip_; }
    HFONT FormFont() const { return formFont_; }
    int NextControlId() { return nextId_++; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    std::function<void(TForm&, bool& canClose)> OnCloseQuery;
    std::function<void(TForm&, TCloseAction& action)> OnClose;
    std::function<void(TForm&, const std::vector<std::string>& paths)> OnDropFiles;
    TNotifyEvent OnHide;

    static TForm* FromFormHandle(HWND h);
    // Delivers dropped files to OnDropFiles (a WM_DROPFILES on the form or on a child).
    void HandleDrop(HDROP drop);

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void Resized() override;

private:
    friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend class TControl;
    void AddComponent(std::unique_ptr<TComponent> c);
    void CreateFormWindow(const TFormDef& def);
    std::unique_ptr<TComponent> MakeComponent(const TComponentDef& row, TControl* parent);
    void ApplyPosition();
    bool CloseQuery();
    void DoClose();
    void ApplyWindowStyle();
    void HandleMenuCommand(int id);
    void ChangeDpi(int dpi, const RECT* suggested);

    std::vector<std::unique_ptr<TComponent>> owned_;
    std::vector<TComponent*> order_;
    std::unordered_map<std::string, TComponent*> byName_;
    TPosition position_ = TPosition::Designed;
    TBorderStyle borderStyle_ = TBorderStyle::Single;
    uint8_t borderIcons_ = biSystemMenu;
    bool stayOnTop_ = false;
    bool showHint_ = false;
    bool modal_ = false;
    bool shownOnce_ = false;
    int modalResult_ = mrNone;
    int minClientW_ = 0, minClientH_ = 0;
    int designClientW_ = 0, designClientH_ = 0;  // the client size of the form's table, scaled
    int designLeft_ = 0, designTop_ = 0;
    int nextId_ = 100;
    int updateCount_ = 0;
    bool redrawOff_ = false;
    int dpi_ = 96;
    TButton* defaultButton_ = nullptr;
    TButton* cancelButton_ = nullptr;
    TControl* activeControl_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT formFont_ = nullptr;
};

}  // namespace tk
