/*
 * Writes reports from a job with fixed times into a scratch folder and compares the files and
 * returned names with literal text. The tests that write files fill a Fixture's rows, let Job
 * describe the run, pass it to WriteReportFiles and read the result back byte for byte. Job stores
 * pointers to the fixture's two tables, so the fixture has to outlive each job, and a row has to
 * be added before the write to appear in a file.
 */
#include "app/UReportExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/UReportRows.h"
#include "core/UAppContext.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/win/Handles.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsDates.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

// The bytes go into the string unchanged, so the expected texts can pin every "\r\n". The path is
// taken as UTF-8.
std::string ReadText(const std::string& path) {
    const std::vector<unsigned char> bytes = testing_support::ReadAll(fs::u8path(path));
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Captions(std::span<const TReportColumn> columns) {
    std::vector<std::string> out;
    for (const TReportColumn& c : columns) out.emplace_back(c.Caption);
    return out;
}

// Before and after hold the same values, and the folder ends in a backslash although the reports
// show "C:\data" without it. success decides which of the two tables takes the row.
TLogData Row(const std::string& name, bool success) {
    TLogData d;
    d.FolderBefore = d.FolderAfter = "C:\\data\\";
    d.FileNameBefore = d.FileNameAfter = name;
    d.AttributesBefore = d.AttributesAfter = "-A----";
    d.CreatedBefore = d.CreatedAfter = d.ModifiedBefore = d.ModifiedAfter = "-";
    d.AccessedBefore = d.AccessedAfter = d.PhotoBefore = d.PhotoAfter = "-";
    d.Success = success;
    return d;
}

struct Fixture {
    ScratchDir dir;
    TReportRows rows;
    TReportExportJob Job(bool header) {
        TReportExportJob job;
        job.Folder = dir / "";
        // The last character, the separator left by joining an empty name, is dropped so that a
        // test can append "\\missing" to a plain folder path.
        job.Folder.pop_back();
        // Now supplies the time stamp in the file names, while EndTime goes into the header lines.
        // They differ by seven seconds, so a mix-up of the two would show.
        job.Now = rtl::EncodeDateTime(2025, 3, 4, 5, 6, 7, 0);
        job.Header = header;
        job.StartTime = rtl::EncodeDateTime(2025, 3, 4, 5, 0, 0, 0);
        job.EndTime = rtl::EncodeDateTime(2025, 3, 4, 5, 6, 0, 0);
        // The empty first entry is deliberate: it becomes the blank line at the top of the
        // summary.
        job.SummaryLines = {"", "PROCESSING STARTED: x", "last"};
        job.Success = &rows.Success;
        job.SuccessCaptions = Captions(SuccessColumns);
        job.Failure = &rows.Failure;
        job.FailureCaptions = Captions(FailureColumns);
        return job;
    }
};

TEST(ReportExportTest, FileName) {
    // With or without a trailing backslash on the folder, exactly one separator ends up before the
    // name.
    EXPECT_EQ(BuildReportFileName("C:\\out", "p - ", "TV Summary"), "C:\\out\\p - TV Summary.txt");
    EXPECT_EQ(BuildReportFileName("C:\\out\\", "p - ", "TV Summary"), "C:\\out\\p - TV Summary.txt");
}

TEST(ReportExportTest, WithoutHeaderAndWithoutFailures) {
    Fixture f;
    f.rows.Add(Row("a.txt", true));
    const TReportExportResult r = WriteReportFiles(f.Job(false));
    // The prefix comes from FileNameTimestamp itself, so this test fixes which moment is used but
    // not how the stamp is written.
    const std::string prefix = FileNameTimestamp(rtl::EncodeDateTime(2025, 3, 4, 5, 6, 7, 0)) + " - ";
    EXPECT_EQ(r.SummaryFile, BuildReportFileName(f.Job(false).Folder, prefix, "TV Summary"));
    EXPECT_EQ(ReadText(r.SummaryFile), "\r\nPROCESSING STARTED: x\r\nlast\r\n");
    EXPECT_EQ(ReadText(r.SuccessFile),
              "Name - Before\tName - After\tFolder\tType\tAttributes - Before\tAttributes - After\t"
              "Created - Before\tCreated - After\tModified - Before\tModified - After\tAccessed - Before\t"
              "Accessed - After\tPhoto - Before\tPhoto - After\r\n"
              "a.txt\ta.txt\tC:\\data\tFile\t-A----\t-A----\t-\t-\t-\t-\t-\t-\t-\t-\r\n");
    // An empty table gives an empty file name and no file, which leaves two directory entries: the
    // summary and the success report.
    EXPECT_TRUE(r.FailureFile.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.Path()), fs::directory_iterator()), 2);
    // The message breaks lines with a lone "\r", unlike the files, and lists names without their
    // folder.
    EXPECT_EQ(r.ConfirmationText, "The following reports were generated:\r\r" + prefix + "TV Summary.txt\r" +
                                      prefix + "TV Success.txt");
}

