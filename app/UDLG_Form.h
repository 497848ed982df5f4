#pragma once
// A message, optionally followed by a link (a prefix text and a clickable
// caption that opens its target, such as a folder).
#include <string>

#include "toolkit/Form.h"

class TDLG_Form : public tk::TForm {
public:
    explicit TDLG_Form(tk::TForm* owner);

    // Set before the dialog is shown; empty for none.
    std::string MessageText;
    std::string LinkPrefix;
    std::string LinkCaption;
    std::string LinkTarget;

    void FormCreate();
    // Translates, shows the texts and lays the dialog out around them.
    void FormShow();
    // Opens the link target with its default handler, when there is one.
    void OpenLink();
};

// Shows one message dialog owned by `owner` and frees it, also when showing fails.
void ShowMessageDialog(tk::TForm* owner, const std::string& text, const std::string& linkPrefix,
                       const std::string& linkCaption, const std::string& linkTarget);
