#include "core/UProcessResult.h"

#include <gtest/gtest.h>

using rtl::TDateTime;

namespace {

TEST(ProcessResultTest, NewAndResetResult) {
    TProcessResult r;
    r.FilesFailed = 3;
    r.Cancelled = true;
    r.AddLeafItem(true, 1, 2, 3);
    r.ResetCounters();
    EXPECT_FALSE(r.Cancelled);
    for (int32_t v : {r.FilesExcluded, r.FilesFailed, r.FilesSucceeded, r.FoldersExcluded, r.FoldersFailed,
                      r.FoldersSucceeded})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(r.EndTime, r.StartTime);
    EXPECT_EQ(r.StartTime, r.RunNow);
    EXPECT_EQ(r.RunNow, rtl::WithoutMilliseconds(r.RunNow));
    EXPECT_GT(r.RunNow, rtl::EncodeDate(2020, 1, 1));
    TDateTime c = -1, m = -1, a = -1;
    EXPECT_FALSE(r.GetRange(true, true, c, m, a));
    EXPECT_FALSE(r.GetRange(false, false, c, m, a));
    EXPECT_EQ(c, -1);
}

TEST(ProcessResultTest, Counters) {
    TProcessResult r;
    r.ResetCounters();
    r.CountExcluded(true);
    r.CountExcluded(false);
    r.CountExcluded(false);
    r.CountProcessed(true, true);
    r.CountProcessed(true, false);
    r.CountProcessed(true, false);
    r.CountProcessed(false, true);
    r.CountProcessed(false, true);
    r.CountProcessed(false, true);
    r.CountProcessed(false, false);
    EXPECT_EQ(r.FilesExcluded, 1);
    EXPECT_EQ(r.FoldersExcluded, 2);
    EXPECT_EQ(r.FilesSucceeded, 1);
    EXPECT_EQ(r.FilesFailed, 2);
    EXPECT_EQ(r.FoldersSucceeded, 3);
    EXPECT_EQ(r.FoldersFailed, 1);
}

TEST(ProcessResultTest, OneFileEntered) {
    TProcessResult r;
    r.ResetCounters();
    r.AddLeafItem(true, 10, 20, 30);
    for (bool newest : {true, false}) {
        TDateTime c = 0, m = 0, a = 0;
        ASSERT_TRUE(r.GetRange(true, newest, c, m, a));
        EXPECT_EQ(c, 10);
        EXPECT_EQ(m, 20);
        EXPECT_EQ(a, 30);
    }
    TDateTime c, m, a;
    EXPECT_FALSE(r.GetRange(false, true, c, m, a));
}

TEST(ProcessResultTest, PairsAreIndependent) {
    TProcessResult r;
    r.ResetCounters();
    r.AddLeafItem(false, 1, 3, 5);
    r.AddLeafItem(false, 3, 1, 5);
    r.AddLeafItem(false, 2, 2, 4);
    TDateTime c, m, a;
    ASSERT_TRUE(r.GetRange(false, true, c, m, a));
    EXPECT_EQ(c, 3);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(a, 5);
    ASSERT_TRUE(r.GetRange(false, false, c, m, a));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(a, 4);
    EXPECT_FALSE(r.GetRange(true, true, c, m, a));
}

TEST(ProcessResultTest, SubMillisecondDifferencesAreEqual) {
    TProcessResult r;
    r.ResetCounters();
    const double halfMs = 0.5 / double(rtl::MSecsPerDay);
    r.AddLeafItem(true, 100, 100, 100);
    r.AddLeafItem(true, 100 - halfMs, 100 + halfMs, 100);
    TDateTime c, m, a;
    ASSERT_TRUE(r.GetRange(true, false, c, m, a));
    EXPECT_EQ(c, 100);
    ASSERT_TRUE(r.GetRange(true, true, c, m, a));
    EXPECT_EQ(m, 100);
}

TEST(ProcessResultTest, ClearRangesKeepsCounters) {
    TProcessResult r;
    r.ResetCounters();
    r.CountProcessed(true, true);
    r.AddLeafItem(true, 1, 2, 3);
    r.AddLeafItem(false, 1, 2, 3);
    r.ClearRanges();
    TDateTime c, m, a;
    EXPECT_FALSE(r.GetRange(true, true, c, m, a));
    EXPECT_FALSE(r.GetRange(false, false, c, m, a));
    EXPECT_EQ(r.FilesSucceeded, 1);
}

TEST(ProcessResultTest, FinishRun) {
    TProcessResult r;
    r.ResetCounters();
    r.FinishRun(true);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_GE(r.EndTime, r.StartTime);
    r.FinishRun(false);
    EXPECT_FALSE(r.Cancelled);
}

}  // namespace
