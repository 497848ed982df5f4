/*
 * Replaces the texts of a form and its components with entries from the catalogue that
 * MessagesStartup loads, so that call has to come first. TranslateForm uses the form's name as
 * section, tries three text properties on each component, then picks at most one list routine by
 * the component's class. The routines build their keys through ComponentKey and ask GetCatalogText
 * with a default that means "nothing to change", so a text without an entry stays as it is.
 */
#include "runtime/UFormTranslation.h"

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "runtime/UMessages.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Form.h"
#include "toolkit/StdCtrls.h"

namespace {

// The memo line default: any other catalogue result replaces the line.
constexpr std::string_view kMemoDefault = "!Default!";

std::string ComponentKey(const std::string& section, const tk::TComponent& component, std::string_view rest) {
    std::string key = section;
    key += '.';
    key += component.Name();
    key += '.';
    key += rest;
    return key;
}

// Section "F", component "C", list "Column", index 2 and after ".Caption" give
// "F.C.Column[2].Caption".
std::string IndexedKey(const std::string& section, const tk::TComponent& component, std::string_view list, int index,
                       std::string_view after = {}) {
    std::string rest(list);
    rest += '[';
    rest += std::to_string(index);
    rest += ']';
    rest += after;
    return ComponentKey(section, component, rest);
}

// Items of a radio group or a combo box: texts replaced, ids and selection kept.
template <class Control>
void TranslateItems(const std::string& section, Control& control, int count) {
    for (int i = 0; i < count; ++i) {
        // The empty default makes a missing key and an empty value look the same, so an item
        // cannot be blanked from the catalogue.
        const std::string text = GetCatalogText(section, IndexedKey(section, control, "Items", i), "");
        if (!text.empty()) control.SetItemText(i, text);
    }
}

}  // namespace

void TranslateProperty(const std::string& section, tk::TComponent& component, std::string_view property) {
    const std::string text = GetCatalogText(section, ComponentKey(section, component, property), "");
    if (text.empty() || !component.HasTextProperty(property)) return;
    component.SetTextProperty(property, text);
}

void TranslateMemoLines(const std::string& section, tk::TMemo& memo) {
    std::vector<std::string> lines = memo.Lines().ToVector();
    bool changed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty text is a valid memo line, so a missing key needs a marker of its own; without
        // a catalogue the marker comes back for each line and the memo is not touched.
        std::string text = GetCatalogText(section, IndexedKey(section, memo, "Lines", int(i)), kMemoDefault);
        if (text == kMemoDefault) continue;
        lines[i] = std::move(text);
        changed = true;
    }
    if (changed) memo.Lines().Assign(lines);  // one store for all lines
}

void TranslateRadioItems(const std::string& section, tk::TRadioGroup& group) {
    TranslateItems(section, group, group.ItemCount());
}

void TranslateComboItems(const std::string& section, tk::TComboBox& combo) {
    TranslateItems(section, combo, combo.Count());
}

void TranslateListColumns(const std::string& section, tk::TListView& list) {
    // The style the window has, whoever set it.
    const LONG_PTR style = GetWindowLongPtrW(list.Handle(), GWL_STYLE);
    // The type bits are compared as a whole: LVS_REPORT is 1 and LVS_LIST is 3, so testing the one
    // bit would take a list view in list style for a report.
    if (list.ViewStyle() != tk::TViewStyle::Report || (style & LVS_TYPEMASK) != LVS_REPORT) return;
    const int count = list.ColumnCount();
    for (int i = 0; i < count; ++i) {
        const std::string text = GetCatalogText(section, IndexedKey(section, list, "Column", i, ".Caption"), "");
        if (!text.empty()) list.SetColumnCaption(i, text);
    }
}

void TranslateForm(tk::TForm* form) {
    if (!form || !GetCatalog()) return;
    const std::string section = form->Name();
    const std::string caption = GetCatalogText(section, section + ".Caption", "");
    if (!caption.empty()) form->SetCaption(caption);
    for (tk::TComponent* component : form->Components()) {
        for (const std::string_view property : {"Caption", "Hint", "Title"})
            TranslateProperty(section, *component, property);
        // The first matching class wins, and other components get only the three properties above.
        if (auto* memo = dynamic_cast<tk::TMemo*>(component))
            TranslateMemoLines(section, *memo);
        else if (auto* group = dynamic_cast<tk::TRadioGroup*>(component))
            TranslateRadioItems(section, *group);
        else if (auto* combo = dynamic_cast<tk::TComboBox*>(component))
            TranslateComboItems(section, *combo);
        else if (auto* list = dynamic_cast<tk::TListView*>(component))
            TranslateListColumns(section, *list);
    }
}
