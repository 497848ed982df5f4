#pragma once
// The per-user registry store of the profile and the application settings,
// below HKEY_CURRENT_USER\Software\Tervane. The store keeps no state: every
// operation opens the keys it needs and closes them before it returns. A
// value that is missing, of another registry type, or outside its range or id
// set leaves the field in memory unchanged.
#include <cstdint>
#include <string_view>

#include "core/UProfile.h"
#include "runtime/UDebugLog.h"

class TAppContext;

// Key names below ProductKey; a leading "\" starts at HKEY_CURRENT_USER.
inline constexpr std::string_view PropertiesKey = "\\Software\\Tervane\\Properties";
inline constexpr std::string_view PatternKey = "\\Software\\Tervane\\Properties\\List";
inline constexpr std::string_view SettingsKey = "\\Software\\Tervane\\Settings";

// Fills the context's profile and settings from whatever keys exist.
void ReadAllSettings(TAppContext& context);
// The profile values, then the name patterns with stale ones deleted; True
// when all of it was written.
bool WriteProperties(const TProcessProfile& profile);
// Export and application settings; applies the menu-switch rule to the
// context first. True when all were written.
bool WriteSettings(TAppContext& context);

// Start-up: carries name patterns over from the earlier layout, removes its
// keys, rewrites an out-of-date store in the current layout, then reads the
// store into the context.
void LoadSettings(TAppContext& context);
// Removes the product key with everything below it.
void DeleteAllSettings();
