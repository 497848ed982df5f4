/*
 * Holds the program's message texts and choice lists and the optional catalogue that translates
 * them. A start resets the texts to their English defaults, empties the lists, loads the catalogue
 * if the file can be read, then translates the texts and builds the lists in table order. Lookups
 * go through GetCatalogText, which reads the one shared g_catalog, also used by form translation.
 * MessagesShutdown undoes the start, leaving default texts and empty lists.
 */
#include "runtime/UMessages.h"

#include <windows.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "rtl/UnicodeTrim.h"
#include "rtl/Utf.h"
#include "runtime/UUtilsFiles.h"

// The catalogue texts: key (= variable name) and English default, in the
// order they are translated at start-up.
#define TV_CATALOG_TEXTS(ROW) \
    ROW(MSG_GLButOK, "OK") \
    ROW(MSG_GLMenuCurrent, "Tervane / Use Current") \
    ROW(MSG_GLMenuSaved, "Tervane / Use Saved") \
    ROW(MSG_GLSimulation, "- SIMULATION") \
    ROW(MSG_PRAdvancedHint, "Toggle between Basic and Advanced Mode") \
    ROW(MSG_PRByteSizeHint, "Bytes") \
    ROW(MSG_PRDateMinMax, "Min value > Max value") \
    ROW(MSG_PRExcludeAll, "Impossible to exclude all items") \
    ROW(MSG_PRGbyteSizeHint, "GB") \
    ROW(MSG_PRKbyteSizeHint, "KB") \
    ROW(MSG_PRMbyteSizeHint, "MB") \
    ROW(MSG_PRNumerical, "Please enter a numerical value") \
    ROW(MSG_PRRightClickHint, "Right-click for advanced options") \
    ROW(MSG_PRSelectionHint, "%d Files, %d Folders") \
    ROW(MSG_PRSizeMinMax, "Please check Min / Max values") \
    ROW(MSG_RSDetailedHint, "Can be enabled/disabled at any time during processing.") \
    ROW(MSG_RSFileType, "File") \
    ROW(MSG_RSFolderType, "Folder") \
    ROW(MSG_RSLogCurrent, "%s processed") \
    ROW(MSG_RSLogEnd, "Processing ended:") \
    ROW(MSG_RSLogFIAnalyse, "file(s) analysed") \
    ROW(MSG_RSLogFIExclude, "file(s) excluded") \
    ROW(MSG_RSLogFIFail, "file(s) failed") \
    ROW(MSG_RSLogFIModify, "file(s) modified") \
    ROW(MSG_RSLogFOAnalyse, "folder(s) analysed") \
    ROW(MSG_RSLogFOExclude, "folder(s) excluded") \
    ROW(MSG_RSLogFOFail, "folder(s) failed") \
    ROW(MSG_RSLogFOModify, "folder(s) modified") \
    ROW(MSG_RSLogFail, "failed") \
    ROW(MSG_RSLogInfo, "The following reports were generated:") \
    ROW(MSG_RSLogInfoDir, "in folder") \
    ROW(MSG_RSLogNameFailure, "TV Failure") \
    ROW(MSG_RSLogNameSuccess, "TV Success") \
    ROW(MSG_RSLogNameSummary, "TV Summary") \
    ROW(MSG_RSLogProgress, "%d files / folders processed") \
    ROW(MSG_RSLogSelected, "Selected files and folders") \
    ROW(MSG_RSLogStart, "Processing started:") \
    ROW(MSG_RSLogSummary, "Processing summary:") \
    ROW(MSG_RSLogPathError, "Path for exported reports is invalid in settings. Select a new location for the exported reports.") \
    ROW(MSG_RSLogStartDate, "Start Date") \
    ROW(MSG_RSLogEndDate, "End Date") \
    ROW(MSG_RSLogStartTime, "Start Time") \
    ROW(MSG_RSLogEndTime, "End Time") \
    ROW(MSG_UnsupportedWindows, "Tervane is only supported on 64-bit Windows 10 and newer.")

// The row list is expanded twice, here into the variables and below into the table that translates
// them, so a text cannot be defined and then left out of translation. A new row also needs its
// extern declaration in the header and a new count in the static_assert.
#define TV_DEFINE_TEXT(key, text) std::string key = text;
TV_CATALOG_TEXTS(TV_DEFINE_TEXT)
#undef TV_DEFINE_TEXT

