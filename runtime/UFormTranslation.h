#pragma once
// Form translation: the texts a form and its components carry from their
// definition (captions, hints, titles, memo lines, radio-group and combo-box
// items, report column captions) replaced from the catalogue section named
// after the form's component name. Without a catalogue nothing changes.
//
// Keys, F the form's name and C a component's name (indices from 0):
//   F.Caption, F.C.Caption, F.C.Hint, F.C.Title,
//   F.C.Lines[i], F.C.Items[i], F.C.Column[i].Caption
#include <string>
#include <string_view>

namespace tk {
class TComboBox;
class TComponent;
class TForm;
class TListView;
class TMemo;
class TRadioGroup;
}  // namespace tk

// Translates the form and every component it owns, in the order of its
// component list. A null form, or no catalogue, does nothing.
void TranslateForm(tk::TForm* form);
// One published text property ("Caption", "Hint", "Title"): a non-empty
// catalogue value is set when the component has the property.
void TranslateProperty(const std::string& section, tk::TComponent& component, std::string_view property);
// Each line present now; a value other than "!Default!", even an empty one,
// replaces the line.
void TranslateMemoLines(const std::string& section, tk::TMemo& memo);
// Each item present now; a non-empty value replaces its text, the id stays.
void TranslateRadioItems(const std::string& section, tk::TRadioGroup& group);
void TranslateComboItems(const std::string& section, tk::TComboBox& combo);
// Each column's caption, only for a list in report style.
void TranslateListColumns(const std::string& section, tk::TListView& list);
