#pragma once
// The only code that changes anything on disk: open a write handle, set
// attributes, set compression, set the three time stamps, rename. Each logs
// what it does and, while writes are suppressed (simulation on, or no
// context), does nothing but report success; the opener then gives no handle.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/win/FolderEntries.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsFiles.h"

class TAppContext;

// The bits handed to SetFileAttributesW.
constexpr uint32_t SettableAttributeMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
static_assert(SettableAttributeMask == 0x3127);
// The bits whose change makes the writer set attributes.
constexpr uint32_t ComparedAttributeMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
static_assert(ComparedAttributeMask == 0x2027);

// An item's write handle: absent (not opened yet), invalid (the open failed
// or was suppressed) or open. Closes an open handle when it goes.
class TItemHandle {
public:
    TItemHandle() noexcept = default;
    // A handle given by an open attempt: INVALID_HANDLE_VALUE marks it failed.
    explicit TItemHandle(HANDLE handle) noexcept : tried_(true), file_(handle) {}

    bool IsAbsent() const noexcept { return !tried_; }
    bool IsValid() const noexcept { return file_.IsValid(); }
    HANDLE Get() const noexcept { return file_.Get(); }
    // Closes an open handle and makes the variable absent.
    void Reset() noexcept {
        file_.Reset();
        tried_ = false;
    }

private:
    bool tried_ = false;
    rtl::FileHandle file_;
};

// The Windows calls behind the primitives, the folder listings of a run and
// the stream routines. The base class makes the real calls; a test derives
// from it to make any one of them fail or report something else. Paths are
// UTF-8.
class TDiskApi : public rtl::FolderLister {
public:
    // CreateFileW for reading and writing, sharing reading, with backup
    // semantics and the reparse point itself; INVALID_HANDLE_VALUE on failure.
    virtual HANDLE OpenItem(const std::string& path);
    virtual bool SetAttributes(const std::string& path, uint32_t attributes);
    // FSCTL_SET_COMPRESSION with the given COMPRESSION_FORMAT_* value.
    virtual bool SetCompression(HANDLE handle, uint16_t format);
    virtual bool SetDateTime(HANDLE handle, const FILETIME& creation, const FILETIME& lastAccess,
                             const FILETIME& lastWrite);
    // MoveFileW; a change of letter case only is a real rename.
    virtual bool RenameItem(const std::string& oldPath, const std::string& newPath);
    // False when the path, or a folder on it, is not there (GetFileAttributesW).
    virtual bool Exists(const std::string& path);
    // The number of names the file has (hard links); 0 when Windows cannot say.
    virtual uint32_t LinkCount(const std::string& path);
    // False when Windows says the folder matches names without regard to
    // letter case (so no two of its names differ in case only).
    virtual bool MayTellCaseApart(const std::string& folder);
    // Where the stream routines read and write a file's named streams.
    virtual TStreamApi& Streams();
};

// False for a file system (as the volume names it) whose folders never hold
// two names that differ in letter case only: FAT, FAT32 and exFAT.
bool FileSystemMayTellCaseApart(std::wstring_view fileSystem);

// The real calls, used while a context names no other.
TDiskApi& SystemDiskApi();

// True when there is no context or its profile simulates.
bool IsWriteSuppressed(const TAppContext* context);

TItemHandle DiskOpenItem(const TAppContext* context, const std::string& path);
void CloseItemHandle(TItemHandle& handle);
bool DiskSetAttributes(const TAppContext* context, const std::string& path, uint32_t attributes);
// `state` 0 uncompresses, 1 compresses; anything else fails.
bool DiskSetCompression(const TAppContext* context, const TItemHandle& handle, int32_t state);
bool DiskSetDateTime(const TAppContext* context, const TItemHandle& handle, const FILETIME& creation,
                     const FILETIME& lastAccess, const FILETIME& lastWrite);
// Equal names (case counts) need no rename and succeed at once.
bool DiskRenameItem(const TAppContext* context, const std::string& oldPath, const std::string& newPath);

