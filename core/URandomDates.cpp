#include "core/URandomDates.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItem.h"
#include "core/UProfile.h"
#include "rtl/DateIncrement.h"
#include "rtl/Format.h"
#include "rtl/Random.h"
#include "runtime/UDebugLog.h"
#include "runtime/UUtilsDates.h"

using rtl::TDateTime;

namespace {

// The index order is also the order that strict mode enforces. The name tables, Current and
// `random_` share it and must be changed together.
constexpr int kSystemCount = 3;  // created, modified, accessed
constexpr const char* kValueNames[kSystemCount] = {"Created", "Modified", "Accessed"};
constexpr const char* kDrawNames[kSystemCount] = {"Created randomization", "Modified randomization",
                                                  "Accessed randomization"};
constexpr const char* kPhotoDrawName = "Photo randomization";
constexpr const char* kPhotoName = "Photo date";

constexpr const char* kOutsideRange =
    "%s (%s) would fall outside the configured range [%s, %s] after applying the configured mask";
constexpr const char* kExceeds = "%s (%s) would exceed %s (%s)";
constexpr const char* kImpossible =
    "%s is impossible: it must be no earlier than %s (%s) and no later than %s (%s), and %s is later than %s";
constexpr const char* kNoLocalTime = "%s is impossible: no local time from %s to %s exists (the clock skips them)";
constexpr const char* kSkippedMerge =
    "%s (%s) combined with the drawn date (%s) is a local time the clock skips after applying the configured mask";
constexpr const char* kInvalidMerge =
    "%s (%s) combined with the drawn date (%s) is not a valid date after applying the configured mask";

// The working state of one randomisation of one item.
class TRandomization {
public:
    // The item must carry a context with a profile, as both are followed here. The members are
    // references, so item and profile must outlive this object.
    explicit TRandomization(TItemData& item)
        : item_(item), dt_(item.Context->Profile->DateTime) {}

    bool Run();

private:
    TItemData& item_;
    const TDateTimeProfile& dt_;
    TDateTime lower_ = 0, upper_ = 0;
    bool random_[kSystemCount] = {};
    bool photoRandom_ = false;
    bool strict_ = false;
    TDateTime drawn_[kSystemCount] = {};
    bool drawnOk_[kSystemCount] = {};
    TDateTime working_[kSystemCount] = {};
    TDateTime photoDrawn_ = 0, photoWorking_ = 0;

    // The item keeps its old times until the commit in Run, so every step that asks here gets the
    // starting value.
    TDateTime Current(int kind) const {
        return kind == 0 ? item_.Created : kind == 1 ? item_.Modified : item_.Accessed;
    }
    bool IsRandomTarget(const TTimestampProfile& target) const {
        return dt_.Enabled && target.Advanced && target.List == tmRandom;
    }

