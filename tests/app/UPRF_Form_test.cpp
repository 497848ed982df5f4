// The filter dialog, shown modally and answered through its controls as a
// user would: clicks, typed texts, dropped files.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/UPRF_Form.h"
#include "core/UAppContext.h"
#include "core/UProfile.h"
#include "rtl/DateTime.h"
#include "rtl/Utf.h"
#include "runtime/UMessages.h"
#include "tests/TestSupport.h"
#include "tests/app/support/DropFiles.h"
#include "tests/app/support/TabWalk.h"

using testing_support::ScratchDir;

namespace {

// Runs steps one per timer tick while a modal loop runs; a step that returns
// false is tried again at the next tick. After too many ticks every window
// of the thread is closed, so a test never hangs.
class TModalScript {
public:
    explicit TModalScript(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 15, &TModalScript::Tick);
    }
    ~TModalScript() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool Finished() const { return next_ == steps_.size(); }
    bool TimedOut() const { return timedOut_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        TModalScript* s = current_;
        if (s == nullptr || s->running_) return;
        s->running_ = true;
        if (s->next_ < s->steps_.size()) {
            if (s->steps_[s->next_]()) {
                ++s->next_;
                s->ticks_ = 0;
            } else if (++s->ticks_ > 400) {
                s->timedOut_ = true;
                s->next_ = s->steps_.size();
                EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM) -> BOOL {
                    PostMessageW(h, WM_CLOSE, 0, 0);
                    return TRUE;
                }, 0);
            }
        }
        s->running_ = false;
    }
    static inline TModalScript* current_ = nullptr;
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    int ticks_ = 0;
    bool running_ = false;
    bool timedOut_ = false;
    UINT_PTR timer_ = 0;
};

// The visible form of this thread with the given component name, or null.
tk::TForm* VisibleForm(std::string_view name) {
    struct Search {
        std::string_view Name;
        tk::TForm* Found = nullptr;
    } search{name};
    EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM p) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(p);
        tk::TForm* f = tk::TForm::FromFormHandle(h);
        if (f != nullptr && IsWindowVisible(h) && f->Name() == s.Name) {
            s.Found = f;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

void Click(tk::TControl& c) { PostMessageW(c.Handle(), BM_CLICK, 0, 0); }

// Types a text into an edit as the keyboard would leave it.
void Type(tk::TControl& c, const std::string& text) {
    SendMessageW(c.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rtl::Utf8ToWide(text).c_str()));
}

// Picks the list item with the id, as a user choosing it.
void Pick(tk::TComboBox& list, int id) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.ItemId(i) == id) {
            SendMessageW(list.Handle(), CB_SETCURSEL, WPARAM(i), 0);
            SendMessageW(GetParent(list.Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list.Handle()), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list.Handle()));
        }
}

class FilterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessagesStartup("");
        tk::Application().OnException = [this](const std::string& cls, const std::string& msg) {
            errors_.push_back(cls + ": " + msg);
        };
        dialog_ = std::make_unique<TPRF_Form>(nullptr);
        context_.AllOnNtfs = true;
    }
    void TearDown() override {
        dialog_.reset();
        tk::Application().OnException = nullptr;
        MessagesShutdown();
        EXPECT_TRUE(errors_.empty()) << errors_.front();
    }

    // Opens the dialog, runs the steps inside it and waits until it closed;
    // the dialog may close before the last steps when `allSteps` is off.
    void Run(std::vector<std::function<bool()>> steps, bool allSteps = true) {
        TModalScript script(std::move(steps));
        dialog_->ExecuteFilterDialog(context_);
        EXPECT_FALSE(script.TimedOut()) << "the dialog did not react as expected";
        if (allSteps) {
            EXPECT_TRUE(script.Finished());
        }
    }

    template <class T> T& Control(std::string_view name) { return dialog_->Get<T>(name); }

    // A step: the "Names" tab shown and the caret put in its pattern list.
    std::function<bool()> PutCaretInPatternList() {
        return [this] {
            Control<tk::TPageControl>("MN_Selector").SetActivePage(&Control<tk::TTabSheet>("MN_TSNames"));
            Control<tk::TMemo>("NA_NameList").SetFocus();
            return true;
        };
    }
    bool CaretInPatternList() { return GetFocus() == Control<tk::TMemo>("NA_NameList").Handle(); }

    // The message shown for a click on OK, "" when the dialog closed instead.
    std::string MessageForOk(const std::function<void()>& setup) {
        std::string shown;
        Run({[&] {
                 setup();
                 Click(Control<tk::TButton>("MN_ButtonOK"));
                 return true;
             },
             [&] {
                 tk::TForm* message = VisibleForm("DLG_Form");
                 if (message == nullptr) return false;
                 shown = message->Get<tk::TLabel>("MN_LProcess").Caption();
                 Click(message->Get<tk::TButton>("MN_ButtonOK"));
                 return true;
             },
             [&] {
                 if (VisibleForm("DLG_Form") != nullptr) return false;
                 EXPECT_TRUE(IsWindowVisible(dialog_->Handle())) << "a failed check keeps the dialog open";
                 Click(Control<tk::TButton>("MN_ButtonCancel"));
                 return true;
             }},
            false);
        return shown;
    }

    TAppContext context_;
    std::unique_ptr<TPRF_Form> dialog_;
    std::vector<std::string> errors_;
};

void SetRange(tk::TForm& f, std::string_view prefix, rtl::TDateTime lower, rtl::TDateTime upper) {
    const std::string p(prefix);
    f.Get<tk::TDateTimePicker>(p + "DateMin").SetDateTime(lower);
    f.Get<tk::TDateTimePicker>(p + "TimeMin").SetDateTime(lower);
    f.Get<tk::TDateTimePicker>(p + "DateMax").SetDateTime(upper);
    f.Get<tk::TDateTimePicker>(p + "TimeMax").SetDateTime(upper);
}

TEST_F(FilterDialogTest, ChecksGiveTheirLinesInOrder) {
    const rtl::TDateTime day = 46000.5;
    const double second = 1.0 / 86400;
    const std::string date = "Attributes / Use date and time : Min value > Max value";
    const std::string size = "Attributes / Use size : Please check Min / Max values";
    const std::string numeric = "Attributes / Use size : Please enter a numerical value";
    const std::string names = "Names / Use names : Impossible to exclude all items";
    struct Case {
        const char* What;
        std::function<void(TPRF_Form&)> Setup;
        std::string Expected;
    } cases[] = {
        {"equal date bounds pass", [&](TPRF_Form& f) {
             Click(f.Get<tk::TCheckBox>("AT_DT"));
             SetRange(f, "AT_DT", day, day);
         }, ""},
        {"lower bound a second later fails", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("AT_DT").SetChecked(true);
             SetRange(f, "AT_DT", day + second, day);
         }, date},
        {"a before mode is not checked", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("AT_DT").SetChecked(true);
             Pick(f.Get<tk::TComboBox>("AT_DTList"), dfModifiedBefore);
             SetRange(f, "AT_DT", day + 10, day);
         }, ""},
        {"negative size with the size filter off", [&](TPRF_Form& f) {
             Type(f.Get<tk::TEdit>("AT_SizeMin"), "-1");
         }, size},
        {"-1 and 5 between", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("AT_Size").SetChecked(true);
             Type(f.Get<tk::TEdit>("AT_SizeMin"), "-1");
             Type(f.Get<tk::TEdit>("AT_SizeMax"), "5");
         }, size},
        {"5 and -1 between", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("AT_Size").SetChecked(true);
             Type(f.Get<tk::TEdit>("AT_SizeMin"), "5");
             Type(f.Get<tk::TEdit>("AT_SizeMax"), "-1");
         }, size + "\r\n\r\n" + size},
        {"a digit and a letter", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("AT_Size").SetChecked(true);
             Type(f.Get<tk::TEdit>("AT_SizeMin"), "1a");
         }, numeric},
        {"exclude with only blanks and comments", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("NA_Name").SetChecked(true);
             f.Get<tk::TRadioButton>("NA_NameExclude").SetChecked(true);
             f.Get<tk::TMemo>("NA_NameList").Lines().Assign({"", "  ", "# none"});
         }, names},
        {"include with the same list", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("NA_Name").SetChecked(true);
             f.Get<tk::TMemo>("NA_NameList").Lines().Assign({"", "  ", "# none"});
         }, ""},
        {"two failures one after the other", [&](TPRF_Form& f) {
             f.Get<tk::TCheckBox>("AT_DT").SetChecked(true);
             SetRange(f, "AT_DT", day + 1, day);
             Type(f.Get<tk::TEdit>("AT_SizeMax"), "x");
             f.Get<tk::TCheckBox>("NA_Name").SetChecked(true);
             f.Get<tk::TRadioButton>("NA_NameExclude").SetChecked(true);
         }, date + "\r\n\r\n" + numeric + "\r\n\r\n" + names},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        context_.Profile = std::make_unique<TProcessProfile>();
        EXPECT_EQ(MessageForOk([&] { c.Setup(*dialog_); }), c.Expected);
    }
}

