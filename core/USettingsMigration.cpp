// Start-up migration of the registry store and its reset.
#include <windows.h>

#include <string>

#include "core/UAppContext.h"
#include "core/USettingsStore.h"
#include "core/USettingsStoreInternal.h"
#include "rtl/Format.h"
#include "rtl/Utf.h"
#include "rtl/win/Registry.h"
#include "runtime/UDebugLog.h"

namespace {

constexpr std::string_view kLegacyFileList = "\\Software\\Tervane\\File Settings\\List";
constexpr std::string_view kLegacyFolderList = "\\Software\\Tervane\\Folder Settings\\List";

// The earlier layouts' keys, in the order of deletion; the pattern keys are
// emptied first so that their patterns are not carried over again while the
// key itself has to stay.
struct TObsoleteKey {
    std::string_view Path;
    bool HoldsPatterns;
};
constexpr TObsoleteKey kObsoleteKeys[] = {
    {"\\Software\\Orrin's Software", false},
    {kLegacyFolderList, true},
    {"\\Software\\Tervane\\Folder Settings", false},
    {kLegacyFileList, true},
    {"\\Software\\Tervane\\File Settings", false},
    {"\\Software\\Tervane\\Global Settings", false},
};

// Deletes every value of the open key; False when one cannot be deleted.
bool DeleteAllValues(rtl::Registry& registry) {
    for (const std::string& name : registry.ValueNames())
        if (!registry.DeleteValue(name)) return false;
    return true;
}

// Empties the legacy pattern keys once their patterns were carried over, so
// that they are not carried over again even when a key cannot be deleted
// below (a failure here shows when the key itself is deleted).
void ClearLegacyLists(rtl::Registry& registry) {
    for (std::string_view path : {kLegacyFolderList, kLegacyFileList}) {
        if (!registry.OpenKey(path, false)) continue;
        DeleteAllValues(registry);
        registry.CloseKey();
    }
}

// Appends the text values of the key (in registry order) while the list holds
// fewer than 1000 entries; a value that is no text counts as empty.
void ReadLegacyList(rtl::Registry& registry, std::string_view keyName, TPatternList& list) {
    if (!registry.OpenKey(keyName, false)) return;
    for (const std::string& name : registry.ValueNames()) {
        if (list.size() >= size_t(MaxStoredPatterns)) break;
        list.push_back(registry.ReadString(name).value_or(std::string()));
    }
    registry.CloseKey();
}

// The legacy patterns replace those in the current layout; True also when
// there is nothing to migrate.
bool WriteMigratedFilterList(rtl::Registry& registry, const TPatternList& list) {
    if (list.empty()) return true;
    if (!registry.OpenKey(PatternKey, true)) return false;
    TRegistryWriteFailure failure;
    const int32_t count = WritePatternList(registry, list, failure);
    const bool ok = !failure.Failed() && DeleteStaleListValues(registry, count);
    if (failure.Failed()) LogWriteFailure("Unable to migrate filter patterns", failure, "WriteMigratedFilterList");
    registry.CloseKey();
    return ok;
}

// Clears the legacy pattern keys and deletes the earlier layouts' keys that
// have no sub-keys.
void DeleteObsoleteKeys(rtl::Registry& registry) {
    for (const TObsoleteKey& key : kObsoleteKeys) {
        if (!registry.OpenKey(key.Path, false)) continue;  // not there
        bool ok = !key.HoldsPatterns || DeleteAllValues(registry);
        const bool hasSubKeys = registry.HasSubKeys();
        registry.CloseKey();
        // A key that still has sub-keys stays; that is no error.
        if (ok && !hasSubKeys) ok = registry.DeleteKey(key.Path);
        if (!ok) {
            const ERegistryError error("Failed to delete registry key \"" + std::string(key.Path) +
                                       "\", error=" + rtl::IntToStr(int64_t(registry.LastStatus())));
            DebugLogError("Unable to delete obsolete registry keys", &error, "DeleteObsoleteKeys");
            return;
        }
    }
}

}  // namespace

void LoadSettings(TAppContext& context) {
    rtl::Registry registry;
    TPatternList legacy;
    ReadLegacyList(registry, kLegacyFileList, legacy);
    ReadLegacyList(registry, kLegacyFolderList, legacy);
    if (WriteMigratedFilterList(registry, legacy)) {
        ClearLegacyLists(registry);
        DeleteObsoleteKeys(registry);
    }

    int32_t debugEnabled = 0;
    std::string version;
    bool rewritten = false;
    const bool productKeyOpened = registry.OpenKey(ProductKey, false);
    if (productKeyOpened) {
        debugEnabled = registry.ReadInteger("DebugEnabled").value_or(0);
        version = registry.ReadString("Version").value_or(std::string());
        registry.CloseKey();
    }

    if (productKeyOpened && version != StoreVersion) {
        ReadAllSettings(context);
        const bool propertiesWritten = context.Profile && WriteProperties(*context.Profile);
        const bool settingsWritten = WriteSettings(context);
        rewritten = propertiesWritten && settingsWritten;
    }

    // Opens (creating) the product key and writes one value there.
    auto writeMetadata = [&](std::string_view name, auto write) {
        if (!registry.OpenKey(ProductKey, true)) return;
        const bool written = write();
        registry.CloseKey();
        if (!written) LogWriteFailure("Unable to write migration metadata", WriteFailureOf(registry, name), "LoadSettings");
    };
    if (rewritten)
        writeMetadata("DebugEnabled", [&] { return registry.WriteInteger("DebugEnabled", debugEnabled); });
    if (!productKeyOpened || version == StoreVersion || rewritten)
        writeMetadata("Version", [&] { return registry.WriteString("Version", StoreVersion); });

    ReadAllSettings(context);
}

void DeleteAllSettings() {
    const LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, rtl::Utf8ToWide(ProductKey.substr(1)).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND)
        DebugLogWarning("Unable to delete registry settings, error=" + rtl::IntToStr(rc), "DeleteAllSettings");
}