TValueList TimestampModeList;
TValueList RenameModeList;
TValueList DateFilterList;
TValueList SizeFilterList;
TValueList SizeUnitList;

namespace {

// Ties a catalogue key to the variable it fills. Key and variable come from the same macro
// argument, so they cannot drift apart.
struct TextRow {
    std::string_view key;
    std::string_view defaultText;
    std::string* text;
};

constexpr TextRow kCatalogTexts[] = {
#define TV_TEXT_ROW(key, text) {#key, text, &key},
    TV_CATALOG_TEXTS(TV_TEXT_ROW)
#undef TV_TEXT_ROW
};
// Stops the build when a row is added or lost without the count being changed on purpose.
static_assert(std::size(kCatalogTexts) == 44);

// One choice before translation. The id is what profiles and settings store, so a changed id would
// give stored data another meaning, while text and position can change freely.
struct ValueRow {
    std::string_view key;
    std::string_view defaultText;
    int id;
};

// The row order is the order offered, not the id order: id 22 stands second, right after 0.
// "MSG_PRNoChanges" is also the first row of the rename list, so one catalogue entry translates
// both.
constexpr ValueRow kTimestampModeList[] = {
    {"MSG_PRNoChanges", "No changes", 0},
    {"MSG_PRDateTimeNow", "Date and time Now", 22},
    {"MSG_PRCreatedGUI", "Created value from System tab", 1},
    {"MSG_PRModifiedGUI", "Modified value from System tab", 2},
    {"MSG_PRAccessedGUI", "Accessed value from System tab", 3},
    {"MSG_PRPhotoGUI", "Picture value from Photo tab", 4},
    {"MSG_PRCreatedItem", "Created date and time from item", 5},
    {"MSG_PRModifiedItem", "Modified date and time from item", 6},
    {"MSG_PRAccessedItem", "Accessed date and time from item", 7},
    {"MSG_PRPhotoItem", "Picture date and time from JPEG", 8},
    {"MSG_PROffsetGUI", "Add/Subtract offset values", 15},
    {"MSG_PRSequenceMode", "Date and time sequence", 21},
    {"MSG_PRRandomizeGUI", "Randomize date and time", 16},
    {"MSG_PRNewestFile", "Redate with newest file", 17},
    {"MSG_PROldestFile", "Redate with oldest file", 18},
    {"MSG_PRNewestFolder", "Redate with newest folder", 19},
    {"MSG_PROldestFolder", "Redate with oldest folder", 20},
};

constexpr ValueRow kRenameModeList[] = {
    {"MSG_PRNoChanges", "No changes", 0},
    {"MSG_PRNameUpper", "Name UPPERCASE", 30},
    {"MSG_PRExtUpper", "Extension UPPERCASE", 31},
    {"MSG_PRNameExtUpper", "Name and extension UPPERCASE", 32},
    {"MSG_PRNameLower", "Name lowercase", 33},
    {"MSG_PRExtLower", "Extension lowercase", 34},
    {"MSG_PRNameExtLower", "Name and extension lowercase", 35},
    {"MSG_PRNameCapitalize", "Name Capitalization", 36},
    {"MSG_PRExtCapitalize", "Extension Capitalization", 37},
    {"MSG_PRNameExtCapitalize", "Name and extension Capitalization", 38},
};

constexpr ValueRow kDateFilterList[] = {
    {"MSG_PRCreatedBetween", "Created between", 50},
    {"MSG_PRCreatedBefore", "Created before", 51},
    {"MSG_PRCreatedAfter", "Created after", 52},
    {"MSG_PRModifiedBetween", "Modified between", 53},
    {"MSG_PRModifiedBefore", "Modified before", 54},
    {"MSG_PRModifiedAfter", "Modified after", 55},
    {"MSG_PRAccessedBetween", "Accessed between", 56},
    {"MSG_PRAccessedBefore", "Accessed before", 57},
    {"MSG_PRAccessedAfter", "Accessed after", 58},
};

constexpr ValueRow kSizeFilterList[] = {
    {"MSG_PRSizeBetween", "Size between", 70},
    {"MSG_PRSizeSmaller", "Size smaller", 71},
    {"MSG_PRSizeGreater", "Size greater", 72},
};

constexpr ValueRow kSizeUnitList[] = {
    {"MSG_PRUnitBytes", "Bytes", 80},
    {"MSG_PRUnitKBytes", "KBytes", 81},
    {"MSG_PRUnitMBytes", "MBytes", 82},
    {"MSG_PRUnitGBytes", "GBytes", 83},
};

// Joins a public list to its table; the count is carried along because a pointer to the rows no
// longer knows the array's length.
struct ListRow {
    TValueList* list;
    const ValueRow* rows;
    size_t count;
};

// The lists in the order they are built.
const ListRow kValueLists[] = {
    {&TimestampModeList, kTimestampModeList, std::size(kTimestampModeList)},
    {&RenameModeList, kRenameModeList, std::size(kRenameModeList)},
    {&DateFilterList, kDateFilterList, std::size(kDateFilterList)},
    {&SizeFilterList, kSizeFilterList, std::size(kSizeFilterList)},
    {&SizeUnitList, kSizeUnitList, std::size(kSizeUnitList)},
};

// Null means no catalogue. GetCatalog hands out this pointer without ownership, so it must not be
// kept across another start or MessagesShutdown.
std::unique_ptr<rtl::IniFile> g_catalog;

// Has to run before a translation, because TranslateMiscText takes the variable's present text as
// its default; otherwise a key missing from a second catalogue would keep the first one's text.
void ResetTexts() {
    for (const TextRow& row : kCatalogTexts) *row.text = std::string(row.defaultText);
}

void StartWithCatalog(const std::filesystem::path& path) {
    // A second start (tests) begins from the defaults and empty lists again.
    ResetTexts();
    // AddCatalogValue only appends, so without this a second start would grow SizeUnitList from 4
    // entries to 8.
    for (const ListRow& l : kValueLists) l.list->clear();
    // Dropped before the file is looked at, so a missing or unreadable file leaves no earlier
    // catalogue in use.
    g_catalog.reset();
    std::error_code ec;
    // The error_code form returns false instead of throwing when the path cannot be examined; an
    // empty path ends here too and means no catalogue.
    if (std::filesystem::is_regular_file(path, ec)) {
        if (std::optional<rtl::IniFile> ini = rtl::IniFile::Load(path))
            g_catalog = std::make_unique<rtl::IniFile>(std::move(*ini));
    }
    // From here on g_catalog is settled; both loops work with or without it, as the lookup falls
    // back to the default.
    for (const TextRow& row : kCatalogTexts) TranslateMiscText(*row.text, row.key);
    for (const ListRow& l : kValueLists)
        for (size_t i = 0; i < l.count; ++i) AddCatalogValue(*l.list, l.rows[i].key, l.rows[i].defaultText, l.rows[i].id);
}

}  // namespace

