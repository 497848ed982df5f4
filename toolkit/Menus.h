#pragma once
// Popup menus: components of the form, shown as real Win32 menus.
#include "toolkit/Component.h"

namespace tk {

class TPopupMenu;

class TMenuItem : public TComponent {
public:
    TMenuItem(TForm* owner, std::string_view name, TPopupMenu& menu, std::string_view caption, int command);
    TKind Kind() const override { return TKind::MenuItem; }
    std::span<const TTextProperty> TextProperties() const override;
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { caption_ = c; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& h) { hint_ = h; }
    bool IsSeparator() const { return caption_ == "-"; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e) { enabled_ = e; }
    bool Checked() const { return checked_; }
    void SetChecked(bool c) { checked_ = c; }
    TPopupMenu& Menu() const { return menu_; }
    // The WM_COMMAND id the item sends to its form.
    int Command() const { return command_; }
    void Click();
    TNotifyEvent OnClick;

private:
    TPopupMenu& menu_;
    std::string caption_, hint_;
    int command_;
    bool visible_ = true, enabled_ = true, checked_ = false;
};

class TPopupMenu : public TComponent {
public:
    TPopupMenu(TForm* owner, std::string_view name);
    ~TPopupMenu() override;
    TKind Kind() const override { return TKind::PopupMenu; }
    const std::vector<TMenuItem*>& Items() const { return items_; }
    void AddItem(TMenuItem& item) { items_.push_back(&item); }
    // The control the menu was opened for (right click, Shift+F10, menu key).
    TControl* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TControl* c) { popupComponent_ = c; }
    // Raises OnPopup, then shows the visible items at the screen point and
    // returns when the menu closes (a chosen item's OnClick follows by WM_COMMAND).
    void Popup(int screenX, int screenY);
    // The menu as last built (null before the first popup); for tests.
    HMENU Handle() const { return menu_; }
    // Builds the Win32 menu from the visible items.
    HMENU BuildMenu();
    TNotifyEvent OnPopup;

private:
    std::vector<TMenuItem*> items_;
    TControl* popupComponent_ = nullptr;
    HMENU menu_ = nullptr;
};

}  // namespace tk
