#pragma once
// The "Detailed Reporting" window: a before-and-after table of the items a
// run changed and a table of the items that failed, fed row by row during
// a run and shown through two owner-data list views.
#include <cstdint>

#include "app/UReportRows.h"
#include "core/UAppContext.h"
#include "toolkit/Toolkit.h"

// The clock of the progress rules: local now, or the toolkit's test clock
// (its milliseconds as a day count) when one is set.
TDateTime ProgressClockNow();

class TREP_Form : public tk::TForm {
public:
    explicit TREP_Form(tk::TForm* owner);

    // Stores the context (not owned) and clears both sort marks.
    void SetContext(TAppContext* context);
    // One report notification of a run.
    void TakeLogData(const TLogData& data, TRunState state);
    // Item counts from the rows; the "Before" columns 120 px or 0 px wide.
    void RefreshLists();

    int32_t SuccessCount() const { return Rows.Success.Count(); }
    int32_t FailureCount() const { return Rows.Failure.Count(); }
    tk::TListView& MN_SuccessList() const { return Get<tk::TListView>("MN_SuccessList"); }
    tk::TListView& MN_FailureList() const { return Get<tk::TListView>("MN_FailureList"); }
    // The rows behind the two lists, in their current order.
    const TReportRows& ReportRows() const { return Rows; }

    // The sort mark of a list: its column (-1 when unsorted) and direction.
    int SuccessSortColumn = -1;
    bool SuccessSortAscending = true;
    int FailureSortColumn = -1;
    bool FailureSortAscending = true;

private:
    void FormCreate();
    void FormShow();
    void MN_ButtonCloseClick();
    void ColumnClick(tk::TListView& list, TReportTable& table, int column, int& sortColumn, bool& ascending);
    void DetectControlChanges();
    void ClearSortMarks();

    TAppContext* Context = nullptr;
    bool FirstShow = true;
    TReportRows Rows;
};
