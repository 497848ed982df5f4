#pragma once
// The per-user registry store of the profile and the application settings,
// below HKEY_CURRENT_USER\Software\Tervane. The store keeps no state: every
// operation opens the keys it needs and closes them before it returns. A
// value that is missing, of another registry type, or outside its range or id
// set leaves the field in memory unchanged.
#include <cstdint>
#include <string_view>

#include "core/UProfile.h"
#include "rtl/Exceptions.h"
#include "runtime/UDebugLog.h"

class TAppContext;
namespace rtl {
class Registry;
}

// Key names; a leading "\" starts at HKEY_CURRENT_USER.
inline constexpr std::string_view PropertiesKey = "\\Software\\Tervane\\Properties";
inline constexpr std::string_view PatternKey = "\\Software\\Tervane\\Properties\\List";
inline constexpr std::string_view SettingsKey = "\\Software\\Tervane\\Settings";
// The layout version a current store carries in "Version".
inline constexpr std::string_view StoreVersion = "11.50a";
// Most name patterns kept in the store.
constexpr int32_t MaxStoredPatterns = 1000;

// A registry write that Windows refused; caught inside the store and logged.
class ERegistryError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
    const char* ClassName() const noexcept override { return "ERegistryError"; }
};

// Fills the context's profile and settings from whatever keys exist.
void ReadAllSettings(TAppContext& context);
// The profile values, then the name patterns with stale ones deleted; True
// when all of it was written.
bool WriteProperties(const TProcessProfile& profile);
// Export and application settings; applies the menu-switch rule to the
// context first. True when all were written.
bool WriteSettings(TAppContext& context);

// On the key open in `key`: "List0", "List1", ... up to the first missing
// one (at most 1000), normalised, into `list`; "PatternCount" deleted.
void ReadPatternList(rtl::Registry& key, TPatternList& list);
// The list normalised, written as "List0" onward; the number written.
// Raises ERegistryError when a write fails.
int32_t WritePatternList(rtl::Registry& key, const TPatternList& list);
// Deletes "List<first>", "List<first+1>", ... while they exist; False when a
// deletion fails.
bool DeleteStaleListValues(rtl::Registry& key, int32_t firstIndex);

// When neither the use-saved nor the use-current menu command is shown, the
// plain command is.
void ApplyMenuSwitchRule(TAppContext& context);

// Start-up: carries name patterns over from the earlier layout, removes its
// keys, rewrites an out-of-date store in the current layout, then reads the
// store into the context.
void LoadSettings(TAppContext& context);
// Removes the product key with everything below it.
void DeleteAllSettings();

// Appends the text values of the key (in registry order) while the list holds
// fewer than 1000 entries; a value that is no text counts as empty.
void ReadLegacyList(rtl::Registry& registry, std::string_view keyName, TPatternList& list);
// The legacy patterns replace those in the current layout; True also when
// there is nothing to migrate.
bool WriteMigratedFilterList(rtl::Registry& registry, const TPatternList& list);
// Clears the legacy pattern keys and deletes the earlier layouts' keys that
// have no sub-keys.
void DeleteObsoleteKeys(rtl::Registry& registry);
