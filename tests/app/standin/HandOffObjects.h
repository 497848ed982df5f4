#pragma once
// The shell extension's side of the hand-off, for tests: a named map
// holding a count and a payload, and the event it waits on.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "rtl/win/Handles.h"

namespace handoff_test {

// A fresh "{...}" rest of 38 characters in the GUID's shape.
inline std::wstring NewNameRest() {
    std::random_device rd;
    std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd() ^ GetCurrentProcessId() ^ GetTickCount64());
    const wchar_t* hex = L"0123456789ABCDEF";
    std::wstring rest = L"{";
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) rest += L'-';
        rest += hex[gen() % 16];
    }
    return rest + L"}";
}

inline std::wstring MapName(const std::wstring& rest) { return L"Local\\TVDATA_Map_" + rest; }
inline std::wstring EventName(const std::wstring& rest) { return L"Local\\TVDATA_Event_" + rest; }

enum class MapKind { Committed, ReservedOnly, None };

// Creates the named page-file map of `size` bytes. Committed: the count and
// then as much of the payload as fits are written. ReservedOnly: the pages
// are reserved and nothing is committed or written.
inline rtl::KernelHandle CreateHandOffMap(const std::wstring& name, MapKind kind, uint64_t size, uint32_t count,
                                          const std::string& payload) {
    if (kind == MapKind::None || size == 0) return {};
    const DWORD protect = PAGE_READWRITE | (kind == MapKind::ReservedOnly ? SEC_RESERVE : 0);
    rtl::KernelHandle map(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, DWORD(size >> 32), DWORD(size), name.c_str()));
    if (!map || kind == MapKind::ReservedOnly) return map;
    const rtl::MappedView view(MapViewOfFile(map.Get(), FILE_MAP_WRITE, 0, 0, 0));
    if (!view) return {};
    auto* bytes = static_cast<uint8_t*>(view.Get());
    for (int i = 0; i < 4 && uint64_t(i) < size; ++i) bytes[i] = uint8_t(count >> (8 * i));
    if (size > 4) std::memcpy(bytes + 4, payload.data(), size_t(std::min<uint64_t>(payload.size(), size - 4)));
    return map;
}

// The event the program signals once it is done with the map.
inline rtl::KernelHandle CreateHandOffEvent(const std::wstring& name) {
    return rtl::KernelHandle(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
}

}  // namespace handoff_test
