/*
 * Parses INI text into a list of sections, each with a list of entries, and answers lookups from
 * it. The lists keep file order and the spelling first met, while the maps beside them lead from
 * lower-case names to positions in the lists. Load reads the bytes and hands them to Parse; the
 * lookups go through Find and then the section's own map. "[A] x=1 [a] X=2 y=3", one item per
 * line, gives one section A with x=1 and y=3.
 */
#include "rtl/IniFile.h"

#include <fstream>
#include <iterator>

#include "rtl/StringUtils.h"

namespace rtl {

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    // With the mark left in place, a "[name]" on the first line would not begin with "[" and its
    // entries would be lost.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t current = 0;  // 1 + index of the current section, 0 before the first
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimView(text.substr(pos, end - pos));  // also drops the CR
        // After a last line without LF this is one past the size, which ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string name = Trim(line.substr(1, line.size() - 2));
            // The position is taken before the push below, so map and list agree. For a name
            // already known, emplace changes nothing and yields the earlier position, and its
            // entries continue there.
            auto [it, added] = ini.sectionIndex_.emplace(AsciiLower(name), ini.sections_.size());
            if (added) ini.sections_.push_back(Section{name, {}, {}});
            current = it->second + 1;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == 0) continue;
        std::string key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        // Looked up afresh for each entry, because adding a section can move the vector's
        // elements.
        Section& s = ini.sections_[current - 1];
        // A repeated key fails to insert, so the first value stays and the later one is dropped.
        if (s.index.emplace(AsciiLower(key), s.entries.size()).second)
            s.entries.emplace_back(std::move(key), Trim(line.substr(eq + 1)));
    }
    return ini;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
    // Binary mode keeps the bytes unchanged; Parse deals with CR LF itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return Parse(text);
}

// The pointer leads into sections_, so it holds only as long as this object and its list stay
// unchanged.
const IniFile::Section* IniFile::Find(std::string_view section) const {
    auto it = sectionIndex_.find(AsciiLower(section));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

bool IniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Value(section, key).has_value();
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    if (!s) return std::nullopt;
    auto it = s->index.find(AsciiLower(key));
    if (it == s->index.end()) return std::nullopt;
    return s->entries[it->second].second;
}

// A key that is present with nothing after "=" gives an empty string, not the fallback.
std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    std::optional<std::string> v = Value(section, key);
    return v ? *v : std::string(fallback);
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

// An unknown section gives an empty list, the same as a section without entries.
std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* s = Find(section))
        for (const auto& e : s->entries) names.push_back(e.first);
    return names;
}

}  // namespace rtl
