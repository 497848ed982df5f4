// TV_TEST_USES_REGISTRY: opens the main window with HKCU\Software\Tervane removed (no stored settings) and puts the key back.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/ProgramModules.h"
#include "core/USettingsStore.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"
#include "runtime/UUtilsWindows.h"
#include "tests/TestSupport.h"
#include "tests/app/support/MainFormDriver.h"
#include "tests/core/support/RegistryTestSupport.h"

using rtl::TDateTime;

using namespace main_form_test;

namespace {

using testing_support::DT;

class MainControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramModules(); }
    static void TearDownTestSuite() { StopProgramModules(); }
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tervane"); }

    void Open(const std::string& payload) {
        form_ = std::make_unique<TMN_Form>();
        form_->InitializeApplication(payload);
    }
    HWND operator[](std::string_view name) const { return H(*form_, name); }

    registry_test::KeyBackup backup_{L"Software\\Tervane"};
    SampleItems items_;
    std::unique_ptr<TMN_Form> form_;
};

// A profile in which every field the controls show differs from its default.
TProcessProfile UnusualProfile() {
    TProcessProfile p;
    p.ReadOnly = asSet;
    p.Hidden = asClear;
    p.Archive = asSet;
    p.System = asClear;
    p.Compress = asSet;
    p.Index = asClear;
    p.NameList = rmNameLower;
    p.SubDir = true;
    p.ProcessTarget = ptFolders;
    TDateTimeProfile& d = p.DateTime;
    d.Enabled = true;
    TTimestampProfile* targets[] = {&d.Created, &d.Modified, &d.Accessed, &d.Photo};
    const int32_t lists[] = {tmItemModified, tmItemAccessed, tmItemCreated, tmSequence};
    for (int i = 0; i < 4; ++i) {
        targets[i]->Advanced = true;
        targets[i]->Date = i == 3;  // the system rows' boxes are ticked by default, the photo row's not
        targets[i]->Time = i == 3;
        targets[i]->Value = DT(2001 + i, 2 + i, 3 + i, 4 + i, 5 + i, 6 + i);
        targets[i]->List = lists[i];
    }
    d.PhotoAddExif = true;
    d.SequenceValue = DT(2010, 11, 12, 13, 14, 15);
    d.SequenceDay = 1;
    d.SequenceMonth = 2;
    d.SequenceYear = 3;
    d.SequenceHour = -4;
    d.SequenceMinute = 5;
    d.SequenceSecond = 600;
    d.OffsetDay = -1;
    d.OffsetMonth = -2;
    d.OffsetYear = -3;
    d.OffsetHour = 4;
    d.OffsetMinute = -5;
    d.OffsetSecond = 2147483647;
    d.Limit = true;
    // The limit and random pickers keep the part they do not show.
    d.LimitDateMin = DT(1999, 1, 2, 3, 4, 5);
    d.LimitTimeMin = DT(1998, 6, 7, 8, 9, 10);
    d.LimitMinForce = true;
    d.LimitDateMax = DT(2030, 12, 30, 23, 58, 57);
    d.LimitTimeMax = DT(2029, 3, 4, 22, 21, 20);
    d.LimitMaxForce = true;
    d.RandomDateMin = DT(1990, 5, 6, 7, 8, 9);
    d.RandomTimeMin = DT(1991, 6, 7, 1, 2, 3);
    d.RandomDateMax = DT(2040, 7, 8, 9, 10, 11);
    d.RandomTimeMax = DT(2041, 8, 9, 12, 13, 14);
    d.RandomStrict = false;
    d.MaskDay = d.MaskMonth = d.MaskYear = d.MaskHour = d.MaskMinute = d.MaskSecond = false;
    return p;
}

void ExpectSameTarget(const TTimestampProfile& a, const TTimestampProfile& b, const char* what) {
    EXPECT_EQ(a.Advanced, b.Advanced) << what;
    EXPECT_EQ(a.Date, b.Date) << what;
    EXPECT_EQ(a.Time, b.Time) << what;
    EXPECT_EQ(a.Value, b.Value) << what;
    EXPECT_EQ(a.List, b.List) << what;
}

