#include "core/UDiskPrimitives.h"

#include <winioctl.h>

#include <cwchar>
#include <exception>
#include <string_view>

#include "core/UAppContext.h"
#include "core/UProfile.h"
#include "rtl/Format.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;

TDiskApi& ApiOf(const TAppContext* context) { return DiskApiOf(context); }

// A search mask that finds every name equal to `name` without regard to
// letter case, whether or not the folder matches names case-sensitively:
// each ASCII letter stands as "?" and each run of other characters (whose
// case the listing cannot fold) as "*"; the caller compares what it finds.
std::string AnyCaseMask(std::string_view name) {
    std::string mask;
    mask.reserve(name.size());
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            mask += '?';
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (mask.empty() || mask.back() != '*') mask += '*';
        } else {
            mask += c;
        }
    }
    return mask;
}

// The stored file time is the local time `value` to the second.
bool IsLocalValueOf(uint64_t fileTime, rtl::TDateTime value) {
    rtl::TDateTime local = 0;
    try {
        local = FileTimeToLocalDateTime(UInt64ToFileTime(fileTime));
    } catch (const std::exception&) {
        return false;
    }
    int ay, amo, ad, ah, ami, as, ams, by, bmo, bd, bh, bmi, bs, bms;
    rtl::DecodeDateTime(local, ay, amo, ad, ah, ami, as, ams);
    rtl::DecodeDateTime(value, by, bmo, bd, bh, bmi, bs, bms);
    return ay == by && amo == bmo && ad == bd && ah == bh && ami == bmi && as == bs;
}

}  // namespace

TDiskApi& DiskApiOf(const TAppContext* context) {
    return context != nullptr && context->DiskApi != nullptr ? *context->DiskApi : SystemDiskApi();
}

