#include "rtl/FileIO.h"

namespace rtl {

TFileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    TFileHeadReader reader;
    TFileResult r = reader.Open(path);
    if (r) r = reader.ReadAll();
    if (r) bytes = std::move(reader.Bytes);
    return r;
}

}  // namespace rtl