// Every field the property controls hold.
void ExpectSameShownFields(const TProcessProfile& a, const TProcessProfile& b) {
    EXPECT_EQ(a.ReadOnly, b.ReadOnly);
    EXPECT_EQ(a.Hidden, b.Hidden);
    EXPECT_EQ(a.Archive, b.Archive);
    EXPECT_EQ(a.System, b.System);
    EXPECT_EQ(a.Compress, b.Compress);
    EXPECT_EQ(a.Index, b.Index);
    EXPECT_EQ(a.NameList, b.NameList);
    EXPECT_EQ(a.SubDir, b.SubDir);
    EXPECT_EQ(a.ProcessTarget, b.ProcessTarget);
    const TDateTimeProfile& x = a.DateTime;
    const TDateTimeProfile& y = b.DateTime;
    EXPECT_EQ(x.Enabled, y.Enabled);
    ExpectSameTarget(x.Created, y.Created, "Created");
    ExpectSameTarget(x.Modified, y.Modified, "Modified");
    ExpectSameTarget(x.Accessed, y.Accessed, "Accessed");
    ExpectSameTarget(x.Photo, y.Photo, "Photo");
    EXPECT_EQ(x.PhotoAddExif, y.PhotoAddExif);
    EXPECT_EQ(x.SequenceValue, y.SequenceValue);
    EXPECT_EQ((std::vector<int32_t>{x.SequenceDay, x.SequenceMonth, x.SequenceYear, x.SequenceHour,
                                    x.SequenceMinute, x.SequenceSecond, x.OffsetDay, x.OffsetMonth, x.OffsetYear,
                                    x.OffsetHour, x.OffsetMinute, x.OffsetSecond}),
              (std::vector<int32_t>{y.SequenceDay, y.SequenceMonth, y.SequenceYear, y.SequenceHour,
                                    y.SequenceMinute, y.SequenceSecond, y.OffsetDay, y.OffsetMonth, y.OffsetYear,
                                    y.OffsetHour, y.OffsetMinute, y.OffsetSecond}));
    EXPECT_EQ(x.Limit, y.Limit);
    EXPECT_EQ((std::vector<TDateTime>{x.LimitDateMin, x.LimitTimeMin, x.LimitDateMax, x.LimitTimeMax,
                                      x.RandomDateMin, x.RandomTimeMin, x.RandomDateMax, x.RandomTimeMax}),
              (std::vector<TDateTime>{y.LimitDateMin, y.LimitTimeMin, y.LimitDateMax, y.LimitTimeMax,
                                      y.RandomDateMin, y.RandomTimeMin, y.RandomDateMax, y.RandomTimeMax}));
    EXPECT_EQ(x.LimitMinForce, y.LimitMinForce);
    EXPECT_EQ(x.LimitMaxForce, y.LimitMaxForce);
    EXPECT_EQ(x.RandomStrict, y.RandomStrict);
    EXPECT_EQ((std::vector<bool>{x.MaskDay, x.MaskMonth, x.MaskYear, x.MaskHour, x.MaskMinute, x.MaskSecond}),
              (std::vector<bool>{y.MaskDay, y.MaskMonth, y.MaskYear, y.MaskHour, y.MaskMinute, y.MaskSecond}));
}

TEST_F(MainControls, EveryValueSurvivesTheWayThroughTheControls) {
    // "Use Saved": the selection's values do not replace the profile's.
    Open(Payload({items_.photo}, svUseSaved));
    TAppContext& context = *form_->AppContext();
    const TProcessProfile unusual = UnusualProfile();
    *context.Profile = unusual;
    context.Profile->Simulate = true;
    form_->ProfileToControls(false);

    // What the window shows.
    EXPECT_EQ(CheckState((*this)["PR_ReadOnly"]), BST_CHECKED);
    EXPECT_EQ(CheckState((*this)["PR_Hidden"]), BST_UNCHECKED);
    EXPECT_EQ(SelectedId((*this)["PR_NameList"]), rmNameLower);
    EXPECT_EQ(CheckState((*this)["PR_ProcessFolder"]), BST_CHECKED);
    EXPECT_EQ(SelectedId((*this)["PR_PhotoList"]), tmSequence);
    EXPECT_EQ(Text((*this)["PR_OffsetSecond"]), "2147483647");
    EXPECT_EQ(Text((*this)["PR_SequenceHour"]), "-4");
    EXPECT_EQ(CheckState((*this)["PR_AccessedAdvanced"]), BST_CHECKED);
    EXPECT_EQ(form_->PR_CreatedDate->Hint(), "Right-click for advanced options");
    EXPECT_EQ(form_->PR_CreatedAdvanced->Hint(), "Toggle between Basic and Advanced Mode");
    EXPECT_EQ(form_->PR_Selector->ActivePage(), form_->PR_TSGeneral);
    EXPECT_EQ(form_->MN_DragDropContextSaved->Caption(), "Tervane / Use Saved");

    *context.Profile = TProcessProfile();
    context.Profile->Simulate = true;
    form_->ControlsToProfile();
    ExpectSameShownFields(*context.Profile, unusual);
    // Left alone: the simulation switch, the filters, the export fields.
    EXPECT_TRUE(context.Profile->Simulate);
    EXPECT_FALSE(context.Profile->HasFilters());
}

