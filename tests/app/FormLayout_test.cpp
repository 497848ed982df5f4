// TV_TEST_USES_REGISTRY
// Every window of the program laid out at 96, 144 and 192 pixels per inch:
// each control inside its parent, no two shown controls overlapping, every
// caption whole.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "app/ProgramModules.h"
#include "app/UCFM_Form.h"
#include "app/UDLG_Form.h"
#include "app/UMN_Form.h"
#include "app/UPRF_Form.h"
#include "app/UREP_Form.h"
#include "app/URST_Form.h"
#include "core/UAppContext.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"
#include "tests/app/support/MainFormDriver.h"
#include "tests/app/support/ModalDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

namespace {

const testing_support::PrivateDesktop g_desktop;

// The layout rules, for every control of the form (tab sheets are pages:
// they share their page control's room and are not checked against it).
void CheckLayout(const tk::TForm& form) {
    SCOPED_TRACE(form.Name() + " at " + std::to_string(form.Dpi()) + " DPI");
    const int glyph = form.Scale(18);  // check mark and gap
    const int buttonPadding = form.Scale(12);
    for (tk::TComponent* component : form.Components()) {
        auto* control = dynamic_cast<tk::TControl*>(component);
        if (!control || control->Is<tk::TTabSheet>() || !control->Parent()) continue;
        const std::string& name = control->Name();
        RECT parent{};
        GetClientRect(control->Parent()->Handle(), &parent);
        const RECT r = control->BoundsRect();
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= parent.right && r.bottom <= parent.bottom)
            << name << " lies outside its parent: " << r.left << "," << r.top << " - " << r.right << ","
            << r.bottom << " in " << parent.right << " x " << parent.bottom;

        if (control->Is<tk::TDateTimePicker>() && control->Visible()) {
            // The picker's own measure of its longest text, its buttons and box.
            SIZE ideal{};
            if (SendMessageW(control->Handle(), DTM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)))
                EXPECT_LE(ideal.cx, r.right - r.left) << name << " cuts its text";
        }
        const std::string caption = control->Caption();
        if (caption.empty()) continue;
        const tk::TCanvas canvas = control->Canvas();
        const int width = r.right - r.left;
        if (auto* label = control->As<tk::TLabel>()) {
            if (label->WordWrap())
                EXPECT_LE(canvas.WrappedTextHeight(caption, width), r.bottom - r.top) << name;
            else
                EXPECT_LE(canvas.TextWidth(caption), width) << name;
        } else if (control->Is<tk::TCheckBox>() || control->Is<tk::TRadioButton>()) {
            EXPECT_LE(canvas.TextWidth(caption) + glyph, width) << name;
        } else if (control->Is<tk::TButton>() || control->Is<tk::TGroupBox>()) {
            EXPECT_LE(canvas.TextWidth(caption) + buttonPadding, width) << name;
        }
    }
    std::vector<const tk::TControl*> parents{&form};  // the form's own children too
    for (tk::TComponent* component : form.Components())
        if (auto* parent = dynamic_cast<tk::TControl*>(component)) parents.push_back(parent);
    for (const tk::TControl* parent : parents) {
        const auto& children = parent->Controls();
        for (size_t i = 0; i < children.size(); ++i)
            for (size_t j = i + 1; j < children.size(); ++j) {
                const tk::TControl* a = children[i];
                const tk::TControl* b = children[j];
                if (!a->Visible() || !b->Visible() || a->Is<tk::TTabSheet>() || b->Is<tk::TTabSheet>()) continue;
                RECT ra = a->BoundsRect(), rb = b->BoundsRect(), both{};
                EXPECT_FALSE(IntersectRect(&both, &ra, &rb)) << a->Name() << " overlaps " << b->Name();
            }
    }
}

