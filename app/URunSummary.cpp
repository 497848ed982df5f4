#include "app/URunSummary.h"

#include <cstdlib>

#include "core/UProcessResult.h"
#include "rtl/DateIncrement.h"
#include "rtl/Format.h"
#include "rtl/UnicodeCase.h"
#include "runtime/UMessages.h"

bool IsNumericalValue(const std::string& text) {
    if (text.find_first_of("xX") != std::string::npos) return false;
    int32_t value = 0;
    return rtl::TryStrToInt(text, value);
}

bool CheckDateRange(const std::string& title, rtl::TDateTime lowerDate, rtl::TDateTime lowerTime,
                    rtl::TDateTime upperDate, rtl::TDateTime upperTime, std::string& message) {
    const rtl::TDateTime lower = rtl::ComposeDateTime(rtl::DateOf(lowerDate), rtl::TimeOf(lowerTime));
    const rtl::TDateTime upper = rtl::ComposeDateTime(rtl::DateOf(upperDate), rtl::TimeOf(upperTime));
    if (rtl::CompareDateTime(lower, upper) <= 0) return true;
    if (!message.empty()) message += "\r\r";
    message += title + "\r" + MSG_PRDateMinMax;
    return false;
}

std::string FormatRunDuration(rtl::TDateTime startTime, rtl::TDateTime endTime) {
    const int64_t ms = std::llabs(rtl::DateTimeToMilliseconds(endTime) - rtl::DateTimeToMilliseconds(startTime));
    const rtl::TDateTime asTime = double(ms / 1000) / rtl::SecsPerDay;
    const rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    return rtl::FormatDateTime(s.LongTimeFormat, asTime, s);
}

std::vector<std::string> RunSummaryCountLines(const TProcessResult& r, bool profileChanges) {
    auto count = [](int64_t n, const std::string& text) { return std::to_string(uint32_t(n)) + " " + text; };
    const int64_t filesModified = profileChanges ? r.FilesSucceeded : 0;
    const int64_t foldersModified = profileChanges ? r.FoldersSucceeded : 0;
    return {
        "",
        MSG_RSLogSummary,
        "",
        count(int64_t(r.FilesSucceeded) + r.FilesFailed + r.FilesExcluded, MSG_RSLogFIAnalyse),
        count(r.FilesExcluded, MSG_RSLogFIExclude),
        count(filesModified, MSG_RSLogFIModify),
        count(r.FilesFailed, MSG_RSLogFIFail),
        "",
        count(int64_t(r.FoldersSucceeded) + r.FoldersFailed + r.FoldersExcluded, MSG_RSLogFOAnalyse),
        count(r.FoldersExcluded, MSG_RSLogFOExclude),
        count(foldersModified, MSG_RSLogFOModify),
        count(r.FoldersFailed, MSG_RSLogFOFail),
        "",
        MSG_RSLogSelected,
        "",
    };
}

std::string RunStartLine(const TProcessResult& r) {
    const rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    return rtl::Utf8UpperCase(MSG_RSLogStart) + " " + rtl::FormatDateTime(s.LongTimeFormat, r.StartTime, s);
}

std::string RunEndLine(const TProcessResult& r) {
    const rtl::TFormatSettings& s = rtl::DefaultFormatSettings();
    return rtl::Utf8UpperCase(MSG_RSLogEnd) + " " + rtl::FormatDateTime(s.LongTimeFormat, r.EndTime, s) + " (" +
           FormatRunDuration(r.StartTime, r.EndTime) + ")";
}