std::string DefaultCatalogPath() {
    const std::string folder = ProgramFolder();
    // No separator is added, so the folder must bring its trailing one. An unknown folder gives an
    // empty path, since a bare "messages.ini" would be looked up in the current directory.
    return folder.empty() ? std::string() : folder + "messages.ini";
}

void MessagesStartup() { StartWithCatalog(std::filesystem::path(rtl::Utf8ToWide(DefaultCatalogPath()))); }

// Widened first because a path made from a narrow string on Windows is read in the ANSI code page,
// not as UTF-8.
void MessagesStartup(const std::string& catalogPath) { StartWithCatalog(std::filesystem::path(rtl::Utf8ToWide(catalogPath))); }

void MessagesShutdown() {
    // Swapping with an empty temporary releases the list's memory as well; clear() would keep the
    // capacity.
    for (const ListRow& l : kValueLists) TValueList().swap(*l.list);
    g_catalog.reset();
    ResetTexts();
}

const rtl::IniFile* GetCatalog() { return g_catalog.get(); }

std::string GetCatalogText(std::string_view section, std::string_view key, std::string_view defaultText) {
    if (!g_catalog) return std::string(defaultText);
    // The default passes through the trim too, so with a catalogue loaded even an untranslated
    // text loses blanks at its ends.
    return rtl::TrimUnicode(g_catalog->ReadString(section, key, defaultText));
}

// The text is both default and target; the lookup returns a string of its own before the
// assignment overwrites what the default views.
void TranslateMiscText(std::string& text, std::string_view key) { text = GetCatalogText("Misc", key, text); }

void AddCatalogValue(TValueList& list, std::string_view key, std::string_view defaultText, int id) {
    list.push_back(TValueListEntry{GetCatalogText("Misc", key, defaultText), id});
}
