#pragma once
// The texts the program's code shows and the texts of its choice lists:
// English defaults, replaced at start-up from the optional catalogue
// "messages.ini" beside the executable (section "Misc"; one section per form
// for the form texts). Profiles and settings store the lists' ids, never
// their texts.
#include <string>
#include <string_view>
#include <vector>

#include "rtl/IniFile.h"

// The catalogue texts, each named by its key in "Misc". Placeholders ("%d",
// "%s") are filled with rtl::Format.
extern std::string MSG_GLButOK;
extern std::string MSG_GLMenuCurrent;
extern std::string MSG_GLMenuSaved;
extern std::string MSG_GLSimulation;
extern std::string MSG_PRAdvancedHint;
extern std::string MSG_PRByteSizeHint;
extern std::string MSG_PRDateMinMax;
extern std::string MSG_PRExcludeAll;
extern std::string MSG_PRGbyteSizeHint;
extern std::string MSG_PRKbyteSizeHint;
extern std::string MSG_PRMbyteSizeHint;
extern std::string MSG_PRNumerical;
extern std::string MSG_PRRightClickHint;
extern std::string MSG_PRSelectionHint;
extern std::string MSG_PRSizeMinMax;
extern std::string MSG_RSDetailedHint;
extern std::string MSG_RSFileType;
extern std::string MSG_RSFolderType;
extern std::string MSG_RSLogCurrent;
extern std::string MSG_RSLogEnd;
extern std::string MSG_RSLogFIAnalyse;
extern std::string MSG_RSLogFIExclude;
extern std::string MSG_RSLogFIFail;
extern std::string MSG_RSLogFIModify;
extern std::string MSG_RSLogFOAnalyse;
extern std::string MSG_RSLogFOExclude;
extern std::string MSG_RSLogFOFail;
extern std::string MSG_RSLogFOModify;
extern std::string MSG_RSLogFail;
extern std::string MSG_RSLogInfo;
extern std::string MSG_RSLogInfoDir;
extern std::string MSG_RSLogNameFailure;
extern std::string MSG_RSLogNameSuccess;
extern std::string MSG_RSLogNameSummary;
extern std::string MSG_RSLogProgress;
extern std::string MSG_RSLogSelected;
extern std::string MSG_RSLogStart;
extern std::string MSG_RSLogSummary;
extern std::string MSG_RSLogPathError;
extern std::string MSG_RSLogStartDate;
extern std::string MSG_RSLogEndDate;
extern std::string MSG_RSLogStartTime;
extern std::string MSG_RSLogEndTime;
extern std::string MSG_UnsupportedWindows;

// One choice of a value list: its shown text and the id stored for it.
struct TValueListEntry {
    std::string Text;
    int Id = 0;
};
using TValueList = std::vector<TValueListEntry>;

// The five value lists, in the order their choices are offered.
extern TValueList TimestampModeList;  // TTimestampMode ids 0-8, 15-22
extern TValueList RenameModeList;     // TRenameMode ids 0, 30-38
extern TValueList DateFilterList;     // TDateFilterMode ids 50-58
extern TValueList SizeFilterList;     // TSizeFilterMode ids 70-72
extern TValueList SizeUnitList;       // TSizeUnit ids 80-83

// Module start-up: reads "messages.ini" from the executable's folder when it
// can (a missing or unreadable file means no catalogue), sets the catalogue
// texts to their translations (or defaults) and builds the five lists.
void MessagesStartup();
// The same with the catalogue at `catalogPath` (UTF-8).
void MessagesStartup(const std::string& catalogPath);
// "messages.ini" in the executable's folder: the catalogue MessagesStartup() reads.
std::string DefaultCatalogPath();
// Module shutdown: empties the lists, drops the catalogue and puts the
// catalogue texts back to their defaults.
void MessagesShutdown();

// The loaded catalogue, read by form translation; null when there is none.
const rtl::IniFile* GetCatalog();

// Without a catalogue: `defaultText` unchanged. With one: the value under
// `key` in `section`, or `defaultText` when the key is missing, either way
// with invisible characters trimmed at both ends (rtl::TrimUnicode).
std::string GetCatalogText(std::string_view section, std::string_view key, std::string_view defaultText);
// text = GetCatalogText("Misc", key, text).
void TranslateMiscText(std::string& text, std::string_view key);
// Appends (GetCatalogText("Misc", key, defaultText), id).
void AddCatalogValue(TValueList& list, std::string_view key, std::string_view defaultText, int id);
