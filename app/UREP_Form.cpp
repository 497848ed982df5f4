#include "app/UREP_Form.h"

#include <algorithm>

#include "rtl/Clock.h"
#include "rtl/DateTime.h"
#include "rtl/DateIncrement.h"
#include "runtime/UFormTranslation.h"
#include "runtime/UUtilsWindows.h"

using rtl::TDateTime;

namespace {

constexpr int kOldValueWidth = 120;
constexpr int kPlacementGap = 75;
// The least height of either list (design pixels): its header and a row.
constexpr int kListMinHeight = 45;

constexpr tk::TFormDef kForm{.Name = "REP_Form",
                             .Caption = "Detailed Reporting",
                             .ClientWidth = 650,
                             .ClientHeight = 340,
                             .BorderStyle = tk::TBorderStyle::Sizeable,
                             .BorderIcons = tk::biSystemMenu | tk::biMaximize,
                             .Position = tk::poMainFormCenter,
                             .OnCreate = "FormCreate",
                             .OnShow = "FormShow",
                             .MinClientWidth = 650,
                             .MinClientHeight = 340};

constexpr tk::TComponentDef kRows[] = {
    // name             kind                  parent left top  w    h    caption            hint flags handler
    {"MN_SuccessList", tk::TKind::ListView, "", 12, 12, 626, 218, "", "", tk::fAlTop | tk::fNoBorder},
    {"MN_Splitter", tk::TKind::Splitter, "", 0, 234, 650, 6, "", "", tk::fAlTop},
    {"MN_FailureList", tk::TKind::ListView, "", 12, 244, 626, 56, "", "", tk::fAlClient | tk::fNoBorder},
    {"MN_ShowOldValues", tk::TKind::CheckBox, "", 12, 314, 200, 17, "Show old values", "",
     tk::fChecked | tk::fAkLeft | tk::fAkBottom, "DetectControlChanges"},
    {"MN_ButtonClose", tk::TKind::Button, "", 563, 309, 75, 23, "Close", "", tk::fAkRight | tk::fAkBottom,
     "MN_ButtonCloseClick"},
};

// Room a list view leaves around a cell's text (design pixels).
constexpr int kCellPadding = 12;

// The widest text of a date cell in the user's formats, in the list's font:
// every month and day of the week, two-digit days and hours, morning and
// afternoon.
int WidestDateText(const tk::TListView& list) {
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            for (const int hour : {10, 22})
                widest = std::max(widest, TextWidthIn(list.Handle(), FormatReportDate(rtl::EncodeDateTime(
                                                                         2028, month, day, hour, 58, 58, 0))));
    return widest;
}

// Whole milliseconds from `from` to `to`.
int64_t MillisecondsBetween(TDateTime from, TDateTime to) {
    return rtl::DateTimeToMilliseconds(to) - rtl::DateTimeToMilliseconds(from);
}

}  // namespace

TDateTime ProgressClockNow() {
    tk::TApplication& app = tk::Application();
    if (app.ClockHook) return double(app.ClockHook()) / double(rtl::MSecsPerDay);
    static uint64_t anchorTick = 0;
    static TDateTime anchorNow = 0;
    const uint64_t tick = GetTickCount64();
    if (anchorTick == 0 || tick - anchorTick >= 1000) {
        anchorTick = tick;
        anchorNow = rtl::Now();
    }
    return anchorNow + double(tick - anchorTick) / double(rtl::MSecsPerDay);
}

bool TRunMessagePump::Due() const {
    const uint64_t now = tk::Application().TickCount();
    return !pumped_ || now < last_ || now - last_ >= Interval;
}

void TRunMessagePump::Pump() {
    tk::TApplication& app = tk::Application();
    const uint64_t now = app.TickCount();
    if (pumped_ && now >= last_ && now - last_ < Interval) return;
    pumped_ = true;
    last_ = now;
    app.ProcessMessages();
}

