// The detailed report window as a user meets it: rows arriving during a
// run, clicks on the column headers, the old-values box and the placement.
#include "app/UREP_Form.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace {

TLogData FileRow(const std::string& name, const std::string& modified = "-", bool success = true) {
    TLogData d;
    d.FolderBefore = d.FolderAfter = "C:\\data\\";
    d.FileNameBefore = d.FileNameAfter = name;
    d.AttributesBefore = d.AttributesAfter = "-A----";
    d.CreatedBefore = d.CreatedAfter = d.AccessedBefore = d.AccessedAfter = "-";
    d.ModifiedBefore = d.ModifiedAfter = modified;
    d.PhotoBefore = d.PhotoAfter = "01.01.2020 10:00:00";
    d.Success = success;
    return d;
}

std::string ItemText(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return rtl::WideToUtf8(buffer);
}

int ShownCount(HWND list) { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

int ArrowOf(HWND list, int column) {
    HWND header = HWND(SendMessageW(list, LVM_GETHEADER, 0, 0));
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, WPARAM(column), LPARAM(&item));
    if (item.fmt & HDF_SORTUP) return 1;
    if (item.fmt & HDF_SORTDOWN) return -1;
    return 0;
}

// A click on a column header as the mouse gives it.
void ClickHeader(HWND list, int column) {
    HWND header = HWND(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), LPARAM(&r));
    // Scrolled into view first, as the user would.
    RECT client{};
    GetClientRect(list, &client);
    POINT origin{};
    SendMessageW(list, LVM_GETORIGIN, 0, LPARAM(&origin));
    if (r.right - origin.x > client.right || r.left < origin.x)
        SendMessageW(list, LVM_SCROLL, WPARAM(r.left - origin.x), 0);
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), LPARAM(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
    tk::Application().ProcessMessages();
}

class ReportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFormats_ = rtl::DefaultFormatSettings();
        main_ = std::make_unique<tk::TForm>();
        main_->Build(tk::TFormDef{.Name = "Test_Form", .Caption = "Main", .ClientWidth = 460, .ClientHeight = 550},
                     {});
        tk::Application().SetMainForm(main_.get());
        report_ = std::make_unique<TREP_Form>(main_.get());
        report_->SetContext(&context_);
        // Counts follow every row: the last progress refresh lies long ago.
        context_.LastProgressUpdate = 0;
    }
    void TearDown() override {
        report_.reset();
        tk::Application().SetMainForm(nullptr);
        main_.reset();
        rtl::DefaultFormatSettings() = savedFormats_;
    }
    void Feed(const std::vector<TLogData>& rows) {
        report_->TakeLogData(TLogData(), stPrepared);
        for (const TLogData& row : rows) report_->TakeLogData(row, stRunning);
        report_->TakeLogData(TLogData(), stFinishing);
    }
    HWND Success() const { return report_->MN_SuccessList().Handle(); }
    HWND Failure() const { return report_->MN_FailureList().Handle(); }
    std::vector<std::string> Column(HWND list, int column) const {
        std::vector<std::string> out;
        for (int r = 0; r < ShownCount(list); ++r) out.push_back(ItemText(list, r, column));
        return out;
    }

    TAppContext context_;
    std::unique_ptr<tk::TForm> main_;
    std::unique_ptr<TREP_Form> report_;
    rtl::TFormatSettings savedFormats_;
};

TEST_F(ReportWindowTest, RowsGrowByTheRule) {
    std::vector<TLogData> rows;
    for (int i = 1; i <= 256; ++i) rows.push_back(FileRow("f" + std::to_string(i)));
    Feed(rows);
    EXPECT_EQ(ShownCount(Success()), 256);
    EXPECT_EQ(report_->ReportRows().Success.Capacity(), 256);
    rows.push_back(FileRow("f257"));
    Feed(rows);
    EXPECT_EQ(ShownCount(Success()), 257);
    EXPECT_EQ(report_->ReportRows().Success.Capacity(), 512);
    EXPECT_EQ(ItemText(Success(), 256, 1), "f257");
    // A run start empties both lists.
    report_->TakeLogData(TLogData(), stPrepared);
    EXPECT_EQ(ShownCount(Success()), 0);
    EXPECT_EQ(report_->ReportRows().Success.Capacity(), 0);
}

