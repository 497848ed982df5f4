#pragma once
// Owning wrappers for kernel handles, find handles, mapped views and registry
// keys: each closes its handle when it goes away. Movable, not copyable.
#include <windows.h>

#include <utility>

namespace rtl {

// A handle of Traits::Type closed by Traits::Close. Empty is Traits::Empty();
// a value for which Traits::IsEmpty holds counts as empty too (so a kernel
// handle holds the null of calls that report failure as null).
template <class Traits>
class OwnedHandle {
public:
    using Type = typename Traits::Type;

    OwnedHandle() noexcept = default;
    explicit OwnedHandle(Type h) noexcept : h_(Normal(h)) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : h_(std::exchange(other.h_, Traits::Empty())) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool IsValid() const noexcept { return !Traits::IsEmpty(h_); }
    explicit operator bool() const noexcept { return IsValid(); }
    Type Get() const noexcept { return h_; }
    // Gives up ownership without closing.
    Type Release() noexcept { return Normal(std::exchange(h_, Traits::Empty())); }
    void Reset(Type h = Traits::Empty()) noexcept {
        Close();
        h_ = Normal(h);
    }
    // Closes what it holds and gives the place for a call that returns a new
    // handle through an out-parameter.
    Type* Put() noexcept {
        Close();
        return &h_;
    }
    // Closes now; False when closing failed (the handle is gone either way).
    bool Close() noexcept {
        if (!IsValid()) return true;
        return Traits::Close(std::exchange(h_, Traits::Empty()));
    }

private:
    static Type Normal(Type h) noexcept { return Traits::IsEmpty(h) ? Traits::Empty() : h; }
    Type h_ = Traits::Empty();
};

// HANDLEs: INVALID_HANDLE_VALUE is empty, and so is null.
struct HandleTraitsBase {
    using Type = HANDLE;
    static HANDLE Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsEmpty(HANDLE h) noexcept { return h == nullptr || h == INVALID_HANDLE_VALUE; }
};
struct KernelHandleCloser : HandleTraitsBase {
    static bool Close(HANDLE h) noexcept { return CloseHandle(h) != FALSE; }
};
struct FindHandleCloser : HandleTraitsBase {
    static bool Close(HANDLE h) noexcept { return FindClose(h) != FALSE; }
};
struct MappedViewCloser : HandleTraitsBase {
    static bool Close(HANDLE view) noexcept { return UnmapViewOfFile(view) != FALSE; }
};
// Registry keys: null is empty; the predefined root keys (HKEY_CURRENT_USER
// and the like) are never closed.
struct RegKeyCloser {
    using Type = HKEY;
    static HKEY Empty() noexcept { return nullptr; }
    static bool IsEmpty(HKEY key) noexcept { return key == nullptr; }
    static bool Close(HKEY key) noexcept;
};

// CreateFileW and the other kernel objects closed with CloseHandle.
using FileHandle = OwnedHandle<KernelHandleCloser>;
// Events, file mappings, processes and the other kernel objects.
using KernelHandle = OwnedHandle<KernelHandleCloser>;
// FindFirstFileW, FindFirstFileExW or FindFirstStreamW, closed with FindClose.
using FindHandle = OwnedHandle<FindHandleCloser>;
// The address MapViewOfFile returned, unmapped with UnmapViewOfFile.
using MappedView = OwnedHandle<MappedViewCloser>;
// One open registry key, closed with RegCloseKey.
using RegKey = OwnedHandle<RegKeyCloser>;

}  // namespace rtl
