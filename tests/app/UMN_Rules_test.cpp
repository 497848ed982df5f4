#include "app/UMN_Rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/UAppContext.h"
#include "rtl/FormatSettings.h"

namespace {

// The ids of TimestampModeList / RenameModeList left after the removals, in list order.
std::vector<int32_t> Offered(const TValueList& list, TIdSet removed) {
    std::vector<int32_t> ids;
    for (const TValueListEntry& e : list)
        if (!HasId(removed, e.Id)) ids.push_back(e.Id);
    return ids;
}

class MainRules : public ::testing::Test {
protected:
    void SetUp() override { MessagesStartup(""); }
    void TearDown() override { MessagesShutdown(); }
};

TEST_F(MainRules, SizeHintShowsEachQuotientOfAtLeastATenthWithAPoint) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 Bytes"},
        {102, "102 Bytes"},
        {103, "103 Bytes / 0.10 KB"},
        {512, "512 Bytes / 0.50 KB"},
        {5368709120ull, "5368709120 Bytes / 5242880.00 KB / 5120.00 MB / 5.00 GB"},
        {107374183ull, "107374183 Bytes / 104857.60 KB / 102.40 MB / 0.10 GB"},
    };
    // A user locale with a comma as its decimal separator changes nothing.
    rtl::TFormatSettings& user = rtl::DefaultFormatSettings();
    const rtl::TFormatSettings saved = user;
    user.DecimalSeparator = ',';
    user.ThousandSeparator = '.';
    for (const Case& c : cases) EXPECT_EQ(SelectionSizeHint(c.bytes), c.text) << c.bytes;
    user = saved;
}

TEST_F(MainRules, SummaryIsTheOnePathOrTheCounts) {
    TProcessingScope scope;
    EXPECT_EQ(SelectionSummary(scope), "0 Files, 0 Folders");
    scope.Add("\\\\?\\C:\\Photos\\a.jpg", true, 10);
    scope.SinglePath = scope.Paths.back();
    EXPECT_EQ(SelectionSummary(scope), "C:\\Photos\\a.jpg");
    scope.Add("\\\\?\\C:\\Photos\\Trips", false, 0);
    EXPECT_EQ(SelectionSummary(scope), "1 Files, 1 Folders");
    TProcessingScope unc;
    unc.Add("\\\\?\\UNC\\server\\share\\dir", false, 0);
    unc.SinglePath = unc.Paths.back();
    EXPECT_EQ(SelectionSummary(unc), "\\\\server\\share\\dir");
}

TEST_F(MainRules, NameCaseListByTarget) {
    EXPECT_EQ(Offered(RenameModeList, NameCaseRemovals(ptFiles)),
              (std::vector<int32_t>{0, 30, 31, 32, 33, 34, 35, 36, 37, 38}));
    EXPECT_EQ(Offered(RenameModeList, NameCaseRemovals(ptAll)), (std::vector<int32_t>{0, 30, 32, 33, 35, 36, 38}));
    EXPECT_EQ(Offered(RenameModeList, NameCaseRemovals(ptFolders)), (std::vector<int32_t>{0, 30, 33, 36}));
}

