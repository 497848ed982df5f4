#pragma once
// Named streams kept in memory for the stream routines, where the volume
// (Wine's among them) holds none.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtl/Utf.h"
#include "runtime/UUtilsFiles.h"

namespace testing_support {

// Named streams kept in memory, for volumes (Wine's among them) that hold
// none. Like Windows, it creates no stream on a read-only, hidden or system
// file. Writes are recorded in `Calls` when given.
class MemoryStreams : public TStreamApi {
public:
    explicit MemoryStreams(std::vector<std::string>* calls = nullptr) : calls_(calls) {}

    // A stream whose name ends so cannot be written.
    std::wstring RefusedName;
    // The listing breaks off after the streams it reported.
    bool ListingBreaksOff = false;

    // Stream path (the file's long path and the stream name) -> content.
    std::map<std::wstring, std::vector<uint8_t>> Streams;
    // Every stream written, with what was written.
    std::map<std::wstring, std::vector<uint8_t>> Written;

    bool ListStreams(const std::wstring& file, std::vector<std::wstring>& names) override {
        names.push_back(L"::$DATA");
        for (const auto& [path, data] : Streams)
            if (path.size() > file.size() && path.compare(0, file.size(), file) == 0 && path[file.size()] == L':')
                names.push_back(path.substr(file.size()));
        return !ListingBreaksOff;
    }
    bool ReadStream(const std::wstring& stream, std::vector<uint8_t>& data) override {
        const auto it = Streams.find(stream);
        if (it == Streams.end()) return false;
        data = it->second;
        return true;
    }
    bool WriteStream(const std::wstring& stream, const std::vector<uint8_t>& data) override {
        // The file's part ends at the first colon after the drive's.
        const size_t colon = stream.find(L':', stream.find(L':') + 1);
        const DWORD attributes = GetFileAttributesW(stream.substr(0, colon).c_str());
        const bool refused = attributes == INVALID_FILE_ATTRIBUTES ||
                             (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ||
                             (!RefusedName.empty() && stream.ends_with(RefusedName));
        if (calls_ != nullptr)
            calls_->push_back("WriteStream " + rtl::WideToUtf8(stream.substr(colon)) + (refused ? " (failed)" : ""));
        if (refused) return false;
        Streams[stream] = data;
        Written[stream] = data;
        return true;
    }

private:
    std::vector<std::string>* calls_;
};

}  // namespace testing_support
