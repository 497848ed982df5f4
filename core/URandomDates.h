#pragma once
// Random created, modified, accessed and photo values for the targets in
// random mode: drawn in whole seconds inside the profile's random range,
// optionally kept in the order created <= modified <= accessed, merged under
// the date-part mask and committed to the item only when all of them pass.
class TItemData;

// True when nothing is random or every random value was committed; False
// rejects the item (the reason is logged) and leaves its values as they were.
bool ApplyRandomization(TItemData& item);
