#include "runtime/UUtilsFiles.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "rtl/StringUtils.h"
#include "rtl/UnicodeCase.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "rtl/win/ReadHandle.h"

namespace {

struct AttributeRow {
    int Kind;
    uint32_t Bit;
    char Letter;
};

// Indexed by TAttributeKind.
constexpr AttributeRow kAttributes[AttributeKindCount] = {
    {akReadOnly, FILE_ATTRIBUTE_READONLY, 'R'},
    {akArchive, FILE_ATTRIBUTE_ARCHIVE, 'A'},
    {akSystem, FILE_ATTRIBUTE_SYSTEM, 'S'},
    {akHidden, FILE_ATTRIBUTE_HIDDEN, 'H'},
    {akCompress, FILE_ATTRIBUTE_COMPRESSED, 'C'},
    {akIndex, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 'I'},
};

// The order of the letters in the six-letter text.
constexpr TAttributeKind kLetterOrder[AttributeKindCount] = {akReadOnly, akHidden, akArchive,
                                                              akSystem,   akCompress, akIndex};

constexpr std::string_view kMainStream = "::$DATA";
constexpr std::string_view kUncPrefix = "\\\\?\\UNC\\";
constexpr std::string_view kPrefix = "\\\\?\\";

// ReadFile and WriteFile move at most this much per call.
constexpr DWORD kChunk = 1u << 20;

bool ReadWhole(HANDLE h, std::vector<uint8_t>& data) {
    LARGE_INTEGER size{};
    data.assign(GetFileSizeEx(h, &size) && size.QuadPart > 0 ? size_t(size.QuadPart) : 0, 0);
    size_t used = 0;
    for (;;) {
        // Grows only when the stream turns out longer than its reported size.
        if (used == data.size()) {
            uint8_t probe[4096];
            DWORD got = 0;
            if (!ReadFile(h, probe, sizeof probe, &got, nullptr)) return false;
            if (got == 0) return true;
            data.insert(data.end(), probe, probe + got);
            used += got;
            continue;
        }
        const DWORD want = DWORD(std::min<size_t>(kChunk, data.size() - used));
        DWORD got = 0;
        if (!ReadFile(h, data.data() + used, want, &got, nullptr)) return false;
        if (got == 0) break;
        used += got;
    }
    data.resize(used);
    return true;
}

bool WriteWhole(HANDLE h, const std::vector<uint8_t>& data) {
    size_t at = 0;
    while (at < data.size()) {
        const DWORD want = DWORD(std::min<size_t>(kChunk, data.size() - at));
        DWORD put = 0;
        if (!WriteFile(h, data.data() + at, want, &put, nullptr) || put != want) return false;
        at += put;
    }
    return true;
}

// Error codes of a file system that has no named streams at all.
bool MeansNoStreamSupport(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

bool IsMainStream(std::string_view name) { return rtl::SameText(name, kMainStream); }

}  // namespace

uint32_t AttributeBit(int kind) {
    if (kind < 0 || kind >= AttributeKindCount) return 0;
    return kAttributes[kind].Bit;
}

std::string AttributesToLetters(uint32_t attributes) {
    std::string s;
    s.reserve(AttributeKindCount);
    for (TAttributeKind kind : kLetterOrder) s += (attributes & kAttributes[kind].Bit) ? kAttributes[kind].Letter : '-';
    return s;
}

bool AttributeIsSet(int kind, uint32_t attributes) { return (attributes & AttributeBit(kind)) != 0; }

uint32_t ApplyAttributeState(int kind, int state, uint32_t attributes) {
    const uint32_t bit = AttributeBit(kind);
    if (state == asSet) return attributes | bit;
    if (state == asIgnored) return attributes;
    return attributes & ~bit;
}

bool TStreamApi::ListStreams(const std::wstring& file, std::vector<std::wstring>& names) {
    WIN32_FIND_STREAM_DATA found{};
    rtl::FindHandle find(FindFirstStreamW(file.c_str(), FindStreamInfoStandard, &found, 0));
    if (!find) {
        // No streams, or a volume that cannot hold any.
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF || MeansNoStreamSupport(error);
    }
    do names.emplace_back(found.cStreamName);
    while (FindNextStreamW(find.Get(), &found));
    // Only a normal end of the enumeration means every stream was seen.
    return GetLastError() == ERROR_HANDLE_EOF;
}

bool TStreamApi::ReadStream(const std::wstring& stream, std::vector<uint8_t>& data) {
    const rtl::FileHandle h(rtl::OpenForReading(stream, FILE_SHARE_READ));
    return h && ReadWhole(h.Get(), data);
}

bool TStreamApi::WriteStream(const std::wstring& stream, const std::vector<uint8_t>& data) {
    rtl::FileHandle h(CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return h && WriteWhole(h.Get(), data) && h.Close();
}

TStreamApi& SystemStreamApi() {
    static TStreamApi api;
    return api;
}

bool ReadAlternateStreams(const std::string& path, TStreamList& list, TStreamApi& api) {
    const std::wstring base = rtl::Utf8ToWide(ApplyLongPathPrefix(path, true));
    std::vector<std::wstring> names;
    bool result = api.ListStreams(base, names);
    for (const std::wstring& name : names) {
        TStreamEntry entry{rtl::WideToUtf8(name), {}};
        if (IsMainStream(entry.Name)) continue;
        if (!api.ReadStream(base + name, entry.Data)) {
            result = false;
            continue;
        }
        list.push_back(std::move(entry));
    }
    return result;
}

bool WriteAlternateStreams(const std::string& path, const TStreamList* list, TStreamApi& api) {
    if (list == nullptr) return true;
    const std::wstring base = rtl::Utf8ToWide(ApplyLongPathPrefix(path, true));
    bool result = true;
    for (const TStreamEntry& entry : *list) {
        // A name without its leading colon would write another file; the main
        // stream is the file itself.
        if (entry.Name.empty() || entry.Name[0] != ':' || IsMainStream(entry.Name)) {
            result = false;
            continue;
        }
        if (!api.WriteStream(base + rtl::Utf8ToWide(entry.Name), entry.Data)) result = false;
    }
    return result;
}

void FreeListWithObjects(std::unique_ptr<TStreamList>& list) { list.reset(); }

std::string ApplyLongPathPrefix(const std::string& path, bool add) {
    const std::string_view p(path);
    if (!add) {
        if (p.starts_with(kUncPrefix)) return "\\\\" + path.substr(kUncPrefix.size());
        if (p.starts_with(kPrefix)) return path.substr(kPrefix.size());
        return path;
    }
    if (p.starts_with(kPrefix)) return path;
    if (p.starts_with("\\\\")) return std::string(kUncPrefix) + path.substr(2);
    return std::string(kPrefix) + path;
}

std::string ExpandLongPathName(const std::string& path) {
    const std::wstring w = rtl::Utf8ToWide(path);
    // One call usually does: a long name is rarely longer than the path with
    // room to spare; a second call when the answer did not fit.
    std::wstring buffer(w.size() + MAX_PATH, L'\0');
    DWORD got = GetLongPathNameW(w.c_str(), buffer.data(), DWORD(buffer.size()));
    if (got >= buffer.size()) {
        buffer.assign(got, L'\0');
        got = GetLongPathNameW(w.c_str(), buffer.data(), DWORD(buffer.size()));
        if (got >= buffer.size()) return path;
    }
    if (got == 0) return path;
    buffer.resize(got);
    return rtl::WideToUtf8(buffer);
}

bool DirectoryExists(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = rtl::Utf8ToWide(ApplyLongPathPrefix(path, true));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const rtl::FileHandle target(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!target.IsValid() || !GetFileInformationByHandle(target.Get(), &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string ProgramFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    const size_t cut = buf.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::string() : rtl::WideToUtf8(buf.substr(0, cut + 1));
}

bool IsNtfsVolume(const std::string& path) {
    const std::wstring w = rtl::Utf8ToWide(path);
    if (w.empty()) return false;
    DWORD needed = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return false;
    full.resize(got);
    // The mount point is the path or a part of it, plus at most the closing
    // backslash of a root named without it ("\\server\share", "\\?\C:").
    std::wstring volume(full.size() + 2, L'\0');
    if (!GetVolumePathNameW(full.c_str(), volume.data(), DWORD(volume.size()))) return false;
    volume.resize(wcslen(volume.c_str()));
    std::array<wchar_t, MAX_PATH + 1> fileSystem{};
    if (!GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem.data(),
                               DWORD(fileSystem.size())))
        return false;
    return rtl::SameText(rtl::WideToUtf8(fileSystem.data()), "NTFS");
}

bool IsJpegFileName(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = rtl::AsciiLower(std::string_view(name).substr(dot));
    return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe";
}

std::string CapitalizeWords(const std::string& text) {
    static constexpr std::string_view kSeparators = " +-_()[]{};,.";
    const std::string lower = rtl::Utf8LowerCase(rtl::TrimView(text));
    std::string out;
    out.reserve(lower.size());
    bool capitalizeNext = true;
    size_t i = 0;
    while (i < lower.size()) {
        const char c = lower[i];
        if (static_cast<unsigned char>(c) < 0x80 && kSeparators.find(c) != std::string_view::npos) {
            out += c;
            capitalizeNext = true;
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t cp = rtl::DecodeUtf8(lower, i);
        const bool malformed = cp == 0xFFFD && i - start == 1;
        if (capitalizeNext && !malformed)
            rtl::AppendUtf8(out, rtl::UpperCodePoint(cp));
        else
            out.append(lower, start, i - start);
        capitalizeNext = false;
    }
    return out;
}
