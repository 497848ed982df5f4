#pragma once
// An in-memory INI reader: the whole file is parsed once and kept.
//
// - "[name]" starts a section (the trimmed line must begin with "[" and end
//   with "]"); "key=value" adds an entry to the current section, split at the
//   first "=", key and value trimmed of characters up to code 32.
// - Lines whose first non-blank character is ";" or "#", lines without "=",
//   lines with an empty key and entries before the first section are ignored.
// - Lines end in LF or CR LF; a UTF-8 byte-order mark at the start is skipped.
// - Section and key names are compared without regard to ASCII letter case.
//   A section named twice is one section; of a key given twice in a section
//   the first value counts.
// - Values are kept byte for byte (UTF-8), quotes included.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class IniFile {
public:
    IniFile() = default;

    static IniFile Parse(std::string_view utf8Text);
    // The file read whole and parsed; nullopt when it cannot be opened or read.
    static std::optional<IniFile> Load(const std::filesystem::path& path);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The value, or nullopt when the section or the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The value, or `fallback` when it is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Names as first written, in file order.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;  // file order
        std::map<std::string, size_t> index;                        // lower-case key -> entry
    };
    const Section* Find(std::string_view section) const;

    std::vector<Section> sections_;
    std::map<std::string, size_t> sectionIndex_;  // lower-case name -> section
};

}  // namespace rtl