TEST_F(MainRules, DateSourceListsByTargetSelectionAndOtherRows) {
    struct Case {
        const char* what;
        int row;
        TSourceListInputs in;
        std::vector<int32_t> offered;
    };
    auto inputs = [](TProcessTarget t, bool subDir, int files, int folders, bool jpeg, bool c, bool m, bool a) {
        TSourceListInputs in;
        in.Target = t;
        in.SubDir = subDir;
        in.FileCount = files;
        in.FolderCount = folders;
        in.HasJpeg = jpeg;
        in.Down[srCreated] = c;
        in.Down[srModified] = m;
        in.Down[srAccessed] = a;
        return in;
    };
    const Case cases[] = {
        {"one file, files only", srCreated, inputs(ptFiles, false, 1, 0, false, true, false, false),
         {0, 22, 2, 3, 6, 7, 15, 16}},
        {"one jpeg, files only", srCreated, inputs(ptFiles, false, 1, 0, true, true, false, false),
         {0, 22, 2, 3, 4, 6, 7, 8, 15, 16}},
        {"two files, files only: sequence", srModified, inputs(ptFiles, false, 2, 0, false, false, true, false),
         {0, 22, 1, 3, 5, 7, 15, 21, 16}},
        {"two files and a folder below: no sequence, photo ids", srAccessed,
         inputs(ptFiles, true, 2, 1, false, false, false, true), {0, 22, 1, 2, 4, 5, 6, 8, 15, 16}},
        {"folders only, two folders", srCreated, inputs(ptFolders, false, 0, 2, true, true, false, false),
         {0, 22, 2, 3, 6, 7, 15, 21, 16, 17, 18, 19, 20}},
        {"folders only, two folders with sub-folders", srCreated,
         inputs(ptFolders, true, 0, 2, false, true, false, false), {0, 22, 2, 3, 6, 7, 15, 16, 17, 18, 19, 20}},
        {"all, one item", srCreated, inputs(ptAll, false, 1, 0, true, true, false, false), {0, 22, 2, 3, 6, 7, 15, 16}},
        {"all, two items", srCreated, inputs(ptAll, false, 1, 1, true, true, false, false),
         {0, 22, 2, 3, 6, 7, 15, 21, 16}},
        {"created pressed: modified and accessed lose 1", srModified,
         inputs(ptAll, false, 1, 1, false, true, true, true), {0, 22, 5, 7, 15, 21, 16}},
        {"modified and accessed pressed", srCreated, inputs(ptAll, false, 1, 1, false, true, true, true),
         {0, 22, 6, 7, 15, 21, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Offered(TimestampModeList, DateSourceRemovals(DateSourceRules[c.row], c.in)), c.offered) << c.what;
}

TEST_F(MainRules, PhotoSourceList) {
    struct Case {
        const char* what;
        TProcessTarget target;
        bool subDir;
        int files, folders;
        bool createdDown;
        std::vector<int32_t> offered;
    };
    const Case cases[] = {
        {"one file: sequence stays", ptFiles, false, 1, 0, false, {0, 22, 1, 2, 3, 5, 6, 7, 15, 21, 16}},
        {"one file with sub-folders", ptFiles, true, 1, 0, false, {0, 22, 1, 2, 3, 5, 6, 7, 15, 16}},
        {"two files with sub-folders", ptFiles, true, 2, 0, false, {0, 22, 1, 2, 3, 5, 6, 7, 15, 21, 16}},
        {"a folder with sub-folders", ptFiles, true, 2, 1, true, {0, 22, 2, 3, 5, 6, 7, 15, 16}},
        {"folders only keeps newest and oldest", ptFolders, false, 0, 1, false,
         {0, 22, 1, 2, 3, 5, 6, 7, 15, 21, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        TSourceListInputs in;
        in.Target = c.target;
        in.SubDir = c.subDir;
        in.FileCount = c.files;
        in.FolderCount = c.folders;
        in.Down[srCreated] = c.createdDown;
        in.Down[srPhoto] = true;
        EXPECT_EQ(Offered(TimestampModeList, PhotoSourceRemovals(in)), c.offered) << c.what;
    }
}

TEST_F(MainRules, SubTabTests) {
    TStampRowState rows[StampRowCount];
    EXPECT_FALSE(ModeTabNeeded(true, rows, tmOffset, true));
    rows[srModified] = {true, tmOffset};
    EXPECT_TRUE(ModeTabNeeded(true, rows, tmOffset, false));
    EXPECT_FALSE(ModeTabNeeded(false, rows, tmOffset, true));
    EXPECT_FALSE(ModeTabNeeded(true, rows, tmRandom, true));
    rows[srModified] = {false, tmOffset};  // up: its list does not count
    EXPECT_FALSE(ModeTabNeeded(true, rows, tmOffset, true));
    rows[srPhoto] = {true, tmRandom};
    EXPECT_TRUE(ModeTabNeeded(true, rows, tmRandom, true));
    EXPECT_FALSE(ModeTabNeeded(true, rows, tmRandom, false));

    TStampRowState seq[StampRowCount];
    seq[srPhoto] = {true, tmSequence};
    EXPECT_TRUE(SequenceTabNeededFor(true, seq, false));
    EXPECT_FALSE(SequenceTabNeededFor(true, seq, true));
    EXPECT_FALSE(SequenceTabNeededFor(false, seq, false));
}

TEST_F(MainRules, AddMissingDateNeedsAWholeDate) {
    TPhotoExifInputs basic;
    basic.DateTimeChecked = true;
    basic.PhotoDateChecked = basic.PhotoTimeChecked = true;
    EXPECT_TRUE(PhotoAddExifAllowed(basic));
    TPhotoExifInputs c = basic;
    c.PhotoTimeChecked = false;
    EXPECT_FALSE(PhotoAddExifAllowed(c));
    c = basic;
    c.AnyMaskPartUnchecked = true;
    EXPECT_FALSE(PhotoAddExifAllowed(c));
    c = basic;
    c.DateTimeChecked = false;
    EXPECT_FALSE(PhotoAddExifAllowed(c));

    TPhotoExifInputs adv;
    adv.DateTimeChecked = true;
    adv.PhotoDown = true;
    adv.BothChecked[srModified] = true;
    for (int32_t id : {5, 6, 7, 16, 21, 22, 2}) {
        adv.PhotoId = id;
        EXPECT_TRUE(PhotoAddExifAllowed(adv)) << id;
    }
    for (int32_t id : {0, 1, 3, 4, 8, 15, 17, 18, 19, 20, -1}) {
        adv.PhotoId = id;
        EXPECT_FALSE(PhotoAddExifAllowed(adv)) << id;
    }
}

}  // namespace
