#include "rtl/FileIO.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/FileIOFaults.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"
#include "rtl/win/ReadHandle.h"

namespace rtl {

namespace {

// Full path with the long-path prefix ("\\?\" or "\\?\UNC\").
std::wstring LongPath(const std::string& path) {
    std::wstring w = Utf8ToWide(path);
    if (w.rfind(L"\\\\?\\", 0) == 0) return w;
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n != 0) {
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
        if (n != 0 && n < full.size()) {
            full.resize(n);
            w = std::move(full);
        }
    }
    if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}

TFileResult Fail(TFileStep step, unsigned long code, std::string_view what, const std::string& path) {
    TFileResult r;
    r.Ok = false;
    r.ErrorCode = code;
    r.Step = step;
    r.Message = Format("%s \"%s\": %s", {what, path, SysErrorMessage(code)});
    return r;
}

TFileResult FailLast(TFileStep step, std::string_view what, const std::string& path) {
    return Fail(step, GetLastError(), what, path);
}

// A short name in the original's folder (so a long file name cannot push it
// past the name limit), different on every attempt.
std::wstring UniqueSibling(const std::wstring& full, const wchar_t* tag, unsigned attempt) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const uint64_t stamp = uint64_t(counter.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 40) ^ (uint64_t(attempt) << 20);
    const size_t slash = full.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
    return folder + tag + Utf8ToWide(IntToHex(stamp & 0xFFFFFFFFFFFFull, 12)) + L".tmp";
}

// SetFileAttributesW with "normal" spelled the one way it accepts.
bool SetAttributes(const std::wstring& name, DWORD attrs) {
    attrs &= ~DWORD(FILE_ATTRIBUTE_NORMAL);
    return SetFileAttributesW(name.c_str(), attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs) != FALSE;
}

bool Exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Leaves the folder as it was before the replace began: the temporary file
// gone and the original's read-only flag back.
void Restore(const std::wstring& full, const std::wstring& temp, DWORD attrs, bool clearedReadOnly) {
    if (!temp.empty()) {
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
    }
    if (clearedReadOnly) SetAttributes(full, attrs);
}

// A long path without its prefix, as UTF-8.
std::string PlainPath(const std::wstring& full) {
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) return WideToUtf8(L"\\\\" + full.substr(8));
    if (full.rfind(L"\\\\?\\", 0) == 0) return WideToUtf8(full.substr(4));
    return WideToUtf8(full);
}

// Puts the original back from the backup name where the replace left it;
// the failure of the replace (code), naming where the original now is when
// it cannot be moved back.
TFileResult MoveBackAndFail(const std::wstring& full, const std::wstring& backup, DWORD code,
                            const std::string& path, bool failMoveBack) {
    TFileResult r = Fail(TFileStep::fsReplace, code, "Cannot replace", path);
    if (Exists(full) || !Exists(backup)) return r;
    if (!failMoveBack && MoveFileExW(backup.c_str(), full.c_str(), MOVEFILE_WRITE_THROUGH)) return r;
    r.OriginalNowAt = PlainPath(backup);
    r.Message += Format(" The original file is now \"%s\".", {r.OriginalNowAt});
    return r;
}

// The name of the entry at `full` as the folder stores it; empty when none.
std::wstring StoredName(const std::wstring& full) {
    WIN32_FIND_DATAW found{};
    const FindHandle search(FindFirstFileExW(full.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return {};
    return std::wstring(found.cFileName, wcsnlen(found.cFileName, MAX_PATH));
}

// The replace is done only when the entry at `full` has the name stored
// before or the name as given (so it is no other entry the system matched
// without regard to case) and holds the new content: its size and its first
// bytes.
bool HoldsNewContent(const std::wstring& full, const std::wstring& storedName,
                     std::span<const std::span<const uint8_t>> parts) {
    constexpr size_t kCompared = 64 * 1024;
    const std::wstring now = StoredName(full);
    if (now.empty() || (now != storedName && now != full.substr(full.find_last_of(L'\\') + 1))) return false;
    uint64_t total = 0;
    std::vector<uint8_t> head;
    for (const std::span<const uint8_t> part : parts) {
        total += part.size();
        const size_t take = std::min(part.size(), kCompared - head.size());
        head.insert(head.end(), part.begin(), part.begin() + ptrdiff_t(take));
    }
    const FileHandle file(OpenForReading(full, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size) || uint64_t(size.QuadPart) != total) return false;
    std::vector<uint8_t> read(head.size());
    size_t done = 0;
    while (done < read.size()) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), read.data() + done, DWORD(read.size() - done), &got, nullptr) || got == 0) return false;
        done += got;
    }
    return read == head;
}

