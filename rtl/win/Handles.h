#pragma once
// Owning wrappers for kernel handles, find handles and mapped views: each
// closes its handle when it goes away. Movable, not copyable.
#include <windows.h>

#include <utility>

namespace rtl {

// A handle closed by Closer::Close; empty is INVALID_HANDLE_VALUE, and a null
// handle given to it counts as empty too, so it also holds the handles of
// calls that report failure as null.
template <class Closer>
class OwnedHandle {
public:
    OwnedHandle() noexcept = default;
    explicit OwnedHandle(HANDLE h) noexcept : h_(Normal(h)) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool IsValid() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const noexcept { return IsValid(); }
    HANDLE Get() const noexcept { return h_; }
    // Gives up ownership without closing.
    HANDLE Release() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) noexcept {
        Close();
        h_ = Normal(h);
    }
    // Closes now; False when closing failed (the handle is gone either way).
    bool Close() noexcept {
        if (!IsValid()) return true;
        return Closer::Close(std::exchange(h_, INVALID_HANDLE_VALUE));
    }

private:
    static HANDLE Normal(HANDLE h) noexcept { return h == nullptr ? INVALID_HANDLE_VALUE : h; }
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

struct KernelHandleCloser {
    static bool Close(HANDLE h) noexcept { return CloseHandle(h) != FALSE; }
};
struct FindHandleCloser {
    static bool Close(HANDLE h) noexcept { return FindClose(h) != FALSE; }
};
struct MappedViewCloser {
    static bool Close(HANDLE view) noexcept { return UnmapViewOfFile(view) != FALSE; }
};

// CreateFileW and the other kernel objects closed with CloseHandle.
using FileHandle = OwnedHandle<KernelHandleCloser>;
// Events, file mappings, processes and the other kernel objects.
using KernelHandle = OwnedHandle<KernelHandleCloser>;
// FindFirstFileW, FindFirstFileExW or FindFirstStreamW, closed with FindClose.
using FindHandle = OwnedHandle<FindHandleCloser>;
// The address MapViewOfFile returned, unmapped with UnmapViewOfFile.
using MappedView = OwnedHandle<MappedViewCloser>;

}  // namespace rtl
