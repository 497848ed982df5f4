#pragma once
// The confirmation asked before a run, with a last chance to switch the
// simulation on or off.
#include "toolkit/Form.h"

class TCFM_Form : public tk::TForm {
public:
    explicit TCFM_Form(tk::TForm* owner);

    // Shows the dialog with the check box set from `simulate`; on OK copies
    // the box back and returns true. Cancel, Escape and the close box return
    // false and leave `simulate` alone.
    bool ExecuteConfirmation(bool& simulate);

    void FormShow();
};
