#include "app/UIPC.h"

#include <shellapi.h>

#include <exception>
#include <limits>
#include <memory>
#include <string_view>

#include "rtl/Format.h"
#include "runtime/UDebugLog.h"

namespace {

constexpr const char* kReadRoutine = "ReadShellParamsFromIPC";
constexpr const char* kUnlockRoutine = "UnlockShellExtension";

// The rest of `text` after `prefix`, or False when it does not begin so.
bool AfterPrefix(std::wstring_view text, std::wstring_view prefix, std::wstring_view& rest) {
    if (!text.starts_with(prefix)) return false;
    rest = text.substr(prefix.size());
    return true;
}

// Committed pages that may be read: anything else faults on the first read.
bool IsReadableRegion(const MEMORY_BASIC_INFORMATION& region) {
    constexpr DWORD readable =
        PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
        PAGE_EXECUTE_WRITECOPY;
    return region.State == MEM_COMMIT && (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0 &&
           (region.Protect & readable) != 0;
}

struct LocalFreeDeleter {
    void operator()(LPWSTR* p) const noexcept { LocalFree(p); }
};

}  // namespace

std::vector<std::wstring> ProgramArguments() {
    std::vector<std::wstring> args;
    int argc = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (!argv) return args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv.get()[i]);
    return args;
}

bool ParseIpcCommandLine(const std::vector<std::wstring>& args, std::wstring& mapName, std::wstring& eventName) {
    mapName.clear();
    eventName.clear();
    if (args.size() != 2) return false;
    std::wstring_view map, event, mapRest, eventRest;
    if (!AfterPrefix(args[0], kIpcMapSwitch, map) || !AfterPrefix(args[1], kIpcEventSwitch, event)) return false;
    if (!AfterPrefix(map, kIpcMapPrefix, mapRest) || !AfterPrefix(event, kIpcEventPrefix, eventRest)) return false;
    if (mapRest.size() != kIpcNameRestLength || mapRest != eventRest) return false;
    if (mapRest.front() != L'{' || mapRest.back() != L'}') return false;
    mapName.assign(map);
    eventName.assign(event);
    return true;
}

bool ParseIpcCommandLine(std::wstring& mapName, std::wstring& eventName) {
    return ParseIpcCommandLine(ProgramArguments(), mapName, eventName);
}

void ReadShellParamsFromIPC(const std::wstring& mapName, const std::wstring& eventName, std::string& payload) {
    DebugLogInfo("Reading shell parameters from IPC", kReadRoutine);
    payload.clear();
    TPageFileStream stream(mapName);
    if ((stream.MapStatus() & TPageFileStream::kViewMapped) != 0 && stream.Size() > 0) {
        try {
            if (ReadIpcPayload(stream, payload)) {
                DebugLogInfo("IPC payload read, byte size=" + rtl::IntToStr(stream.Size()) +
                                 ", text length=" + rtl::IntToStr(int64_t(payload.size())),
                             kReadRoutine);
            } else {
                DebugLogWarning("Rejected malformed IPC payload", kReadRoutine);
            }
        } catch (const std::exception& e) {
            payload.clear();
            DebugLogError("Rejected malformed IPC payload", &e, kReadRoutine);
        } catch (...) {
            payload.clear();
            DebugLogError("Rejected malformed IPC payload", nullptr, kReadRoutine);
        }
    } else if ((stream.MapStatus() & TPageFileStream::kMapOpened) != 0) {
        DebugLogWarning("IPC mapping opened but could not be read", kReadRoutine);
    } else {
        DebugLogInfo("No valid IPC payload found", kReadRoutine);
    }
    // The shell extension waits for this whenever the map was there.
    if ((stream.MapStatus() & TPageFileStream::kMapOpened) != 0) UnlockShellExtension(eventName);
}

void UnlockShellExtension(const std::wstring& eventName) {
    const rtl::KernelHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str()));
    if (!event) {
        DebugLogWarning("Shell extension unlock event was not available", kUnlockRoutine);
        return;
    }
    SetEvent(event.Get());
    DebugLogInfo("Shell extension unlock event signaled", kUnlockRoutine);
}

TPageFileStream::TPageFileStream(const std::wstring& mapName) {
    if (mapName.empty()) return;
    mapHandle_.Reset(OpenFileMappingW(FILE_MAP_READ, FALSE, mapName.c_str()));
    if (!mapHandle_) return;
    mapStatus_ |= kMapOpened;
    view_.Reset(MapViewOfFile(mapHandle_.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!view_) return;
    // The readable size is the region the view occupies, not what the writer
    // meant; reserved or protected pages are not read at all.
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(view_.Get(), &region, sizeof region) == 0 || !IsReadableRegion(region)) {
        view_.Close();
        return;
    }
    SetMemory(view_.Get(), region.RegionSize);
    mapStatus_ |= kViewMapped;
}

TPageFileStream::~TPageFileStream() {
    if (Memory() != nullptr) {
        SetMemory(nullptr, 0);
        mapStatus_ &= uint8_t(~kViewMapped);
    }
    view_.Close();
    mapHandle_.Close();
}

bool ReadIpcPayload(rtl::TStream& stream, std::string& text) {
    text.clear();
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    if (start < 0 || size < start || size - start < 4) return false;
    const auto reject = [&] {
        text.clear();
        stream.SetPosition(start);
        return false;
    };
    uint8_t head[4];
    if (!stream.ReadBuffer(head, sizeof head)) return reject();
    const uint32_t count = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                           uint32_t(head[3]) << 24;
    if (int64_t(count) > size - start - 4 || count > uint32_t(std::numeric_limits<int32_t>::max())) return reject();
    text.resize(count);
    if (count > 0 && !stream.ReadBuffer(text.data(), count)) return reject();
    return true;
}
