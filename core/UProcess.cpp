#include "core/UProcess.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <set>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/UAppContext.h"
#include "core/UDateCalc.h"
#include "core/UDiskPrimitives.h"
#include "core/UItem.h"
#include "core/UItemWriter.h"
#include "core/UProfile.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/FolderEntries.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"

namespace {

const std::string kProcessSelection = "ProcessSelection";
const std::string kProcessPath = "ProcessPath";
const std::string kScanFolder = "ScanFolder";
const std::string kScanLeafFolder = "ScanLeafFolder";
const std::string kLogRunConfiguration = "LogRunConfiguration";
const std::string kInexactName = "Item name cannot be represented exactly; item not processed: ";

// A listed name that UTF-8 keeps exactly; any other would make a path that
// names another entry.
bool HasExactName(const WIN32_FIND_DATAW& entry) {
    return rtl::IsWellFormedUtf16(std::wstring_view(entry.cFileName, wcsnlen(entry.cFileName, MAX_PATH)));
}

// Why Windows does not allow the listed name ("*", "?", "<", ">", '"', "|",
// ":", a delimiter or a control character, which a folder of another file
// system can hold: the path would name a stream, another entry or none);
// empty when it does.
std::string DisallowedNameReason(const WIN32_FIND_DATAW& entry) {
    for (const wchar_t* c = entry.cFileName; c < entry.cFileName + MAX_PATH && *c != 0; ++c) {
        if (*c < 0x20) return "the control character U+" + rtl::IntToHex(*c, 4);
        if (wcschr(L"*?<>\"|:\\/", *c) != nullptr) return "\"" + std::string(1, char(*c)) + "\"";
    }
    return {};
}

std::string DisallowedNameText(const std::string& what, const std::string& reason) {
    return what + " name holds " + reason + ", which Windows does not allow in names";
}

// The comparison form of a selected path: backslashes, ASCII lower case, no
// trailing delimiters. Positions match the path's own.
std::string CoverKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return key;
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(rtl::Utf8ToWide(path).c_str()); }

bool IsWalkedFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// "Basic" or "Advanced/..." for a target.
std::string TimestampModeName(const TTimestampProfile& target) {
    if (!target.Advanced) return "Basic";
    switch (target.List) {
        case tmNoChange: return "Advanced/NoChanges";
        case tmCreatedRow: return "Advanced/CreatedFromSystemTab";
        case tmModifiedRow: return "Advanced/ModifiedFromSystemTab";
        case tmAccessedRow: return "Advanced/AccessedFromSystemTab";
        case tmPhotoRow: return "Advanced/PhotoFromPhotoTab";
        case tmItemCreated: return "Advanced/CreatedFromItem";
        case tmItemModified: return "Advanced/ModifiedFromItem";
        case tmItemAccessed: return "Advanced/AccessedFromItem";
        case tmItemPhoto: return "Advanced/PhotoFromJPEG";
        case tmOffset: return "Advanced/Offset";
        case tmRandom: return "Advanced/Random";
        case tmNewestFile:
        case tmNewestFolder: return "Advanced/Newest";
        case tmOldestFile:
        case tmOldestFolder: return "Advanced/Oldest";
        case tmSequence: return "Advanced/Sequence";
        case tmNow: return "Advanced/Now";
        default: return "Advanced/Unknown(" + rtl::IntToStr(target.List) + ")";
    }
}

// A debug-log line of the item's dates.
void LogDateTimeValues(const std::string& label, const TItemData& item) {
    if (!IsDebugLogEnabled()) return;
    std::string line = label + " datetime values: created=" + FormatLogTimestamp(item.Created) +
                       ", modified=" + FormatLogTimestamp(item.Modified) +
                       ", accessed=" + FormatLogTimestamp(item.Accessed);
    if (item.HasExifDate) line += ", photo=" + FormatLogTimestamp(item.Photo);
    DebugLogInfo(line, "LogDateTimeValues");
}

// One folder whose entries are being walked: the folder item waits here
// until its entries are done, then it is processed itself.
struct TFolderFrame {
    enum TPhase { fpStart, fpEntry, fpNext, fpDeferred };