// The Windows calls a context names (the real ones when it names none).
TDiskApi& DiskApiOf(const TAppContext* context);
// True when the item at `path` is gone: the path, or a folder on it, is not
// there any more.
bool DiskItemVanished(const TAppContext* context, const std::string& path);
// True when the folder of `path` holds another entry whose name equals the
// path's last component without regard to letter case. Only a folder that
// may tell case apart is listed.
bool DiskHasCaseOnlySibling(const TAppContext* context, const std::string& path);

// True when `newPath` differs from `oldPath` in the letter case of its last
// component only.
bool IsCaseOnlyRename(const std::string& oldPath, const std::string& newPath);
// True when the folder of `path` holds an entry stored under exactly the
// path's last component (letter case counts).
bool DiskNameStoredAs(const TAppContext* context, const std::string& path);

// FILETIME as one 64-bit count of 100-ns units, and back.
uint64_t FileTimeToUInt64(const FILETIME& value);
FILETIME UInt64ToFileTime(uint64_t value);
inline uint64_t FileTimeValue(const FILETIME& value) { return FileTimeToUInt64(value); }
inline uint64_t FileTimeValue(uint64_t value) { return value; }

// The whole seconds of `requested` with the sub-second part of `original`.
uint64_t KeepOriginalSubSecond(uint64_t requested, uint64_t original);

// Makes a read-only file writable once (`readOnlyCleared` records it; folders
// are never touched) and opens the item when the handle is still absent.
// True when the handle is open.
bool EnsureWriteHandle(const TAppContext* context, const std::string& originalPath, uint32_t originalAttributes,
                       bool isFile, TItemHandle& handle, bool& readOnlyCleared);

// The three requested local times of an item, its file times as read and,
// for each requested time, the stored file time it was copied from or kept
// as (0 when none).
struct TTimestampValues {
    rtl::TDateTime Created = 0;
    rtl::TDateTime Modified = 0;
    rtl::TDateTime Accessed = 0;
    uint64_t CreatedFileTime = 0;
    uint64_t ModifiedFileTime = 0;
    uint64_t AccessedFileTime = 0;
    uint64_t CreatedSource = 0;
    uint64_t ModifiedSource = 0;
    uint64_t AccessedSource = 0;
    std::string_view Path;  // for the log
};

// Writes the three time stamps: for each active created, modified or
// accessed target the source file time itself when the requested time is its
// local value (so a copy or a kept value is exact, also in the hour repeated
// in autumn), else the requested time with the sub-second part read from
// disk; for the others the file time as read. A local time Windows refuses
// to convert (one the clock skips) is logged and gives False.
bool WriteTimestamps(const TAppContext* context, const TItemHandle& handle, const TTimestampValues& values);
// What WriteTimestamps would write converts (also in a simulation, which
// writes nothing); a refused time is logged as there.
bool TimestampsConvert(const TAppContext* context, const TTimestampValues& values);

// The same for an item record with the fields `Context`, `OriginalPath`,
// `OriginalAttributes`, `IsFile`, `Created`, `Modified`, `Accessed`, the
// three `...FileTime` fields (FILETIME or 64-bit counts) and the three
// `...Source` fields.
template <class TItem>
bool EnsureWriteHandle(const TItem& item, TItemHandle& handle, bool& readOnlyCleared) {
    return EnsureWriteHandle(item.Context, item.OriginalPath, item.OriginalAttributes, item.IsFile, handle,
                             readOnlyCleared);
}

template <class TItem>
TTimestampValues TimestampValuesOf(const TItem& item) {
    TTimestampValues values;
    values.Created = item.Created;
    values.Modified = item.Modified;
    values.Accessed = item.Accessed;
    values.CreatedFileTime = FileTimeValue(item.CreatedFileTime);
    values.ModifiedFileTime = FileTimeValue(item.ModifiedFileTime);
    values.AccessedFileTime = FileTimeValue(item.AccessedFileTime);
    values.CreatedSource = item.CreatedSource;
    values.ModifiedSource = item.ModifiedSource;
    values.AccessedSource = item.AccessedSource;
    values.Path = item.OriginalPath;
    return values;
}

template <class TItem>
bool WriteTimestamps(const TItem& item, const TItemHandle& handle) {
    return WriteTimestamps(item.Context, handle, TimestampValuesOf(item));
}

template <class TItem>
bool TimestampsConvert(const TItem& item) {
    return TimestampsConvert(item.Context, TimestampValuesOf(item));
}
