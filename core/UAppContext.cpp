#include "core/UAppContext.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <exception>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"

using rtl::TDateTime;

namespace {

constexpr const char* kNoValue = "-";

// The same date to the bit (so the same text).
bool SameValue(TDateTime a, TDateTime b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

// --- TProcessingScope ------------------------------------------------------

void TProcessingScope::Clear() {
    Paths.clear();
    keys_.clear();
    IsFileFlags.clear();
    SinglePath.clear();
    FileCount = 0;
    FolderCount = 0;
    TotalSize = 0;
}

bool TProcessingScope::Add(const std::string& path, bool isFile, int64_t size) {
    if (!keys_.insert(rtl::AsciiLower(rtl::WithoutTrailingDelimiter(path))).second) return false;
    Paths.push_back(path);
    IsFileFlags.push_back(isFile);
    if (isFile) {
        ++FileCount;
        TotalSize += size;
    } else {
        ++FolderCount;
    }
    return true;
}

bool TProcessingScope::IsFile(int32_t index) const {
    if (index < 0 || size_t(index) >= IsFileFlags.size())
        throw rtl::ERangeError("Processing scope item index is out of range");
    return IsFileFlags[size_t(index)];
}

// --- TAppContext -------------------------------------------------------------

TAppContext::TAppContext() {
    constexpr const char* routine = "Create";
    try {
        DebugLogInfo("Creating application context", routine);
        Scope = std::make_unique<TProcessingScope>();
        Profile = std::make_unique<TProcessProfile>();
        Result = std::make_unique<TProcessResult>();
        ResetShellSelection();
        DebugLogInfo("Initializing run state", routine);
        Result->ResetCounters();
        ResetRunState(Result->RunNow);
        AlwaysOnTop = false;
        SaveOnExit = true;
        ShowAlwaysReport = true;
        ShowConfirmation = true;
        ShowContextCurrent = true;
        ShowContextDefault = true;
        ShowContextIcon = true;
        ShowContextSaved = true;
        WindowPosition = rtl::IntToStr(NoShellPosition) + "," + rtl::IntToStr(NoShellPosition);
        ResetLogData();
        DebugLogInfo("Application context created", routine);
    } catch (const std::exception& e) {
        DebugLogError("Application context creation failed", &e, routine);
        Result.reset();
        Profile.reset();
        Scope.reset();
        throw;
    }
}

TAppContext::~TAppContext() {
    Result.reset();
    Profile.reset();
    Scope.reset();
}

void TAppContext::ResetRunState(TDateTime referenceTime) {
    SequenceIndex = 0;
    SequenceBase = referenceTime;
    LastProgressUpdate = referenceTime;
    ChangesPending = false;
    RunState = stReady;
    TimeFormat = Uses24HourClock() ? 1 : 0;
}

void TAppContext::ResetShellSelection() {
    ReadOnly = asIgnored;
    Hidden = asIgnored;
    Archive = asIgnored;
    System = asIgnored;
    Compress = asIgnored;
    Index = asIgnored;
    Created = ReferenceNow;
    Modified = ReferenceNow;
    Accessed = ReferenceNow;
    Photo = ReferenceNow;
    AllOnNtfs = false;
    HasJpeg = false;
    Scope->Clear();
    Verb = -1;
    ShellX = NoShellPosition;
    ShellY = NoShellPosition;
}

bool TAppContext::HasShellPosition() const { return ShellX != NoShellPosition && ShellY != NoShellPosition; }

void TAppContext::BeginProcessingRun() {
    constexpr const char* routine = "BeginProcessingRun";
    DebugLogInfo("Preparing processing run", routine);
    Result->ResetCounters();
    ResetRunState(Result->RunNow);
    SequenceBase = Profile->DateTime.SequenceValue;
    RunState = stPrepared;
    DebugLogInfo(std::string("Processing run prepared: simulation=") + rtl::BoolText(Profile->Simulate) +
                     ", selected files=" + rtl::IntToStr(Scope->FileCount) +
                     ", selected folders=" + rtl::IntToStr(Scope->FolderCount),
                 routine);
}

void TAppContext::ResetLogData() {
    LogData = TLogData();
    for (std::string* text :
         {&LogData.AccessedAfter, &LogData.AccessedBefore, &LogData.AttributesAfter, &LogData.AttributesBefore,
          &LogData.CreatedAfter, &LogData.CreatedBefore, &LogData.FileNameAfter, &LogData.FileNameBefore,
          &LogData.FolderAfter, &LogData.FolderBefore, &LogData.ModifiedAfter, &LogData.ModifiedBefore,
          &LogData.PhotoAfter, &LogData.PhotoBefore})
        *text = kNoValue;
}

void TAppContext::RecordLogData(int half, const std::string& path, uint32_t attributes, TDateTime created,
                                TDateTime modified, TDateTime accessed, TDateTime photo, bool showPhoto,
                                bool knownFile) {
    const std::string shown = ApplyLongPathPrefix(path, false);
    LogData.IsFolder = !knownFile && DirectoryExists(shown);
    if (half != 0 && half != 1) return;

    std::string folder = shown;
    std::string name;
    if (!LogData.IsFolder) {
        const size_t cut = shown.find_last_of("\\/:");
        folder = cut == std::string::npos ? std::string() : shown.substr(0, cut + 1);
        name = cut == std::string::npos ? shown : shown.substr(cut + 1);
    }
    const bool before = half == 0;
    (before ? LogData.FolderBefore : LogData.FolderAfter) = folder;
    if (!name.empty()) (before ? LogData.FileNameBefore : LogData.FileNameAfter) = name;
    (before ? LogData.AttributesBefore : LogData.AttributesAfter) = AttributesToLetters(attributes);
    // Equal dates (an item created when last written) are written once.
    std::string& createdText = before ? LogData.CreatedBefore : LogData.CreatedAfter;
    std::string& modifiedText = before ? LogData.ModifiedBefore : LogData.ModifiedAfter;
    std::string& accessedText = before ? LogData.AccessedBefore : LogData.AccessedAfter;
    createdText = FormatReportDate(created);
    modifiedText = SameValue(modified, created) ? createdText : FormatReportDate(modified);
    accessedText = SameValue(accessed, modified)  ? modifiedText
                   : SameValue(accessed, created) ? createdText
                                                  : FormatReportDate(accessed);
    if (showPhoto) (before ? LogData.PhotoBefore : LogData.PhotoAfter) = FormatReportDate(photo);
}

void TAppContext::NotifyLogData() {
    if (OnLogData) OnLogData(LogData, RunState);
}

std::string FormatReportDate(TDateTime value) {
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    return rtl::FormatDateTime(settings.ShortDateFormat, value, settings) + " " +
           rtl::FormatDateTime(settings.LongTimeFormat, value, settings);
}
