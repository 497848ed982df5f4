#pragma once
// Tervane's GUI layer over Win32 and common controls v6.
//
// A form declares its components as a table and builds itself from it:
//
//   constexpr tk::TFormDef kForm{.Name = "RST_Form", .Caption = "Processing Confirmation",
//                                .ClientWidth = 374, .ClientHeight = 104,
//                                .BorderStyle = tk::TBorderStyle::Dialog,
//                                .Position = tk::poMainFormCenter,
//                                .ActiveControl = "MN_ButtonNo", .OnShow = "FormShow"};
//   constexpr tk::TComponentDef kRows[] = {
//       // name           kind                parent      left top  w    h   caption  hint flags      handler
//       {"MN_Panel",      tk::TKind::Panel,   "",          0,   0, 374, 60, "",      "", tk::fWhite | tk::fAkAll},
//       {"MN_LProcess",   tk::TKind::Label,   "MN_Panel", 16,  10, 336, 32, "Sure ?", "", tk::fWordWrap},
//       {"MN_ButtonYes",  tk::TKind::Button,  "",        210,  72,  75, 23, "Yes"},
//       {"MN_ButtonNo",   tk::TKind::Button,  "",        291,  72,  75, 23, "No",   "", tk::fDefault | tk::fCancel},
//       {"MN_Menu",       tk::TKind::PopupMenu, ""},
//       {"MN_MenuOne",    tk::TKind::MenuItem, "MN_Menu", 0, 0, 0, 0, "One", "", 0, "MenuClick"},
//   };
//
//   class TRST_Form : public tk::TForm {
//   public:
//       explicit TRST_Form(tk::TForm* owner) : TForm(owner) {
//           Build(kForm, kRows, {{{"FormShow", [this](tk::TComponent&) { FormShow(); }},
//                                 {"MenuClick", [this](tk::TComponent& s) { MenuClick(s); }}}});
//           Get<tk::TButton>("MN_ButtonYes").SetModalResult(tk::mrYes);
//           Get<tk::TButton>("MN_ButtonNo").SetModalResult(tk::mrNo);
//       }
//       bool ConfirmReset() { return ShowModal() == tk::mrYes; }
//   };
//
// Another module reaches a control by name with its type:
//   form.Find<tk::TCheckBox>("AT_CheckReadOnly")   // null when missing or of another kind
//   form.Get<tk::TCheckBox>("AT_CheckReadOnly").State()   // throws when missing
// Handlers can also be set directly: box.OnClick = [](tk::TComponent& sender) { ... };
// Every event handler runs inside the exception boundary: what escapes is
// shown by tk::Application().HandleException and the program goes on.
//
// An owner-data list view asks for its cells:
//   auto& list = form.Get<tk::TListView>("MN_SuccessList");
//   list.AddColumn("Name", 120);
//   list.OnData = [this](int row, int column) { return rows_[row].Cell(column); };
//   list.OnColumnClick = [this](tk::TListView& l, int column) { Sort(column); l.SetSortArrow(column, tk::TSortArrow::Up); };
//   list.SetItemCount(int(rows_.size()));
//
// Program assignments (SetText, SetChecked, SetItemIndex, SetDateTime ...)
// never raise change events; only the user's actions do.
// The program body: build the main form, tk::Application().SetMainForm(&form),
// tk::Application().Run().
#include "toolkit/Application.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Component.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/Form.h"
#include "toolkit/Menus.h"
#include "toolkit/StdCtrls.h"
#include "toolkit/Types.h"
