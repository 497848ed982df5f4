#pragma once
// The hand-off from the shell extension: two switches name a shared-memory
// map and an event; the map holds a 32-bit little-endian byte count and that
// many bytes of selection text; the program signals the event once it is
// done with the map.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Stream.h"
#include "rtl/win/Handles.h"

inline constexpr wchar_t kIpcMapSwitch[] = L"--tv-ipc-map=";
inline constexpr wchar_t kIpcEventSwitch[] = L"--tv-ipc-event=";
inline constexpr wchar_t kIpcMapPrefix[] = L"Local\\TVDATA_Map_";
inline constexpr wchar_t kIpcEventPrefix[] = L"Local\\TVDATA_Event_";
// The common rest of both names: a GUID in braces.
inline constexpr size_t kIpcNameRestLength = 38;

// The process's arguments after the program path.
std::vector<std::wstring> ProgramArguments();

// True when the arguments are exactly the map switch and the event switch,
// in that order, naming a map and an event with the same braced 38-unit
// rest (all tests exact and case-sensitive); otherwise False with both
// names empty.
bool ParseIpcCommandLine(const std::vector<std::wstring>& args, std::wstring& mapName, std::wstring& eventName);
// The same test on the process's own command line.
bool ParseIpcCommandLine(std::wstring& mapName, std::wstring& eventName);

// Reads the payload from the named map and signals the event whenever the
// map could be opened; the payload is empty unless a well-formed one was
// read. Never raises.
void ReadShellParamsFromIPC(const std::wstring& mapName, const std::wstring& eventName, std::string& payload);

// Opens the named event and signals it; a missing event is only a warning.
void UnlockShellExtension(const std::wstring& eventName);

// A read-only stream over a named file-mapping view. The view is used only
// when its region is committed and readable; MapStatus tells what succeeded.
class TPageFileStream : public rtl::TByteViewStream {
public:
    static constexpr uint8_t kViewMapped = 1;  // the stream reads the view
    static constexpr uint8_t kMapOpened = 2;   // the mapping was opened

    explicit TPageFileStream(const std::wstring& mapName);
    ~TPageFileStream() override;
    TPageFileStream(const TPageFileStream&) = delete;
    TPageFileStream& operator=(const TPageFileStream&) = delete;

    HANDLE MapHandle() const { return mapHandle_.Get(); }
    uint8_t MapStatus() const { return mapStatus_; }

private:
    rtl::KernelHandle mapHandle_;
    rtl::MappedView view_;
    uint8_t mapStatus_ = 0;
};

// Reads one length-prefixed text at the stream's position: True with the
// text; on any inconsistency False, the text empty and the position put back.
bool ReadIpcPayload(rtl::TStream& stream, std::string& text);
