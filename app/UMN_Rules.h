#pragma once
// Rules of the main window that need no window: the selection summary and
// its size hint, and which choices the name-case list and the four
// time-stamp source lists offer for a given state of the controls.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/UProfile.h"
#include "runtime/UMessages.h"

class TProcessingScope;

// "<n> Bytes", then " / <q> KB", " / <q> MB", " / <q> GB" for each quotient of
// at least 0.1, with two decimals and "." as the separator in every locale.
std::string SelectionSizeHint(uint64_t totalBytes);
// The one selected path, or "%d Files, %d Folders"; without the long-path prefix.
std::string SelectionSummary(const TProcessingScope& scope);

// A set of list ids (all ids of the mode lists are below 64).
using TIdSet = uint64_t;
constexpr TIdSet IdBits(std::initializer_list<int32_t> ids) {
    TIdSet set = 0;
    for (int32_t id : ids) set |= TIdSet(1) << id;
    return set;
}
constexpr bool HasId(TIdSet set, int32_t id) { return id >= 0 && id < 64 && (set >> id & 1) != 0; }

// The four time-stamp rows of the properties tab.
enum TStampRow : int { srCreated = 0, srModified = 1, srAccessed = 2, srPhoto = 3 };
constexpr int StampRowCount = 4;

// What the name-case and source lists depend on.
struct TSourceListInputs {
    TProcessTarget Target = ptAll;  // the checked "What to process ?" button
    bool SubDir = false;
    int32_t FileCount = 0;
    int32_t FolderCount = 0;
    bool HasJpeg = false;
    bool Down[StampRowCount] = {};  // the rows' Advanced buttons
};

// A row of the created/modified/accessed source lists: the ids a row cannot
// copy from itself, and the other rows whose System-tab id goes while their
// pickers are hidden.
struct TDateSourceRule {
    TStampRow Row;
    int32_t OwnIds[2];  // System-tab id, item id
    struct {
        TStampRow Row;
        int32_t Id;
    } Others[2];
};
extern const TDateSourceRule DateSourceRules[3];

// The ids each list leaves out.
TIdSet NameCaseRemovals(TProcessTarget target);
TIdSet DateSourceRemovals(const TDateSourceRule& rule, const TSourceListInputs& in);
TIdSet PhotoSourceRemovals(const TSourceListInputs& in);

// The state of a time-stamp row as the sub-tab tests see it.
struct TStampRowState {
    bool Down = false;
    int32_t Id = -1;  // the selected mode, -1 for none
};

// Offset (15) or random (16): some system row is down with the mode, or the
// photo row is, while the photo row is usable.
bool ModeTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], int32_t mode, bool photoUsable);
// Sequence (21): some row, the photo row included, is down with it and no
// folder is scanned below.
bool SequenceTabNeededFor(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool subDirWithFolders);

// Whether the photo row can supply a whole date for "Add missing date and time".
struct TPhotoExifInputs {
    bool DateTimeChecked = false;
    bool AnyMaskPartUnchecked = false;
    bool PhotoDown = false;
    bool PhotoDateChecked = false;
    bool PhotoTimeChecked = false;
    int32_t PhotoId = -1;
    bool BothChecked[3] = {};  // date and time pickers of created, modified, accessed
};
bool PhotoAddExifAllowed(const TPhotoExifInputs& in);
