/*
 * Feeds log entries to TReportRows and checks the cells, order and memory of its two tables. Add
 * puts an entry in Success or Failure by its Success flag and derives the cell texts from it; Sort
 * then reorders whole rows of one table. Date columns are ordered by the time their text stands
 * for, which ties Sort to the global format settings, so the date test sets these itself and
 * restores them through FormatScope.
 */
#include "app/UReportRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "rtl/FormatSettings.h"
#include "runtime/UMessages.h"

namespace {

// Adds the trailing backslash to the folder itself, so callers pass it without one. The attributes
// differ before and after, which lets a test tell those two columns apart.
TLogData FileRow(const std::string& folder, const std::string& name, const std::string& modified = "-") {
    TLogData d;
    d.FolderBefore = d.FolderAfter = folder + "\\";
    d.FileNameBefore = d.FileNameAfter = name;
    d.AttributesBefore = "-A----";
    d.AttributesAfter = "RA----";
    d.CreatedBefore = d.CreatedAfter = d.AccessedBefore = d.AccessedAfter = "-";
    d.ModifiedBefore = d.ModifiedAfter = modified;
    d.PhotoBefore = d.PhotoAfter = "-";
    d.Success = true;
    return d;
}

// Restores the user formats a test changed.
class FormatScope {
public:
    FormatScope() : saved_(rtl::DefaultFormatSettings()) {}
    // Running in the destructor, the restore also happens when an ASSERT leaves the test early.
    ~FormatScope() { rtl::DefaultFormatSettings() = saved_; }

private:
    // Held by value: a reference would follow the changes and have nothing to restore.
    rtl::TFormatSettings saved_;
};

// Reads the cells in the table's present order into strings of its own, so the result stays usable
// after another Sort.
std::vector<std::string> Column(const TReportTable& t, int column) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < t.Count(); ++r) out.emplace_back(t.Cell(r, column));
    return out;
}

TEST(ReportRowsTest, CapacityGrowsByTheRule) {
    EXPECT_EQ(TReportTable::GrownCapacity(0), 256);
    EXPECT_EQ(TReportTable::GrownCapacity(256), 512);
    EXPECT_EQ(TReportTable::GrownCapacity(1 << 29), 1 << 30);
    // Doubling 2^30 would give 2^31, one more than an int32_t can hold, so the growth stops at
    // INT32_MAX.
    EXPECT_EQ(TReportTable::GrownCapacity(1 << 30), INT32_MAX);

    TReportRows rows;
    EXPECT_EQ(rows.Success.Capacity(), 0);
    // 256 rows fill the first block exactly; row 257 forces the step to 512. The first and last
    // cells are then read to show that growing kept the old rows.
    for (int i = 1; i <= 256; ++i) rows.Add(FileRow("C:\\data", "f" + std::to_string(i)));
    EXPECT_EQ(rows.Success.Count(), 256);
    EXPECT_EQ(rows.Success.Capacity(), 256);
    rows.Add(FileRow("C:\\data", "f257"));
    EXPECT_EQ(rows.Success.Capacity(), 512);
    EXPECT_EQ(rows.Success.Cell(256, 0), "f257");
    EXPECT_EQ(rows.Success.Cell(0, 0), "f1");
    // Each table grows on its own, so one without rows has no capacity.
    EXPECT_EQ(rows.Failure.Capacity(), 0);
    rows.Clear();
    EXPECT_EQ(rows.Success.Count(), 0);
    EXPECT_EQ(rows.Success.Capacity(), 0);
}

TEST(ReportRowsTest, CellsByColumn) {
    TReportRows rows;
    // All fourteen cells get different texts, so any two swapped columns would fail the
    // comparison.
    TLogData d = FileRow("C:\\data\\sub", "old.jpg", "31.12.2024 10:00:00");
    d.FileNameAfter = "New.jpg";
    d.CreatedBefore = "c-b";
    d.CreatedAfter = "c-a";
    d.AccessedBefore = "a-b";
    d.AccessedAfter = "a-a";
    d.ModifiedAfter = "m-a";
    d.PhotoBefore = "p-b";
    d.PhotoAfter = "p-a";
    rows.Add(d);
    const std::vector<std::string> expected = {"old.jpg", "New.jpg", "C:\\data\\sub", MSG_RSFileType, "-A----",
                                               "RA----",  "c-b",     "c-a",          "31.12.2024 10:00:00",
                                               "m-a",     "a-b",     "a-a",          "p-b",          "p-a"};
    for (int c = 0; c < 14; ++c) EXPECT_EQ(rows.Success.Cell(0, c), expected[size_t(c)]) << c;

    // A folder row: names are the last components, the folder its parent,
    // the photo cells empty whatever the row holds.
    TLogData f = FileRow("C:\\data\\Old Name", "-");
    f.IsFolder = true;
    // One path lacks the trailing backslash and the other has it; both must still give the last
    // component as the name and "C:\data" as the parent.
    f.FolderBefore = "C:\\data\\Old Name";
    f.FolderAfter = "C:\\data\\New Name\\";
    f.FileNameBefore = f.FileNameAfter = "-";
    f.PhotoBefore = f.PhotoAfter = "01.01.2020 00:00:00";
    rows.Add(f);
    EXPECT_EQ(rows.Success.Cell(1, 0), "Old Name");
    EXPECT_EQ(rows.Success.Cell(1, 1), "New Name");
    EXPECT_EQ(rows.Success.Cell(1, 2), "C:\\data");
    EXPECT_EQ(rows.Success.Cell(1, 3), MSG_RSFolderType);
    EXPECT_EQ(rows.Success.Cell(1, 12), "");
    EXPECT_EQ(rows.Success.Cell(1, 13), "");

    TLogData bad = FileRow("C:\\data", "broken.jpg");
    bad.Success = false;
    rows.Add(bad);
    // The same entry goes in again as a failure. That table has only a name and a folder column,
    // and the name is the one from before the change, "Old Name".
    f.Success = false;
    rows.Add(f);
    ASSERT_EQ(rows.Failure.Count(), 2);
    EXPECT_EQ(rows.Failure.Cell(0, 0), "broken.jpg");
    EXPECT_EQ(rows.Failure.Cell(0, 1), "C:\\data");
    EXPECT_EQ(rows.Failure.Cell(1, 0), "Old Name");
    EXPECT_EQ(rows.Failure.Cell(1, 1), "C:\\data");
}