    std::unique_ptr<TItemData> Item;
    int32_t ScopeIndex = -1;
    std::string Folder;  // the folder's path ending in one delimiter
    std::optional<rtl::FolderEntries> Entries;
    TPhase Phase = fpStart;
    bool Ok = true;
    bool Vanished = false;  // a folder found below the selection, gone since it was listed
    // Reparse-point folders with their listed data, in search order.
    std::vector<std::pair<std::string, WIN32_FIND_DATAW>> Deferred;
    size_t NextDeferred = 0;
};

// One run over the selection. The walk keeps its open folders in a list
// rather than on the call stack, so tree depth is bounded by path length
// only.
class TRun {
public:
    TRun(TAppContext& context, const TRunHooks& hooks)
        : context_(context), hooks_(hooks), disk_(DiskApiOf(&context)) {}

    void ProcessPath(const std::string& path, int32_t scopeIndex) {
        StartItem(path, scopeIndex);
        Drain();
    }

private:
    bool CancelRequested() const { return context_.RunState == stCancelRequested; }
    void Pump() {
        if (hooks_.ProcessMessages) hooks_.ProcessMessages();
    }
    const TProcessProfile& Profile() const { return *context_.Profile; }

    // Loads an item, from `listed` when a folder listing reported it; a
    // folder to walk gets a frame, anything else is processed at once. True
    // when a frame was pushed.
    bool StartItem(const std::string& path, int32_t scopeIndex, const WIN32_FIND_DATAW* listed = nullptr) {
        DebugLogTrace(kProcessPath, [&] { return "Loading item: " + path; });
        if (listed != nullptr && !HasExactName(*listed)) {
            // The path would name another entry, or none: nothing is touched.
            DebugLogWarning(kInexactName + path, kProcessPath);
            RecordPathFailure(path, (listed->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
            return false;
        }
        if (listed != nullptr) {
            if (const std::string reason = DisallowedNameReason(*listed); !reason.empty()) {
                // No Windows call can name the entry: it is failed, not taken for gone.
                DebugLogWarning(DisallowedNameText("Item", reason) + "; item not processed: " + path, kProcessPath);
                RecordPathFailure(path, (listed->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
                return false;
            }
        }
        auto item = std::make_unique<TItemData>(&context_, &cache_);
        if (!(listed != nullptr ? item->ReadFromFindData(path, *listed) : item->Read(path))) {
            DebugLogWarning("Item disappeared before processing: " + path, kProcessPath);
            if (scopeIndex >= 0) RecordScopeFailure(path, scopeIndex);
            return false;
        }
        if (Profile().SubDir && !item->IsFile && !item->IsReparsePoint) {
            auto frame = std::make_unique<TFolderFrame>();
            frame->Folder = rtl::WithTrailingDelimiter(item->Path);
            frame->Item = std::move(item);
            frame->ScopeIndex = scopeIndex;
            frames_.push_back(std::move(frame));
            return true;
        }
        FinishItem(*item, scopeIndex);
        return false;
    }

    // Runs the open folders until none is left.
    void Drain() {
        while (!frames_.empty()) {
            TFolderFrame& frame = *frames_.back();
            if (!StepFolder(frame)) continue;  // a sub-folder was opened
            std::unique_ptr<TItemData> item = std::move(frame.Item);
            const int32_t scopeIndex = frame.ScopeIndex;
            const bool ok = frame.Ok;
            const bool vanished = frame.Vanished;
            frames_.pop_back();
            if (vanished)
                LogVanished(*item);
            else if (ok)
                FinishItem(*item, scopeIndex);
            else
                RecordItemFailure(*item);
        }
    }

    // Walks the folder's entries until one of them opens a sub-folder
    // (False) or the folder is done (True, its result in `Ok`).
    bool StepFolder(TFolderFrame& f) {
        for (;;) {
            switch (f.Phase) {
                case TFolderFrame::fpStart: {
                    DebugLogTrace(kScanFolder, [&] { return "Recursing directory: " + f.Item->Path; });
                    f.Entries.emplace(f.Folder, disk_);
                    if (f.Entries->OpenFailed()) {
                        if (f.ScopeIndex < 0 && DiskItemVanished(&context_, f.Item->Path)) {
                            f.Vanished = true;
                            return true;
                        }
                        DebugLogWarning("Unable to enumerate folder: " + f.Item->Path, kScanFolder);
                        f.Ok = false;
                        return true;
                    }
                    if (f.Entries->AtEnd()) return EndOfListing(f);  // an empty folder
                    f.Phase = TFolderFrame::fpEntry;
                    break;
                }
                case TFolderFrame::fpEntry: {
                    Pump();
                    if (CancelRequested()) return EndEnumeration(f);
                    f.Phase = TFolderFrame::fpNext;
                    const WIN32_FIND_DATAW& entry = f.Entries->Entry();
                    cache_.SetFolderVolume(f.Folder, f.Item->IsNtfs);
                    const DWORD attributes = entry.dwFileAttributes;
                    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                    std::string path = f.Folder + f.Entries->Name();
                    if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                        DebugLogTrace(kScanFolder, [&] { return "Deferred symbolic link: " + path; });
                        f.Deferred.emplace_back(std::move(path), entry);
                    } else if (!directory ? Profile().ProcessFiles() : Profile().SubDir) {
                        if (StartItem(path, -1, &entry)) return false;
                    }
                    break;
                }
                case TFolderFrame::fpNext: {
                    if (CancelRequested()) return EndEnumeration(f);
                    f.Entries->Next();
                    if (f.Entries->AtEnd()) return EndOfListing(f);
                    f.Phase = TFolderFrame::fpEntry;
                    break;
                }
                case TFolderFrame::fpDeferred: {
                    while (f.NextDeferred < f.Deferred.size()) {
                        Pump();
                        if (CancelRequested()) return true;
                        const auto& [listedPath, listed] = f.Deferred[f.NextDeferred++];
                        cache_.SetFolderVolume(f.Folder, f.Item->IsNtfs);
                        if (StartItem(std::string(rtl::WithoutTrailingDelimiter(listedPath)), -1, &listed)) return false;
                    }
                    return true;
                }
            }
        }
    }

    // The listing ended by itself: a broken-off one fails the folder.
    bool EndOfListing(TFolderFrame& f) {
        if (!f.Entries->Ok()) {
            f.Ok = false;
            DebugLogWarning("Folder enumeration failed: " + f.Item->Path, kScanFolder);
        }
        return EndEnumeration(f);
    }

    // After the last entry: the deferred reparse points come next, unless
    // the walk failed, was cancelled or changes nothing.
    bool EndEnumeration(TFolderFrame& f) {
        f.Entries.reset();
        if (!f.Ok) return true;
        if (CancelRequested()) {
            DebugLogWarning("Processing cancellation detected while recursing: " + f.Item->Path, kScanFolder);
            return true;
        }
        if (f.Deferred.empty()) return true;
        if (!Profile().NeedsItemUpdate(context_.AllOnNtfs)) {
            DebugLogInfo("Skipping symbolic links because no item update is required", kScanFolder);
            return true;
        }
        DebugLogTrace(kScanFolder,
                  [&] { return "Processing symbolic links: count=" + rtl::IntToStr(int64_t(f.Deferred.size())); });
        f.Phase = TFolderFrame::fpDeferred;
        return StepFolder(f);
    }

    // An entry found below the selection that is gone since its folder was
    // listed: only logged.
    void LogVanished(const TItemData& item) {
        DebugLogWarning("Item disappeared before processing: " + item.Path, kProcessPath);
    }

    // The listing reported an entry found below the selection; it is looked
    // at again only when nothing the item did on disk showed it is there.
    bool ListedEntryVanished(const TItemData& item, int32_t scopeIndex) {
        if (scopeIndex >= 0 || !DiskItemVanished(&context_, item.OriginalPath)) return false;
        LogVanished(item);
        return true;
    }

    // The item's own part of the walk, after its entries.
    void FinishItem(TItemData& item, int32_t scopeIndex) {
        if (CancelRequested()) return;
        if (item.IsFile ? !Profile().ProcessFiles() : !Profile().ProcessFolders()) return;
        DebugLogTrace(kProcessPath,
                  [&] { return "Processing item: " + item.Path + ", is file=" + rtl::BoolText(item.IsFile); });
        Pump();
        if (CancelRequested()) {
            DebugLogWarning("Item processing skipped after cancellation: " + item.Path, kProcessPath);
            return;
        }
        if (!item.MatchesFilters()) {
            if (ListedEntryVanished(item, scopeIndex)) return;
            DebugLogTrace(kProcessPath, [&] { return "Item excluded by filters: " + item.Path; });
            context_.Result->CountExcluded(item.IsFile);
            return;
        }
        context_.ResetLogData();
        RecordBefore(item);
        LogDateTimeValues("Original", item);
        if (!item.IsFile && !item.IsReparsePoint && Profile().NeedsLeafScan(context_.Scope->FolderCount) &&
            !ScanLeafFolder(item)) {
            RecordItemFailure(item);
            return;
        }
        if (CancelRequested()) {
            DebugLogWarning("Item write skipped after cancellation: " + item.Path, kProcessPath);
            return;
        }

        DebugLogTrace(kProcessPath, [&] { return "Applying profile to item: " + item.Path; });
        const bool applied = ApplyProfile(item);
        LogDateTimeValues("Requested", item);
        bool success = false;
        // A write that reached the item proved it was still there.
        bool reached = false;
        if (!applied) {
            DebugLogWarning("Item modification rejected before disk write: " + item.Path, kProcessPath);
        } else if (IsWriteSuppressed(&context_)) {
            DebugLogTrace(kProcessPath, [&] { return "Disk write suppressed by simulation/safety mode: " + item.Path; });
            // A time stamp the clock skips fails here as its write would.
            success = !Profile().DateTime.AnySystemTargetActive() || TimestampsConvert(item);
        } else {
            TItemWriteOutcome outcome;
            success = WriteItem(item, hooks_.PhotoWriter, &outcome);
            reached = outcome.Reached;
            if (!outcome.ContentSavedAs.empty())
                context_.LogData.ContentSavedAs = ApplyLongPathPrefix(outcome.ContentSavedAs, false);
            context_.LogData.RollbackIncomplete = outcome.RolledBack && !outcome.RollbackComplete;
        }
        if (!reached && ListedEntryVanished(item, scopeIndex)) return;
        context_.LogData.Success = success;
        context_.Result->CountProcessed(item.IsFile, success);
        DebugLogTrace(kProcessPath,
                  [&] { return "Item processing result: " + item.Path + ", success=" + rtl::BoolText(success); });
        if (success)
            context_.RecordLogData(1, item.Path, item.Attributes, item.Created, item.Modified, item.Accessed,
                                   item.Photo, item.IsFile && item.HasExifDate && item.PhotoChanged,
                                   IsPlainFile(item));
        context_.NotifyLogData();
    }

    void RecordBefore(const TItemData& item) {
        context_.RecordLogData(0, item.Path, item.Attributes, item.Created, item.Modified, item.Accessed, item.Photo,
                               item.IsFile && item.HasExifDate, IsPlainFile(item));
    }

    // A file that is no reparse point: its report row needs no look at the
    // disk to tell it from a folder.
    static bool IsPlainFile(const TItemData& item) { return item.IsFile && !item.IsReparsePoint; }

    // A folder whose scan failed.
    void RecordItemFailure(const TItemData& item) {
        context_.ResetLogData();
        RecordBefore(item);
        context_.LogData.Success = false;
        context_.Result->CountProcessed(item.IsFile, false);
        context_.NotifyLogData();
    }

    // A selected item that cannot be read.
    void RecordScopeFailure(const std::string& path, int32_t scopeIndex) {
        RecordPathFailure(path, context_.Scope->IsFile(scopeIndex));
    }

    // A failed item known by its path only.
    void RecordPathFailure(const std::string& path, bool isFile) {
        const std::string shown = ApplyLongPathPrefix(path, false);
        context_.ResetLogData();
        TLogData& row = context_.LogData;
        row.IsFolder = !isFile;
        if (isFile) {
            const size_t cut = shown.find_last_of("\\/");
            row.FolderBefore = cut == std::string::npos ? std::string() : shown.substr(0, cut + 1);
            row.FileNameBefore = cut == std::string::npos ? shown : shown.substr(cut + 1);
        } else {
            row.FolderBefore = shown;
        }
        context_.Result->CountProcessed(isFile, false);
        context_.NotifyLogData();
    }

    // The newest and oldest dates of the folder's direct entries that pass
    // the filters.
    bool ScanLeafFolder(const TItemData& folderItem) {
        const std::string& folderPath = folderItem.Path;
        DebugLogTrace(kScanLeafFolder,
                  [&] { return "Scanning leaf folder items for oldest/newest mode: " + folderPath; });
        bool result = true;
        context_.Result->ClearRanges();
        const std::string folder = rtl::WithTrailingDelimiter(folderPath);
        rtl::FolderEntries entries(folder, disk_);
        if (entries.OpenFailed()) {
            DebugLogWarning("Unable to enumerate leaf folder: " + folderPath, kScanLeafFolder);
            return false;
        }
        // One item object serves every entry: each read starts afresh, from
        // what the listing reported.
        TItemData leaf(&context_, &cache_);
        for (const WIN32_FIND_DATAW& entry : entries) {
            Pump();
            if (CancelRequested()) return result;
            const std::string path = folder + entries.Name();
            cache_.SetFolderVolume(folder, folderItem.IsNtfs);
            if (!HasExactName(entry)) {
                result = false;
                DebugLogWarning("Leaf item name cannot be represented exactly: " + path, kScanLeafFolder);
            } else if (const std::string reason = DisallowedNameReason(entry); !reason.empty()) {
                result = false;
                DebugLogWarning(DisallowedNameText("Leaf item", reason) + ": " + path, kScanLeafFolder);
            } else if (DiskItemVanished(&context_, path) || !leaf.ReadFromFindData(path, entry)) {
                result = false;
                DebugLogWarning("Leaf item disappeared before processing: " + path, kScanLeafFolder);
            } else if (leaf.MatchesFilters()) {
                DebugLogTrace(kScanLeafFolder, [&] { return "Leaf item matched filter: " + path; });
                context_.Result->AddLeafItem(leaf.IsFile, leaf.Created, leaf.Modified, leaf.Accessed,
                                             {leaf.CreatedFileTime, leaf.ModifiedFileTime, leaf.AccessedFileTime});
            }
        }
        if (!entries.Ok()) {
            result = false;
            DebugLogWarning("Leaf folder enumeration failed: " + folderPath, kScanLeafFolder);
        }
        return result;
    }

    TAppContext& context_;
    const TRunHooks& hooks_;
    TDiskApi& disk_;
    TItemCache cache_;
    std::vector<std::unique_ptr<TFolderFrame>> frames_;
};

// The six attribute actions as "RHASCI" letters, "-" and "o".
std::string AttributeActionText(const TProcessProfile& p) {
    const struct {
        int32_t state;
        char letter;
    } actions[] = {{p.ReadOnly, 'R'}, {p.Hidden, 'H'}, {p.Archive, 'A'},
                   {p.System, 'S'},   {p.Compress, 'C'}, {p.Index, 'I'}};
    std::string text;
    for (const auto& a : actions) text += a.state == asSet ? a.letter : a.state == asClear ? '-' : 'o';
    return text;
}

const char* TargetName(TProcessTarget target) {
    switch (target) {
        case ptFiles: return "ptFiles";
        case ptFolders: return "ptFolders";
        default: return "ptAll";
    }
}

std::string Num(int64_t value) { return rtl::IntToStr(value); }

}  // namespace

// ---------------------------------------------------------------------------

std::vector<bool> CoveredSelectionItems(const TAppContext& context) {
    const std::vector<std::string>& paths = context.Scope->Paths;
    std::vector<bool> covered(paths.size(), false);
    if (!context.Profile->SubDir || paths.size() < 2) return covered;

    // The selected folders a recursive walk enters.
    std::set<std::string, std::less<>> roots;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!context.Scope->IsFileFlags[i] && IsWalkedFolder(AttributesOf(paths[i]))) roots.insert(CoverKey(paths[i]));
    if (roots.empty()) return covered;

    // Reparse-point tests of folders between a root and an item, shared by
    // the items below them.
    std::unordered_map<std::string, bool> reparse;
    auto isReparsePoint = [&](const std::string& path, const std::string& key) {
        auto it = reparse.find(key);
        if (it == reparse.end()) {
            const DWORD attributes = AttributesOf(path);
            it = reparse
                     .emplace(key, attributes != INVALID_FILE_ATTRIBUTES &&
                                       (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                     .first;
        }
        return it->second;
    };

    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string key = CoverKey(paths[i]);
        const std::string_view view(key);
        // The nearest selected folder above the item.
        size_t root = std::string::npos;
        for (size_t cut = view.rfind('\\'); cut != std::string::npos && cut > 0; cut = view.rfind('\\', cut - 1)) {
            if (roots.find(view.substr(0, cut)) != roots.end()) {
                root = cut;
                break;
            }
        }
        if (root == std::string::npos) continue;
        // The walk never enters a reparse point on the way down.
        bool reached = true;
        for (size_t cut = view.find('\\', root + 1); reached && cut != std::string::npos;
             cut = view.find('\\', cut + 1))
            reached = !isReparsePoint(paths[i].substr(0, cut), key.substr(0, cut));
        covered[i] = reached;
    }
    return covered;
}

void ProcessSelection(TAppContext* context, const TRunHooks& hooks) {
    if (context == nullptr) throw rtl::Exception("ProcessSelection requires an application context");
    DebugLogInfo("Processing coordinator starting", kProcessSelection);
    LogRunConfiguration(*context);
    context->BeginProcessingRun();
    context->ResetLogData();
    context->NotifyLogData();
    context->RunState = stRunning;

    const std::vector<bool> covered = CoveredSelectionItems(*context);
    const std::vector<std::string>& paths = context->Scope->Paths;
    TRun run(*context, hooks);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (hooks.ProcessMessages) hooks.ProcessMessages();
        if (context->RunState == stCancelRequested) break;
        if (covered[i]) {
            DebugLogTrace(kProcessSelection,
                      [&] { return "Skipping selection item covered by a recursive root: " + paths[i]; });
            continue;
        }
        DebugLogTrace(kProcessSelection, [&] {
            return "Processing selected item " + Num(int64_t(i) + 1) + "/" + Num(int64_t(paths.size()));
        });
        run.ProcessPath(paths[i], int32_t(i));
        if (context->RunState == stCancelRequested) break;
    }

    const bool cancelled = context->RunState == stCancelRequested;
    if (cancelled) DebugLogWarning("Processing coordinator stopping after cancellation", kProcessSelection);
    context->RunState = stFinishing;
    context->Result->FinishRun(cancelled);
    context->NotifyLogData();
    if (!cancelled) {
        DebugLogInfo("Processing coordinator finished successfully", kProcessSelection);
        context->RunState = stFinished;
    } else {
        DebugLogWarning("Processing coordinator finished with cancellation", kProcessSelection);
        context->RunState = stCancelled;
    }
}

// ---------------------------------------------------------------------------
// Log lines

void LogTimestampTarget(const std::string& label, const TTimestampProfile& target) {
    if (!IsDebugLogEnabled()) return;
    if (target.Advanced || target.Date || target.Time)
        DebugLogInfo(label + "=" + TimestampModeName(target) + " (date=" + rtl::BoolText(target.Date) +
                         ", time=" + rtl::BoolText(target.Time) + ")",
                     "LogTimestampTarget");
    else
        DebugLogInfo(label + "=disabled", "LogTimestampTarget");
}

void LogRunConfiguration(const TAppContext& context) {
    if (!IsDebugLogEnabled()) return;
    const std::string& r = kLogRunConfiguration;
    const TProcessProfile& p = *context.Profile;
    const TDateTimeProfile& dt = p.DateTime;
    DebugLogInfo(std::string("Run configuration -- process target=") + TargetName(p.ProcessTarget) +
                     ", recurse subfolders=" + rtl::BoolText(p.SubDir) + ", simulation=" + rtl::BoolText(p.Simulate),
                 r);
    DebugLogInfo("Run configuration -- attributes: " + AttributeActionText(p) + " (+ set, - clear, o no change)", r);
    if (!dt.Enabled) {
        DebugLogInfo("Run configuration -- date/time changes disabled", r);
    } else {
        LogTimestampTarget("created", dt.Created);
        LogTimestampTarget("modified", dt.Modified);
        LogTimestampTarget("accessed", dt.Accessed);
        LogTimestampTarget("photo", dt.Photo);
        DebugLogInfo(std::string("Run configuration -- mask: day=") + rtl::BoolText(dt.MaskDay) +
                         ", month=" + rtl::BoolText(dt.MaskMonth) + ", year=" + rtl::BoolText(dt.MaskYear) +
                         ", hour=" + rtl::BoolText(dt.MaskHour) + ", minute=" + rtl::BoolText(dt.MaskMinute) +
                         ", second=" + rtl::BoolText(dt.MaskSecond) +
                         " (True = this part is overwritten by the requested value; " +
                         "applies to every Advanced-mode target, since ApplyProfileDateMask ignores each "
                         "target's own " +
                         "Date/Time checkboxes)",
                     r);
        if (dt.Limit)
            DebugLogInfo("Run configuration -- limit: min=" +
                             FormatLogTimestamp(CombineDateTime(dt.LimitDateMin, dt.LimitTimeMin)) +
                             " (force=" + rtl::BoolText(dt.LimitMinForce) + "), max=" +
                             FormatLogTimestamp(CombineDateTime(dt.LimitDateMax, dt.LimitTimeMax)) +
                             " (force=" + rtl::BoolText(dt.LimitMaxForce) + ")",
                         r);
        else
            DebugLogInfo("Run configuration -- limit: Not used", r);
        auto uses = [&](int32_t mode) {
            for (const TTimestampProfile* t : {&dt.Created, &dt.Modified, &dt.Accessed, &dt.Photo})
                if (t->Advanced && t->List == mode) return true;
            return false;
        };
        if (uses(tmOffset))
            DebugLogInfo("Run configuration -- offset: day=" + Num(dt.OffsetDay) + ", month=" + Num(dt.OffsetMonth) +
                             ", year=" + Num(dt.OffsetYear) + ", hour=" + Num(dt.OffsetHour) +
                             ", minute=" + Num(dt.OffsetMinute) + ", second=" + Num(dt.OffsetSecond),
                         r);
        else
            DebugLogInfo("Run configuration -- offset: Not used", r);
        if (uses(tmSequence))
            DebugLogInfo("Run configuration -- sequence: start=" + FormatLogTimestamp(dt.SequenceValue) +
                             ", day=" + Num(dt.SequenceDay) + ", month=" + Num(dt.SequenceMonth) +
                             ", year=" + Num(dt.SequenceYear) + ", hour=" + Num(dt.SequenceHour) +
                             ", minute=" + Num(dt.SequenceMinute) + ", second=" + Num(dt.SequenceSecond),
                         r);
        else
            DebugLogInfo("Run configuration -- sequence: Not used", r);
        if (uses(tmRandom))
            DebugLogInfo("Run configuration -- random: date min=" + FormatLogTimestamp(dt.RandomDateMin) +
                             ", date max=" + FormatLogTimestamp(dt.RandomDateMax) +
                             ", time min=" + FormatLogTimestamp(dt.RandomTimeMin) +
                             ", time max=" + FormatLogTimestamp(dt.RandomTimeMax) +
                             ", strict=" + rtl::BoolText(dt.RandomStrict),
                         r);
        else
            DebugLogInfo("Run configuration -- random: Not used", r);
    }
    if (p.NameList == rmNoChange)
        DebugLogInfo("Run configuration -- rename: Not used", r);
    else
        DebugLogInfo("Run configuration -- rename: mode index=" + Num(p.NameList), r);
}