TEST_F(FilterDialogTest, OkWritesTheFiltersAndMarksOnlyRealChanges) {
    TProcessProfile& p = *context_.Profile;
    p.FilterSize = true;
    p.FilterSizeList = sfGreater;
    p.FilterSizeMin = 12;
    p.FilterUnitList = suMegabytes;
    p.FilterCompress = asSet;
    p.NameFilter.List = {"*.tmp", "# keep"};
    context_.AllOnNtfs = false;

    // Nothing touched: the profile is written again, nothing pending.
    Run({[&] {
        EXPECT_TRUE(Control<tk::TCheckBox>("AT_Size").Checked());
        EXPECT_EQ(Control<tk::TComboBox>("AT_SizeList").Text(), "Size greater");
        EXPECT_EQ(Control<tk::TEdit>("AT_SizeMin").Text(), "12");
        EXPECT_FALSE(Control<tk::TEdit>("AT_SizeMax").Enabled()) << "only the between mode has an upper bound";
        EXPECT_EQ(Control<tk::TComboBox>("AT_UnitList").Text(), "MBytes");
        EXPECT_EQ(Control<tk::TCheckBox>("AT_Compress").State(), tk::cbChecked);
        EXPECT_FALSE(Control<tk::TCheckBox>("AT_Compress").Enabled()) << "not every item is on NTFS";
        EXPECT_FALSE(Control<tk::TMemo>("NA_NameList").Enabled());
        EXPECT_EQ(Control<tk::TMemo>("NA_NameList").Lines().ToVector(), (std::vector<std::string>{"*.tmp", "# keep"}));
        Click(Control<tk::TButton>("MN_ButtonOK"));
        return true;
    }});
    EXPECT_FALSE(context_.ChangesPending);
    EXPECT_EQ(p.FilterCompress, asSet) << "a disabled box is still saved";
    EXPECT_EQ(p.FilterSizeMin, 12);

    // A user change: pending, and the new values reach the profile.
    Run({[&] {
        Click(Control<tk::TCheckBox>("AT_Attribute"));
        return true;
    },
         [&] {
             EXPECT_TRUE(Control<tk::TCheckBox>("AT_ReadOnly").Enabled());
             Type(Control<tk::TEdit>("AT_SizeMin"), "40");
             Click(Control<tk::TButton>("MN_ButtonOK"));
             return true;
         }});
    EXPECT_TRUE(context_.ChangesPending);
    EXPECT_TRUE(p.FilterAttribute);
    EXPECT_EQ(p.FilterSizeMin, 40);

    // Cancel keeps nothing.
    context_.ChangesPending = false;
    Run({[&] {
        Click(Control<tk::TCheckBox>("AT_Size"));
        Type(Control<tk::TEdit>("AT_SizeMin"), "7");
        Click(Control<tk::TButton>("MN_ButtonCancel"));
        return true;
    }});
    EXPECT_FALSE(context_.ChangesPending);
    EXPECT_TRUE(p.FilterSize);
    EXPECT_EQ(p.FilterSizeMin, 40);
}

