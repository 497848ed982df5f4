#include "rtl/FileIO.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace rtl {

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