TEST(ReportRowsTest, DatesSortByTimeAndBlankCellsFirst) {
    FormatScope keep;
    rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    // Together these settings read dd.mm.yyyy hh:nn:ss, the form of the texts below. Sorted as
    // plain text, 02.01.2025 would come before 15.06.2023, so the expected order needs real dates.
    s.ShortDateFormat = "dd/mm/yyyy";
    s.DateSeparator = ".";
    s.LongTimeFormat = "hh:nn:ss";
    TReportRows rows;
    for (const char* m : {"02.01.2025 08:00:00", "-", "31.12.2024 23:00:00", "15.06.2023 12:00:00", "-",
                          "02.01.2025 07:59:59"})
        rows.Add(FileRow("C:\\d", "x", m));
    const int modifiedAfter = 9;
    rows.Success.Sort(modifiedAfter, true);
    EXPECT_EQ(Column(rows.Success, modifiedAfter),
              (std::vector<std::string>{"-", "-", "15.06.2023 12:00:00", "31.12.2024 23:00:00", "02.01.2025 07:59:59",
                                        "02.01.2025 08:00:00"}));
    // Descending reverses everything, so the "-" cells move to the end.
    rows.Success.Sort(modifiedAfter, false);
    EXPECT_EQ(Column(rows.Success, modifiedAfter),
              (std::vector<std::string>{"02.01.2025 08:00:00", "02.01.2025 07:59:59", "31.12.2024 23:00:00",
                                        "15.06.2023 12:00:00", "-", "-"}));
}

TEST(ReportRowsTest, TextSortsInNaturalOrder) {
    TReportRows rows;
    // Digits compare as numbers and case is ignored: Photo2 belongs between photo1 and photo10,
    // where a byte comparison would put it first.
    for (const char* n : {"photo10.jpg", "Photo2.jpg", "photo1.jpg", "alpha.txt", "photo20.jpg"})
        rows.Add(FileRow("C:\\d", n));
    rows.Success.Sort(1, true);
    EXPECT_EQ(Column(rows.Success, 1), (std::vector<std::string>{"alpha.txt", "photo1.jpg", "Photo2.jpg",
                                                                 "photo10.jpg", "photo20.jpg"}));
    // The whole row moves with its cell.
    for (int32_t r = 0; r < rows.Success.Count(); ++r) EXPECT_EQ(rows.Success.Cell(r, 0), rows.Success.Cell(r, 1));
    rows.Success.Sort(1, false);
    EXPECT_EQ(Column(rows.Success, 1).front(), "photo20.jpg");
}

TEST(ReportRowsTest, ManyRowsSortAndShareFolders) {
    TReportRows rows;
    const int n = 20000;
    // 7919 shares no factor with 20000, so the remainders hit each number from 0 to 19999 once, in
    // scattered order: i = 1 gives file7919, i = 3 gives file3757. After sorting, row r must
    // therefore be file r.
    for (int i = 0; i < n; ++i)
        rows.Add(FileRow("C:\\data\\folder" + std::to_string(i % 7), "file" + std::to_string((i * 7919) % n)));
    rows.Success.Sort(0, true);
    for (int32_t r = 0; r < n; ++r) ASSERT_EQ(rows.Success.Cell(r, 0), "file" + std::to_string(r));
    rows.Success.Sort(2, true);
    // Thousands of rows tie on each folder, so only a non-falling order is checked. The
    // single-digit folder numbers make plain text comparison sufficient.
    for (int32_t r = 1; r < n; ++r) ASSERT_LE(rows.Success.Cell(r - 1, 2), rows.Success.Cell(r, 2));
    // Seven folder texts for 20,000 rows: well under 200 bytes of text a row.
    EXPECT_LT(rows.Success.MemoryUsed(), size_t(n) * 200);
}

}  // namespace