TEST_F(FilterDialogTest, OkKeepsAPendingMarkAndNtfsBoxesFollowTheVolumes) {
    context_.AllOnNtfs = false;
    context_.ChangesPending = true;
    Run({[&] {
        Click(Control<tk::TCheckBox>("AT_Attribute"));
        return true;
    },
         [&] {
             EXPECT_TRUE(Control<tk::TCheckBox>("AT_Hidden").Enabled());
             EXPECT_FALSE(Control<tk::TCheckBox>("AT_Compress").Enabled()) << "not every item is on NTFS";
             EXPECT_FALSE(Control<tk::TCheckBox>("AT_Index").Enabled());
             Click(Control<tk::TButton>("MN_ButtonCancel"));
             return true;
         }});
    EXPECT_TRUE(context_.ChangesPending);

    context_.AllOnNtfs = true;
    Run({[&] {
        Click(Control<tk::TCheckBox>("AT_Attribute"));
        return true;
    },
         [&] {
             EXPECT_TRUE(Control<tk::TCheckBox>("AT_Compress").Enabled());
             EXPECT_TRUE(Control<tk::TCheckBox>("AT_Index").Enabled());
             Click(Control<tk::TButton>("MN_ButtonCancel"));
             return true;
         }});

    // Nothing touched: a pending mark stays.
    Run({[&] {
        Click(Control<tk::TButton>("MN_ButtonOK"));
        return true;
    }});
    EXPECT_TRUE(context_.ChangesPending);
}

TEST_F(FilterDialogTest, PatternsEditedUpToTheOkClickMarkChanges) {
    // OK clicked while the pattern list still has the focus (a click that
    // does not move the focus first, as an accessibility client's).
    Run({[&] {
             Control<tk::TCheckBox>("NA_Name").SetChecked(true);
             dialog_->UpdateFilterControls();
             Control<tk::TPageControl>("MN_Selector").SetActivePage(&Control<tk::TTabSheet>("MN_TSNames"));
             Control<tk::TMemo>("NA_NameList").SetFocus();
             return true;
         },
         [&] {
             if (GetFocus() != Control<tk::TMemo>("NA_NameList").Handle()) return false;
             for (const wchar_t ch : std::wstring(L"*.bak"))
                 SendMessageW(GetFocus(), WM_CHAR, ch, 0);
             SendMessageW(Control<tk::TButton>("MN_ButtonOK").Handle(), BM_CLICK, 0, 0);
             return true;
         }});
    EXPECT_EQ(context_.Profile->NameFilter.List, (std::vector<std::string>{"*.bak"}));
    EXPECT_TRUE(context_.ChangesPending) << "the edited pattern list is a change";
}

// The caret left in the pattern list of the "Names" tab, the dialog closed
// without moving it (close box, or Cancel as Escape gives it); reopened and
// closed with OK untouched, nothing counts as changed, and the keys went to
// the first control of the tab shown.
TEST_F(FilterDialogTest, AReopenedDialogInventsNoChangeAndFocusesTheTabShown) {
    context_.Profile->NameFilter.Enabled = true;
    const std::function<void(HWND)> closes[] = {
        [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
        [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); },
    };
    for (const auto& close : closes) {
        context_.ChangesPending = false;
        Run({PutCaretInPatternList(),
             [&] {
                 if (!CaretInPatternList()) return false;
                 close(dialog_->Handle());
                 return true;
             }});
        ASSERT_FALSE(context_.ChangesPending);
        HWND focus = nullptr;
        Run({[&] {
            focus = GetFocus();
            Click(Control<tk::TButton>("MN_ButtonOK"));
            return true;
        }});
        EXPECT_EQ(focus, Control<tk::TCheckBox>("AT_DT").Handle());
        EXPECT_FALSE(context_.ChangesPending) << "nothing was touched";
    }
}

