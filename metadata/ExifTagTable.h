#pragma once
// The process-wide table of the EXIF and TIFF tags the library knows (218
// rows), built on first use and kept until the process ends. The searches
// walk it in table order and return the first row that matches, or nullptr.
#include <cstdint>
#include <string_view>

#include "metadata/TagLists.h"
#include "metadata/TagTypes.h"

// The table, built when needed; it never changes afterwards.
const TTagDefList& ExifTagDefs();
void BuildExifTagDefs();

const TTagDef* FindExifTagDef(TTagID id);
// "Name" or "Group.Name" (the group by its short or long name), ASCII case
// ignored.
const TTagDef* FindExifTagDefByName(std::string_view name);
// By the tag number alone, whatever the parent.
const TTagDef* FindExifTagDefByNumber(uint16_t number);