TEST_F(MainControls, SelectionValuesReplaceTheProfilesAttributesAndDates) {
    Open(Payload({items_.textA}));
    // a.txt has the archive bit and no other: its states show, the rest is left unchanged.
    EXPECT_EQ(CheckState((*this)["PR_Archive"]), BST_CHECKED);
    EXPECT_EQ(CheckState((*this)["PR_ReadOnly"]), BST_UNCHECKED);
    const TAppContext& context = *form_->AppContext();
    EXPECT_EQ(context.Profile->Archive, context.Archive);
    form_->ControlsToProfile();
    EXPECT_EQ(context.Profile->DateTime.Modified.Value, context.Modified);
    // Boxes the user has not touched since leave their attributes as they
    // are; one the user clicked acts as it shows.
    EXPECT_EQ(context.Profile->Archive, asIgnored);
    EXPECT_EQ(context.Profile->ReadOnly, asIgnored);
    SendMessageW((*this)["PR_ReadOnly"], BM_CLICK, 0, 0);
    ASSERT_EQ(CheckState((*this)["PR_ReadOnly"]), BST_CHECKED);
    form_->ControlsToProfile();
    EXPECT_EQ(context.Profile->ReadOnly, asSet);
    EXPECT_EQ(context.Profile->Archive, asIgnored);
}

// The steps of a drop that concern the controls: the new selection, the
// controls into the profile, the refill with the drop flag.
void Drop(TMN_Form& form, const std::vector<std::string>& paths, int verb) {
    TAppContext& context = *form.AppContext();
    context.ResetShellSelection();
    context.ShellProcessItems(Payload(paths, verb));
    form.ControlsToProfile();
    form.ProfileToControls(true);
    form.RefreshControlStates();
}