    bool DrawSystemValue(int kind, TDateTime& drawn, const std::string& drawName);
    bool TryDrawInRange(TDateTime& drawn, TDateTime lower, TDateTime upper, const std::string& drawName,
                        std::string lowerName, std::string upperName, bool existingOnly = false);
    void SortDrawnValues();
    // The first random time stamp whose merged value the clock skips; -1 when none.
    int MergedIntoSkippedTime() const {
        for (int k = 0; k < kSystemCount; ++k)
            if (random_[k] && working_[k] != drawn_[k] && !LocalTimeExists(working_[k])) return k;
        return -1;
    }
    bool MergeDrawnValue(const std::string& name, TDateTime current, TDateTime drawn, TDateTime& merged);
    bool OutsideRange(TDateTime value) const {
        return rtl::CompareDateTime(value, lower_) < 0 || rtl::CompareDateTime(value, upper_) > 0;
    }
    bool RejectOutsideRange(const std::string& name, TDateTime value);
    void Reject(const std::string& message);
};

std::string Stamp(TDateTime value) { return FormatLogTimestamp(value); }

bool TRandomization::Run() {
    lower_ = rtl::ComposeDateTime(dt_.RandomDateMin, dt_.RandomTimeMin);
    upper_ = rtl::ComposeDateTime(dt_.RandomDateMax, dt_.RandomTimeMax);
    random_[0] = IsRandomTarget(dt_.Created);
    random_[1] = IsRandomTarget(dt_.Modified);
    random_[2] = IsRandomTarget(dt_.Accessed);
    photoRandom_ = item_.IsPhoto && (item_.HasExifDate || dt_.PhotoAddExif) && IsRandomTarget(dt_.Photo);
    strict_ = dt_.RandomStrict && (random_[0] || random_[1] || random_[2]);
    if (!random_[0] && !random_[1] && !random_[2] && !photoRandom_) return true;

    for (int k = 0; k < kSystemCount; ++k) working_[k] = drawn_[k] = Current(k);
    photoWorking_ = photoDrawn_ = item_.Photo;

    // A mask that keeps some parts of the current value can merge a drawn
    // time into one the clock skips: such draws are drawn again, so every
    // merged time stamp exists as well.
    constexpr int kDrawRounds = 64;
    for (int round = 1;; ++round) {
        for (int k = 0; k < kSystemCount; ++k) {
            if (!random_[k]) continue;
            drawnOk_[k] = DrawSystemValue(k, drawn_[k], kDrawNames[k]);
            if (!drawnOk_[k]) return false;
        }
        if (strict_) SortDrawnValues();
        for (int k = 0; k < kSystemCount; ++k)
            if (random_[k] && !MergeDrawnValue(kValueNames[k], Current(k), drawn_[k], working_[k])) return false;
        const int skipped = MergedIntoSkippedTime();
        if (skipped < 0) break;
        if (round == kDrawRounds) {
            Reject(rtl::Format(kSkippedMerge,
                               {kValueNames[skipped], Stamp(Current(skipped)), Stamp(drawn_[skipped])}));
            return false;
        }
    }
    for (int k = 0; k < kSystemCount; ++k)
        if (random_[k] && OutsideRange(working_[k])) return RejectOutsideRange(kValueNames[k], working_[k]);

    if (strict_) {
        for (int k = 0; k + 1 < kSystemCount; ++k)
            if (rtl::CompareDateTime(working_[k + 1], working_[k]) < 0) {
                Reject(rtl::Format(kExceeds, {kValueNames[k], Stamp(working_[k]), kValueNames[k + 1],
                                              Stamp(working_[k + 1])}));
                return false;
            }
    }

    if (photoRandom_) {
        if (!TryDrawInRange(photoDrawn_, lower_, upper_, kPhotoDrawName, "", "")) return false;
        if (!item_.HasExifDate)
            photoWorking_ = photoDrawn_;
        else if (!MergeDrawnValue(kPhotoName, item_.Photo, photoDrawn_, photoWorking_))
            return false;
        if (OutsideRange(photoWorking_)) return RejectOutsideRange(kPhotoName, photoWorking_);
    }

    // Commit: nothing reaches the item before every check has passed.
    if (random_[0]) item_.Created = working_[0];
    if (random_[1]) item_.Modified = working_[1];
    if (random_[2]) item_.Accessed = working_[2];
    if (photoRandom_) {
        item_.Photo = photoWorking_;
        item_.PhotoChanged = true;
    }
    return true;
}

bool TRandomization::DrawSystemValue(int kind, TDateTime& drawn, const std::string& drawName) {
    TDateTime lower = lower_, upper = upper_;
    std::string lowerName, upperName;
    if (strict_) {
        // Fixed neighbours narrow the range so the order can hold.
        for (int j = 0; j < kSystemCount; ++j) {
            if (random_[j]) continue;
            const TDateTime value = Current(j);
            if (j < kind && rtl::CompareDateTime(value, lower) > 0) {
                lower = value;
                lowerName = kValueNames[j];
            } else if (j > kind && rtl::CompareDateTime(value, upper) < 0) {
                upper = value;
                upperName = kValueNames[j];
            }
        }
    }
    return TryDrawInRange(drawn, lower, upper, drawName, lowerName, upperName, true);
}

// lower + r seconds, r uniform from 0 to `seconds`, among the local times
// that exist (none of the hour the clock skips in spring). False when no
// second of the range exists.
bool DrawExistingTime(TDateTime lower, int64_t seconds, TDateTime& drawn) {
    auto at = [&](int64_t offset) {
        TDateTime value = lower;
        return rtl::TryIncSecond(value, offset) ? value : lower;
    };
    // A skipped hour is a small part of any range but a few hours long.
    for (int attempt = 0; attempt < 64; ++attempt) {
        drawn = at(seconds > 0 ? rtl::Random(seconds + 1) : 0);
        if (LocalTimeExists(drawn)) return true;
    }
    // Most of the range is skipped: its existing seconds are counted by whole
    // minutes (clocks change on the minute) and one of them is drawn.
    constexpr int64_t kLongestCountedRange = 3 * 86400;
    if (seconds > kLongestCountedRange) return false;
    std::vector<std::pair<int64_t, int64_t>> spans;  // first offset, length
    int64_t total = 0;
    for (int64_t offset = 0; offset <= seconds;) {
        const TDateTime value = at(offset);
        const int64_t length = std::min<int64_t>(60 - rtl::DecodeTimeParts(value).second, seconds + 1 - offset);
        if (LocalTimeExists(value)) {
            spans.emplace_back(offset, length);
            total += length;
        }
        offset += length;
    }
    if (total == 0) return false;
    int64_t r = rtl::Random(total);
    for (const auto& [first, length] : spans) {
        if (r < length) {
            drawn = at(first + r);
            return true;
        }
        r -= length;
    }
    return false;
}

bool TRandomization::TryDrawInRange(TDateTime& drawn, TDateTime lower, TDateTime upper,
                                    const std::string& drawName, std::string lowerName, std::string upperName,
                                    bool existingOnly) {
    const int64_t span = rtl::DateTimeToMilliseconds(upper) - rtl::DateTimeToMilliseconds(lower);
    if (span >= 0) {
        const int64_t seconds = span / 1000;
        if (existingOnly) {
            if (DrawExistingTime(lower, seconds, drawn)) return true;
            Reject(rtl::Format(kNoLocalTime, {drawName, Stamp(lower), Stamp(upper)}));
            return false;
        }
        drawn = lower;
        if (seconds > 0 && !rtl::TryIncSecond(drawn, rtl::Random(seconds + 1))) drawn = lower;
        return true;
    }
    if (lowerName.empty() && upperName.empty()) {
        DebugLogWarning(drawName + " range is invalid: " + item_.OriginalPath + ", lower=" + Stamp(lower) +
                            ", upper=" + Stamp(upper),
                        "TryDrawInRange");
        return false;
    }
    if (lowerName.empty()) lowerName = "the configured range minimum";
    if (upperName.empty()) upperName = "the configured range maximum";
    Reject(rtl::Format(kImpossible, {drawName, lowerName, Stamp(lower), upperName, Stamp(upper), lowerName,
                                     upperName}));
    return false;
}

void TRandomization::SortDrawnValues() {
    // Only the random values are sorted and put back into the random slots. If modified and
    // accessed were drawn as 5 and 2 May, they become 2 and 5 May, and a fixed created time is
    // left out.
    TDateTime values[kSystemCount];
    int count = 0;
    for (int k = 0; k < kSystemCount; ++k)
        if (random_[k]) values[count++] = drawn_[k];
    // At most three values: a plain insertion sort.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && rtl::CompareDateTime(values[j], values[j - 1]) < 0; --j)
            std::swap(values[j], values[j - 1]);
    count = 0;
    for (int k = 0; k < kSystemCount; ++k)
        if (random_[k]) drawn_[k] = values[count++];
}

bool TRandomization::MergeDrawnValue(const std::string& name, TDateTime current, TDateTime drawn,
                                     TDateTime& merged) {
    // Both part switches are on, so the profile's mask alone decides what is taken; the target's
    // Date and Time belong to the basic mode.
    if (dt_.TryApplyDateMask(current, drawn, true, true, merged)) return true;
    Reject(rtl::Format(kInvalidMerge, {name, Stamp(current), Stamp(drawn)}));
    return false;
}

bool TRandomization::RejectOutsideRange(const std::string& name, TDateTime value) {
    // Gives the masked value, not the drawn one, together with the full configured range.
    Reject(rtl::Format(kOutsideRange, {name, Stamp(value), Stamp(lower_), Stamp(upper_)}));
    return false;
}

void TRandomization::Reject(const std::string& message) {
    DebugLogWarning("Strict randomization rejected for " + item_.OriginalPath + ": " + message, "Reject");
}

}  // namespace

// False means that a warning was logged and the item is unchanged; True also covers an item with
// nothing to randomise.
bool ApplyRandomization(TItemData& item) { return TRandomization(item).Run(); }
