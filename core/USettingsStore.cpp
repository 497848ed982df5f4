#include "core/USettingsStore.h"
#include "core/USettingsStoreInternal.h"

#include <windows.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "core/UAppContext.h"
#include "rtl/Format.h"
#include "rtl/win/Registry.h"
#include "runtime/UDebugLog.h"

using rtl::TDateTime;

namespace {

// ---- The layout -------------------------------------------------------------

// What one row's field lives in while a key is read or written.
struct TStoreRecord {
    TProcessProfile* Profile = nullptr;
    TAppContext* Context = nullptr;  // null while only the profile is written
};

// One field, reached through the record; exactly one pointer is set.
struct TFieldRef {
    bool* (*Bool)(TStoreRecord&) = nullptr;
    int32_t* (*Int)(TStoreRecord&) = nullptr;
    TDateTime* (*Date)(TStoreRecord&) = nullptr;
    std::string* (*Text)(TStoreRecord&) = nullptr;
    TProcessTarget* (*Target)(TStoreRecord&) = nullptr;

    constexpr TFieldRef(bool* (*f)(TStoreRecord&)) : Bool(f) {}
    constexpr TFieldRef(int32_t* (*f)(TStoreRecord&)) : Int(f) {}
    constexpr TFieldRef(TDateTime* (*f)(TStoreRecord&)) : Date(f) {}
    constexpr TFieldRef(std::string* (*f)(TStoreRecord&)) : Text(f) {}
    constexpr TFieldRef(TProcessTarget* (*f)(TStoreRecord&)) : Target(f) {}
};

enum class TStoreKey : uint8_t { Properties, Settings };

enum class TReadRule : uint8_t {
    Boolean,      // any DWORD, True unless 0
    Integer,      // any DWORD
    NonNegative,  // a DWORD of 0 or more
    TriState,     // a DWORD of 0, 1 or 2
    IdSet,        // a DWORD inside one of the row's id ranges, then its alias
    DateTime,     // 8 bytes holding a finite date of 1601-01-01 .. 9999-12-31
    Text,         // any text, also an empty one
    TargetFlag,   // a Boolean that stands for the row's process target
};

struct TIdRange {
    int32_t Low, High;
};
struct TIdAlias {
    int32_t From, To;
};

struct TStoreRow {
    const char* Name;
    TStoreKey Key;
    DWORD Type;
    TFieldRef Field;
    TReadRule Rule;
    std::span<const TIdRange> Ids = {};
    std::span<const TIdAlias> Aliases = {};
    TProcessTarget Target = ptAll;  // the kind a TargetFlag row stands for
};

// Earlier stores' ids of the three whole-name case changes.
constexpr int32_t kLegacyBothUpper = 39, kLegacyBothLower = 40, kLegacyBothCapital = 41;
constexpr TIdRange kRenameIds[] = {{rmNoChange, rmNoChange}, {rmNameUpper, kLegacyBothCapital}};
constexpr TIdAlias kRenameAliases[] = {
    {kLegacyBothUpper, rmBothUpper}, {kLegacyBothLower, rmBothLower}, {kLegacyBothCapital, rmBothCapital}};
constexpr TIdRange kTimestampIds[] = {{tmNoChange, tmItemPhoto}, {tmOffset, tmNow}};
constexpr TIdRange kDateFilterIds[] = {{dfCreatedBetween, dfAccessedAfter}};
constexpr TIdRange kSizeFilterIds[] = {{sfBetween, sfGreater}};
constexpr TIdRange kSizeUnitIds[] = {{suBytes, suGigabytes}};
// The stored ids are the registry layout's: the enums must not move them.
static_assert(kRenameIds[1].Low == 30 && kTimestampIds[0].High == 8 && kTimestampIds[1].Low == 15 &&
              kTimestampIds[1].High == 22 && kDateFilterIds[0].Low == 50 && kDateFilterIds[0].High == 58 &&
              kSizeFilterIds[0].Low == 70 && kSizeFilterIds[0].High == 72 && kSizeUnitIds[0].Low == 80 &&
              kSizeUnitIds[0].High == 83);

#define PF(field) +[](TStoreRecord& r) { return &r.Profile->field; }
#define DF(field) +[](TStoreRecord& r) { return &r.Profile->DateTime.field; }
#define CF(field) +[](TStoreRecord& r) { return &r.Context->field; }

constexpr TStoreKey P = TStoreKey::Properties;
constexpr TStoreKey S = TStoreKey::Settings;
using R = TReadRule;

// Every stored value, in the order of writing and reading within its key.
constexpr TStoreRow kLayout[] = {
    {"ReadOnly", P, REG_DWORD, PF(ReadOnly), R::TriState},
    {"Hidden", P, REG_DWORD, PF(Hidden), R::TriState},
    {"Archive", P, REG_DWORD, PF(Archive), R::TriState},
    {"System", P, REG_DWORD, PF(System), R::TriState},
    {"Compress", P, REG_DWORD, PF(Compress), R::TriState},
    {"Index", P, REG_DWORD, PF(Index), R::TriState},
    {"NameList", P, REG_DWORD, PF(NameList), R::IdSet, kRenameIds, kRenameAliases},
    {"DateTime", P, REG_DWORD, DF(Enabled), R::Boolean},
    {"SubDir", P, REG_DWORD, PF(SubDir), R::Boolean},
    {"CreatedDate", P, REG_DWORD, DF(Created.Date), R::Boolean},
    {"CreatedTime", P, REG_DWORD, DF(Created.Time), R::Boolean},
    {"CreatedValue", P, REG_BINARY, DF(Created.Value), R::DateTime},
    {"CreatedList", P, REG_DWORD, DF(Created.List), R::IdSet, kTimestampIds},
    {"CreatedAdvanced", P, REG_DWORD, DF(Created.Advanced), R::Boolean},
    {"ModifiedDate", P, REG_DWORD, DF(Modified.Date), R::Boolean},
    {"ModifiedTime", P, REG_DWORD, DF(Modified.Time), R::Boolean},
    {"ModifiedValue", P, REG_BINARY, DF(Modified.Value), R::DateTime},
    {"ModifiedList", P, REG_DWORD, DF(Modified.List), R::IdSet, kTimestampIds},
    {"ModifiedAdvanced", P, REG_DWORD, DF(Modified.Advanced), R::Boolean},
    {"AccessedDate", P, REG_DWORD, DF(Accessed.Date), R::Boolean},
    {"AccessedTime", P, REG_DWORD, DF(Accessed.Time), R::Boolean},
    {"AccessedValue", P, REG_BINARY, DF(Accessed.Value), R::DateTime},
    {"AccessedList", P, REG_DWORD, DF(Accessed.List), R::IdSet, kTimestampIds},
    {"AccessedAdvanced", P, REG_DWORD, DF(Accessed.Advanced), R::Boolean},
    {"SequenceValue", P, REG_BINARY, DF(SequenceValue), R::DateTime},
    {"SequenceDay", P, REG_DWORD, DF(SequenceDay), R::Integer},
    {"SequenceMonth", P, REG_DWORD, DF(SequenceMonth), R::Integer},
    {"SequenceYear", P, REG_DWORD, DF(SequenceYear), R::Integer},
    {"SequenceHour", P, REG_DWORD, DF(SequenceHour), R::Integer},
    {"SequenceMinute", P, REG_DWORD, DF(SequenceMinute), R::Integer},
    {"SequenceSecond", P, REG_DWORD, DF(SequenceSecond), R::Integer},
    {"PhotoDate", P, REG_DWORD, DF(Photo.Date), R::Boolean},
    {"PhotoTime", P, REG_DWORD, DF(Photo.Time), R::Boolean},
    {"PhotoValue", P, REG_BINARY, DF(Photo.Value), R::DateTime},
    {"PhotoList", P, REG_DWORD, DF(Photo.List), R::IdSet, kTimestampIds},
    {"PhotoAdvanced", P, REG_DWORD, DF(Photo.Advanced), R::Boolean},
    {"PhotoAddExif", P, REG_DWORD, DF(PhotoAddExif), R::Boolean},
    {"OffsetDay", P, REG_DWORD, DF(OffsetDay), R::Integer},
    {"OffsetMonth", P, REG_DWORD, DF(OffsetMonth), R::Integer},
    {"OffsetYear", P, REG_DWORD, DF(OffsetYear), R::Integer},
    {"OffsetHour", P, REG_DWORD, DF(OffsetHour), R::Integer},
    {"OffsetMinute", P, REG_DWORD, DF(OffsetMinute), R::Integer},
    {"OffsetSecond", P, REG_DWORD, DF(OffsetSecond), R::Integer},
    {"Limit", P, REG_DWORD, DF(Limit), R::Boolean},
    {"LimitDateMin", P, REG_BINARY, DF(LimitDateMin), R::DateTime},
    {"LimitTimeMin", P, REG_BINARY, DF(LimitTimeMin), R::DateTime},
    {"LimitMinForce", P, REG_DWORD, DF(LimitMinForce), R::Boolean},
    {"LimitDateMax", P, REG_BINARY, DF(LimitDateMax), R::DateTime},
    {"LimitTimeMax", P, REG_BINARY, DF(LimitTimeMax), R::DateTime},
    {"LimitMaxForce", P, REG_DWORD, DF(LimitMaxForce), R::Boolean},
    {"RandomDateMin", P, REG_BINARY, DF(RandomDateMin), R::DateTime},
    {"RandomTimeMin", P, REG_BINARY, DF(RandomTimeMin), R::DateTime},
    {"RandomDateMax", P, REG_BINARY, DF(RandomDateMax), R::DateTime},
    {"RandomTimeMax", P, REG_BINARY, DF(RandomTimeMax), R::DateTime},
    {"RandomStrict", P, REG_DWORD, DF(RandomStrict), R::Boolean},
    {"MaskDay", P, REG_DWORD, DF(MaskDay), R::Boolean},
    {"MaskMonth", P, REG_DWORD, DF(MaskMonth), R::Boolean},
    {"MaskYear", P, REG_DWORD, DF(MaskYear), R::Boolean},
    {"MaskHour", P, REG_DWORD, DF(MaskHour), R::Boolean},
    {"MaskMinute", P, REG_DWORD, DF(MaskMinute), R::Boolean},
    {"MaskSecond", P, REG_DWORD, DF(MaskSecond), R::Boolean},
    {"ProcessAll", P, REG_DWORD, PF(ProcessTarget), R::TargetFlag, {}, {}, ptAll},
    {"ProcessFile", P, REG_DWORD, PF(ProcessTarget), R::TargetFlag, {}, {}, ptFiles},
    {"ProcessFolder", P, REG_DWORD, PF(ProcessTarget), R::TargetFlag, {}, {}, ptFolders},
    {"!DT", P, REG_DWORD, PF(FilterDT), R::Boolean},
    {"!DTList", P, REG_DWORD, PF(FilterDTList), R::IdSet, kDateFilterIds},
    {"!DTDateMin", P, REG_BINARY, PF(FilterDTDateMin), R::DateTime},
    {"!DTTimeMin", P, REG_BINARY, PF(FilterDTTimeMin), R::DateTime},
    {"!DTDateMax", P, REG_BINARY, PF(FilterDTDateMax), R::DateTime},
    {"!DTTimeMax", P, REG_BINARY, PF(FilterDTTimeMax), R::DateTime},
    {"!Size", P, REG_DWORD, PF(FilterSize), R::Boolean},
    {"!SizeList", P, REG_DWORD, PF(FilterSizeList), R::IdSet, kSizeFilterIds},
    {"!SizeMin", P, REG_DWORD, PF(FilterSizeMin), R::NonNegative},
    {"!SizeMax", P, REG_DWORD, PF(FilterSizeMax), R::NonNegative},
    {"!UnitList", P, REG_DWORD, PF(FilterUnitList), R::IdSet, kSizeUnitIds},
    {"!Attribute", P, REG_DWORD, PF(FilterAttribute), R::Boolean},
    {"!ReadOnly", P, REG_DWORD, PF(FilterReadOnly), R::TriState},
    {"!Hidden", P, REG_DWORD, PF(FilterHidden), R::TriState},
    {"!Archive", P, REG_DWORD, PF(FilterArchive), R::TriState},
    {"!System", P, REG_DWORD, PF(FilterSystem), R::TriState},
    {"!Compress", P, REG_DWORD, PF(FilterCompress), R::TriState},
    {"!Index", P, REG_DWORD, PF(FilterIndex), R::TriState},
    {"!Name", P, REG_DWORD, PF(NameFilter.Enabled), R::Boolean},
    {"!NameInclude", P, REG_DWORD, PF(NameFilter.NameInclude), R::Boolean},
    {"!NameGroup", P, REG_DWORD, PF(NameFilter.NameGroup), R::Boolean},

    {"DetailedLogging", S, REG_DWORD, PF(DetailedLogging), R::Boolean},
    {"ExportHeader", S, REG_DWORD, PF(ExportHeader), R::Boolean},
    {"ExportAutoCreate", S, REG_DWORD, PF(ExportAutoCreate), R::Boolean},
    {"ExportLocation", S, REG_SZ, PF(ExportLocation), R::Text},
    {"ShowExportConfirmation", S, REG_DWORD, PF(ShowExportConfirmation), R::Boolean},
    {"AlwaysOnTop", S, REG_DWORD, CF(AlwaysOnTop), R::Boolean},
    {"SaveOnExit", S, REG_DWORD, CF(SaveOnExit), R::Boolean},
    {"ShowContextIcon", S, REG_DWORD, CF(ShowContextIcon), R::Boolean},
    {"ShowContextDefault", S, REG_DWORD, CF(ShowContextDefault), R::Boolean},
    {"ShowContextCurrent", S, REG_DWORD, CF(ShowContextCurrent), R::Boolean},
    {"ShowContextSaved", S, REG_DWORD, CF(ShowContextSaved), R::Boolean},
    {"ShowConfirmation", S, REG_DWORD, CF(ShowConfirmation), R::Boolean},
    {"ShowAlwaysReport", S, REG_DWORD, CF(ShowAlwaysReport), R::Boolean},
    {"WindowPosition", S, REG_SZ, CF(WindowPosition), R::Text},
};

#undef PF
#undef DF
#undef CF

// Each row's registry type is the one its read rule reads, and its field the
// kind the rule fills.
constexpr bool RowIsConsistent(const TStoreRow& row) {
    switch (row.Rule) {
        case R::Boolean: return row.Type == REG_DWORD && row.Field.Bool;
        case R::Integer:
        case R::NonNegative:
        case R::TriState: return row.Type == REG_DWORD && row.Field.Int;
        case R::IdSet: return row.Type == REG_DWORD && row.Field.Int && !row.Ids.empty();
        case R::DateTime: return row.Type == REG_BINARY && row.Field.Date;
        case R::Text: return row.Type == REG_SZ && row.Field.Text;
        case R::TargetFlag: return row.Type == REG_DWORD && row.Field.Target;
    }
    return false;
}

constexpr bool LayoutIsConsistent() {
    int properties = 0, settings = 0;
    for (const TStoreRow& row : kLayout) {
        if (!RowIsConsistent(row)) return false;
        ++(row.Key == P ? properties : settings);
    }
    return properties == 85 && settings == 14;
}
static_assert(LayoutIsConsistent(), "registry layout rows and their rules disagree");

// ---- Reading and writing rows ----------------------------------------------

// 1601-01-01, the first day a FILETIME holds, as a day count.
constexpr double kFirstStoredDay = -109205.0;

bool IsStorableDate(double value) {
    return std::isfinite(value) && std::trunc(value) >= kFirstStoredDay && value <= rtl::MaxDateTime;
}

std::optional<int32_t> ReadIdSet(const TStoreRow& row, int32_t value) {
    for (const TIdRange& r : row.Ids) {
        if (value < r.Low || value > r.High) continue;
        for (const TIdAlias& a : row.Aliases)
            if (a.From == value) return a.To;
        return value;
    }
    return std::nullopt;
}

// The three process-target flags as read, each defaulting to whether the
// target in memory is its kind.
struct TTargetFlags {
    bool Seen = false;
    bool Flag[3] = {false, false, false};
};

void ReadRow(const rtl::Registry& reg, const TStoreRow& row, TStoreRecord& rec, TTargetFlags& targets) {
    switch (row.Rule) {
        case R::Boolean:
            if (auto v = reg.ReadInteger(row.Name)) *row.Field.Bool(rec) = *v != 0;
            break;
        case R::Integer:
            if (auto v = reg.ReadInteger(row.Name)) *row.Field.Int(rec) = *v;
            break;
        case R::NonNegative:
            if (auto v = reg.ReadInteger(row.Name); v && *v >= 0) *row.Field.Int(rec) = *v;
            break;
        case R::TriState:
            if (auto v = reg.ReadInteger(row.Name); v && *v >= asClear && *v <= asIgnored) *row.Field.Int(rec) = *v;
            break;
        case R::IdSet:
            if (auto v = reg.ReadInteger(row.Name))
                if (auto id = ReadIdSet(row, *v)) *row.Field.Int(rec) = *id;
            break;
        case R::DateTime:
            if (auto v = reg.ReadDate(row.Name); v && IsStorableDate(*v)) *row.Field.Date(rec) = *v;
            break;
        case R::Text:
            if (auto v = reg.ReadString(row.Name)) *row.Field.Text(rec) = std::move(*v);
            break;
        case R::TargetFlag: {
            const TProcessTarget current = *row.Field.Target(rec);
            const auto v = reg.ReadInteger(row.Name);
            targets.Seen = true;
            targets.Flag[row.Target] = v ? *v != 0 : current == row.Target;
            break;
        }
    }
}

// Reads every row of `key` from the key open in `reg`.
void ReadRows(const rtl::Registry& reg, TStoreKey key, TStoreRecord& rec) {
    TTargetFlags targets;
    TProcessTarget* target = nullptr;
    for (const TStoreRow& row : kLayout) {
        if (row.Key != key) continue;
        ReadRow(reg, row, rec, targets);
        if (row.Rule == R::TargetFlag) target = row.Field.Target(rec);
    }
    if (targets.Seen && target)
        *target = targets.Flag[ptFolders] ? ptFolders : targets.Flag[ptFiles] ? ptFiles : ptAll;
}

// Writes every row of `key` into the key open in `reg`; stops at the first
// write that fails and returns it.
TRegistryWriteFailure WriteRows(rtl::Registry& reg, TStoreKey key, TStoreRecord& rec) {
    for (const TStoreRow& row : kLayout) {
        if (row.Key != key) continue;
        bool ok = false;
        if (row.Field.Bool)
            ok = reg.WriteInteger(row.Name, *row.Field.Bool(rec) ? 1 : 0);
        else if (row.Field.Int)
            ok = reg.WriteInteger(row.Name, *row.Field.Int(rec));
        else if (row.Field.Date)
            ok = reg.WriteDate(row.Name, *row.Field.Date(rec));
        else if (row.Field.Text)
            ok = reg.WriteString(row.Name, *row.Field.Text(rec));
        else if (row.Field.Target)
            ok = reg.WriteInteger(row.Name, *row.Field.Target(rec) == row.Target ? 1 : 0);
        if (!ok) return WriteFailureOf(reg, row.Name);
    }
    return {};
}

std::string PatternValueName(int32_t index) { return "List" + rtl::IntToStr(index); }

// When neither the use-saved nor the use-current menu command is shown, the
// plain command is.
void ApplyMenuSwitchRule(TAppContext& context) {
    if (!context.ShowContextSaved && !context.ShowContextCurrent) context.ShowContextDefault = true;
}

}  // namespace

