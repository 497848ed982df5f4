// TV_TEST_USES_REGISTRY: the debug log's switch under HKCU\Software\Tervane is set and put back.
// The hand-off inside this process: the command-line rules, the length-
// prefixed read, the stream over a named map and the whole read with its
// log lines and the signalled event.
#include "app/UIPC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/standin/HandOffObjects.h"
#include "tests/core/support/LogCapture.h"

namespace {

using handoff_test::MapKind;
using Lines = std::vector<std::string>;

const std::wstring kRest = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";
const std::wstring kMap = L"--tv-ipc-map=Local\\TVDATA_Map_";
const std::wstring kEvent = L"--tv-ipc-event=Local\\TVDATA_Event_";

TEST(IpcCommandLine, AcceptsOnlyTheTwoExactSwitches) {
    std::wstring rest37 = kRest, rest39 = kRest, lower = kRest;
    rest37.erase(1, 1);
    rest39.insert(1, L"0");
    lower[10] = L'a';  // "89AB" -> "89aB" in the event name only
    struct Row {
        const char* what;
        std::vector<std::wstring> args;
        bool accepted;
    };
    const Row rows[] = {
        {"valid", {kMap + kRest, kEvent + kRest}, true},
        {"braces only examined", {kMap + L"{" + std::wstring(36, L'x') + L"}", kEvent + L"{" + std::wstring(36, L'x') + L"}"}, true},
        {"no argument", {}, false},
        {"one argument", {kMap + kRest}, false},
        {"three arguments", {kMap + kRest, kEvent + kRest, L"x"}, false},
        {"swapped", {kEvent + kRest, kMap + kRest}, false},
        {"map switch case", {L"--TV-IPC-MAP=Local\\TVDATA_Map_" + kRest, kEvent + kRest}, false},
        {"event switch case", {kMap + kRest, L"--tv-ipc-Event=Local\\TVDATA_Event_" + kRest}, false},
        {"map prefix case", {L"--tv-ipc-map=Local\\TVDATA_map_" + kRest, kEvent + kRest}, false},
        {"event prefix case", {kMap + kRest, L"--tv-ipc-event=local\\TVDATA_Event_" + kRest}, false},
        {"rest of 37", {kMap + rest37, kEvent + rest37}, false},
        {"rest of 39", {kMap + rest39, kEvent + rest39}, false},
        {"rests differ in case", {kMap + kRest, kEvent + lower}, false},
        {"no opening brace", {kMap + L"x" + kRest.substr(1), kEvent + L"x" + kRest.substr(1)}, false},
        {"no closing brace", {kMap + kRest.substr(0, 37) + L"x", kEvent + kRest.substr(0, 37) + L"x"}, false},
        {"empty rests", {kMap, kEvent}, false},
        {"blank before switch", {L" " + kMap + kRest, kEvent + kRest}, false},
    };
    for (const Row& r : rows) {
        std::wstring map = L"old", event = L"old";
        EXPECT_EQ(ParseIpcCommandLine(r.args, map, event), r.accepted) << r.what;
        if (r.accepted) {
            EXPECT_EQ(map, r.args[0].substr(13)) << r.what;
            EXPECT_EQ(event, r.args[1].substr(15)) << r.what;
        } else {
            EXPECT_EQ(map, L"") << r.what;
            EXPECT_EQ(event, L"") << r.what;
        }
    }
}

std::string Bytes(uint32_t count, const std::string& rest) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += char(uint8_t(count >> (8 * i)));
    return b + rest;
}

TEST(IpcPayload, ReadsOneLengthPrefixedText) {
    struct Row {
        const char* what;
        std::string block;
        int64_t start;
        bool ok;
        std::string text;
    };
    const Row rows[] = {
        {"exact", Bytes(3, "abc"), 0, true, "abc"},
        {"rest ignored", Bytes(2, "abc"), 0, true, "ab"},
        {"empty text", Bytes(0, ""), 0, true, ""},
        {"bytes kept as they are", Bytes(4, std::string("a\0\xFF|", 4)), 0, true, std::string("a\0\xFF|", 4)},
        {"at a later position", "xy" + Bytes(1, "z"), 2, true, "z"},
        {"count above the rest", Bytes(4, "abc"), 0, false, ""},
        {"count far above", Bytes(0xFFFFFFFFu, "abc"), 0, false, ""},
        {"above the signed range", Bytes(0x80000000u, "abc"), 0, false, ""},
        {"three bytes", std::string("\x01\0\0", 3), 0, false, ""},
        {"nothing", "", 0, false, ""},
        {"position at the end", Bytes(0, ""), 4, false, ""},
        {"position past the end", Bytes(0, ""), 9, false, ""},
    };
    for (const Row& r : rows) {
        rtl::TByteViewStream stream(r.block.data(), r.block.size());
        stream.Seek(r.start, rtl::TSeekOrigin::soBeginning);
        const int64_t before = stream.Position();
        std::string text = "old";
        EXPECT_EQ(ReadIpcPayload(stream, text), r.ok) << r.what;
        EXPECT_EQ(text, r.text) << r.what;
        if (r.ok)
            EXPECT_EQ(stream.Position(), before + 4 + int64_t(r.text.size())) << r.what;
        else
            EXPECT_EQ(stream.Position(), before) << r.what;
    }
}

int64_t PageSize() {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    return si.dwPageSize;
}

