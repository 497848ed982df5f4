#pragma once
// Owning wrappers for kernel file handles and find handles: each closes its
// handle when it goes away. Movable, not copyable.
#include <windows.h>

#include <utility>

namespace rtl {

// A kernel handle closed with CloseHandle (CreateFileW and the like); empty is
// INVALID_HANDLE_VALUE, and a null handle given to it counts as empty too, so
// it also holds the handles of calls that report failure as null.
class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(HANDLE h) noexcept : h_(h == nullptr ? INVALID_HANDLE_VALUE : h) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsValid() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const noexcept { return IsValid(); }
    HANDLE Get() const noexcept { return h_; }
    // Gives up ownership without closing.
    HANDLE Release() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) noexcept {
        Close();
        h_ = h == nullptr ? INVALID_HANDLE_VALUE : h;
    }
    // Closes now; False when CloseHandle failed (the handle is gone either way).
    bool Close() noexcept {
        if (!IsValid()) return true;
        return CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != FALSE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A handle from FindFirstFileW, FindFirstFileExW or FindFirstStreamW, closed
// with FindClose; INVALID_HANDLE_VALUE when empty.
class FindHandle {
public:
    FindHandle() noexcept = default;
    explicit FindHandle(HANDLE h) noexcept : h_(h == nullptr ? INVALID_HANDLE_VALUE : h) {}
    ~FindHandle() { Close(); }
    FindHandle(FindHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    FindHandle& operator=(FindHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool IsValid() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const noexcept { return IsValid(); }
    HANDLE Get() const noexcept { return h_; }
    HANDLE Release() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) noexcept {
        Close();
        h_ = h == nullptr ? INVALID_HANDLE_VALUE : h;
    }
    bool Close() noexcept {
        if (!IsValid()) return true;
        return FindClose(std::exchange(h_, INVALID_HANDLE_VALUE)) != FALSE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace rtl