// An assistive tool sets the pattern list's text (WM_SETTEXT, which a
// multi-line edit reports to nobody): the checks, the profile and the
// pending mark all see it.
TEST_F(FilterDialogTest, APatternListSetFromOutsideIsRead) {
    context_.Profile->NameFilter.Enabled = true;
    context_.Profile->NameFilter.NameInclude = false;
    context_.Profile->NameFilter.List.clear();
    Run({[&] {
        SendMessageW(Control<tk::TMemo>("NA_NameList").Handle(), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(L"*.tmp\r\n*.bak"));
        SendMessageW(Control<tk::TButton>("MN_ButtonOK").Handle(), BM_CLICK, 0, 0);
        return true;
    }});
    EXPECT_FALSE(dialog_->Visible()) << "the exclude list is not empty";
    EXPECT_EQ(context_.Profile->NameFilter.List, (std::vector<std::string>{"*.tmp", "*.bak"}));
    EXPECT_TRUE(context_.ChangesPending);
}

TEST_F(FilterDialogTest, ShownBesideTheMainWindow) {
    constexpr tk::TFormDef mainDef{.Name = "T_Main", .Caption = "Main", .ClientWidth = 300, .ClientHeight = 400,
                                   .Left = 40, .Top = 60};
    tk::TForm main;
    main.Build(mainDef, {});
    tk::Application().SetMainForm(&main);
    main.Show();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(main.Handle(), MONITOR_DEFAULTTONEAREST), &info);
    const RECT work = info.rcWork;

    RECT m{}, d{};
    const auto shownAt = [&] {
        Run({[&] {
            GetWindowRect(main.Handle(), &m);
            GetWindowRect(dialog_->Handle(), &d);
            Click(Control<tk::TButton>("MN_ButtonCancel"));
            return true;
        }});
    };
    shownAt();
    EXPECT_EQ(d.left, m.left + 75) << "75 pixels right of the main window's left edge";
    EXPECT_NEAR((d.top + d.bottom) / 2, (m.top + m.bottom) / 2, 1) << "centred on the main window from top to bottom";

    // Too close to the right edge of the work area: left of the main window instead.
    const int width = d.right - d.left;
    const int left = work.right - width - 75 - 75 + 1;
    SetWindowPos(main.Handle(), nullptr, left, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    shownAt();
    EXPECT_EQ(d.left, m.left - 75);
    tk::Application().SetMainForm(nullptr);
}

TEST_F(FilterDialogTest, DropsBecomePatternLines) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "Photos");
    for (const char* name : {"Photos/a.JPG", "Photos/b.jpg", "README"}) testing_support::WriteAll(dir.Path() / name, {'x'});
    const std::string photos = dir / "Photos";
    const std::string folderLine = photos;

    // Grouping on: extension patterns, one per extension whatever its case.
    Run({[&] {
        Control<tk::TCheckBox>("NA_NameGroup").SetChecked(true);
        drop_test::DropFiles(Control<tk::TMemo>("NA_NameList").Handle(), {photos + "\\a.JPG"});
        drop_test::DropFiles(dialog_->Handle(), {photos + "\\b.jpg", dir / "README", photos + "\\"});
        EXPECT_EQ(Control<tk::TMemo>("NA_NameList").Lines().ToVector(),
                  (std::vector<std::string>{photos + "\\*.JPG", dir / "README", folderLine}));
        Click(Control<tk::TButton>("MN_ButtonOK"));
        return true;
    }});
    EXPECT_FALSE(context_.ChangesPending) << "a drop alone marks nothing";
    EXPECT_EQ(context_.Profile->NameFilter.List,
              (std::vector<std::string>{photos + "\\*.JPG", dir / "README", folderLine}));
    EXPECT_TRUE(context_.Profile->NameFilter.NameGroup);
}

