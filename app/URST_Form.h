#pragma once
// The question asked before the settings are reset.
#include "toolkit/Form.h"

class TRST_Form : public tk::TForm {
public:
    explicit TRST_Form(tk::TForm* owner);

    // True when the user answered Yes; Enter and Escape answer No.
    bool ConfirmReset();

    void FormShow();
};
