#include "app/URST_Form.h"

#include "runtime/UFormTranslation.h"
#include "toolkit/StdCtrls.h"

namespace {

constexpr tk::TFormDef kForm{.Name = "RST_Form",
                             .Caption = "Processing Confirmation",
                             .ClientWidth = 374,
                             .ClientHeight = 104,
                             .BorderStyle = tk::TBorderStyle::Dialog,
                             .BorderIcons = tk::biSystemMenu,
                             .Position = tk::poMainFormCenter,
                             .ActiveControl = "MN_ButtonNo",
                             .OnShow = "FormShow"};

constexpr tk::TComponentDef kRows[] = {
    // name           kind               parent      left top   w    h   caption
    {"MN_Panel",      tk::TKind::Panel,  "",           0,   0, 374, 60, "", "", tk::fWhite | tk::fAkAll},
    {"MN_LProcess",   tk::TKind::Label,  "MN_Panel",  16,  10, 336, 32,
     "All configuration data will be lost and Tervane terminated. Are you sure ?", "", tk::fWordWrap},
    {"MN_ButtonYes",  tk::TKind::Button, "",         210,  72,  75, 23, "Yes"},
    {"MN_ButtonNo",   tk::TKind::Button, "",         291,  72,  75, 23, "No"},
};

}  // namespace

TRST_Form::TRST_Form(tk::TForm* owner) : TForm(owner) {
    Build(kForm, kRows, {{{"FormShow", [this](tk::TComponent&) { FormShow(); }}}});
}

void TRST_Form::FormShow() {
    TranslateForm(this);
    auto& yes = Get<tk::TButton>("MN_ButtonYes");
    auto& no = Get<tk::TButton>("MN_ButtonNo");
    yes.SetModalResult(tk::mrYes);
    no.SetModalResult(tk::mrNo);
    SetDefaultButton(&no);
    SetCancelButton(&no);
}

bool TRST_Form::ConfirmReset() { return ShowModal() == tk::mrYes; }