TREP_Form::TREP_Form(tk::TForm* owner) : TForm(owner) {
    const tk::THandler handlers[] = {
        {"FormCreate", [this](tk::TComponent&) { FormCreate(); }},
        {"FormShow", [this](tk::TComponent&) { FormShow(); }},
        {"DetectControlChanges", [this](tk::TComponent&) { DetectControlChanges(); }},
        {"MN_ButtonCloseClick", [this](tk::TComponent&) { MN_ButtonCloseClick(); }},
    };
    Build(kForm, kRows, handlers);
}

void TREP_Form::FormCreate() {
    SuccessList = &Get<tk::TListView>("MN_SuccessList");
    FailureList = &Get<tk::TListView>("MN_FailureList");
    tk::TListView& success = MN_SuccessList();
    tk::TListView& failure = MN_FailureList();
    success.SetMargins({12, 12, 12, 4});
    failure.SetMargins({12, 4, 12, 40});
    for (const TReportColumn& c : SuccessColumns) success.AddColumn(c.Caption, c.Width);
    for (size_t c = 0; c < SuccessColumns.size(); ++c)
        if (SuccessColumns[c].Kind == rcDate) success.SetColumnWidth(int(c), DateColumnWidth());
    for (const TReportColumn& c : FailureColumns) failure.AddColumn(c.Caption, c.Width);
    success.OnData = [this](int row, int column) {
        return row < Rows.Success.Count() ? std::string(Rows.Success.Cell(row, column)) : std::string();
    };
    failure.OnData = [this](int row, int column) {
        return row < Rows.Failure.Count() ? std::string(Rows.Failure.Cell(row, column)) : std::string();
    };
    success.OnColumnClick = [this](tk::TListView& list, int column) {
        ColumnClick(list, Rows.Success, column, SuccessSortColumn, SuccessSortAscending);
    };
    failure.OnColumnClick = [this](tk::TListView& list, int column) {
        ColumnClick(list, Rows.Failure, column, FailureSortColumn, FailureSortAscending);
    };
    Get<tk::TSplitter>("MN_Splitter").MinSize = kListMinHeight;
    OnResize = [this](tk::TComponent&) { KeepFailureListRoom(); };
    Realign();
    TranslateForm(this);
    FirstShow = true;
    ClearSortMarks();
}

void TREP_Form::KeepFailureListRoom() {
    // A smaller window takes the room from the success list first.
    tk::TListView& success = MN_SuccessList();
    tk::TListView& failure = MN_FailureList();
    const int least = Scale(kListMinHeight);
    // The room the list is given, which its height cannot show below 0.
    const int room = ClientHeight() - failure.Margins().Bottom - failure.Top();
    const int missing = least - room;
    if (missing <= 0 || success.Height() <= least) return;
    success.SetHeight(std::max(least, success.Height() - missing));
}

void TREP_Form::SetContext(TAppContext* context) {
    Context = context;
    ClearSortMarks();
}

void TREP_Form::ClearSortMarks() {
    SuccessSortColumn = FailureSortColumn = -1;
    SuccessSortAscending = FailureSortAscending = true;
}

void TREP_Form::FormShow() {
    tk::TButton& close = Get<tk::TButton>("MN_ButtonClose");
    SetDefaultButton(&close);
    SetCancelButton(&close);
    RefreshLists();
    if (!FirstShow) return;
    RECT main{};
    const HWND mainHandle = tk::Application().MainFormHandle();
    if (mainHandle && mainHandle != Handle() && GetWindowRect(mainHandle, &main)) {
        // Within the work area of the main window's monitor, as the filter dialog.
        const TWindowBounds workArea = WorkAreaOfWindow(mainHandle);
        int left = main.left + kPlacementGap;
        if (left + Width() + kPlacementGap > workArea.Left + workArea.Width)
            left = main.right - Width() - kPlacementGap;
        // Then wholly inside that work area, where it fits.
        const TWindowBounds placed = ClampToArea({Top(), left, Height(), Width()}, workArea.Left, workArea.Top,
                                                 workArea.Left + workArea.Width, workArea.Top + workArea.Height);
        SetBounds(placed.Left, placed.Top, Width(), Height());
    }
    SetPosition(tk::poDefault);
    FirstShow = false;
}

void TREP_Form::MN_ButtonCloseClick() { Hide(); }