// Checks the modal dialog the call shows, then closes it.
template <class F> void CheckModal(F&& show) {
    bool checked = false;
    const testing_support::ModalDriver driver([&](HWND dialog) {
        if (const tk::TForm* form = tk::TForm::FromFormHandle(dialog)) {
            CheckLayout(*form);
            checked = true;
        }
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    show();
    EXPECT_TRUE(checked);
}

// The user's time and short-date formats set for a test, the old ones back
// afterwards; the program's formats are read again each time.
class LocaleFormats {
public:
    LocaleFormats(const wchar_t* time, const wchar_t* shortDate) {
        saved_[0] = Read(LOCALE_STIMEFORMAT);
        saved_[1] = Read(LOCALE_SSHORTDATE);
        Set(time, shortDate);
    }
    ~LocaleFormats() { Set(saved_[0].c_str(), saved_[1].c_str()); }
    LocaleFormats(const LocaleFormats&) = delete;
    LocaleFormats& operator=(const LocaleFormats&) = delete;

private:
    static std::wstring Read(LCTYPE type) {
        wchar_t buffer[80] = {};
        GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 80);
        return buffer;
    }
    static void Set(const wchar_t* time, const wchar_t* shortDate) {
        EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, time));
        EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, shortDate));
        rtl::LoadUserFormatSettings();
    }
    std::wstring saved_[2];
};

// Pixels per inch, and whether the user's clock has 12 hours.
using TLayoutCase = std::tuple<int, bool>;

class FormLayoutTest : public ::testing::TestWithParam<TLayoutCase> {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() {
        tk::Application().SetDpi(screenDpi_);
        StopProgramModules();
    }
    void SetUp() override {
        registry_test::DeleteTree(L"Software\\Tervane");
        if (screenDpi_ == 0) screenDpi_ = tk::Application().Dpi();
        tk::Application().SetDpi(Dpi());
        if (std::get<1>(GetParam()))
            formats_ = std::make_unique<LocaleFormats>(L"h:mm:ss tt", L"M/d/yyyy");
        else
            formats_ = std::make_unique<LocaleFormats>(L"HH:mm:ss", L"dd.MM.yyyy");
    }
    void TearDown() override {
        formats_.reset();
        tk::Application().SetDpi(screenDpi_);
    }
    static int Dpi() { return std::get<0>(GetParam()); }

    static inline int screenDpi_ = 0;
    std::unique_ptr<LocaleFormats> formats_;
};

TEST_P(FormLayoutTest, MainWindowOnEveryTab) {
    auto form = main_form_test::StartMainForm();
    ASSERT_EQ(form->Dpi(), Dpi());
    CheckLayout(*form);
    for (tk::TPageControl* pages : {form->MN_Selector, form->PR_Selector}) {
        const HWND tabs = pages->Handle();
        EXPECT_EQ(SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0), 1) << pages->Name();
        const int count = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        RECT last{}, client{};
        SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(count - 1), LPARAM(&last));
        GetClientRect(tabs, &client);
        EXPECT_LE(last.right, client.right) << pages->Name();
    }
}

TEST_P(FormLayoutTest, ReportWindowWithAFailureRow) {
    auto form = main_form_test::StartMainForm();
    TREP_Form& report = *form->ReportForm();
    TLogData failed;
    failed.FolderBefore = failed.FolderAfter = "C:\\data\\";
    failed.FileNameBefore = failed.FileNameAfter = "bad.txt";
    failed.Success = false;
    // Dates of the longest texts: two-digit month, day and hour, afternoon.
    TLogData changed;
    changed.FolderBefore = changed.FolderAfter = "C:\\data\\";
    changed.FileNameBefore = changed.FileNameAfter = "a.jpg";
    changed.Success = true;
    const std::string longest = FormatReportDate(rtl::EncodeDateTime(2027, 12, 28, 22, 58, 58, 0));
    const std::string early = FormatReportDate(rtl::EncodeDateTime(2027, 1, 4, 4, 3, 13, 0));
    for (std::string* cell : {&changed.CreatedBefore, &changed.ModifiedBefore, &changed.AccessedBefore,
                              &changed.PhotoBefore})
        *cell = early;
    for (std::string* cell : {&changed.CreatedAfter, &changed.ModifiedAfter, &changed.AccessedAfter,
                              &changed.PhotoAfter})
        *cell = longest;
    report.TakeLogData(TLogData(), stPrepared);
    report.TakeLogData(changed, stRunning);
    report.TakeLogData(failed, stRunning);
    report.TakeLogData(TLogData(), stFinishing);
    report.Show();
    tk::Application().ProcessMessages();
    CheckLayout(report);
    // The failure list ends above the box and the button below it.
    const RECT list = report.MN_FailureList().BoundsRect();
    EXPECT_LE(list.bottom, report.Get<tk::TControl>("MN_ShowOldValues").Top());
    EXPECT_LE(list.bottom, report.Get<tk::TControl>("MN_ButtonClose").Top());
    // Each date cell whole in its column, the list's room around the text included.
    const HWND success = report.MN_SuccessList().Handle();
    for (int column = 6; column <= 13; ++column) {
        LVITEMW item{};
        wchar_t text[128] = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(success, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
        const int needed = int(SendMessageW(success, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text))) + 12;
        EXPECT_LE(needed, int(SendMessageW(success, LVM_GETCOLUMNWIDTH, WPARAM(column), 0)))
            << "column " << column << " cuts \"" << rtl::WideToUtf8(text) << "\"";
    }
    report.Hide();
}