TEST_F(ReportWindowTest, CountsFollowTheProgressClock) {
    uint64_t ms = 1000000;
    tk::Application().ClockHook = [&] { return ms; };
    report_->TakeLogData(TLogData(), stPrepared);
    context_.LastProgressUpdate = ProgressClockNow();
    ms += 150;
    report_->TakeLogData(FileRow("a"), stRunning);
    ms += TRunMessagePump::Interval;
    report_->TakeLogData(FileRow("b"), stRunning);
    EXPECT_EQ(ShownCount(Success()), 0);  // 150 ms are not more than 150
    ms += 1;
    report_->TakeLogData(FileRow("c"), stRunning);
    EXPECT_EQ(ShownCount(Success()), 0);  // due, shown when messages are next handled
    ms += TRunMessagePump::Interval;
    report_->TakeLogData(FileRow("d", "-", false), stRunning);
    EXPECT_EQ(ShownCount(Success()), 3);
    // Once per progress refresh: later rows wait for the next one.
    ms += TRunMessagePump::Interval;
    report_->TakeLogData(FileRow("e"), stRunning);
    ms += TRunMessagePump::Interval;
    report_->TakeLogData(FileRow("f"), stRunning);
    EXPECT_EQ(ShownCount(Success()), 3);
    EXPECT_EQ(ShownCount(Failure()), 0);
    context_.LastProgressUpdate = ProgressClockNow();
    ms += 151;
    report_->TakeLogData(FileRow("g"), stRunning);
    ms += TRunMessagePump::Interval;
    report_->TakeLogData(FileRow("h"), stRunning);
    EXPECT_EQ(ShownCount(Success()), 6);
    EXPECT_EQ(ShownCount(Failure()), 1);
    report_->TakeLogData(TLogData(), stFinishing);
    EXPECT_EQ(ShownCount(Failure()), 1);
    EXPECT_EQ(ShownCount(Success()), 7);
    EXPECT_EQ(ItemText(Failure(), 0, 0), "d");
    EXPECT_EQ(ItemText(Failure(), 0, 1), "C:\\data");
    tk::Application().ClockHook = nullptr;
}

TEST(RunMessagePumpTest, PumpsOncePerInterval) {
    uint64_t ms = 5000;
    tk::Application().ClockHook = [&] { return ms; };
    auto waiting = [] {
        MSG m;
        return PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_NOREMOVE) != FALSE;
    };
    TRunMessagePump pump;
    pump.Pump();
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    ms += TRunMessagePump::Interval - 1;
    pump.Pump();
    EXPECT_TRUE(waiting());
    ms += 1;
    pump.Pump();
    EXPECT_FALSE(waiting());
    tk::Application().ClockHook = nullptr;
}