TEST(PageFileStream, ReadsTheCommittedRegionOfTheView) {
    const std::wstring rest = handoff_test::NewNameRest();
    const auto map = handoff_test::CreateHandOffMap(handoff_test::MapName(rest), MapKind::Committed, 100, 3, "abc");
    ASSERT_TRUE(map);
    TPageFileStream stream(handoff_test::MapName(rest));
    EXPECT_EQ(stream.MapStatus(), TPageFileStream::kMapOpened | TPageFileStream::kViewMapped);
    EXPECT_NE(stream.MapHandle(), nullptr);
    // The region is whole pages, not the 100 bytes the writer meant.
    EXPECT_EQ(stream.Size(), PageSize());
    EXPECT_EQ(stream.Position(), 0);
    std::string text;
    EXPECT_TRUE(ReadIpcPayload(stream, text));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(stream.Write("x", 1), 0u);
}

TEST(PageFileStream, FlagsTellWhatCouldBeOpened) {
    const std::wstring rest = handoff_test::NewNameRest();
    const auto reserved =
        handoff_test::CreateHandOffMap(handoff_test::MapName(rest), MapKind::ReservedOnly, 65536, 0, "");
    ASSERT_TRUE(reserved);
    {
        TPageFileStream stream(handoff_test::MapName(rest));
        // Reserved pages would fault on the first read: opened, not used.
        EXPECT_EQ(stream.MapStatus(), TPageFileStream::kMapOpened);
        EXPECT_EQ(stream.Size(), 0);
        std::string text = "old";
        EXPECT_FALSE(ReadIpcPayload(stream, text));
        EXPECT_EQ(text, "");
    }
    for (const std::wstring& name : {std::wstring(), handoff_test::MapName(handoff_test::NewNameRest())}) {
        TPageFileStream stream(name);
        EXPECT_EQ(stream.MapStatus(), 0);
        EXPECT_EQ(stream.MapHandle(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(stream.Size(), 0);
    }
}

struct HandOffCase {
    const char* what;
    MapKind kind;
    int64_t mapSize;  // -1: exactly one page
    int64_t count;    // -1: the payload's size; -2: one page less 4; -3: one page less 3
    std::string payload;
    bool eventPresent;
    bool signalled;
    std::string text;  // the payload read
    Lines log;         // ReadShellParamsFromIPC and UnlockShellExtension lines
};

TEST(ShellParams, ReadsSignalsAndLogsEachCase) {
    const int64_t page = PageSize();
    const std::string full(size_t(page - 4), 'p');
    const std::string readLine = "ReadShellParamsFromIPC: Reading shell parameters from IPC";
    const std::string signaled = "UnlockShellExtension: Shell extension unlock event signaled";
    const std::string pageText = std::to_string(page);
    const HandOffCase cases[] = {
        {"payload", MapKind::Committed, 200, -1, "1|2|0|C:\\a|", true, true, "1|2|0|C:\\a|",
         {readLine, "ReadShellParamsFromIPC: IPC payload read, byte size=" + pageText + ", text length=11", signaled}},
        {"no map", MapKind::None, 0, 0, "", true, false, "",
         {readLine, "ReadShellParamsFromIPC: No valid IPC payload found"}},
        {"count above the view", MapKind::Committed, 200, -3, "abc", true, true, "",
         {readLine, "ReadShellParamsFromIPC: WARNING Rejected malformed IPC payload", signaled}},
        {"count zero", MapKind::Committed, 200, 0, "abc", true, true, "",
         {readLine, "ReadShellParamsFromIPC: IPC payload read, byte size=" + pageText + ", text length=0", signaled}},
        {"reserved only", MapKind::ReservedOnly, 65536, 0, "", true, true, "",
         {readLine, "ReadShellParamsFromIPC: WARNING IPC mapping opened but could not be read", signaled}},
        {"one full page", MapKind::Committed, -1, -2, full, true, true, full,
         {readLine,
          "ReadShellParamsFromIPC: IPC payload read, byte size=" + pageText + ", text length=" + std::to_string(page - 4),
          signaled}},
        {"no event", MapKind::Committed, 200, -1, "x", false, false, "x",
         {readLine, "ReadShellParamsFromIPC: IPC payload read, byte size=" + pageText + ", text length=1",
          "UnlockShellExtension: WARNING Shell extension unlock event was not available"}},
    };
    for (const HandOffCase& c : cases) {
        const std::wstring rest = handoff_test::NewNameRest();
        const uint64_t size = uint64_t(c.mapSize == -1 ? page : c.mapSize);
        const uint32_t count = uint32_t(c.count == -1   ? int64_t(c.payload.size())
                                        : c.count == -2 ? page - 4
                                        : c.count == -3 ? page - 3
                                                        : c.count);
        const auto map = handoff_test::CreateHandOffMap(handoff_test::MapName(rest), c.kind, size, count, c.payload);
        rtl::KernelHandle event;
        if (c.eventPresent) event = handoff_test::CreateHandOffEvent(handoff_test::EventName(rest));
        testing_support::DebugLogCapture log;
        ASSERT_TRUE(log.Enabled());
        std::string payload = "old";
        ReadShellParamsFromIPC(handoff_test::MapName(rest), handoff_test::EventName(rest), payload);
        EXPECT_EQ(payload, c.text) << c.what;
        Lines lines = log.Lines("ReadShellParamsFromIPC: ");
        for (std::string& l : log.Lines("UnlockShellExtension: ")) lines.push_back(l);
        EXPECT_EQ(lines, c.log) << c.what;
        if (event) {
            EXPECT_EQ(WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0, c.signalled) << c.what;
        }
    }
}

}  // namespace
