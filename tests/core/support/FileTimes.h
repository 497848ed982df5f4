#pragma once
// Sets a file's or folder's last-access and last-write times for a test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/UDiskPrimitives.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"

namespace testing_support {

inline void WriteTimes(const std::string& path, uint64_t access, uint64_t write) {
    const rtl::FileHandle h(CreateFileW(rtl::Utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h.IsValid());
    const FILETIME a = UInt64ToFileTime(access), w = UInt64ToFileTime(write);
    ASSERT_TRUE(SetFileTime(h.Get(), nullptr, &a, &w));
}

}  // namespace testing_support