// The work area the placement rows are measured on: 1024 x 768, the
// screen of the test prefix; an area that cannot be had skips the rows.
class WorkArea1024 {
public:
    WorkArea1024() {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
        RECT wanted{0, 0, 1024, 768};
        if (!EqualRect(&saved_, &wanted)) changed_ = SystemParametersInfoW(SPI_SETWORKAREA, 0, &wanted, 0) != FALSE;
    }
    ~WorkArea1024() {
        if (changed_) SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0);
    }
    // The work area of the monitor the main window is on.
    static RECT Of(HWND window) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
        return info.rcWork;
    }

private:
    RECT saved_{};
    bool changed_ = false;
};

// A window lies wholly inside the work area, or at its left or top edge
// where it is wider or taller than the area.
void ExpectInside(const RECT& window, const RECT& work, const std::string& what) {
    SCOPED_TRACE(what + " at " + std::to_string(window.left) + "," + std::to_string(window.top) + " - " +
                 std::to_string(window.right) + "," + std::to_string(window.bottom));
    if (window.right - window.left < work.right - work.left) {
        EXPECT_GE(window.left, work.left);
        EXPECT_LE(window.right, work.right);
    } else {
        EXPECT_EQ(window.left, work.left);
    }
    if (window.bottom - window.top < work.bottom - work.top) {
        EXPECT_GE(window.top, work.top);
        EXPECT_LE(window.bottom, work.bottom);
    } else {
        EXPECT_EQ(window.top, work.top);
    }
}

// The user moved the main window to 230,100 on a 1024 x 768 screen; the
// report window and the filter dialog open beside it, inside the work area.
TEST_P(FormLayoutTest, ReportWindowAndFilterDialogBesideTheMainWindowInsideTheWorkArea) {
    const WorkArea1024 area;
    auto form = main_form_test::StartMainForm();
    const RECT work = WorkArea1024::Of(form->Handle());
    if (work.right - work.left != 1024 || work.bottom - work.top != 768)
        GTEST_SKIP() << "the screen's work area is not 1024 x 768 and cannot be set to it";
    // As in the program, the dialogs are placed beside the application's main form.
    tk::Application().SetMainForm(form.get());
    SetWindowPos(form->Handle(), nullptr, 230, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    tk::Application().ProcessMessages();

    TREP_Form& report = *form->ReportForm();
    report.Show();
    tk::Application().ProcessMessages();
    RECT placed{};
    GetWindowRect(report.Handle(), &placed);
    ExpectInside(placed, work, "report window");
    report.Hide();

    bool seen = false;
    const testing_support::ModalDriver driver([&](HWND dialog) {
        if (tk::TForm::FromFormHandle(dialog)) {
            RECT r{};
            GetWindowRect(dialog, &r);
            ExpectInside(r, work, "filter dialog");
            seen = true;
        }
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    main_form_test::Click(form->Get<tk::TControl>("PR_ButtonAdvanced").Handle());
    EXPECT_TRUE(seen);
}

TEST_P(FormLayoutTest, FilterDialog) {
    TAppContext context;
    TPRF_Form dialog(nullptr);
    CheckModal([&] { dialog.ExecuteFilterDialog(context); });
}

TEST_P(FormLayoutTest, ConfirmationResetAndMessageDialogs) {
    CheckModal([] {
        bool simulate = false;
        TCFM_Form(nullptr).ExecuteConfirmation(simulate);
    });
    CheckModal([] { TRST_Form(nullptr).ConfirmReset(); });
    CheckModal([] {
        ShowMessageDialog(nullptr, "The following reports were generated:", "in folder",
                          "C:\\Users\\ann\\Documents\\Tervane reports", "C:\\");
    });
}

INSTANTIATE_TEST_SUITE_P(Dpi, FormLayoutTest, ::testing::Combine(::testing::Values(96, 144, 192), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TLayoutCase>& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_12h" : "_24h");
                         });

}  // namespace