TEST_F(MainControls, DropWithUseSavedShowsTheStoredProfileAndUseCurrentKeepsTheUsersChoices) {
    Open("");
    ASSERT_TRUE(WriteProperties(*form_->AppContext()->Profile));  // stored: the defaults
    SetFileAttributesW(rtl::Utf8ToWide(items_.textB).c_str(), FILE_ATTRIBUTE_READONLY);
    Drop(*form_, {items_.textA}, svDefault);
    Click((*this)["PR_DateTime"]);
    ASSERT_EQ(CheckState((*this)["PR_DateTime"]), BST_CHECKED);

    // "Use Current": the first item gives the attributes, the rest stays as the user set it.
    Drop(*form_, {items_.textB, items_.textA}, svUseCurrent);
    EXPECT_EQ(CheckState((*this)["PR_ReadOnly"]), BST_CHECKED);
    EXPECT_EQ(CheckState((*this)["PR_Hidden"]), BST_UNCHECKED);
    EXPECT_EQ(CheckState((*this)["PR_DateTime"]), BST_CHECKED);
    EXPECT_TRUE(Text((*this)["PR_Selected"]).ends_with("\\a.txt"));  // the first item is not selected

    // "Use Saved": the stored profile again, not the dropped item's values.
    Drop(*form_, {items_.textB}, svUseSaved);
    EXPECT_EQ(CheckState((*this)["PR_DateTime"]), BST_UNCHECKED);
    EXPECT_EQ(CheckState((*this)["PR_ReadOnly"]), BST_INDETERMINATE);
    EXPECT_EQ(CheckState((*this)["PR_Hidden"]), BST_INDETERMINATE);
    SetFileAttributesW(rtl::Utf8ToWide(items_.textB).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(MainControls, EmptyOrNonNumericStepEditsReadZero) {
    Open(Payload({items_.textA, items_.textB}));
    Type((*this)["PR_SequenceDay"], "");
    Type((*this)["PR_OffsetHour"], "abc");
    Type((*this)["PR_SequenceYear"], "-7");
    Type((*this)["PR_OffsetMinute"], "99999999999");
    form_->ControlsToProfile();
    const TDateTimeProfile& d = form_->AppContext()->Profile->DateTime;
    EXPECT_EQ(d.SequenceDay, 0);
    EXPECT_EQ(d.OffsetHour, 0);
    EXPECT_EQ(d.SequenceYear, -7);
    EXPECT_EQ(d.OffsetMinute, 0);
}

TEST_F(MainControls, SettingsTabAndWindowPosition) {
    Open(Payload({items_.textA}));
    TAppContext& context = *form_->AppContext();
    const std::string storedPosition = context.WindowPosition;
    for (const char* box : {"GS_ShowContextSaved", "GS_AlwaysOnTop", "GS_ExportAutoCreate", "GS_ExportHeader"})
        Click((*this)[box]);
    SendMessageW((*this)["GS_ExportLocation"], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\Reports"));
    form_->ControlsToSettings();
    EXPECT_FALSE(context.ShowContextSaved);
    EXPECT_TRUE(context.AlwaysOnTop);
    EXPECT_TRUE(context.ShowContextIcon);
    EXPECT_TRUE(context.Profile->ExportAutoCreate);
    EXPECT_FALSE(context.Profile->ExportHeader);
    EXPECT_EQ(context.Profile->ExportLocation, "C:\\Reports");
    // Shell mode: the position is never stored.
    EXPECT_EQ(context.WindowPosition, storedPosition);

    // Drop mode: "top,left" of the window.
    Open("");
    SetWindowPos(form_->Handle(), nullptr, 321, 123, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    form_->ControlsToSettings();
    EXPECT_EQ(form_->AppContext()->WindowPosition, "123,321");
}

TEST_F(MainControls, SelectionLabelAndSizeHint) {
    // A comma-decimal locale changes nothing in the hint.
    rtl::TFormatSettings& user = rtl::DefaultFormatSettings();
    const rtl::TFormatSettings saved = user;
    user.DecimalSeparator = ',';
    Open(Payload({items_.textA, items_.textB}));
    EXPECT_EQ(Text((*this)["PR_Selected"]), "2 Files, 0 Folders");
    EXPECT_EQ(form_->PR_Selected->Hint(), "512 Bytes / 0.50 KB");
    user = saved;

    Open(Payload({items_.textA}));
    const int room = form_->PR_Selected->Width() - form_->Scale(40);
    if (TextWidthIn((*this)["PR_Selected"], items_.textA) <= room)
        EXPECT_EQ(Text((*this)["PR_Selected"]), items_.textA);
    else
        EXPECT_TRUE(Text((*this)["PR_Selected"]).ends_with("\\a.txt"));
    EXPECT_EQ(form_->PR_Selected->Hint(), "200 Bytes / 0.20 KB");

    // One folder, too long for the label: shortened in the middle, no long-path prefix.
    std::string deep = items_.dir / "";
    for (int i = 0; i < 6; ++i) {
        deep += "A folder with a rather long name " + std::to_string(i) + "\\";
        std::filesystem::create_directory(std::filesystem::u8path(deep));
    }
    const std::string folder = deep + "Last one";
    std::filesystem::create_directory(std::filesystem::u8path(folder));
    Open(Payload({folder}));
    const std::string shown = Text((*this)["PR_Selected"]);
    EXPECT_NE(shown, folder);
    EXPECT_NE(shown.find("\\...\\"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\\\\?\\"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\\Last one")) << shown;
    EXPECT_EQ(shown.substr(0, 3), folder.substr(0, 3));
    EXPECT_LE(TextWidthIn((*this)["PR_Selected"], shown), room);
}

}  // namespace
