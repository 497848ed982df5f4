#include "rtl/FileIO.h"

#include "rtl/FileIOFaults.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace rtl {

namespace {

const TFileFaults kNoFaults;
thread_local const TFileFaults* g_faults = &kNoFaults;

}  // namespace

TFileFaultScope::TFileFaultScope(const TFileFaults& faults) : faults_(faults), previous_(g_faults) {
    g_faults = &faults_;
}

TFileFaultScope::~TFileFaultScope() { g_faults = previous_; }

const TFileFaults& ActiveFileFaults() { return *g_faults; }

bool TFileResult::NotFound() const {
    if (Ok || Step != TFileStep::fsOpen) return false;
#ifdef _WIN32
    return ErrorCode == ERROR_FILE_NOT_FOUND || ErrorCode == ERROR_PATH_NOT_FOUND;
#else
    return ErrorCode == ENOENT || ErrorCode == ENOTDIR;
#endif
}

TFileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    TFileHeadReader reader;
    TFileResult r = reader.Open(path);
    if (r) r = reader.ReadAll();
    if (r) bytes = std::move(reader.Bytes);
    return r;
}

}  // namespace rtl
