// engine-floor: the fewest Windows calls that give a folder tree the changes
// of a run that sets the archive flag and a fixed modified time on every item
// (entries before their folder, the root last): one directory search per
// folder, and per item an open with the disk primitives' flags, SetFileTime,
// close, and SetFileAttributesW when the archive flag differs.
//
//   engine-floor [--archive 0|1] [--modified "YYYY-MM-DD hh:mm:ss"] ROOT
//   engine-floor --calls ROOT
//
// Prints "items=N failed=N elapsed_ms=N". --calls changes nothing: it times,
// per item of the tree, each kind of call a run can make, one kind at a time.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "rtl/Format.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"

namespace {

struct Walk {
    bool Archive = true;
    FILETIME Modified{};
    int64_t Items = 0;
    int64_t Failed = 0;
};

uint64_t ToU64(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
FILETIME FromU64(uint64_t v) { return FILETIME{DWORD(v), DWORD(v >> 32)}; }

void ChangeItem(Walk& walk, const std::wstring& path, DWORD attributes, const FILETIME& lastWrite) {
    ++walk.Items;
    // The whole seconds of the new time with the old sub-second part.
    const uint64_t second = 10'000'000;
    const uint64_t wanted = ToU64(walk.Modified) / second * second + ToU64(lastWrite) % second;
    const FILETIME modified = FromU64(wanted);
    rtl::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
    bool ok = file && SetFileTime(file.Get(), nullptr, nullptr, &modified);
    file.Close();
    const bool hasArchive = (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
    if (ok && hasArchive != walk.Archive) {
        DWORD settable = attributes & 0x3127;
        settable = walk.Archive ? (settable | FILE_ATTRIBUTE_ARCHIVE) : (settable & ~DWORD(FILE_ATTRIBUTE_ARCHIVE));
        ok = SetFileAttributesW(path.c_str(), settable ? settable : FILE_ATTRIBUTE_NORMAL) != FALSE;
    }
    if (!ok) ++walk.Failed;
}

// The folder's entries, sub-folders depth first; the folder itself is left
// to the caller.
void WalkFolder(Walk& walk, const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    rtl::FindHandle search(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                            nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) return;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) WalkFolder(walk, path);
        ChangeItem(walk, path, entry.dwFileAttributes, entry.ftLastWriteTime);
    } while (FindNextFileW(search.Get(), &entry));
}

bool LocalToFileTime(const std::string& text, FILETIME& out) {
    SYSTEMTIME local{}, utc{};
    int32_t y, mo, d, h, mi, s;
    if (text.size() != 19 || !rtl::TryStrToInt(text.substr(0, 4), y) || !rtl::TryStrToInt(text.substr(5, 2), mo) ||
        !rtl::TryStrToInt(text.substr(8, 2), d) || !rtl::TryStrToInt(text.substr(11, 2), h) ||
        !rtl::TryStrToInt(text.substr(14, 2), mi) || !rtl::TryStrToInt(text.substr(17, 2), s))
        return false;
    local.wYear = WORD(y);
    local.wMonth = WORD(mo);
    local.wDay = WORD(d);
    local.wHour = WORD(h);
    local.wMinute = WORD(mi);
    local.wSecond = WORD(s);
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &out);
}

void Print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

struct Entry {
    std::wstring Path;
    WIN32_FIND_DATAW Data;
};

void Collect(const std::wstring& folder, std::vector<Entry>& out) {
    WIN32_FIND_DATAW entry;
    rtl::FindHandle search(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                            nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) return;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
            FILE_ATTRIBUTE_DIRECTORY)
            Collect(path, out);
        out.push_back({path, entry});
    } while (FindNextFileW(search.Get(), &entry));
}

double Seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// One line per kind of call: microseconds per item.
int TimeCalls(const std::wstring& root) {
    double t0 = Seconds();
    std::vector<Entry> items;
    Collect(root, items);
    const double n = double(items.size());
    auto report = [&](const char* what, double start) {
        const double us = (Seconds() - start) * 1e6 / n;
        Print(std::string(what) + " us_per_item=" + rtl::IntToStr(int64_t(us + 0.5)) + "\n");
    };
    report("enumerate(FindFirstFileExW/FindNextFileW)", t0);

    t0 = Seconds();
    for (const Entry& e : items) {
        WIN32_FIND_DATAW data;
        rtl::FindHandle one(FindFirstFileExW(e.Path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    }
    report("FindFirstFileExW(one item)+FindClose", t0);

    t0 = Seconds();
    for (const Entry& e : items) GetFileAttributesW(e.Path.c_str());
    report("GetFileAttributesW", t0);

    t0 = Seconds();
    for (const Entry& e : items) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExW(e.Path.c_str(), GetFileExInfoStandard, &data);
    }
    report("GetFileAttributesExW", t0);

    t0 = Seconds();
    for (const Entry& e : items) {
        SYSTEMTIME utc, local;
        FileTimeToSystemTime(&e.Data.ftLastWriteTime, &utc);
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    }
    report("FileTimeToSystemTime+SystemTimeToTzSpecificLocalTime", t0);

    t0 = Seconds();
    for (const Entry& e : items) {
        SYSTEMTIME utc, local;
        FILETIME back;
        FileTimeToSystemTime(&e.Data.ftLastWriteTime, &local);
        TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc);
        SystemTimeToFileTime(&utc, &back);
    }
    report("TzSpecificLocalTimeToSystemTime+SystemTimeToFileTime", t0);

    t0 = Seconds();
    for (const Entry& e : items) {
        rtl::FileHandle file(CreateFileW(e.Path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT |
                                             FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
    }
    report("CreateFileW+CloseHandle", t0);

    t0 = Seconds();
    for (const Entry& e : items) {
        rtl::FileHandle file(CreateFileW(e.Path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT |
                                             FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
        SetFileTime(file.Get(), &e.Data.ftCreationTime, &e.Data.ftLastAccessTime, &e.Data.ftLastWriteTime);
    }
    report("CreateFileW+SetFileTime(unchanged)+CloseHandle", t0);

    t0 = Seconds();
    for (const Entry& e : items) SetFileAttributesW(e.Path.c_str(), e.Data.dwFileAttributes & 0x3127 ? e.Data.dwFileAttributes & 0x3127 : FILE_ATTRIBUTE_NORMAL);
    report("SetFileAttributesW(unchanged)", t0);
    Print("items=" + rtl::IntToStr(int64_t(items.size())) + "\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    LARGE_INTEGER started, ended, frequency;
    QueryPerformanceCounter(&started);

    Walk walk;
    std::string modified = "2020-01-01 12:00:00";
    std::wstring root;
    bool calls = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--archive" && i + 1 < argc) {
            walk.Archive = std::wstring(argv[++i]) != L"0";
        } else if (arg == L"--calls") {
            calls = true;
        } else if (arg == L"--modified" && i + 1 < argc) {
            modified = rtl::WideToUtf8(argv[++i]);
        } else {
            root = arg;
        }
    }
    if (root.empty() || !LocalToFileTime(modified, walk.Modified)) {
        Print("usage: engine-floor [--archive 0|1] [--modified \"YYYY-MM-DD hh:mm:ss\"] ROOT\n"
              "       engine-floor --calls ROOT\n");
        return 2;
    }
    while (root.size() > 3 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
    if (root.rfind(L"\\\\?\\", 0) != 0) root = L"\\\\?\\" + root;
    if (calls) return TimeCalls(root);

    WalkFolder(walk, root);
    WIN32_FILE_ATTRIBUTE_DATA self;
    if (GetFileAttributesExW(root.c_str(), GetFileExInfoStandard, &self))
        ChangeItem(walk, root, self.dwFileAttributes, self.ftLastWriteTime);

    QueryPerformanceCounter(&ended);
    QueryPerformanceFrequency(&frequency);
    Print("items=" + rtl::IntToStr(walk.Items) + " failed=" + rtl::IntToStr(walk.Failed) +
          " elapsed_ms=" + rtl::IntToStr((ended.QuadPart - started.QuadPart) * 1000 / frequency.QuadPart) + "\n");
    return walk.Failed > 0 ? 1 : 0;
}
