#include "app/UReportExport.h"

#include <windows.h>

#include "app/UReportRows.h"
#include "rtl/Format.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"

namespace {

std::string FileNameOnly(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string DateText(rtl::TDateTime value) {
    const rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    return rtl::FormatDateTime(s.ShortDateFormat, value, s);
}

std::string TimeText(rtl::TDateTime value) {
    const rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    return rtl::FormatDateTime(s.LongTimeFormat, value, s);
}

std::string CaptionLine(const std::vector<std::string>& captions) {
    std::string line;
    for (size_t c = 0; c < captions.size(); ++c) {
        if (c > 0) line += '\t';
        line += captions[c];
    }
    return line;
}

// Every column's cell, TAB between them.
void AppendRowText(std::string& out, const TReportTable& table, int32_t row) {
    const int columns = int(table.Columns().size());
    for (int c = 0; c < columns; ++c) {
        if (c > 0) out += '\t';
        out += table.Cell(row, c);
    }
}

}  // namespace

bool ExportFolderExists(const std::string& folder) {
    return DirectoryExists(folder);
}

std::string BuildReportFileName(const std::string& folder, const std::string& prefix, const std::string& name) {
    return rtl::WithTrailingDelimiter(folder) + prefix + name + ".txt";
}

void AddExportHeader(std::vector<std::string>& lines, const std::string& reportName, bool blankLine, bool headerOn,
                     rtl::TDateTime startTime, rtl::TDateTime endTime) {
    if (!headerOn) return;
    std::vector<std::string> header = {
        "# Tervane - " + reportName + ".txt",
        "# " + MSG_RSLogStartDate + " " + DateText(startTime) + " - " + MSG_RSLogStartTime + " " + TimeText(startTime),
        "# " + MSG_RSLogEndDate + " " + DateText(endTime) + " - " + MSG_RSLogEndTime + " " + TimeText(endTime),
    };
    if (blankLine) header.emplace_back();
    lines.insert(lines.begin(), header.begin(), header.end());
}

std::vector<std::string> ListViewToLines(const TReportTable& table, const std::vector<std::string>& captions) {
    std::vector<std::string> lines;
    lines.reserve(size_t(table.Count()) + 1);
    lines.push_back(CaptionLine(captions));
    for (int32_t r = 0; r < table.Count(); ++r) {
        std::string row;
        AppendRowText(row, table, r);
        lines.push_back(std::move(row));
    }
    return lines;
}

namespace {

// A report file being written: lines are gathered and written in blocks.
class TReportFileWriter {
public:
    explicit TReportFileWriter(const std::string& path) : path_(path) {
        file_.Reset(CreateFileW(rtl::Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) Fail("Cannot create file \"%s\". %s");
        buffer_.reserve(kBlock + 4096);
    }
    void Line(std::string_view text) {
        buffer_ += text;
        buffer_ += "\r\n";
        if (buffer_.size() >= kBlock) Flush();
    }
    std::string& Buffer() { return buffer_; }
    void EndLine() { Line({}); }
    void Close() {
        Flush();
        if (!file_.Close()) Fail("Cannot write file \"%s\". %s");
    }

private:
    static constexpr size_t kBlock = 1 << 20;
    [[noreturn]] void Fail(const char* format) {
        const DWORD code = GetLastError();
        throw rtl::EOSError(rtl::Format(format, {path_, rtl::SysErrorMessage(code)}), code);
    }
    void Flush() {
        size_t done = 0;
        while (done < buffer_.size()) {
            DWORD written = 0;
            if (!WriteFile(file_.Get(), buffer_.data() + done, DWORD(buffer_.size() - done), &written, nullptr) ||
                written == 0)
                Fail("Cannot write file \"%s\". %s");
            done += written;
        }
        buffer_.clear();
    }
    std::string path_;
    rtl::FileHandle file_;
    std::string buffer_;
};

// The table's lines written straight from its rows.
void SaveTable(const std::string& path, std::vector<std::string> header, const std::string& reportName,
               const TReportTable& table, const std::vector<std::string>& captions, bool headerOn,
               rtl::TDateTime start, rtl::TDateTime end) {
    TReportFileWriter out(path);
    AddExportHeader(header, reportName, true, headerOn, start, end);
    for (const std::string& l : header) out.Line(l);
    out.Line(CaptionLine(captions));
    for (int32_t r = 0; r < table.Count(); ++r) {
        AppendRowText(out.Buffer(), table, r);
        out.EndLine();
    }
    out.Close();
}

}  // namespace

void SaveReportLines(const std::string& path, const std::vector<std::string>& lines) {
    TReportFileWriter out(path);
    for (const std::string& l : lines) out.Line(l);
    out.Close();
}

TReportExportResult WriteReportFiles(const TReportExportJob& job) {
    TReportExportResult result;
    const std::string prefix = FileNameTimestamp(job.Now) + " - ";

    std::vector<std::string> summary = job.SummaryLines;
    AddExportHeader(summary, MSG_RSLogNameSummary, false, job.Header, job.StartTime, job.EndTime);
    result.SummaryFile = BuildReportFileName(job.Folder, prefix, MSG_RSLogNameSummary);
    SaveReportLines(result.SummaryFile, summary);

    auto writeTable = [&](const TReportTable* table, const std::vector<std::string>& captions,
                          const std::string& name, std::string& file) {
        if (table == nullptr || table->Count() == 0) return;
        file = BuildReportFileName(job.Folder, prefix, name);
        SaveTable(file, {}, name, *table, captions, job.Header, job.StartTime, job.EndTime);
    };
    writeTable(job.Success, job.SuccessCaptions, MSG_RSLogNameSuccess, result.SuccessFile);
    writeTable(job.Failure, job.FailureCaptions, MSG_RSLogNameFailure, result.FailureFile);

    std::string text = MSG_RSLogInfo + "\r\r" + FileNameOnly(result.SummaryFile) + "\r";
    if (!result.SuccessFile.empty()) text += FileNameOnly(result.SuccessFile) + "\r";
    if (!result.FailureFile.empty()) text += FileNameOnly(result.FailureFile) + "\r";
    result.ConfirmationText = rtl::TrimRight(text);
    return result;
}
