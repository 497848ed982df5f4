#pragma once
// The "Configure Filter" dialog: edits the date, size, attribute and name
// filters of the profile, checks them on OK and writes them back only then.
#include <string>
#include <vector>

#include "toolkit/Toolkit.h"

class TAppContext;

class TPRF_Form : public tk::TForm {
public:
    explicit TPRF_Form(tk::TForm* owner);

    // Fills the dialog from the context's profile, shows it modally and, on
    // OK, writes the filters back (marking changes pending when the user
    // changed a control).
    void ExecuteFilterDialog(TAppContext& context);

    void LoadFilterControls();
    void SaveFilterControls();
    // The checks OK runs; shows what failed and returns False then.
    bool ValidateFilters();
    void UpdateFilterControls();

    // The pattern line a dropped path gives (grouping by extension when asked).
    static std::string DroppedPatternLine(const std::string& path, bool group);

private:
    void FormCreate();
    void FormShow();
    void FormDropFiles(const std::vector<std::string>& paths);
    void DetectControlChanges();
    // The pattern list's editing ended: a change when it was edited in this showing.
    void PatternListDone();
    // The bounds' pickers as wide as their text needs, the dialog wider where
    // the row would leave the tab.
    void FitDateRow();
    void MN_ButtonOKClick();
    void MN_ButtonCancelClick();
    // The failure text of the checks; empty when all passed.
    std::string FilterProblems() const;

    TAppContext* Context = nullptr;
    bool FiltersChanged = false;
    bool Loading = false;
};
