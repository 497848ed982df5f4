#pragma once
// The "Detailed Reporting" window: a before-and-after table of the items a
// run changed and a table of the items that failed, fed row by row during
// a run and shown through two owner-data list views.
#include <cstdint>

#include "app/UReportRows.h"
#include "core/UAppContext.h"
#include "toolkit/Toolkit.h"

// The clock of the progress rules: local now, or the toolkit's test clock
// (its milliseconds as a day count) when one is set. The local time is read
// once a second and carried forward by the tick count in between, which
// costs far less per report row.
rtl::TDateTime ProgressClockNow();

// Lets the toolkit handle the pending messages during a run at most once
// per interval of the toolkit's tick count: the window answers within that
// time, and a run over many items does not spend most of it asking for
// messages.
class TRunMessagePump {
public:
    static constexpr uint64_t Interval = 25;  // ms
    // True when the next Pump handles the messages.
    bool Due() const;
    void Pump();

private:
    bool pumped_ = false;
    uint64_t last_ = 0;
};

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
    tk::TListView& MN_SuccessList() const { return *SuccessList; }
    tk::TListView& MN_FailureList() const { return *FailureList; }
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
    void KeepFailureListRoom();
    // The shown width of a success column (old values shown or not).
    int SuccessColumnWidth(size_t column, bool showOld);
    // The date columns' width at the window's density: the longest date and
    // time text of the user's formats, at least the design width.
    int DateColumnWidth();

    TAppContext* Context = nullptr;
    bool FirstShow = true;
    int DateWidth = 0;
    int DateWidthDpi = 0;  // the density DateWidth was measured at
    TReportRows Rows;
    tk::TListView* SuccessList = nullptr;
    tk::TListView* FailureList = nullptr;
    TRunMessagePump RowPump;
    // The item counts are to be refreshed before the next messages are
    // handled: until then the lists cannot show them anyway.
    bool CountsDue = false;
    // The progress refresh after which the counts were last set (-1: none).
    rtl::TDateTime CountsSetAfter = -1;
};
