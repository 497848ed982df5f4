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

// The information message: the information icon, the text and one button
// labelled with the catalogue's OK text, under the program's short title.
class TMSG_Form : public tk::TForm {
public:
    explicit TMSG_Form(tk::TForm* owner);

    // Set before the dialog is shown.
    std::string MessageText;

    // Translates, shows the text and the button label, and lays the dialog out.
    void FormShow();
};

// Shows one information message owned by `owner` and frees it, also when showing fails.
void ShowInformationDialog(tk::TForm* owner, const std::string& text);
