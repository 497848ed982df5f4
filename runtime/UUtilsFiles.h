#pragma once
// Attribute flags and letters, alternate data streams, the long-path prefix,
// short-name expansion, folder tests and the NTFS, JPEG-name and
// capitalisation routines.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One of the six handled attributes.
enum TAttributeKind : int { akReadOnly = 0, akArchive = 1, akSystem = 2, akHidden = 3, akCompress = 4, akIndex = 5 };
constexpr int AttributeKindCount = 6;
// Attribute action, filter or initial value; the order of a tri-state box.
enum TAttributeState : int { asClear = 0, asSet = 1, asIgnored = 2 };

// The attribute word bit of a kind; 0 for a kind outside 0..5.
uint32_t AttributeBit(int kind);
// "RHASCI" with "-" for each flag not set.
std::string AttributesToLetters(uint32_t attributes);
bool AttributeIsSet(int kind, uint32_t attributes);
uint32_t ApplyAttributeState(int kind, int state, uint32_t attributes);

// An alternate data stream held whole in memory.
struct TStreamEntry {
    std::string Name;  // ":name:$DATA"
    std::vector<uint8_t> Data;
};
using TStreamList = std::vector<TStreamEntry>;

// The Windows calls behind the stream routines. The base class makes the
// real calls; a test derives from it to keep streams where the volume has
// none. Paths carry the long-path prefix; a stream's path is the file's path
// followed directly by the stream name.
class TStreamApi {
public:
    virtual ~TStreamApi() = default;
    // The names of the file's streams, the main stream included
    // (FindFirstStreamW, FindNextStreamW). True with no names when the file
    // has no named streams or its volume cannot hold any; False when the
    // enumeration failed or broke off.
    virtual bool ListStreams(const std::wstring& file, std::vector<std::wstring>& names);
    // The stream's whole content, opened for reading sharing reading.
    virtual bool ReadStream(const std::wstring& stream, std::vector<uint8_t>& data);
    // Creates the stream anew (create always, no sharing) with the content.
    virtual bool WriteStream(const std::wstring& stream, const std::vector<uint8_t>& data);
};

// The real calls.
TStreamApi& SystemStreamApi();

// Appends the file's named streams to the list. True only when every stream
// was read and the enumeration ended normally, or when the file has no named
// streams or its volume cannot hold any.
bool ReadAlternateStreams(const std::string& path, TStreamList& list, TStreamApi& api = SystemStreamApi());
// Creates (or replaces) each listed stream on the file; streams not in the
// list are left alone. True for an absent list; False when any stream could
// not be written (the others are still written).
bool WriteAlternateStreams(const std::string& path, const TStreamList* list, TStreamApi& api = SystemStreamApi());
// Frees the list and empties the variable.
void FreeListWithObjects(std::unique_ptr<TStreamList>& list);

// Adds (add) or removes the "\\?\" or "\\?\UNC\" prefix.
std::string ApplyLongPathPrefix(const std::string& path, bool add);
// Short (8.3) components replaced by their long names; the path unchanged
// when Windows cannot expand it.
std::string ExpandLongPathName(const std::string& path);
// True when the path names a folder now, links followed; long paths too.
bool DirectoryExists(const std::string& path);
// The folder of the running program with a trailing delimiter; empty when
// Windows cannot say.
std::string ProgramFolder();
// True when the volume holding the path reports the NTFS file system.
bool IsNtfsVolume(const std::string& path);
// True for the extensions ".jpg", ".jpeg" and ".jpe" in any letter case.
bool IsJpegFileName(const std::string& name);
// Trimmed, lower-cased, and the first character of each word upper-cased;
// words are separated by any of " +-_()[]{};,.".
std::string CapitalizeWords(const std::string& text);
