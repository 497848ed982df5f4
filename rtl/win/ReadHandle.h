#pragma once
// A handle that only reads a file and leaves its last-access time as it was.
#include <windows.h>

#include <string>

namespace rtl {

// CreateFileW for reading an existing file with `share` and `flags`; on the
// handle, SetFileTime with a last-access time of 0xFFFFFFFF/0xFFFFFFFF stops
// the system from updating the access time for what it reads. Where the
// file's attributes cannot be written the handle reads without that.
// INVALID_HANDLE_VALUE with the last error on failure.
HANDLE OpenForReading(const std::wstring& path, DWORD share, DWORD flags = 0);

}  // namespace rtl
