/*
 * Answers what a profile asks of a run and does the two pieces of work that belong to the
 * settings: merging dates and cleaning pattern lists. The basic targets go through ApplyDateMask,
 * which rests on TryApplyDateMask and swallows its failure; a caller that must know of an invalid
 * date uses the latter. TrimPattern alone defines where a pattern begins and ends, for both
 * HasActivePattern and NormalisePatternList. It works on UTF-8 bytes through the two decoding
 * helpers, one reading forwards and one backwards.
 */
#include "core/UProfile.h"

#include <unordered_set>

#include "rtl/StringUtils.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "runtime/UUtilsWindows.h"

using rtl::TDateTime;

// The factor has 64 bits so that a product with a 32-bit bound fits: 4 in suGigabytes is
// 4294967296 bytes, more than an int32_t can hold.
int64_t SizeUnitFactor(int32_t unit) {
    switch (unit) {
        case suKilobytes: return 1024;
        case suMegabytes: return 1048576;
        case suGigabytes: return 1073741824;
        default: return 1;
    }
}

// ---- TDateTimeProfile -------------------------------------------------------

bool TDateTimeProfile::AnySystemTargetActive() const {
    return Enabled && (Created.IsActive() || Modified.IsActive() || Accessed.IsActive());
}

bool TDateTimeProfile::AnyTargetActive() const {
    return Enabled && (AnySystemTargetActive() || Photo.IsActive());
}

bool TDateTimeProfile::UsesOldestNewest() const {
    auto newestOldest = [](const TTimestampProfile& t) {
        // The range test relies on the four modes having consecutive ids; a new mode numbered
        // between them would count as one of them.
        return t.Advanced && t.List >= tmNewestFile && t.List <= tmOldestFolder;
    };
    return newestOldest(Created) || newestOldest(Modified) || newestOldest(Accessed);
}

bool TDateTimeProfile::TryApplyDateMask(TDateTime current, TDateTime requested, bool dateParts, bool timeParts,
                                        TDateTime& merged) const {
    int y, mo, d, h, mi, s, ms;
    int ry, rmo, rd, rh, rmi, rs, rms;
    rtl::DecodeDateTime(current, y, mo, d, h, mi, s, ms);
    rtl::DecodeDateTime(requested, ry, rmo, rd, rh, rmi, rs, rms);
    if (dateParts) {
        if (MaskDay) d = rd;
        if (MaskMonth) mo = rmo;
        if (MaskYear) y = ry;
    }
    if (timeParts) {
        if (MaskHour) h = rh;
        if (MaskMinute) mi = rmi;
        if (MaskSecond) s = rs;
    }
    TDateTime date = 0, time = 0;
    // Parts from two dates may not fit together. With MaskDay off, a current 31 January 2023 and a
    // requested 10 February 2024 give 31 February 2024, which is refused. The milliseconds are
    // encoded as 0.
    if (!rtl::TryEncodeDate(y, mo, d, date) || !rtl::TryEncodeTime(h, mi, s, 0, time)) {
        merged = current;
        return false;
    }
    merged = CombineDateTime(date, time);
    return true;
}

TDateTime TDateTimeProfile::ApplyDateMask(TDateTime current, TDateTime requested, bool dateParts,
                                          bool timeParts) const {
    TDateTime merged = 0;
    if (TryApplyDateMask(current, requested, dateParts, timeParts, merged)) return merged;
    // Joins the date and the time of the same value, so a refused merge drops the milliseconds
    // just as a successful one does.
    return CombineDateTime(current, current);
}

void TDateTimeProfile::ApplyBasicTargets(TDateTime& created, TDateTime& modified, TDateTime& accessed) const {
    if (!Enabled) return;
    auto apply = [this](const TTimestampProfile& t, TDateTime& value) {
        // Advanced targets are passed over here. A basic target with both switches off still goes
        // through the merge, which then changes nothing but the milliseconds.
        if (!t.Advanced) value = ApplyDateMask(value, t.Value, t.Date, t.Time);
    };
    apply(Created, created);
    apply(Modified, modified);
    apply(Accessed, accessed);
}