// ---- Refused writes ---------------------------------------------------------

TRegistryWriteFailure WriteFailureOf(const rtl::Registry& registry, std::string_view name) {
    return {std::string(name), registry.LastStatus()};
}

void LogWriteFailure(const std::string& message, const TRegistryWriteFailure& failure, const std::string& routine) {
    const ERegistryError error("Failed to write registry value \"" + failure.Name +
                               "\", error=" + rtl::IntToStr(int64_t(failure.Status)));
    DebugLogError(message, &error, routine);
}

// ---- Store operations -------------------------------------------------------

void ReadAllSettings(TAppContext& context) {
    if (!context.Profile) return;
    TStoreRecord rec{context.Profile.get(), &context};
    rtl::Registry reg;
    if (reg.OpenKey(PropertiesKey, false)) {
        ReadRows(reg, TStoreKey::Properties, rec);
        reg.CloseKey();
    }
    if (reg.OpenKey(PatternKey, false)) {
        ReadPatternList(reg, context.Profile->NameFilter.List);
        reg.CloseKey();
    }
    if (reg.OpenKey(SettingsKey, false)) {
        ReadRows(reg, TStoreKey::Settings, rec);
        ApplyMenuSwitchRule(context);
        reg.CloseKey();
    }
}

void ReadPatternList(rtl::Registry& key, TPatternList& list) {
    TPatternList stored;
    for (int32_t i = 0; i < MaxStoredPatterns; ++i) {
        std::optional<std::string> text = key.ReadString(PatternValueName(i));
        if (!text) break;
        stored.push_back(std::move(*text));
    }
    TNameFilterProfile::NormalisePatternList(stored, list, MaxStoredPatterns);
    if (key.ValueExists("PatternCount")) key.DeleteValue("PatternCount");
}

