#pragma once
// The one application context: application settings, the selection and its
// initial values, the profile, the run result, the run state and the report
// row with the event that carries it to the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/UProcessResult.h"
#include "core/UProfile.h"
#include "rtl/DateTime.h"
#include "runtime/UUtilsFiles.h"

class TDiskApi;
class TItemCache;

// The phases of the program and of a run.
enum TRunState : uint8_t {
    stInitializing = 0,
    stReady = 1,
    stPrepared = 2,
    stRunning = 3,
    stCancelRequested = 4,
    stFinishing = 5,
    stFinished = 6,
    stCancelled = 7,
};

// The menu command of a hand-off or a drop.
enum TShellVerb : int32_t { svDefault = 0, svUseCurrent = 1, svUseSaved = 2 };

// "No window position" in the selection text and the settings.
constexpr int32_t NoShellPosition = -99999;

// One report row. Dates read "<short date> <long time>", attributes as the
// six letters, paths without the long-path prefix, "-" where nothing was
// recorded; a folder carries its whole path in the folder texts.
struct TLogData {
    std::string AccessedAfter;
    std::string AccessedBefore;
    std::string AttributesAfter;
    std::string AttributesBefore;
    // Where a photo's original content was saved when the roll-back could
    // not put it back; empty otherwise.
    std::string ContentSavedAs;
    std::string CreatedAfter;
    std::string CreatedBefore;
    std::string FileNameAfter;
    std::string FileNameBefore;
    std::string FolderAfter;  // a file's folder with its trailing delimiter, or a folder's path
    std::string FolderBefore;
    bool IsFolder = false;
    std::string ModifiedAfter;
    std::string ModifiedBefore;
    std::string PhotoAfter;
    std::string PhotoBefore;
    // The failed write's roll-back could not put everything back.
    bool RollbackIncomplete = false;
    bool Success = false;
};

// Receiver of report rows and run-state changes.
using TLogDataEvent = std::function<void(const TLogData& data, TRunState state)>;

// Given a JPEG file's path (with the long-path prefix): its EXIF photo date,
// or False when it has none.
using TPhotoDateReader = std::function<bool(const std::string& path, rtl::TDateTime& photo)>;

// The selection: unique paths (ASCII case and one trailing delimiter
// ignored) with the long-path prefix, in arrival order.
class TProcessingScope {
public:
    TProcessingScope() { Clear(); }
    virtual ~TProcessingScope() = default;

    int32_t FileCount = 0;
    int64_t TotalSize = 0;
    int32_t FolderCount = 0;
    std::vector<bool> IsFileFlags;  // parallel to Paths
    std::vector<std::string> Paths;
    std::string SinglePath;  // the path last added; emptied by a merge

    void Clear();
    // Appends the path unless an equal one is present; False for a duplicate.
    bool Add(const std::string& path, bool isFile, int64_t size);
    // ERangeError for an index outside the paths.
    bool IsFile(int32_t index) const;
    int32_t Count() const { return FileCount + FolderCount; }

private:
    // The comparison keys of Paths (ASCII lower case, one trailing delimiter
    // removed), so a large selection is checked for duplicates in one pass.
    std::unordered_set<std::string> keys_;
};

class TAppContext {
public:
    // Logs and raises again when a part cannot be created.
    TAppContext();
    virtual ~TAppContext();
    TAppContext(const TAppContext&) = delete;
    TAppContext& operator=(const TAppContext&) = delete;

    // Application settings.
    bool AlwaysOnTop = false;
    bool SaveOnExit = true;
    bool ShowAlwaysReport = true;
    bool ShowConfirmation = true;
    bool ShowContextCurrent = true;
    bool ShowContextDefault = true;
    bool ShowContextIcon = true;
    bool ShowContextSaved = true;
    std::string WindowPosition;  // "top,left", -99999 for none

    // Initial values from the selection (asIgnored / ReferenceNow when mixed).
    rtl::TDateTime Accessed = 0;
    int32_t Archive = asIgnored;
    int32_t Compress = asIgnored;
    rtl::TDateTime Created = 0;
    int32_t Hidden = asIgnored;
    int32_t Index = asIgnored;
    bool AllOnNtfs = false;
    bool HasJpeg = false;
    std::unique_ptr<TProcessProfile> Profile;
    std::unique_ptr<TProcessResult> Result;
    std::unique_ptr<TProcessingScope> Scope;
    rtl::TDateTime Modified = 0;
    rtl::TDateTime Photo = 0;
    int32_t ShellX = NoShellPosition;
    int32_t ShellY = NoShellPosition;
    int32_t ReadOnly = asIgnored;
    int32_t System = asIgnored;
    int32_t Verb = -1;  // a TShellVerb, -1 when none was parsed

    bool PortableMode = false;
    bool ChangesPending = false;
    rtl::TDateTime LastProgressUpdate = 0;
    int32_t SequenceIndex = 0;
    rtl::TDateTime SequenceBase = 0;
    TRunState RunState = stReady;
    int32_t TimeFormat = 1;  // 1 on a 24-hour clock, else 0
    TLogDataEvent OnLogData;
    TLogData LogData;

    // The Windows calls behind the disk primitives; null for the real ones.
    TDiskApi* DiskApi = nullptr;

    void ResetRunState(rtl::TDateTime referenceTime);
    void ResetShellSelection();
    bool HasShellPosition() const;
    // Parses a selection text into the selection, the window position, the
    // command and the initial values. The second form reads photo dates
    // through `readPhotoDate` and, when `volumes` is given, tests the volumes
    // through it (items of one folder share their folder's volume).
    void ShellProcessItems(const std::string& text);
    void ShellProcessItems(const std::string& text, const TPhotoDateReader& readPhotoDate,
                           TItemCache* volumes = nullptr);
    void BeginProcessingRun();
    void ResetLogData();
    // Fills the before (0) or after (1) half of the report row. The row
    // tells a folder by looking at the path, unless `knownFile` says the
    // caller has just found the item to be a file that is no reparse point.
    void RecordLogData(int half, const std::string& path, uint32_t attributes, rtl::TDateTime created,
                       rtl::TDateTime modified, rtl::TDateTime accessed, rtl::TDateTime photo, bool showPhoto,
                       bool knownFile = false);
    void NotifyLogData();
};

// A date as the report shows it: short date, a blank, long time.
std::string FormatReportDate(rtl::TDateTime value);
