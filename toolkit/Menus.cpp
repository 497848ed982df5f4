#include "toolkit/Menus.h"

#include "rtl/Utf.h"
#include "toolkit/Form.h"

namespace tk {

namespace {
std::string GetItemCaption(const TComponent& c) { return static_cast<const TMenuItem&>(c).Caption(); }
void SetItemCaption(TComponent& c, const std::string& v) { static_cast<TMenuItem&>(c).SetCaption(v); }
std::string GetItemHint(const TComponent& c) { return static_cast<const TMenuItem&>(c).Hint(); }
void SetItemHint(TComponent& c, const std::string& v) { static_cast<TMenuItem&>(c).SetHint(v); }
constexpr TTextProperty kItemProps[] = {{"Caption", GetItemCaption, SetItemCaption}, {"Hint", GetItemHint, SetItemHint}};
}  // namespace

TMenuItem::TMenuItem(TForm* owner, std::string_view name, TPopupMenu& menu, std::string_view caption, int command)
    : TComponent(owner, name), menu_(menu), caption_(caption), command_(command) {}

std::span<const TTextProperty> TMenuItem::TextProperties() const { return kItemProps; }

void TMenuItem::Click() {
    if (OnClick) OnClick(*this);
}

TPopupMenu::TPopupMenu(TForm* owner, std::string_view name) : TComponent(owner, name) {}

TPopupMenu::~TPopupMenu() {
    if (menu_) DestroyMenu(menu_);
}

HMENU TPopupMenu::BuildMenu() {
    if (menu_) DestroyMenu(menu_);
    menu_ = CreatePopupMenu();
    for (TMenuItem* item : items_) {
        if (!item->Visible()) continue;
        if (item->IsSeparator()) {
            AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (item->Enabled() ? 0 : MF_GRAYED) | (item->Checked() ? MF_CHECKED : 0);
        AppendMenuW(menu_, flags, UINT_PTR(item->Command()), rtl::Utf8ToWide(item->Caption()).c_str());
    }
    return menu_;
}

void TPopupMenu::Popup(int screenX, int screenY) {
    if (OnPopup) OnPopup(*this);
    HMENU m = BuildMenu();
    HWND owner = Owner() ? Owner()->Handle() : nullptr;
    if (!owner || GetMenuItemCount(m) == 0) return;
    // The chosen item arrives as WM_COMMAND at the form.
    SetForegroundWindow(owner);
    TrackPopupMenuEx(m, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screenX, screenY, owner, nullptr);
    PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace tk
