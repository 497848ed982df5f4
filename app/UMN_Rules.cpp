#include "app/UMN_Rules.h"

#include "core/UAppContext.h"
#include "rtl/Format.h"
#include "runtime/UUtilsFiles.h"

std::string SelectionSizeHint(uint64_t totalBytes) {
    // Default settings: "." as the decimal separator, whatever the user's locale.
    static const rtl::TFormatSettings pointDecimal;
    const std::string* const units[] = {&MSG_PRKbyteSizeHint, &MSG_PRMbyteSizeHint, &MSG_PRGbyteSizeHint};
    std::string text = std::to_string(totalBytes) + " " + MSG_PRByteSizeHint;
    double divisor = 1024.0;
    for (const std::string* unit : units) {
        const double quotient = double(totalBytes) / divisor;
        if (quotient >= 0.1) text += " / " + rtl::FloatToStrFixed(quotient, 2, pointDecimal) + " " + *unit;
        divisor *= 1024.0;
    }
    return text;
}

std::string SelectionSummary(const TProcessingScope& scope) {
    const std::string text = scope.Count() == 1
                                 ? scope.SinglePath
                                 : rtl::Format(MSG_PRSelectionHint, {scope.FileCount, scope.FolderCount});
    return ApplyLongPathPrefix(text, false);
}

const TDateSourceRule DateSourceRules[3] = {
    {srCreated, {tmCreatedRow, tmItemCreated}, {{srModified, tmModifiedRow}, {srAccessed, tmAccessedRow}}},
    {srModified, {tmModifiedRow, tmItemModified}, {{srCreated, tmCreatedRow}, {srAccessed, tmAccessedRow}}},
    {srAccessed, {tmAccessedRow, tmItemAccessed}, {{srCreated, tmCreatedRow}, {srModified, tmModifiedRow}}},
};

namespace {

constexpr TIdSet PhotoIds = IdBits({tmPhotoRow, tmItemPhoto});
constexpr TIdSet NewestOldestIds = IdBits({tmNewestFile, tmNewestFolder, tmOldestFile, tmOldestFolder});
constexpr TIdSet SequenceId = IdBits({tmSequence});

bool SubDirWithFolders(const TSourceListInputs& in) { return in.SubDir && in.FolderCount > 0; }

}  // namespace

TIdSet NameCaseRemovals(TProcessTarget target) {
    switch (target) {
    case ptFolders:  // every mode that touches the extension
        return IdBits({rmExtLower, rmExtUpper, rmBothLower, rmBothUpper, rmExtCapital, rmBothCapital});
    case ptAll:  // the extension-only modes
        return IdBits({rmExtLower, rmExtUpper, rmExtCapital});
    default:
        return 0;
    }
}

TIdSet DateSourceRemovals(const TDateSourceRule& rule, const TSourceListInputs& in) {
    TIdSet removed = IdBits({rule.OwnIds[0], rule.OwnIds[1]});
    switch (in.Target) {
    case ptFolders:
        removed |= PhotoIds;
        if (in.FolderCount < 2 || in.SubDir) removed |= SequenceId;
        break;
    case ptFiles:
        removed |= NewestOldestIds;
        if (!(in.HasJpeg || SubDirWithFolders(in))) removed |= PhotoIds;
        if (in.FileCount < 2 || SubDirWithFolders(in)) removed |= SequenceId;
        break;
    case ptAll:
        removed |= PhotoIds | NewestOldestIds;
        if (in.FileCount + in.FolderCount < 2 || SubDirWithFolders(in)) removed |= SequenceId;
        break;
    }
    for (const auto& other : rule.Others)
        if (in.Down[other.Row]) removed |= IdBits({other.Id});
    return removed;
}

TIdSet PhotoSourceRemovals(const TSourceListInputs& in) {
    TIdSet removed = PhotoIds;
    if (in.Target == ptFiles || in.Target == ptAll) removed |= NewestOldestIds;
    if (in.SubDir && (in.FileCount <= 1 || in.FolderCount >= 1)) removed |= SequenceId;
    if (in.Down[srCreated]) removed |= IdBits({tmCreatedRow});
    if (in.Down[srModified]) removed |= IdBits({tmModifiedRow});
    if (in.Down[srAccessed]) removed |= IdBits({tmAccessedRow});
    return removed;
}

bool ModeTabNeeded(bool hasItems, const TStampRowState (&rows)[StampRowCount], int32_t mode, bool photoUsable) {
    if (!hasItems) return false;
    for (int row = srCreated; row <= srAccessed; ++row)
        if (rows[row].Down && rows[row].Id == mode) return true;
    return rows[srPhoto].Down && rows[srPhoto].Id == mode && photoUsable;
}

bool SequenceTabNeededFor(bool hasItems, const TStampRowState (&rows)[StampRowCount], bool subDirWithFolders) {
    if (!hasItems || subDirWithFolders) return false;
    for (const TStampRowState& row : rows)
        if (row.Down && row.Id == tmSequence) return true;
    return false;
}

bool PhotoAddExifAllowed(const TPhotoExifInputs& in) {
    if (!in.DateTimeChecked || in.AnyMaskPartUnchecked) return false;
    if (!in.PhotoDown) return in.PhotoDateChecked && in.PhotoTimeChecked;
    switch (in.PhotoId) {
    case tmCreatedRow:
        return in.BothChecked[srCreated];
    case tmModifiedRow:
        return in.BothChecked[srModified];
    case tmAccessedRow:
        return in.BothChecked[srAccessed];
    case tmItemCreated:
    case tmItemModified:
    case tmItemAccessed:
    case tmRandom:
    case tmSequence:
    case tmNow:
        return true;
    default:
        return false;
    }
}