bool IsFallbackError(DWORD code) {
    switch (code) {
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return true;
        default:
            return false;
    }
}

}  // namespace

HANDLE OpenForReading(const std::wstring& path, DWORD share, DWORD flags) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return h;
        return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    }
    const FILETIME keepAccessTime{0xFFFFFFFF, 0xFFFFFFFF};
    SetFileTime(h, nullptr, &keepAccessTime, nullptr);
    return h;
}

TFileResult TFileHeadReader::Open(const std::string& path) {
    Close();
    Bytes.clear();
    FileSize = 0;
    LastWriteTime = 0;
    AtEnd = false;
    path_ = path;
    const HANDLE h =
        OpenForReading(LongPath(path), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) return FailLast(TFileStep::fsOpen, "Cannot open", path);
    handle_ = reinterpret_cast<intptr_t>(h);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const DWORD code = GetLastError();
        Close();
        return Fail(TFileStep::fsRead, code, "Cannot read", path);
    }
    FileSize = size.QuadPart;
    FILETIME written{}, local{};
    SYSTEMTIME st{};
    if (GetFileTime(h, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
        FileTimeToSystemTime(&local, &st))
        TryEncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds,
                          LastWriteTime);
    return {};
}

TFileResult TFileHeadReader::ReadTo(size_t size) {
    if (handle_ == -1) return Fail(TFileStep::fsRead, ERROR_INVALID_HANDLE, "Cannot read", path_);
    size_t done = Bytes.size();
    if (AtEnd || size <= done) return {};
    Bytes.resize(size);
    while (done < size) {
        const DWORD want = DWORD(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), Bytes.data() + done, want, &got, nullptr)) {
            const DWORD code = GetLastError();
            Bytes.resize(done);
            return Fail(TFileStep::fsRead, code, "Cannot read", path_);
        }
        if (got == 0) {
            AtEnd = true;
            break;
        }
        done += got;
    }
    Bytes.resize(done);
    return {};
}

