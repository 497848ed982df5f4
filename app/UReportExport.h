#pragma once
// The report files: the summary, the success table and the failure table,
// each plain UTF-8 text without a byte-order mark, every line ending in
// CR LF, an existing file of the same name replaced.
#include <string>
#include <vector>

#include "rtl/DateTime.h"

class TReportTable;

// True when the path names an existing folder, links followed.
bool ExportFolderExists(const std::string& folder);

// Folder with a trailing delimiter + prefix + report name + ".txt".
std::string BuildReportFileName(const std::string& folder, const std::string& prefix, const std::string& name);

// With `headerOn`: the three "# " lines (report name, start date and time,
// end date and time) at the top, and an empty line after them when
// `blankLine` is set.
void AddExportHeader(std::vector<std::string>& lines, const std::string& reportName, bool blankLine, bool headerOn,
                     rtl::TDateTime startTime, rtl::TDateTime endTime);

// The table as lines: the captions, then one line per row in its current
// order, every column written, cells separated by TAB.
std::vector<std::string> ListViewToLines(const TReportTable& table, const std::vector<std::string>& captions);

// Writes the lines, replacing the file. rtl::EOSError when the file cannot be
// created or written.
void SaveReportLines(const std::string& path, const std::vector<std::string>& lines);

// What one export writes, and from what.
struct TReportExportJob {
    std::string Folder;
    rtl::TDateTime Now = 0;  // the export's start, for the names
    bool Header = false;
    rtl::TDateTime StartTime = 0;  // the run's
    rtl::TDateTime EndTime = 0;
    std::vector<std::string> SummaryLines;
    const TReportTable* Success = nullptr;
    std::vector<std::string> SuccessCaptions;
    const TReportTable* Failure = nullptr;
    std::vector<std::string> FailureCaptions;
};

struct TReportExportResult {
    std::string SummaryFile;  // full paths; empty when not written
    std::string SuccessFile;
    std::string FailureFile;
    // The list of the written files' names for the confirmation.
    std::string ConfirmationText;
};

// Writes the summary file, and the success and failure files when their
// tables hold rows. Raises as SaveReportLines does; files written before a
// failure stay.
TReportExportResult WriteReportFiles(const TReportExportJob& job);