bool TDateTimeProfile::ApplyBasicPhoto(TDateTime current, bool hasExifDate, TDateTime& newDate) const {
    newDate = current;
    if (!Enabled || Photo.Advanced || !Photo.HasDateOrTime()) return false;
    // Without an EXIF date there is nothing to merge into, so the value is taken whole, whatever
    // the mask and the Date and Time switches say.
    newDate = hasExifDate ? ApplyDateMask(current, Photo.Value, Photo.Date, Photo.Time) : Photo.Value;
    return true;
}

// ---- TNameFilterProfile -----------------------------------------------------

namespace {

// The code points a pattern loses at its ends.
bool IsPatternTrimCodePoint(char32_t cp) {
    // The first test takes tabs, line breaks and the other control characters along with the
    // blank; 0x200B is the zero-width space.
    return cp <= 32 || cp == 0x00A0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Length in bytes of the well-formed UTF-8 sequence at `s[i]`, with its code
// point; 0 for a malformed one.
size_t DecodeAt(std::string_view s, size_t i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the view is malformed; the test also keeps the loop below
    // from reading past the view.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. The bytes C0 A0
    // decode to 0x20, which is below 0x80, so they are refused rather than trimmed as a blank.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF) return 0;  // overlong or out of range
    return len;
}

// Start of the UTF-8 sequence that ends at `end` (exclusive), or `end` when
// the bytes before it are no well-formed sequence.
size_t SequenceStartBefore(std::string_view s, size_t end, char32_t& cp) {
    size_t start = end;
    // Steps back over continuation bytes to the first byte that is none, at most four bytes, the
    // longest sequence.
    for (size_t back = 1; back <= 4 && back <= end; ++back) {
        start = end - back;
        if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
    }
    // The decoded length must reach exactly to `end`. For "A" followed by a stray byte 80 the walk
    // stops at "A", whose length is 1 and not 2, so `end` is returned.
    if (start == end || DecodeAt(s, start, cp) != end - start) return end;
    return start;
}

}  // namespace

std::string TNameFilterProfile::TrimPattern(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        char32_t cp = 0;
        const size_t len = DecodeAt(text.substr(0, end), begin, cp);
        // A malformed byte stops the trimming and stays in the text. If everything is trimmed,
        // `begin` meets `end` and the result is empty.
        if (len == 0 || !IsPatternTrimCodePoint(cp)) break;
        begin += len;
    }
    while (end > begin) {
        char32_t cp = 0;
        const size_t start = SequenceStartBefore(text.substr(0, end), end, cp);
        if (start == end || start < begin || !IsPatternTrimCodePoint(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool TNameFilterProfile::HasActivePattern(const TPatternList& list) {
    for (const std::string& entry : list) {
        const std::string trimmed = TrimPattern(entry);
        if (!trimmed.empty() && trimmed[0] != '#') return true;
    }
    return false;
}

void TNameFilterProfile::NormalisePatternList(const TPatternList& source, TPatternList& target, int32_t maximum) {
    if (&source == &target) {
        // Cleaning a list in place: work from a copy, as the target is emptied first.
        const TPatternList copy = source;
        NormalisePatternList(copy, target, maximum);
        return;
    }
    target.clear();
    if (maximum <= 0) return;
    const size_t max = static_cast<size_t>(maximum);
    std::unordered_set<std::string> seen;  // patterns already taken, ASCII lower case
    bool pendingBlank = false;
    for (const std::string& entry : source) {
        std::string trimmed = TrimPattern(entry);
        std::string line;
        if (trimmed.empty()) {
            // A blank entry is only remembered and is written once another entry follows. That
            // drops blanks at the start and at the end and makes a run of them a single one.
            if (!target.empty()) pendingBlank = true;
            continue;
        }
        if (trimmed[0] == '#') {
            // Comments keep their own blanks and skip the duplicate check, so equal comments all
            // stay.
            line = entry;
        } else {
            line = std::string(rtl::WithoutTrailingDelimiter(trimmed));
            // The key is built after the trailing delimiter has gone, so "Temp\" and "temp" count
            // as the same pattern and the first spelling is kept. A skipped duplicate leaves a
            // pending blank waiting for the next entry.
            if (!seen.insert(rtl::AsciiLower(line)).second) continue;
        }
        // The blank goes in only if the line after it fits too; otherwise the list could end with
        // a blank. With a maximum of 3 and two entries taken, 2 + 1 < 3 fails, so the line gets
        // the last place without the blank.
        if (pendingBlank && !target.empty() && target.size() + 1 < max) target.emplace_back();
        pendingBlank = false;
        if (target.size() >= max) return;
        target.push_back(std::move(line));
    }
}

// ---- TProcessProfile --------------------------------------------------------

void TProcessProfile::SetDefaults() {
    ReadOnly = Hidden = Archive = System = Compress = Index = asIgnored;
    NameList = rmNoChange;

    TDateTimeProfile& dt = DateTime;
    dt.Enabled = false;
    for (TTimestampProfile* t : {&dt.Created, &dt.Modified, &dt.Accessed, &dt.Photo}) {
        // The photo target starts with both switches off and so inactive; the other three become
        // active as soon as `Enabled` is set.
        const bool on = t != &dt.Photo;
        t->Date = on;
        t->Time = on;
        t->Value = ReferenceNow;
        t->List = tmNoChange;
        t->Advanced = false;
    }
    dt.PhotoAddExif = false;
    dt.SequenceValue = ReferenceNow;
    dt.SequenceDay = dt.SequenceHour = dt.SequenceMinute = dt.SequenceMonth = dt.SequenceSecond =
        dt.SequenceYear = 0;
    dt.OffsetDay = dt.OffsetHour = dt.OffsetMinute = dt.OffsetMonth = dt.OffsetSecond = dt.OffsetYear = 0;
    dt.LimitDateMin = dt.LimitTimeMin = EarliestDate;
    dt.LimitMinForce = false;
    dt.LimitDateMax = dt.LimitTimeMax = StartupNow;
    dt.LimitMaxForce = false;
    dt.Limit = false;
    dt.RandomDateMin = dt.RandomTimeMin = EarliestDate;
    dt.RandomDateMax = dt.RandomTimeMax = StartupNow;
    dt.RandomStrict = true;
    dt.MaskDay = dt.MaskMonth = dt.MaskYear = dt.MaskHour = dt.MaskMinute = dt.MaskSecond = true;

    SubDir = false;
    ProcessTarget = ptAll;
    FilterDT = false;
    FilterDTList = dfCreatedBetween;
    FilterDTDateMin = FilterDTTimeMin = FilterDTDateMax = FilterDTTimeMax = ReferenceNow;
    FilterSize = false;
    FilterSizeList = sfBetween;
    FilterSizeMin = FilterSizeMax = 0;
    FilterUnitList = suBytes;
    FilterAttribute = false;
    FilterReadOnly = FilterHidden = FilterArchive = FilterSystem = FilterCompress = FilterIndex = asIgnored;
    NameFilter.Enabled = false;
    NameFilter.NameInclude = true;
    NameFilter.NameGroup = false;
    NameFilter.List.clear();
    DetailedLogging = true;
    ExportHeader = true;
    ExportAutoCreate = false;
    ShowExportConfirmation = true;
    ExportLocation = GetDesktopFolder();
}

bool TProcessProfile::HasFilters() const { return FilterDT || FilterSize || FilterAttribute || NameFilter.Enabled; }

bool TProcessProfile::NeedsItemUpdate(bool countIndex) const {
    const bool allIgnored = ReadOnly == asIgnored && Hidden == asIgnored && Archive == asIgnored &&
                            System == asIgnored && Compress == asIgnored && (Index == asIgnored || !countIndex);
    // Limits, offsets and the sequence do not count by themselves: they matter only through an
    // active target.
    return !(allIgnored && NameList == rmNoChange && !DateTime.AnyTargetActive());
}

bool TProcessProfile::NeedsLeafScan(int32_t folderCount) const {
    return folderCount > 0 && DateTime.UsesOldestNewest();
}
