#pragma once
// The entries of one folder as Windows lists them (FindFirstFileW and
// FindNextFileW), "." and ".." passed over. The range owns the find handle and
// keeps the system's error of the listing, so a caller can tell an empty
// folder from one that could not be listed or whose listing broke off.
#include <windows.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "rtl/win/Handles.h"

namespace rtl {

// The two Windows calls behind a listing. The base class makes the real
// calls; a test derives from it to change what a listing reports.
class FolderLister {
public:
    virtual ~FolderLister() = default;
    // FindFirstFileW; INVALID_HANDLE_VALUE with the last error on failure.
    virtual HANDLE FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW& entry);
    // FindNextFileW; False with the last error at the end or on failure.
    virtual bool FindNext(HANDLE search, WIN32_FIND_DATAW& entry);
};

// The real calls.
FolderLister& SystemFolderLister();

class FolderEntries {
public:
    // Lists the entries of `folder` (UTF-8, with or without its trailing
    // delimiter) whose names match `pattern`; the first entry, if any, is
    // current at once.
    explicit FolderEntries(const std::string& folder, FolderLister& lister = SystemFolderLister(),
                           std::string_view pattern = "*");
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    // No entry is current: the listing ended, or never started.
    bool AtEnd() const noexcept { return !search_; }
    // The current entry while not AtEnd.
    const WIN32_FIND_DATAW& Entry() const noexcept { return entry_; }
    // The current entry's name in UTF-8.
    std::string Name() const;
    // Moves to the next entry; at the last one the listing ends and the
    // handle is closed.
    void Next();
    // Ends the listing early (the handle is closed; no error is noted).
    void Close() noexcept { search_.Close(); }

    // Once AtEnd: True when the listing came to its end, an empty or missing
    // listing included.
    bool Ok() const noexcept { return error_ == ERROR_SUCCESS; }
    // The listing could not start (an empty folder is no failure).
    bool OpenFailed() const noexcept { return !Ok() && openFailed_; }
    // The system's error that ended the listing; ERROR_SUCCESS when none.
    DWORD Error() const noexcept { return error_; }

    // Range-for over the entries.
    class iterator {
    public:
        using value_type = WIN32_FIND_DATAW;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(FolderEntries* owner) : owner_(owner && !owner->AtEnd() ? owner : nullptr) {}
        const WIN32_FIND_DATAW& operator*() const { return owner_->Entry(); }
        const WIN32_FIND_DATAW* operator->() const { return &owner_->Entry(); }
        iterator& operator++() {
            owner_->Next();
            if (owner_->AtEnd()) owner_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return owner_ == other.owner_; }

    private:
        FolderEntries* owner_ = nullptr;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

private:
    // Passes over "." and ".."; False when the listing ended.
    void SkipDots();

    FolderLister& lister_;
    FindHandle search_;
    WIN32_FIND_DATAW entry_{};
    DWORD error_ = ERROR_SUCCESS;
    bool openFailed_ = false;
};

}  // namespace rtl
