#pragma once
// Helpers shared by the test programs: paths of the source tree and of the
// sample files, a scratch folder removed when the test ends, and dates from
// their calendar parts.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/DateTime.h"

namespace testing_support {

// A date and time from its calendar parts.
inline rtl::TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return rtl::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// A path below the source tree as the running program sees it (under Wine
// the Unix root is drive Z:).
inline std::string SourcePath(const std::string& rel) {
    std::string p = std::string(TV_SOURCE_DIR) + "/" + rel;
#ifdef _WIN32
    for (char& c : p)
        if (c == '/') c = '\\';
    if (!p.empty() && p[0] == '\\') p = "Z:" + p;
#endif
    return p;
}

// The sample photos in tests/fixtures/photos (read only: copy before changing one).
inline std::string PhotoPath(const std::string& name) { return SourcePath("tests/fixtures/photos/" + name); }

inline std::vector<unsigned char> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// The bytes of a sample photo. A missing, unreadable or empty one ends the
// calling test at once: GoogleTest reports the exception, naming the file.
inline std::vector<unsigned char> PhotoBytes(const std::string& name) {
    const std::string path = PhotoPath(name);
    std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
    if (!f) throw std::runtime_error("sample photo missing or unreadable: " + path);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(f), {}};
    if (f.bad() || bytes.empty()) throw std::runtime_error("sample photo unreadable or empty: " + path);
    return bytes;
}

inline void WriteAll(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A new empty folder inside the system's temporary folder, removed with its
// content when the object goes away.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tvtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        // Read-only items would block the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // UTF-8 text of a path inside the folder.
    std::string operator/(const std::string& name) const {
        const std::u8string text =
            (path_ / std::filesystem::path(std::u8string(name.begin(), name.end()))).u8string();
        return std::string(text.begin(), text.end());
    }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
