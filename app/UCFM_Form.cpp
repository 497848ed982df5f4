#include "app/UCFM_Form.h"

#include "runtime/UFormTranslation.h"
#include "toolkit/StdCtrls.h"

namespace {

constexpr tk::TFormDef kForm{.Name = "CFM_Form",
                             .Caption = "Processing Confirmation",
                             .ClientWidth = 374,
                             .ClientHeight = 120,
                             .BorderStyle = tk::TBorderStyle::Dialog,
                             .BorderIcons = tk::biSystemMenu,
                             .Position = tk::poMainFormCenter,
                             .ActiveControl = "MN_ButtonCancel",
                             .OnShow = "FormShow"};

constexpr tk::TComponentDef kRows[] = {
    // name              kind                  parent      left top   w    h   caption
    {"MN_Panel",         tk::TKind::Panel,     "",           0,   0, 374, 78, "", "", tk::fWhite},
    {"MN_LProcess",      tk::TKind::Label,     "MN_Panel",  16,  10, 348, 32,
     "You have chosen to make changes to your file/folder selection.  Do you want to apply these changes ?", "",
     tk::fWordWrap},
    {"MN_Simulate",      tk::TKind::CheckBox,  "MN_Panel",  16,  48, 348, 17, "Preview the changes ( Simulation mode )"},
    {"MN_ButtonOK",      tk::TKind::Button,    "",         210,  88,  75, 23, "OK"},
    {"MN_ButtonCancel",  tk::TKind::Button,    "",         291,  88,  75, 23, "Cancel"},
};

}  // namespace

TCFM_Form::TCFM_Form(tk::TForm* owner) : TForm(owner) {
    Build(kForm, kRows, {{{"FormShow", [this](tk::TComponent&) { FormShow(); }}}});
}

void TCFM_Form::FormShow() {
    TranslateForm(this);
    auto& ok = Get<tk::TButton>("MN_ButtonOK");
    auto& cancel = Get<tk::TButton>("MN_ButtonCancel");
    // Enter cancels unless the user moves the focus to OK.
    ok.SetModalResult(tk::mrOK);
    cancel.SetModalResult(tk::mrCancel);
    SetDefaultButton(&cancel);
    SetCancelButton(&cancel);
}

bool TCFM_Form::ExecuteConfirmation(bool& simulate) {
    auto& box = Get<tk::TCheckBox>("MN_Simulate");
    box.SetChecked(simulate);
    if (ShowModal() != tk::mrOK) return false;
    simulate = box.Checked();
    return true;
}