void TREP_Form::DetectControlChanges() { RefreshLists(); }

void TREP_Form::RefreshLists() {
    tk::TListView& success = MN_SuccessList();
    tk::TListView& failure = MN_FailureList();
    const bool showOld = Get<tk::TCheckBox>("MN_ShowOldValues").Checked();
    success.BeginUpdate();
    success.SetItemCount(Rows.Success.Count());
    for (size_t c = 0; c < SuccessColumns.size(); ++c)
        if (SuccessColumns[c].OldValue) success.SetColumnWidth(int(c), SuccessColumnWidth(c, showOld));
    success.EndUpdate();
    failure.SetItemCount(Rows.Failure.Count());
}

int TREP_Form::SuccessColumnWidth(size_t column, bool showOld) {
    if (SuccessColumns[column].OldValue && !showOld) return 0;
    return SuccessColumns[column].Kind == rcDate ? DateColumnWidth() : Scale(SuccessColumns[column].Width);
}

int TREP_Form::DateColumnWidth() {
    // Measured again when the window has moved to a monitor of another density.
    if (DateWidthDpi != Dpi()) {
        DateWidth = std::max(Scale(kOldValueWidth), WidestDateText(MN_SuccessList()) + Scale(kCellPadding));
        DateWidthDpi = Dpi();
    }
    return DateWidth;
}

void TREP_Form::TakeLogData(const TLogData& data, TRunState state) {
    // Item rows come many per second: their pumps are spaced out, and the
    // counts the rows made due are set just before the lists can show them.
    if (state == stRunning || state == stCancelRequested) {
        if (RowPump.Due() && CountsDue) {
            for (tk::TListView* list : {SuccessList, FailureList}) {
                const int32_t count = list == SuccessList ? Rows.Success.Count() : Rows.Failure.Count();
                if (list->ItemCount() != count) list->SetItemCount(count);
            }
            CountsDue = false;
            CountsSetAfter = Context ? Context->LastProgressUpdate : 0;
        }
        RowPump.Pump();
    } else {
        tk::Application().ProcessMessages();
    }
    switch (state) {
    case stPrepared: {
        ClearSortMarks();
        for (tk::TListView* list : {&MN_SuccessList(), &MN_FailureList()}) {
            for (int c = 0; c < list->ColumnCount(); ++c) list->SetSortArrow(c, tk::TSortArrow::None);
            list->BeginUpdate();
            list->SetItemCount(0);
            list->EndUpdate();
        }
        Rows.Clear();
        CountsDue = false;
        CountsSetAfter = -1;
        break;
    }
    case stRunning:
    case stCancelRequested: {
        const TLogData& row = data;
        Rows.Add(row);
        if (!row.Success) {
            tk::TListView& failure = MN_FailureList();
            if (failure.Height() < Scale(kListMinHeight)) {
                tk::TListView& success = MN_SuccessList();
                success.SetHeight(std::max(0, success.ClientHeight() - Scale(60)));
                Realign();
            }
        }
        // Once per progress refresh: each count update redraws the lists' scroll bars.
        const TDateTime last = Context ? Context->LastProgressUpdate : 0;
        if (!CountsDue && last != CountsSetAfter && MillisecondsBetween(last, ProgressClockNow()) > 150)
            CountsDue = true;
        break;
    }
    case stFinishing:
        CountsDue = false;
        RefreshLists();
        break;
    default: break;
    }
}

void TREP_Form::ColumnClick(tk::TListView& list, TReportTable& table, int column, int& sortColumn,
                            bool& ascending) {
    if (list.ItemCount() == 0) return;
    if (column == sortColumn) {
        ascending = !ascending;
    } else {
        sortColumn = column;
        ascending = true;
    }
    table.Sort(column, ascending);
    for (int c = 0; c < list.ColumnCount(); ++c)
        list.SetSortArrow(c, c != column ? tk::TSortArrow::None
                                         : ascending ? tk::TSortArrow::Up
                                                     : tk::TSortArrow::Down);
    list.BeginUpdate();
    list.Invalidate();
    list.EndUpdate();
}
