#pragma once
// Attribute flags and letters, alternate data streams, the long-path prefix,
// short-name expansion and the NTFS, JPEG-name and capitalisation routines.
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

bool ReadAlternateStreams(const std::string& path, TStreamList& list);
bool WriteAlternateStreams(const std::string& path, const TStreamList* list);
void FreeListWithObjects(std::unique_ptr<TStreamList>& list);

std::string ApplyLongPathPrefix(const std::string& path, bool add);
std::string ExpandLongPathName(const std::string& path);
bool IsNtfsVolume(const std::string& path);
bool IsJpegFileName(const std::string& name);
std::string CapitalizeWords(const std::string& text);