TEST(ReportExportTest, HeaderLines) {
    Fixture f;
    f.rows.Add(Row("bad.txt", false));
    const TReportExportResult r = WriteReportFiles(f.Job(true));
    // Expected dates and times use the current user formats, so the test holds under any regional
    // settings.
    const rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    const std::string day = rtl::FormatDateTime(s.ShortDateFormat, rtl::EncodeDate(2025, 3, 4), s);
    const std::string times = "# Start Date " + day + " - Start Time " +
                              rtl::FormatDateTime(s.LongTimeFormat, rtl::EncodeTime(5, 0, 0, 0), s) +
                              "\r\n# End Date " + day + " - End Time " +
                              rtl::FormatDateTime(s.LongTimeFormat, rtl::EncodeTime(5, 6, 0, 0), s) + "\r\n";
    // One blank line follows the header in both files. In the summary it is the job's own empty
    // first line; a table has no such line, so there it is extra.
    EXPECT_EQ(ReadText(r.SummaryFile), "# Tervane - TV Summary.txt\r\n" + times + "\r\nPROCESSING STARTED: x\r\nlast\r\n");
    EXPECT_EQ(ReadText(r.FailureFile),
              "# Tervane - TV Failure.txt\r\n" + times + "\r\nName\tFolder\r\nbad.txt\tC:\\data\r\n");
    EXPECT_TRUE(r.SuccessFile.empty());
}

TEST(ReportExportTest, ReplacesFilesOfTheSameName) {
    Fixture f;
    f.rows.Add(Row("one.txt", true));
    f.rows.Add(Row("two.txt", true));
    const TReportExportResult first = WriteReportFiles(f.Job(false));
    f.rows.Clear();
    f.rows.Add(Row("three.txt", true));
    const TReportExportResult second = WriteReportFiles(f.Job(false));
    // Both jobs carry the same Now and therefore the same names. Were the names to differ, the
    // checks below would say nothing about replacing.
    ASSERT_EQ(first.SuccessFile, second.SuccessFile);
    const std::string text = ReadText(second.SuccessFile);
    EXPECT_EQ(text.find("one.txt"), std::string::npos);
    EXPECT_NE(text.find("three.txt"), std::string::npos);
}

TEST(ReportExportTest, AFolderThatIsGoneRaises) {
    Fixture f;
    TReportExportJob job = f.Job(false);
    // The subfolder was never created, and the export has to raise instead of creating it.
    job.Folder += "\\missing";
    EXPECT_THROW(WriteReportFiles(job), rtl::EOSError);
}

TEST(ReportExportTest, LinesOfATable) {
    TReportRows rows;
    rows.Add(Row("x", false));
    // The captions come first, then one line per row, with cells joined by tabs and no line ends
    // in the strings.
    const std::vector<std::string> lines = ListViewToLines(rows.Failure, {"Name", "Folder"});
    EXPECT_EQ(lines, (std::vector<std::string>{"Name\tFolder", "x\tC:\\data"}));
}

}  // namespace
