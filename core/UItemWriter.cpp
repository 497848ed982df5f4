#include "core/UItemWriter.h"

#include <memory>

#include "core/UAppContext.h"
#include "core/UDiskPrimitives.h"
#include "core/UItem.h"
#include "core/UPhotoDates.h"
#include "core/UProfile.h"
#include "rtl/StringUtils.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsFiles.h"

namespace {

const std::string kWrite = "Write";
const std::string kRestore = "RestoreOriginalState";

// One write and what its roll-back needs to know: the handle shared by
// compression and time stamps, and what each step changed.
struct TWriteState {
    TWriteState(TItemData& item, TPhotoDateWriter& photos) : Item(item), Photos(photos) {}

    TItemData& Item;
    TPhotoDateWriter& Photos;
    TItemHandle Handle;
    bool ReadOnlyCleared = false;
    bool CompressionChanged = false;
    bool TimestampsWritten = false;
    bool ExifStarted = false;
    bool Renamed = false;
    bool AttributesWritten = false;
    std::unique_ptr<TStreamList> Streams;  // read before the photo rewrite
    std::string OriginalNowAt;             // where a failed photo replace left the original
    TItemWriteOutcome Outcome;
};

bool RunSteps(TWriteState& s) {
    TItemData& item = s.Item;
    const TAppContext* context = item.Context;
    const TProcessProfile& profile = *context->Profile;
    bool result = true;
    // Opens the item's handle, clearing read-only first where needed.
    auto ensureHandle = [&] {
        const bool opened = EnsureWriteHandle(item, s.Handle, s.ReadOnlyCleared);
        s.Outcome.Reached = s.Outcome.Reached || opened || s.ReadOnlyCleared;
        return opened;
    };

    // A photo that cannot be replaced safely is refused before anything changes.
    if (item.IsFile && item.IsPhoto && item.PhotoChanged && !PhotoMayBeReplaced(item)) return false;

    // Compression.
    if (profile.Compress != asIgnored && (profile.Compress == asSet) != item.Compressed) {
        if (item.IsNtfs) {
            result = ensureHandle() && DiskSetCompression(context, s.Handle, profile.Compress);
            s.CompressionChanged = result;
        } else {
            DebugLogInfo("Compression skipped on non-NTFS item: " + item.OriginalPath, kWrite);
        }
        if (!result) {
            CloseItemHandle(s.Handle);
            return false;
        }
    }

    // Time stamps, on the handle compression may have opened.
    if (profile.DateTime.AnySystemTargetActive()) {
        result = ensureHandle() && WriteTimestamps(item, s.Handle);
        s.TimestampsWritten = result;
    }
    CloseItemHandle(s.Handle);
    DebugLogTrace(kWrite, [&] { return std::string("Filesystem changes result=") + rtl::BoolText(result); });
    if (!result) return false;

    // EXIF photo date.
    if (item.IsFile) {
        if (item.IsPhoto && item.PhotoChanged) {
            DebugLogInfo("Writing EXIF datetime: " + item.Path, kWrite);
            // Makes a read-only file writable and proves it opens for writing.
            result = ensureHandle();
            CloseItemHandle(s.Handle);
            if (result) {
                s.ExifStarted = true;
                result = WriteExifRestoreDateTime(item, s.Streams, s.Photos, &s.OriginalNowAt);
            }
        } else {
            DebugLogTrace(kWrite, [&] { return "No EXIF write required: " + item.Path; });
        }
        DebugLogTrace(kWrite, [&] { return std::string("EXIF changes result=") + rtl::BoolText(result); });
        if (!result) return false;
    }

    // New name.
    if (profile.NameList != rmNoChange) {
        result = DiskRenameItem(context, item.OriginalPath, item.Path);
        // A system may report a change of letter case only as done without
        // doing it: the name is read back.
        if (result && IsCaseOnlyRename(item.OriginalPath, item.Path) && !DiskNameStoredAs(context, item.Path)) {
            DebugLogWarning("Rename not done, the file system kept the old letter case: " + item.OriginalPath +
                                " -> " + item.Path,
                            kWrite);
            return false;
        }
        s.Renamed = result && item.OriginalPath != item.Path;
        s.Outcome.Reached = s.Outcome.Reached || s.Renamed;
        DebugLogTrace(kWrite, [&] { return std::string("Rename changes result=") + rtl::BoolText(result); });
        if (!result) return false;
    }

    // Attributes, last: they may set read-only again.
    if (s.ExifStarted || s.ReadOnlyCleared ||
        ((item.Attributes ^ item.OriginalAttributes) & ComparedAttributeMask) != 0) {
        result = DiskSetAttributes(context, item.Path, item.Attributes);
        s.Outcome.Reached = s.Outcome.Reached || result;
    } else {
        DebugLogTrace(kWrite, [&] { return "No attribute write required: " + item.Path; });
    }
    s.AttributesWritten = result;
    DebugLogTrace(kWrite, [&] { return std::string("Attribute changes result=") + rtl::BoolText(result); });
    return result;
}

// Puts back what the write changed, trying every part whatever fails.
void RestoreOriginalState(TWriteState& s) {
    TItemData& item = s.Item;
    const TAppContext* context = item.Context;
    DebugLogWarning("Item write did not complete; rolling back original state: " + item.OriginalPath, kRestore);
    s.Outcome.RolledBack = true;
    bool ok = true;
    std::string current = item.OriginalPath;

    if (s.Renamed && !DiskRenameItem(context, item.Path, item.OriginalPath)) {
        current = item.Path;
        ok = false;
    }
    // The photo is under another name: its times and attributes are put
    // back there, and the report names it.
    if (!s.OriginalNowAt.empty()) {
        DebugLogWarning("Original file is now " + s.OriginalNowAt + ": " + item.OriginalPath, kRestore);
        current = s.OriginalNowAt;
        s.Outcome.ContentSavedAs = s.OriginalNowAt;
        ok = false;
    }
    if (item.ExifRewritten) {
        try {
            if (!RestoreOriginalContent(item, current, s.Streams.get(), s.Photos, s.Outcome.ContentSavedAs))
                ok = false;
        } catch (const std::exception& e) {
            DebugLogError("Unable to restore original file content: " + current, &e, kRestore);
            ok = false;
        }
    }

    // Reading and replacing the photo touched its time stamps too.
    const bool restoreTimes = s.TimestampsWritten || s.ExifStarted;
    const bool restoreCompression = s.CompressionChanged && item.IsNtfs;
    if (restoreTimes || restoreCompression) {
        TItemHandle handle = DiskOpenItem(context, current);
        if (!handle.IsValid()) {
            ok = false;
        } else {
            if (restoreCompression && !DiskSetCompression(context, handle, item.Compressed ? 1 : 0)) ok = false;
            if (restoreTimes &&
                !DiskSetDateTime(context, handle, UInt64ToFileTime(item.CreatedFileTime),
                                 UInt64ToFileTime(item.AccessedFileTime), UInt64ToFileTime(item.ModifiedFileTime)))
                ok = false;
        }
        CloseItemHandle(handle);
    }

    if ((s.ReadOnlyCleared || item.ExifRewritten) && !DiskSetAttributes(context, current, item.OriginalAttributes))
        ok = false;

    s.Outcome.RollbackComplete = ok;
    if (ok)
        DebugLogInfo("Item rollback completed successfully: " + item.OriginalPath, kRestore);
    else
        DebugLogWarning("Unable to completely roll back item: " + item.OriginalPath, kRestore);
}

// The closing part of every write, also when a step raised.
void FinishWrite(TWriteState& s) {
    CloseItemHandle(s.Handle);
    if (!s.AttributesWritten) RestoreOriginalState(s);
    s.Item.ContentBackup.reset();
    s.Streams.reset();
}

}  // namespace

bool WriteItem(TItemData& item, TPhotoDateWriter* photoWriter, TItemWriteOutcome* outcome) {
    DebugLogTrace(kWrite, [&] { return "Writing item data: " + item.OriginalPath + " -> " + item.Path; });
    if (IsWriteSuppressed(item.Context)) {
        DebugLogTrace(kWrite, [&] { return "Item write suppressed: " + item.OriginalPath; });
        if (outcome != nullptr) *outcome = TItemWriteOutcome();
        return true;
    }
    TWriteState state(item, photoWriter != nullptr ? *photoWriter : SystemPhotoDateWriter());
    bool result = false;
    try {
        result = RunSteps(state);
    } catch (...) {
        FinishWrite(state);
        if (outcome != nullptr) *outcome = state.Outcome;
        throw;
    }
    FinishWrite(state);
    if (outcome != nullptr) *outcome = state.Outcome;
    return result;
}