void TFileHeadReader::Close() {
    if (handle_ == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

TFileResult ReplaceFileContent(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                               const TReplaceOptions& options) {
    const TFileFaults& faults = ActiveFileFaults();
    const std::wstring full = LongPath(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &info))
        return FailLast(TFileStep::fsOpen, "Cannot replace", path);
    const DWORD attrs = info.dwFileAttributes;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Fail(TFileStep::fsOpen, ERROR_DIRECTORY, "Cannot replace", path);
    const std::wstring storedName = StoredName(full);
    const bool readOnly = (attrs & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !options.OverwriteReadOnly) {
        TFileResult r;
        r.Ok = false;
        r.ErrorCode = ERROR_ACCESS_DENIED;
        r.Step = TFileStep::fsOpen;
        r.Message = Format("Cannot replace \"%s\": the file is read-only.", {path});
        return r;
    }

    // The temporary file: created new, normal attributes.
    std::wstring temp;
    FileHandle h;
    if (faults.FailAt == TFileStep::fsCreateTemp)
        return Fail(TFileStep::fsCreateTemp, ERROR_ACCESS_DENIED, "Cannot create a temporary file beside", path);
    for (unsigned attempt = 0; attempt < 100 && !h; ++attempt) {
        temp = UniqueSibling(full, L"~tv", attempt);
        h.Reset(CreateFileW(temp.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (!h) return FailLast(TFileStep::fsCreateTemp, "Cannot create a temporary file beside", path);

    auto failTemp = [&](TFileStep step, DWORD code, std::string_view what) {
        h.Close();
        Restore(full, temp, attrs, false);
        return Fail(step, code, what, path);
    };

    for (const std::span<const uint8_t> bytes : parts) {
        size_t done = 0;
        while (done < bytes.size()) {
            if (faults.FailAt == TFileStep::fsWrite)
                return failTemp(TFileStep::fsWrite, ERROR_WRITE_FAULT, "Cannot write");
            const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
            DWORD put = 0;
            if (!WriteFile(h.Get(), bytes.data() + done, want, &put, nullptr) || put == 0)
                return failTemp(TFileStep::fsWrite, GetLastError(), "Cannot write");
            done += put;
        }
    }
    if (faults.FailAt == TFileStep::fsWrite) return failTemp(TFileStep::fsWrite, ERROR_WRITE_FAULT, "Cannot write");
    // The creation time travels with the content for the MoveFileExW path.
    SetFileTime(h.Get(), &info.ftCreationTime, nullptr, nullptr);
    if (faults.FailAt == TFileStep::fsFlush) return failTemp(TFileStep::fsFlush, ERROR_WRITE_FAULT, "Cannot flush");
    if (!FlushFileBuffers(h.Get())) return failTemp(TFileStep::fsFlush, GetLastError(), "Cannot flush");
    if (!h.Close()) return failTemp(TFileStep::fsFlush, GetLastError(), "Cannot flush");

    if (faults.FailAt == TFileStep::fsReplace) {
        Restore(full, temp, attrs, false);
        return Fail(TFileStep::fsReplace, ERROR_ACCESS_DENIED, "Cannot replace", path);
    }
    // ReplaceFileW refuses a read-only target: clear the flag for the move.
    if (readOnly && !SetAttributes(full, attrs & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        const DWORD code = GetLastError();
        Restore(full, temp, attrs, false);
        return Fail(TFileStep::fsReplace, code, "Cannot replace", path);
    }

    // A backup name keeps the original reachable whatever ReplaceFileW does.
    std::wstring backup;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        backup = UniqueSibling(full, L"~tvold", attempt);
        if (!Exists(backup)) break;
    }
    DWORD code = ERROR_SUCCESS;
    if (faults.SimulateReplaceUnsupported)
        code = ERROR_NOT_SUPPORTED;
    else if (faults.SimulateMovedToBackup)
        code = MoveFileExW(full.c_str(), backup.c_str(), 0) ? ERROR_ACCESS_DENIED : GetLastError();
    else if (faults.SimulateReplaceElsewhere)
        code = MoveFileExW(full.c_str(), backup.c_str(), 0) && MoveFileExW(temp.c_str(), (full + L".elsewhere").c_str(), 0)
                   ? ERROR_SUCCESS
                   : GetLastError();
    else if (!ReplaceFileW(full.c_str(), temp.c_str(), backup.c_str(),
                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
        code = GetLastError();

    if (code != ERROR_SUCCESS) {
        if (!IsFallbackError(code)) {
            const TFileResult r = MoveBackAndFail(full, backup, code, path, faults.FailMoveBack);
            Restore(full, temp, attrs, readOnly && r.OriginalNowAt.empty());
            return r;
        }
        // The original may now be at the backup name (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2).
        const bool movedAway = !Exists(full) && Exists(backup);
        // Hidden and system travel with the content; read-only comes last.
        SetAttributes(temp, attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (!MoveFileExW(temp.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD moveCode = GetLastError();
            const TFileResult r = movedAway ? MoveBackAndFail(full, backup, moveCode, path, faults.FailMoveBack)
                                            : Fail(TFileStep::fsReplace, moveCode, "Cannot replace", path);
            Restore(full, temp, attrs, readOnly && r.OriginalNowAt.empty());
            return r;
        }
    }
    if (!HoldsNewContent(full, storedName, parts)) {
        // The new content went elsewhere (a folder that tells names apart by
        // letter case only can make the system replace another entry): the
        // original comes back from its backup name where it can.
        TFileResult r = Fail(TFileStep::fsReplace, ERROR_FILE_NOT_FOUND, "Cannot replace", path);
        r.Message = Format("Cannot replace \"%s\": the file now at that name is not the new one.", {path});
        if (Exists(backup) && (faults.FailMoveBack || !MoveFileExW(backup.c_str(), full.c_str(), MOVEFILE_WRITE_THROUGH))) {
            r.OriginalNowAt = PlainPath(backup);
            r.Message += Format(" The original file is now \"%s\".", {r.OriginalNowAt});
        }
        Restore(full, temp, attrs, readOnly && r.OriginalNowAt.empty());
        return r;
    }
    if (Exists(backup)) {
        SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(backup.c_str());
    }
    // ReplaceFileW carries the attributes over; set them again for file
    // systems (and emulations) that do not, read-only last of all.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
    const DWORD now = GetFileAttributesW(full.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kSettable) != (attrs & kSettable))
        SetAttributes(full, (now & FILE_ATTRIBUTE_TEMPORARY) | (attrs & kSettable));
    return {};
}

}  // namespace rtl