TEST_F(ReportWindowTest, ClickOnAnEmptyListChangesNothing) {
    Feed({});
    ClickHeader(Success(), 1);
    EXPECT_EQ(ArrowOf(Success(), 1), 0);
    EXPECT_EQ(report_->SuccessSortColumn, -1);
    Feed({FileRow("b"), FileRow("a")});
    ClickHeader(Success(), 1);
    EXPECT_EQ(ArrowOf(Success(), 1), 1);  // the first real click sorts ascending
    EXPECT_EQ(Column(Success(), 1), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ReportWindowTest, SameColumnTwiceThenAnother) {
    Feed({FileRow("photo10.jpg"), FileRow("photo2.jpg"), FileRow("photo1.jpg")});
    ClickHeader(Success(), 1);
    EXPECT_EQ(Column(Success(), 1), (std::vector<std::string>{"photo1.jpg", "photo2.jpg", "photo10.jpg"}));
    EXPECT_EQ(ArrowOf(Success(), 1), 1);
    ClickHeader(Success(), 1);
    EXPECT_EQ(Column(Success(), 1), (std::vector<std::string>{"photo10.jpg", "photo2.jpg", "photo1.jpg"}));
    EXPECT_EQ(ArrowOf(Success(), 1), -1);
    ClickHeader(Success(), 0);
    EXPECT_EQ(ArrowOf(Success(), 0), 1);
    EXPECT_EQ(ArrowOf(Success(), 1), 0);
    EXPECT_EQ(Column(Success(), 0).front(), "photo1.jpg");
}

TEST_F(ReportWindowTest, DatesByTimeInADayFirstLocale) {
    rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    s.ShortDateFormat = "dd/mm/yyyy";
    s.DateSeparator = ".";
    s.LongTimeFormat = "hh:nn:ss";
    Feed({FileRow("a", "02.01.2025 10:00:00"), FileRow("b", "-"), FileRow("c", "31.12.2024 10:00:00")});
    const int modifiedAfter = 9;
    ClickHeader(Success(), modifiedAfter);
    EXPECT_EQ(Column(Success(), modifiedAfter),
              (std::vector<std::string>{"-", "31.12.2024 10:00:00", "02.01.2025 10:00:00"}));
    ClickHeader(Success(), modifiedAfter);
    EXPECT_EQ(Column(Success(), modifiedAfter),
              (std::vector<std::string>{"02.01.2025 10:00:00", "31.12.2024 10:00:00", "-"}));
}

TEST_F(ReportWindowTest, AFailureGivesALowFailureListRoom) {
    tk::TListView& success = report_->MN_SuccessList();
    tk::TListView& failure = report_->MN_FailureList();
    success.SetHeight(success.Height() + 30);  // as after a drag of the splitter
    report_->Realign();
    ASSERT_LT(failure.Height(), 45);
    const int before = success.ClientHeight();
    Feed({FileRow("ok.txt")});
    EXPECT_EQ(success.ClientHeight(), before);  // a success row leaves the lists alone
    Feed({FileRow("bad.txt", "-", false)});
    EXPECT_EQ(success.Height(), before - 60);
    EXPECT_GE(failure.Height(), 45);
}

TEST_F(ReportWindowTest, BothListsKeepAHeaderAndARowAgainstTheSplitterAndTheWindowSize) {
    report_->Show();
    tk::TListView& success = report_->MN_SuccessList();
    tk::TListView& failure = report_->MN_FailureList();
    const int least = report_->Scale(45);
    const HWND split = report_->Get<tk::TSplitter>("MN_Splitter").Handle();
    SendMessageW(split, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
    SendMessageW(split, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 2000));
    SendMessageW(split, WM_LBUTTONUP, 0, MAKELPARAM(5, 2000));
    EXPECT_EQ(failure.Height(), least);
    SendMessageW(split, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
    SendMessageW(split, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, -2000));
    SendMessageW(split, WM_LBUTTONUP, 0, MAKELPARAM(5, -2000));
    EXPECT_EQ(success.Height(), least);

    // The user makes the window taller, drags the failure list small, then
    // makes the window small again: the success list gives the room.
    report_->SetClientSize(report_->ClientWidth(), report_->Scale(600));
    SendMessageW(split, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
    SendMessageW(split, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 2000));
    SendMessageW(split, WM_LBUTTONUP, 0, MAKELPARAM(5, 2000));
    ASSERT_EQ(failure.Height(), least);
    report_->SetClientSize(report_->ClientWidth(), report_->Scale(340));
    EXPECT_EQ(failure.Height(), least);
    EXPECT_GE(success.Height(), least);
    const RECT list = failure.BoundsRect();
    EXPECT_LE(list.bottom, report_->Get<tk::TControl>("MN_ButtonClose").Top());
    report_->Hide();
}

TEST_F(ReportWindowTest, OldValuesAndFolderPhotoCells) {
    TLogData folder = FileRow("-");
    folder.IsFolder = true;
    folder.FolderBefore = folder.FolderAfter = "C:\\data\\Album";
    Feed({FileRow("x.jpg"), folder});
    EXPECT_EQ(ItemText(Success(), 0, 12), "01.01.2020 10:00:00");
    EXPECT_EQ(ItemText(Success(), 1, 0), "Album");
    EXPECT_EQ(ItemText(Success(), 1, 2), "C:\\data");
    EXPECT_EQ(ItemText(Success(), 1, 12), "");
    EXPECT_EQ(ItemText(Success(), 1, 13), "");

    HWND box = report_->Get<tk::TCheckBox>("MN_ShowOldValues").Handle();
    auto width = [&](int c) { return int(SendMessageW(Success(), LVM_GETCOLUMNWIDTH, WPARAM(c), 0)); };
    SendMessageW(Success(), LVM_SETCOLUMNWIDTH, 4, 200);  // the user widened one
    SendMessageW(box, BM_CLICK, 0, 0);
    // Date columns are as wide as the longest date and time text needs, at least 120 px.
    const int dateWidth = width(7);
    EXPECT_GE(dateWidth, 120);
    for (int c : {0, 4, 6, 8, 10, 12}) EXPECT_EQ(width(c), 0) << c;
    for (int c : {1, 2, 3, 5}) EXPECT_EQ(width(c), 120) << c;
    for (int c : {7, 9, 11, 13}) EXPECT_EQ(width(c), dateWidth) << c;
    SendMessageW(box, BM_CLICK, 0, 0);
    for (int c : {0, 4}) EXPECT_EQ(width(c), 120) << c;
    for (int c : {6, 8, 10, 12}) EXPECT_EQ(width(c), dateWidth) << c;
}

// Moved to a monitor of twice the density, the old date values shown again
// are whole in their columns, as the new ones are.
TEST_F(ReportWindowTest, DateColumnsFitTheirTextAfterADensityChange) {
    const std::string longest = FormatReportDate(rtl::EncodeDateTime(2027, 12, 28, 22, 58, 58, 0));
    TLogData row = FileRow("x.jpg", longest);
    row.ModifiedBefore = longest;
    Feed({row});
    report_->Show();
    const int dpi = report_->Dpi();
    RECT w{};
    GetWindowRect(report_->Handle(), &w);
    RECT suggested{w.left, w.top, w.left + 2 * (w.right - w.left), w.top + 2 * (w.bottom - w.top)};
    SendMessageW(report_->Handle(), WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(report_->Dpi(), 2 * dpi);
    HWND box = report_->Get<tk::TCheckBox>("MN_ShowOldValues").Handle();
    SendMessageW(box, BM_CLICK, 0, 0);
    SendMessageW(box, BM_CLICK, 0, 0);
    const std::wstring text = rtl::Utf8ToWide(longest);
    const int needed = int(SendMessageW(Success(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
    for (int c : {8, 9})
        EXPECT_LE(needed + report_->Scale(12), int(SendMessageW(Success(), LVM_GETCOLUMNWIDTH, WPARAM(c), 0)))
            << "column " << c;
    report_->Hide();
}

TEST_F(ReportWindowTest, FirstShowPlacement) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(main_->Handle(), nullptr, work.left + 100, work.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    main_->Show();
    report_->Show();
    RECT m{}, r{};
    GetWindowRect(main_->Handle(), &m);
    GetWindowRect(report_->Handle(), &r);
    EXPECT_EQ(r.left, m.left + 75);
    report_->Hide();
    SetWindowPos(main_->Handle(), nullptr, work.right - (m.right - m.left) - 10, work.top + 50, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    report_->Show();
    RECT again{};
    GetWindowRect(report_->Handle(), &again);
    EXPECT_EQ(again.left, r.left);  // later showings keep the place

    // A window that would pass the work area's right edge: its right edge
    // lies 75 px left of the main window's right edge.
    TREP_Form fresh(main_.get());
    fresh.SetContext(&context_);
    GetWindowRect(main_->Handle(), &m);
    fresh.Show();
    GetWindowRect(fresh.Handle(), &r);
    ASSERT_GT(m.left + 75 + (r.right - r.left) + 75, work.right);
    EXPECT_EQ(r.left, m.right - (r.right - r.left) - 75);
    fresh.Hide();
    main_->Hide();
}

}  // namespace