// Tab from the tab strip goes into the page it shows, Shift+Tab back, and
// the stops follow the order the controls are seen in, on both tabs with
// every filter on.
TEST_F(FilterDialogTest, TabFromTheTabStripGoesIntoThePageInTheVisualOrder) {
    context_.Profile->FilterDT = context_.Profile->FilterSize = context_.Profile->FilterAttribute = true;
    context_.Profile->NameFilter.Enabled = true;
    int pages = 0;
    Run({[&] {
        auto& strip = Control<tk::TPageControl>("MN_Selector");
        for (const char* name : {"MN_TSAttributes", "MN_TSNames"}) {
            SCOPED_TRACE(name);
            auto& page = Control<tk::TTabSheet>(name);
            strip.SetActivePage(&page);
            SendMessageW(dialog_->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(strip.Handle()), TRUE);
            tab_walk::Pump();
            EXPECT_EQ(GetFocus(), strip.Handle());
            const HWND first = tab_walk::FirstSeenStop(page.Handle());
            EXPECT_NE(first, nullptr);
            EXPECT_EQ(tab_walk::NameOf(tab_walk::PressTab()), tab_walk::NameOf(first));
            EXPECT_EQ(tab_walk::PressTab(true), strip.Handle());
            const std::vector<HWND> stops = tab_walk::Cycle();
            tab_walk::ExpectVisualOrder(stops);
            EXPECT_GT(stops.size(), 5u);
            EXPECT_EQ(tab_walk::NameOf(stops.back()), "MN_ButtonCancel");
            ++pages;
        }
        Click(Control<tk::TButton>("MN_ButtonCancel"));
        return true;
    }});
    EXPECT_EQ(pages, 2);
}

// Escape with the caret in the pattern list cancels the dialog, as it does
// elsewhere in it: what was typed there is not kept.
TEST_F(FilterDialogTest, EscapeInThePatternListCancels) {
    context_.Profile->NameFilter.Enabled = true;
    context_.Profile->NameFilter.List = {"*.tmp"};
    Run({PutCaretInPatternList(),
         [&] {
             if (!CaretInPatternList()) return false;
             for (const wchar_t ch : std::wstring(L"\r*.bak")) SendMessageW(GetFocus(), WM_CHAR, ch, 0);
             testing_support::PressKey(VK_ESCAPE);
             return true;
         },
         [&] {
             // Reached only when the key left the dialog open.
             ADD_FAILURE() << "Escape in the pattern list did not close the dialog";
             Click(Control<tk::TButton>("MN_ButtonCancel"));
             return true;
         }},
        false);
    EXPECT_FALSE(dialog_->Visible());
    EXPECT_EQ(dialog_->ModalResult(), tk::mrCancel);
    EXPECT_EQ(context_.Profile->NameFilter.List, (std::vector<std::string>{"*.tmp"}));
    EXPECT_FALSE(context_.ChangesPending);
}

TEST(FilterDialogLines, GroupingByExtension) {
    EXPECT_EQ(TPRF_Form::DroppedPatternLine("Z:\\no\\such\\a.JPG", true), "Z:\\no\\such\\*.JPG");
    EXPECT_EQ(TPRF_Form::DroppedPatternLine("Z:\\no\\such\\a.JPG", false), "Z:\\no\\such\\a.JPG");
    EXPECT_EQ(TPRF_Form::DroppedPatternLine("Z:\\no\\such.d\\noext", true), "Z:\\no\\such.d\\noext");
    EXPECT_EQ(TPRF_Form::DroppedPatternLine("Z:\\no\\.gitignore", true), "Z:\\no\\*.gitignore");
}

}  // namespace
