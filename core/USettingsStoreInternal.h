#pragma once
// Shared by the settings store and its start-up migration only: the pattern
// list in the registry and how a refused write is reported.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UProfile.h"
#include "core/USettingsStore.h"
#include "rtl/Exceptions.h"

namespace rtl {
class Registry;
}

// The layout version a current store carries in "Version".
inline constexpr std::string_view StoreVersion = "11.50a";
// Most name patterns kept in the store.
constexpr int32_t MaxStoredPatterns = 1000;

// A registry change Windows refused, as the detail of an error line; the store
// reports it and goes on, it never raises it.
class ERegistryError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
    const char* ClassName() const noexcept override { return "ERegistryError"; }
};

// The first of a run of registry writes that Windows refused; none when
// Name is empty.
struct TRegistryWriteFailure {
    std::string Name;  // the value's name
    long Status = 0;   // the system's status of the write
    bool Failed() const { return !Name.empty(); }
};

// The failure of the last write on `registry`, to the value `name`.
TRegistryWriteFailure WriteFailureOf(const rtl::Registry& registry, std::string_view name);
// Logs the error line `message` with the routine name; its detail names the
// value and the status: Failed to write registry value "Name", error=5.
void LogWriteFailure(const std::string& message, const TRegistryWriteFailure& failure, const std::string& routine);

// On the key open in `key`: "List0", "List1", ... up to the first missing
// one (at most 1000), normalised, into `list`; "PatternCount" deleted.
void ReadPatternList(rtl::Registry& key, TPatternList& list);
// The list normalised, written as "List0" onward; the number written. Stops
// at the first write that fails and notes it in `failure`.
int32_t WritePatternList(rtl::Registry& key, const TPatternList& list, TRegistryWriteFailure& failure);
// Deletes "List<first>", "List<first+1>", ... while they exist; False when a
// deletion fails.
bool DeleteStaleListValues(rtl::Registry& key, int32_t firstIndex);