HANDLE TDiskApi::OpenItem(const std::string& path) {
    // 0x2200080: backup semantics (folders open too), the reparse point
    // itself rather than its target, normal attributes.
    return CreateFileW(rtl::Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool TDiskApi::SetAttributes(const std::string& path, uint32_t attributes) {
    return SetFileAttributesW(rtl::Utf8ToWide(path).c_str(), attributes) != FALSE;
}

bool TDiskApi::SetCompression(HANDLE handle, uint16_t format) {
    USHORT input = format;
    DWORD returned = 0;
    return DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &input, sizeof(input), nullptr, 0, &returned, nullptr) !=
           FALSE;
}

bool TDiskApi::SetDateTime(HANDLE handle, const FILETIME& creation, const FILETIME& lastAccess,
                           const FILETIME& lastWrite) {
    return SetFileTime(handle, &creation, &lastAccess, &lastWrite) != FALSE;
}

bool TDiskApi::RenameItem(const std::string& oldPath, const std::string& newPath) {
    return MoveFileW(rtl::Utf8ToWide(oldPath).c_str(), rtl::Utf8ToWide(newPath).c_str()) != FALSE;
}

bool TDiskApi::Exists(const std::string& path) {
    if (GetFileAttributesW(rtl::Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

uint32_t TDiskApi::LinkCount(const std::string& path) {
    const rtl::FileHandle file(CreateFileW(rtl::Utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.Get(), &info)) return 0;
    return info.nNumberOfLinks;
}

bool TDiskApi::MayTellCaseApart(const std::string& folder) {
    constexpr ULONG kCaseSensitiveDir = 0x1;  // FILE_CS_FLAG_CASE_SENSITIVE_DIR
    const rtl::FileHandle handle(CreateFileW(rtl::Utf8ToWide(folder).c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return true;
    FILE_CASE_SENSITIVE_INFO info{};
    if (GetFileInformationByHandleEx(handle.Get(), FileCaseSensitiveInfo, &info, sizeof info))
        return (info.Flags & kCaseSensitiveDir) != 0;
    // A file system that cannot say (FAT and exFAT among them) is known by name.
    wchar_t fileSystem[MAX_PATH + 1] = {};
    return !GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                          MAX_PATH + 1) ||
           FileSystemMayTellCaseApart(fileSystem);
}

bool FileSystemMayTellCaseApart(std::wstring_view fileSystem) {
    for (const std::wstring_view fat : {L"FAT", L"FAT32", L"exFAT"})
        if (CompareStringOrdinal(fileSystem.data(), int(fileSystem.size()), fat.data(), int(fat.size()), TRUE) ==
            CSTR_EQUAL)
            return false;
    return true;
}

TStreamApi& TDiskApi::Streams() { return SystemStreamApi(); }

TDiskApi& SystemDiskApi() {
    static TDiskApi api;
    return api;
}

bool IsWriteSuppressed(const TAppContext* context) {
    return context == nullptr || !context->Profile || context->Profile->Simulate;
}

TItemHandle DiskOpenItem(const TAppContext* context, const std::string& path) {
    constexpr const char* routine = "DiskOpenItem";
    if (IsWriteSuppressed(context)) {
        DebugLogTrace(routine, [&] { return "Open handle suppressed: " + path; });
        return TItemHandle(INVALID_HANDLE_VALUE);
    }
    DebugLogTrace(routine, [&] { return "Opening write handle: " + path; });
    TItemHandle handle(ApiOf(context).OpenItem(path));
    if (!handle.IsValid()) {
        DebugLogWarning("Opening write handle failed: " + path, routine);
        return TItemHandle(INVALID_HANDLE_VALUE);
    }
    DebugLogTrace(routine, [&] { return "Opening write handle succeeded: " + path; });
    return handle;
}

void CloseItemHandle(TItemHandle& handle) { handle.Reset(); }

bool DiskSetAttributes(const TAppContext* context, const std::string& path, uint32_t attributes) {
    constexpr const char* routine = "DiskSetAttributes";
    if (IsWriteSuppressed(context)) {
        DebugLogTrace(routine, [&] { return "Set attributes suppressed: " + path; });
        return true;
    }
    uint32_t value = attributes & SettableAttributeMask;
    if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
    DebugLogTrace(routine, [&] {
        return "Setting attributes: " + path + ", attributes=" + rtl::IntToStr(value) + " (" +
               AttributesToLetters(value) + ")";
    });
    const bool ok = ApiOf(context).SetAttributes(path, value);
    DebugLogTrace(routine, [&] { return "Set attributes result: " + path + ", success=" + rtl::BoolText(ok); });
    return ok;
}

bool DiskSetCompression(const TAppContext* context, const TItemHandle& handle, int32_t state) {
    constexpr const char* routine = "DiskSetCompression";
    if (IsWriteSuppressed(context)) {
        DebugLogTrace(routine, [] { return std::string("Compression change suppressed"); });
        return true;
    }
    DebugLogTrace(routine, [&] { return "Applying compression state=" + rtl::IntToStr(state); });
    bool ok = false;
    if (handle.IsValid() && (state == 0 || state == 1))
        ok = ApiOf(context).SetCompression(handle.Get(),
                                           state == 1 ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE);
    DebugLogTrace(routine, [&] { return std::string("Compression result=") + rtl::BoolText(ok); });
    return ok;
}

bool DiskSetDateTime(const TAppContext* context, const TItemHandle& handle, const FILETIME& creation,
                     const FILETIME& lastAccess, const FILETIME& lastWrite) {
    constexpr const char* routine = "DiskSetDateTime";
    if (IsWriteSuppressed(context)) {
        DebugLogTrace(routine, [] { return std::string("Set file datetime suppressed"); });
        return true;
    }
    DebugLogTrace(routine, [] { return std::string("Setting file datetime"); });
    const bool ok = handle.IsValid() && ApiOf(context).SetDateTime(handle.Get(), creation, lastAccess, lastWrite);
    DebugLogTrace(routine, [&] { return std::string("Set file datetime result=") + rtl::BoolText(ok); });
    return ok;
}

bool DiskRenameItem(const TAppContext* context, const std::string& oldPath, const std::string& newPath) {
    constexpr const char* routine = "DiskRenameItem";
    if (oldPath == newPath) {
        DebugLogTrace(routine, [&] { return "Rename not required: " + oldPath; });
        return true;
    }
    if (IsWriteSuppressed(context)) {
        DebugLogTrace(routine, [&] { return "Rename suppressed: " + oldPath + " -> " + newPath; });
        return true;
    }
    DebugLogTrace(routine, [&] { return "Renaming item: " + oldPath + " -> " + newPath; });
    const bool ok = ApiOf(context).RenameItem(oldPath, newPath);
    DebugLogTrace(routine, [&] { return std::string("Rename result=") + rtl::BoolText(ok); });
    return ok;
}

bool DiskItemVanished(const TAppContext* context, const std::string& path) { return !ApiOf(context).Exists(path); }

bool DiskHasCaseOnlySibling(const TAppContext* context, const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return false;
    const std::string folder = path.substr(0, cut + 1);
    // Most folders match names without regard to case: they need no listing.
    if (!ApiOf(context).MayTellCaseApart(folder)) return false;
    const std::string_view name = std::string_view(path).substr(cut + 1);
    const std::wstring wide = rtl::Utf8ToWide(name);
    rtl::FolderEntries entries(folder, ApiOf(context), AnyCaseMask(name));
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::wstring_view found(entry.cFileName, wcsnlen(entry.cFileName, MAX_PATH));
        if (found == wide) continue;
        if (CompareStringOrdinal(found.data(), int(found.size()), wide.data(), int(wide.size()), TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

bool IsCaseOnlyRename(const std::string& oldPath, const std::string& newPath) {
    if (oldPath == newPath) return false;
    const std::wstring a = rtl::Utf8ToWide(oldPath), b = rtl::Utf8ToWide(newPath);
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

bool DiskNameStoredAs(const TAppContext* context, const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return false;
    const std::string_view name = std::string_view(path).substr(cut + 1);
    const std::wstring wide = rtl::Utf8ToWide(name);
    rtl::FolderEntries entries(path.substr(0, cut + 1), ApiOf(context), name);
    for (const WIN32_FIND_DATAW& entry : entries)
        if (std::wstring_view(entry.cFileName, wcsnlen(entry.cFileName, MAX_PATH)) == wide) return true;
    return false;
}

uint64_t FileTimeToUInt64(const FILETIME& value) {
    return (uint64_t(value.dwHighDateTime) << 32) | value.dwLowDateTime;
}

FILETIME UInt64ToFileTime(uint64_t value) {
    FILETIME result;
    result.dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
    result.dwHighDateTime = DWORD(value >> 32);
    return result;
}

uint64_t KeepOriginalSubSecond(uint64_t requested, uint64_t original) {
    return requested / kTicksPerSecond * kTicksPerSecond + original % kTicksPerSecond;
}

bool EnsureWriteHandle(const TAppContext* context, const std::string& originalPath, uint32_t originalAttributes,
                       bool isFile, TItemHandle& handle, bool& readOnlyCleared) {
    if (isFile && (originalAttributes & FILE_ATTRIBUTE_READONLY) != 0 && !readOnlyCleared) {
        readOnlyCleared =
            DiskSetAttributes(context, originalPath, ApplyAttributeState(akReadOnly, asClear, originalAttributes));
        if (!readOnlyCleared) return false;
    }
    if (handle.IsAbsent()) handle = DiskOpenItem(context, originalPath);
    return handle.IsValid();
}

namespace {

// The file times WriteTimestamps writes; False, logged, when a requested
// local time does not convert.
bool PickFileTimes(const TAppContext* context, const TTimestampValues& values, FILETIME& creation,
                   FILETIME& lastAccess, FILETIME& lastWrite) {
    const TDateTimeProfile& dt = context->Profile->DateTime;
    bool converted = true;
    auto pick = [&](const TTimestampProfile& target, rtl::TDateTime requested, uint64_t asRead, uint64_t source) {
        if (!target.IsActive() || !converted) return asRead;
        try {
            if (source != 0 && IsLocalValueOf(source, requested)) return source;
            return KeepOriginalSubSecond(FileTimeToUInt64(LocalDateTimeToFileTime(requested)), asRead);
        } catch (const std::exception& e) {
            DebugLogWarning("Time stamp cannot be written: " + std::string(values.Path) + " (" +
                                FormatLogTimestamp(requested) + "): " + e.what(),
                            "WriteTimestamps");
            converted = false;
            return asRead;
        }
    };
    creation = UInt64ToFileTime(pick(dt.Created, values.Created, values.CreatedFileTime, values.CreatedSource));
    lastWrite = UInt64ToFileTime(pick(dt.Modified, values.Modified, values.ModifiedFileTime, values.ModifiedSource));
    lastAccess = UInt64ToFileTime(pick(dt.Accessed, values.Accessed, values.AccessedFileTime, values.AccessedSource));
    return converted;
}

}  // namespace

bool WriteTimestamps(const TAppContext* context, const TItemHandle& handle, const TTimestampValues& values) {
    if (IsWriteSuppressed(context)) return true;
    FILETIME creation, lastAccess, lastWrite;
    return PickFileTimes(context, values, creation, lastAccess, lastWrite) &&
           DiskSetDateTime(context, handle, creation, lastAccess, lastWrite);
}

bool TimestampsConvert(const TAppContext* context, const TTimestampValues& values) {
    if (context == nullptr || !context->Profile) return true;
    FILETIME creation, lastAccess, lastWrite;
    return PickFileTimes(context, values, creation, lastAccess, lastWrite);
}
