#pragma once
// A TDiskApi for tests: records every Windows call the disk primitives make,
// makes a chosen call fail, and can make a call succeed without touching the
// disk (compression, which Wine refuses). Install it with
// `context.DiskApi = &api;`.
#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/UDiskPrimitives.h"
#include "rtl/Format.h"
#include "tests/runtime/support/MemoryStreams.h"

namespace testing_support {

enum class TDiskStep { Open = 0, SetAttributes, SetCompression, SetDateTime, Rename };

class FaultyDiskApi : public TDiskApi {
public:
    // The `occurrence`-th call (from 1) of `step` fails; 0 lets all pass.
    void FailAt(TDiskStep step, int occurrence = 1) { failAt_[Index(step)] = occurrence; }
    // Every call of `step` that does not fail reports success unperformed.
    void FakeSuccess(TDiskStep step, bool fake = true) { fake_[Index(step)] = fake; }
    int CallCount(TDiskStep step) const { return count_[Index(step)]; }

    // "Open <path>", "SetAttributes <path> <decimal bits>", "SetCompression
    // <format>", "SetDateTime", "Rename <old> -> <new>", "WriteStream
    // <name>", in call order; a failed call ends in " (failed)".
    std::vector<std::string> Calls;
    // Named streams of the files, in memory.
    MemoryStreams FileStreams{&Calls};
    // Called with each entry a folder listing reports, before the caller
    // sees it: it may change the entry, or the disk.
    std::function<void(WIN32_FIND_DATAW& entry)> OnListed;

    FaultyDiskApi() = default;
    FaultyDiskApi(const FaultyDiskApi&) = delete;
    FaultyDiskApi& operator=(const FaultyDiskApi& other) {
        Calls = other.Calls;
        FileStreams.Streams = other.FileStreams.Streams;
        FileStreams.Written = other.FileStreams.Written;
        OnListed = other.OnListed;
        failAt_ = other.failAt_;
        count_ = other.count_;
        fake_ = other.fake_;
        return *this;
    }

    HANDLE FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& entry) override {
        const HANDLE search = TDiskApi::FindFirst(pattern, entry);
        if (search != INVALID_HANDLE_VALUE && OnListed) Listed(entry);
        return search;
    }
    bool FindNext(HANDLE search, WIN32_FIND_DATAW& entry) override {
        if (!TDiskApi::FindNext(search, entry)) return false;
        if (OnListed) Listed(entry);
        return true;
    }
    TStreamApi& Streams() override { return FileStreams; }

    HANDLE OpenItem(const std::string& path) override {
        if (Fails(TDiskStep::Open, "Open " + path)) return INVALID_HANDLE_VALUE;
        return TDiskApi::OpenItem(path);
    }
    bool SetAttributes(const std::string& path, uint32_t attributes) override {
        if (Fails(TDiskStep::SetAttributes, "SetAttributes " + path + " " + rtl::IntToStr(attributes))) return false;
        return fake_[Index(TDiskStep::SetAttributes)] || TDiskApi::SetAttributes(path, attributes);
    }
    bool SetCompression(HANDLE handle, uint16_t format) override {
        if (Fails(TDiskStep::SetCompression, "SetCompression " + rtl::IntToStr(format))) return false;
        return fake_[Index(TDiskStep::SetCompression)] || TDiskApi::SetCompression(handle, format);
    }
    bool SetDateTime(HANDLE handle, const FILETIME& creation, const FILETIME& lastAccess,
                     const FILETIME& lastWrite) override {
        if (Fails(TDiskStep::SetDateTime, "SetDateTime")) return false;
        return fake_[Index(TDiskStep::SetDateTime)] || TDiskApi::SetDateTime(handle, creation, lastAccess, lastWrite);
    }
    bool RenameItem(const std::string& oldPath, const std::string& newPath) override {
        if (Fails(TDiskStep::Rename, "Rename " + oldPath + " -> " + newPath)) return false;
        return fake_[Index(TDiskStep::Rename)] || TDiskApi::RenameItem(oldPath, newPath);
    }

private:
    void Listed(WIN32_FIND_DATAW& entry) {
        const DWORD error = GetLastError();
        OnListed(entry);
        SetLastError(error);
    }
    static size_t Index(TDiskStep step) { return size_t(step); }
    bool Fails(TDiskStep step, std::string call) {
        const size_t i = Index(step);
        const bool fail = ++count_[i] == failAt_[i];
        if (fail) {
            call += " (failed)";
            SetLastError(ERROR_ACCESS_DENIED);
        }
        Calls.push_back(std::move(call));
        return fail;
    }

    std::array<int, 5> failAt_{};
    std::array<int, 5> count_{};
    std::array<bool, 5> fake_{};
};

}  // namespace testing_support