int32_t WritePatternList(rtl::Registry& key, const TPatternList& list, TRegistryWriteFailure& failure) {
    TPatternList lines;
    TNameFilterProfile::NormalisePatternList(list, lines, MaxStoredPatterns);
    int32_t count = 0;
    for (const std::string& line : lines) {
        const std::string name = PatternValueName(count);
        if (!key.WriteString(name, line)) {
            failure = WriteFailureOf(key, name);
            break;
        }
        ++count;
    }
    return count;
}

bool DeleteStaleListValues(rtl::Registry& key, int32_t firstIndex) {
    for (int32_t i = firstIndex; i >= 0; ++i) {
        const std::string name = PatternValueName(i);
        if (!key.ValueExists(name)) return true;
        if (!key.DeleteValue(name)) return false;
    }
    return true;
}

bool WriteProperties(const TProcessProfile& profile) {
    // The write loop only reads the fields.
    TStoreRecord rec{const_cast<TProcessProfile*>(&profile), nullptr};
    rtl::Registry reg;
    if (!reg.OpenKey(PropertiesKey, true)) return false;
    if (const TRegistryWriteFailure failure = WriteRows(reg, TStoreKey::Properties, rec); failure.Failed()) {
        LogWriteFailure("Unable to write property profile", failure, "WriteProperties");
        return false;
    }
    reg.CloseKey();

    if (!reg.OpenKey(PatternKey, true)) return false;
    TRegistryWriteFailure failure;
    const int32_t count = WritePatternList(reg, profile.NameFilter.List, failure);
    if (failure.Failed()) {
        LogWriteFailure("Unable to write filter patterns", failure, "WriteProperties");
        return false;
    }
    return DeleteStaleListValues(reg, count);
}

bool WriteSettings(TAppContext& context) {
    if (!context.Profile) return false;
    TStoreRecord rec{context.Profile.get(), &context};
    rtl::Registry reg;
    if (!reg.OpenKey(SettingsKey, true)) return false;
    ApplyMenuSwitchRule(context);
    if (const TRegistryWriteFailure failure = WriteRows(reg, TStoreKey::Settings, rec); failure.Failed()) {
        LogWriteFailure("Unable to write application settings", failure, "WriteSettings");
        return false;
    }
    return true;
}
