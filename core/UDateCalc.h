#pragma once
// What one item is to become: its new name case, attribute bits, time stamps
// and photo date, computed in memory from the profile; nothing touches the
// disk.
#include <cstdint>
#include <string>

#include "rtl/DateTime.h"

class TItemData;
class TTimestampProfile;

// Fills in the item's requested name, attributes and dates; False when the
// item must not be written. Counts the context's SequenceIndex up in every
// case.
bool ApplyProfile(TItemData& item);

// The new last path component from the name without its extension and the
// extension with its dot, by the profile's name-case mode.
std::string BuildCaseName(const TItemData& item, const std::string& name, const std::string& extension);

// The advanced step of the created (kind 0), modified (1) or accessed (2)
// target on `value`.
void ApplyAdvancedTarget(TItemData& item, rtl::TDateTime& value, const TTimestampProfile& target, int kind);
// The mask merge of `requested` into `current`, the six mask flags alone
// deciding.
rtl::TDateTime ApplyProfileDateMask(const TItemData& item, rtl::TDateTime current, rtl::TDateTime requested);

// `value` shifted by the counts (seconds, minutes, hours and days as elapsed
// time, then months and years by the calendar), saturated at the lowest and
// highest shifted date with a warning, and held in the profile's limit when
// `applyLimit` is set and the limit is on.
rtl::TDateTime CalculateProfileOffset(const TItemData& item, rtl::TDateTime value, int64_t day, int64_t month,
                                      int64_t year, int64_t hour, int64_t minute, int64_t second, bool applyLimit);
// The sequence base shifted by each step times the item's sequence index.
rtl::TDateTime CalculateSequenceValue(const TItemData& item);
