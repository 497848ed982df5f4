// TV_TEST_USES_REGISTRY
#include "core/USettingsStore.h"
#include "core/USettingsStoreInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "rtl/Format.h"
#include "rtl/win/Registry.h"
#include "runtime/UUtilsDates.h"
#include "support/RegistryTestSupport.h"
#include "tests/TestSupport.h"

using rtl::TDateTime;

namespace {

using registry_test::KeyBackup;

using testing_support::DT;

class SettingsStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }
    void SetUp() override { registry_test::DeleteTree(L"Software\\Tervane"); }

    // Opens (creating) a key of the store for raw access.
    rtl::Registry& Key(std::string_view path) {
        EXPECT_TRUE(raw_.OpenKey(path, true));
        return raw_;
    }

    KeyBackup backup_{L"Software\\Tervane"};
    rtl::Registry raw_;
};

// Every field of the profile and the settings away from its default.
void FillNonDefault(TAppContext& c) {
    TProcessProfile& p = *c.Profile;
    p.ReadOnly = asSet;
    p.Hidden = asClear;
    p.Archive = asSet;
    p.System = asClear;
    p.Compress = asSet;
    p.Index = asClear;
    p.NameList = 37;
    TDateTimeProfile& d = p.DateTime;
    d.Enabled = true;
    p.SubDir = true;
    int n = 0;
    for (TTimestampProfile* t : {&d.Created, &d.Modified, &d.Accessed, &d.Photo}) {
        ++n;
        t->Date = !t->Date;
        t->Time = !t->Time;
        t->Value = DT(2001 + n, n, 10 + n, n, 2 * n, 3 * n, 0);
        t->List = 15 + n;
        t->Advanced = true;
    }
    d.SequenceValue = DT(1999, 12, 31, 23, 59, 58, 250);
    d.SequenceDay = 1;
    d.SequenceMonth = -2;
    d.SequenceYear = 3;
    d.SequenceHour = -4;
    d.SequenceMinute = 5;
    d.SequenceSecond = -6;
    d.PhotoAddExif = true;
    d.OffsetDay = -7;
    d.OffsetMonth = 8;
    d.OffsetYear = -9;
    d.OffsetHour = 10;
    d.OffsetMinute = -11;
    d.OffsetSecond = std::numeric_limits<int32_t>::min();
    d.Limit = true;
    d.LimitDateMin = DT(1970, 1, 2);
    d.LimitTimeMin = DT(1970, 1, 3, 4, 5, 6);
    d.LimitMinForce = true;
    d.LimitDateMax = DT(2030, 1, 2);
    d.LimitTimeMax = DT(2030, 1, 3, 7, 8, 9);
    d.LimitMaxForce = true;
    d.RandomDateMin = DT(1601, 1, 1);
    d.RandomTimeMin = DT(1850, 6, 1, 12);
    d.RandomDateMax = DT(9999, 12, 31, 23, 59, 59, 999);
    d.RandomTimeMax = DT(2040, 1, 1, 1, 1, 1);
    d.RandomStrict = false;
    d.MaskDay = d.MaskMonth = d.MaskYear = d.MaskHour = d.MaskMinute = d.MaskSecond = false;
    p.ProcessTarget = ptFiles;
    p.FilterDT = true;
    p.FilterDTList = 58;
    p.FilterDTDateMin = DT(2010, 1, 1);
    p.FilterDTTimeMin = DT(2010, 1, 1, 1);
    p.FilterDTDateMax = DT(2011, 1, 1);
    p.FilterDTTimeMax = DT(2011, 1, 1, 2);
    p.FilterSize = true;
    p.FilterSizeList = 72;
    p.FilterSizeMin = 12;
    p.FilterSizeMax = std::numeric_limits<int32_t>::max();
    p.FilterUnitList = 83;
    p.FilterAttribute = true;
    p.FilterReadOnly = asSet;
    p.FilterHidden = asClear;
    p.FilterArchive = asSet;
    p.FilterSystem = asClear;
    p.FilterCompress = asSet;
    p.FilterIndex = asClear;
    p.NameFilter.Enabled = true;
    p.NameFilter.NameInclude = false;
    p.NameFilter.NameGroup = true;
    p.NameFilter.List = {"*.jpg", "", "# Bilder \xc3\xa4", "C:\\Fotos"};
    p.DetailedLogging = false;
    p.ExportHeader = false;
    p.ExportAutoCreate = true;
    p.ExportLocation = "D:\\Berichte \xe2\x82\xac";
    p.ShowExportConfirmation = false;
    c.AlwaysOnTop = true;
    c.SaveOnExit = false;
    c.ShowContextIcon = false;
    c.ShowContextDefault = false;
    c.ShowContextCurrent = true;
    c.ShowContextSaved = false;
    c.ShowConfirmation = false;
    c.ShowAlwaysReport = false;
    c.WindowPosition = "120,-40";
}

void ExpectSameTarget(const TTimestampProfile& a, const TTimestampProfile& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.Advanced, b.Advanced);
    EXPECT_EQ(a.Date, b.Date);
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Value, b.Value);
    EXPECT_EQ(a.List, b.List);
}

void ExpectSameStored(const TAppContext& x, const TAppContext& y) {
    const TProcessProfile& a = *x.Profile;
    const TProcessProfile& b = *y.Profile;
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
    SAME(Archive); SAME(Compress); SAME(Hidden); SAME(Index); SAME(ReadOnly); SAME(System);
    SAME(FilterAttribute); SAME(FilterArchive); SAME(FilterCompress); SAME(FilterHidden); SAME(FilterIndex);
    SAME(FilterReadOnly); SAME(FilterSystem);
    SAME(FilterDT); SAME(FilterDTDateMax); SAME(FilterDTDateMin); SAME(FilterDTList); SAME(FilterDTTimeMax);
    SAME(FilterDTTimeMin); SAME(DetailedLogging); SAME(ExportAutoCreate); SAME(ExportHeader); SAME(ExportLocation);
    SAME(SubDir); SAME(NameList); SAME(ProcessTarget); SAME(ShowExportConfirmation); SAME(FilterSize);
    SAME(FilterSizeList); SAME(FilterSizeMax); SAME(FilterSizeMin); SAME(FilterUnitList);
    SAME(NameFilter.Enabled); SAME(NameFilter.NameGroup); SAME(NameFilter.NameInclude); SAME(NameFilter.List);
    SAME(DateTime.Enabled); SAME(DateTime.PhotoAddExif); SAME(DateTime.SequenceValue); SAME(DateTime.SequenceDay);
    SAME(DateTime.SequenceHour); SAME(DateTime.SequenceMinute); SAME(DateTime.SequenceMonth);
    SAME(DateTime.SequenceSecond); SAME(DateTime.SequenceYear); SAME(DateTime.OffsetDay); SAME(DateTime.OffsetHour);
    SAME(DateTime.OffsetMinute); SAME(DateTime.OffsetMonth); SAME(DateTime.OffsetSecond); SAME(DateTime.OffsetYear);
    SAME(DateTime.Limit); SAME(DateTime.LimitDateMax); SAME(DateTime.LimitDateMin); SAME(DateTime.LimitMaxForce);
    SAME(DateTime.LimitMinForce); SAME(DateTime.LimitTimeMax); SAME(DateTime.LimitTimeMin);
    SAME(DateTime.RandomDateMax); SAME(DateTime.RandomDateMin); SAME(DateTime.RandomStrict);
    SAME(DateTime.RandomTimeMax); SAME(DateTime.RandomTimeMin); SAME(DateTime.MaskDay); SAME(DateTime.MaskHour);
    SAME(DateTime.MaskMinute); SAME(DateTime.MaskMonth); SAME(DateTime.MaskSecond); SAME(DateTime.MaskYear);
#undef SAME
    ExpectSameTarget(a.DateTime.Created, b.DateTime.Created, "Created");
    ExpectSameTarget(a.DateTime.Modified, b.DateTime.Modified, "Modified");
    ExpectSameTarget(a.DateTime.Accessed, b.DateTime.Accessed, "Accessed");
    ExpectSameTarget(a.DateTime.Photo, b.DateTime.Photo, "Photo");
#define SAME(f) EXPECT_EQ(x.f, y.f) << #f
    SAME(AlwaysOnTop); SAME(SaveOnExit); SAME(ShowAlwaysReport); SAME(ShowConfirmation); SAME(ShowContextCurrent);
    SAME(ShowContextDefault); SAME(ShowContextIcon); SAME(ShowContextSaved); SAME(WindowPosition);
#undef SAME
}

// The stored names in their order, each with its registry type.
struct StoredValue {
    const char* name;
    DWORD type;
};
constexpr DWORD D = REG_DWORD, B = REG_BINARY, Z = REG_SZ;
const StoredValue kPropertyValues[] = {
    {"ReadOnly", D}, {"Hidden", D}, {"Archive", D}, {"System", D}, {"Compress", D}, {"Index", D},
    {"NameList", D}, {"DateTime", D}, {"SubDir", D},
    {"CreatedDate", D}, {"CreatedTime", D}, {"CreatedValue", B}, {"CreatedList", D}, {"CreatedAdvanced", D},
    {"ModifiedDate", D}, {"ModifiedTime", D}, {"ModifiedValue", B}, {"ModifiedList", D}, {"ModifiedAdvanced", D},
    {"AccessedDate", D}, {"AccessedTime", D}, {"AccessedValue", B}, {"AccessedList", D}, {"AccessedAdvanced", D},
    {"SequenceValue", B}, {"SequenceDay", D}, {"SequenceMonth", D}, {"SequenceYear", D}, {"SequenceHour", D},
    {"SequenceMinute", D}, {"SequenceSecond", D},
    {"PhotoDate", D}, {"PhotoTime", D}, {"PhotoValue", B}, {"PhotoList", D}, {"PhotoAdvanced", D},
    {"PhotoAddExif", D}, {"OffsetDay", D}, {"OffsetMonth", D}, {"OffsetYear", D}, {"OffsetHour", D},
    {"OffsetMinute", D}, {"OffsetSecond", D}, {"Limit", D}, {"LimitDateMin", B}, {"LimitTimeMin", B},
    {"LimitMinForce", D}, {"LimitDateMax", B}, {"LimitTimeMax", B}, {"LimitMaxForce", D}, {"RandomDateMin", B},
    {"RandomTimeMin", B}, {"RandomDateMax", B}, {"RandomTimeMax", B}, {"RandomStrict", D}, {"MaskDay", D},
    {"MaskMonth", D}, {"MaskYear", D}, {"MaskHour", D}, {"MaskMinute", D}, {"MaskSecond", D},
    {"ProcessAll", D}, {"ProcessFile", D}, {"ProcessFolder", D},
    {"!DT", D}, {"!DTList", D}, {"!DTDateMin", B}, {"!DTTimeMin", B}, {"!DTDateMax", B}, {"!DTTimeMax", B},
    {"!Size", D}, {"!SizeList", D}, {"!SizeMin", D}, {"!SizeMax", D}, {"!UnitList", D}, {"!Attribute", D},
    {"!ReadOnly", D}, {"!Hidden", D}, {"!Archive", D}, {"!System", D}, {"!Compress", D}, {"!Index", D},
    {"!Name", D}, {"!NameInclude", D}, {"!NameGroup", D},
};
const StoredValue kSettingValues[] = {
    {"DetailedLogging", D}, {"ExportHeader", D}, {"ExportAutoCreate", D}, {"ExportLocation", Z},
    {"ShowExportConfirmation", D}, {"AlwaysOnTop", D}, {"SaveOnExit", D}, {"ShowContextIcon", D},
    {"ShowContextDefault", D}, {"ShowContextCurrent", D}, {"ShowContextSaved", D}, {"ShowConfirmation", D},
    {"ShowAlwaysReport", D}, {"WindowPosition", Z},
};

void ExpectValues(rtl::Registry& key, const StoredValue* begin, const StoredValue* end) {
    size_t count = 0;
    for (const StoredValue* v = begin; v != end; ++v, ++count) {
        EXPECT_EQ(key.ValueType(v->name), std::optional<DWORD>(v->type)) << v->name;
        if (v->type == B) {
            const auto data = key.ReadBinary(v->name);
            ASSERT_TRUE(data) << v->name;
            EXPECT_EQ(data->size(), 8u) << v->name;
        }
    }
    EXPECT_EQ(key.ValueNames().size(), count);
}

TEST_F(SettingsStoreTest, RoundTripOfEveryValue) {
    TAppContext written;
    FillNonDefault(written);
    ASSERT_TRUE(WriteProperties(*written.Profile));
    ASSERT_TRUE(WriteSettings(written));

    ExpectValues(Key(PropertiesKey), std::begin(kPropertyValues), std::end(kPropertyValues));
    EXPECT_EQ(raw_.ReadInteger("ProcessAll"), 0);
    EXPECT_EQ(raw_.ReadInteger("ProcessFile"), 1);
    EXPECT_EQ(raw_.ReadInteger("ProcessFolder"), 0);
    EXPECT_EQ(raw_.ReadInteger("!NameInclude"), 0);
    EXPECT_EQ(raw_.ReadInteger("!NameGroup"), 1);
    EXPECT_EQ(raw_.ReadInteger("SubDir"), 1);
    EXPECT_EQ(raw_.ReadDate("SequenceValue"), DT(1999, 12, 31, 23, 59, 58, 250));
    ExpectValues(Key(SettingsKey), std::begin(kSettingValues), std::end(kSettingValues));
    EXPECT_EQ(raw_.ReadString("WindowPosition"), "120,-40");
    raw_.CloseKey();
    rtl::Registry patterns;
    ASSERT_TRUE(patterns.OpenKey(PatternKey, false));
    const std::vector<std::string> expected = {"*.jpg", "", "# Bilder \xc3\xa4", "C:\\Fotos"};
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string name = "List" + std::to_string(i);
        EXPECT_EQ(patterns.ValueType(name), std::optional<DWORD>(REG_SZ));
        EXPECT_EQ(patterns.ReadString(name), expected[i]);
    }
    EXPECT_EQ(patterns.ValueNames().size(), expected.size());

    TAppContext read;
    read.Profile->Simulate = true;
    ReadAllSettings(read);
    ExpectSameStored(written, read);
    EXPECT_TRUE(read.Profile->Simulate);  // never stored
}

TEST_F(SettingsStoreTest, MissingKeysKeepTheDefaults) {
    TAppContext fresh, read;
    ReadAllSettings(read);
    ExpectSameStored(fresh, read);
    EXPECT_FALSE(rtl::Registry().KeyExists(ProductKey));
}

// A raw value put into the store before it is read.
struct RawValue {
    enum Kind { Dword, Text, Bytes } kind;
    const char* name;
    int32_t number = 0;
    std::vector<uint8_t> bytes = {};
};

std::vector<uint8_t> BytesOf(double v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

// One integer row of the layout read from a raw value.
struct TIntReadCase {
    RawValue value;
    int32_t TProcessProfile::*field;
    int32_t expected;  // -100: the in-memory value stays
};

class IntReadRule : public SettingsStoreTest, public ::testing::WithParamInterface<TIntReadCase> {};

TEST_P(IntReadRule, KeepsOrTakesTheStoredValue) {
    const TIntReadCase& c = GetParam();
    rtl::Registry& key = Key(PropertiesKey);
    if (c.value.kind == RawValue::Dword) key.WriteInteger(c.value.name, c.value.number);
    if (c.value.kind == RawValue::Text) key.WriteString(c.value.name, "1");
    if (c.value.kind == RawValue::Bytes) key.WriteBinary(c.value.name, c.value.bytes);
    raw_.CloseKey();
    TAppContext ctx;
    (*ctx.Profile).*c.field = -100;
    ReadAllSettings(ctx);
    EXPECT_EQ((*ctx.Profile).*c.field, c.expected) << c.value.name << " " << c.value.number;
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, IntReadRule, ::testing::ValuesIn(std::vector<TIntReadCase>{
        {{RawValue::Dword, "ReadOnly", 3}, &TProcessProfile::ReadOnly, -100},
        {{RawValue::Dword, "ReadOnly", -1}, &TProcessProfile::ReadOnly, -100},
        {{RawValue::Dword, "ReadOnly", 0}, &TProcessProfile::ReadOnly, 0},
        {{RawValue::Text, "Hidden"}, &TProcessProfile::Hidden, -100},
        {{RawValue::Dword, "NameList", 40}, &TProcessProfile::NameList, 35},
        {{RawValue::Dword, "NameList", 39}, &TProcessProfile::NameList, 32},
        {{RawValue::Dword, "NameList", 41}, &TProcessProfile::NameList, 38},
        {{RawValue::Dword, "NameList", 30}, &TProcessProfile::NameList, 30},
        {{RawValue::Dword, "NameList", 29}, &TProcessProfile::NameList, -100},
        {{RawValue::Dword, "NameList", 42}, &TProcessProfile::NameList, -100},
        {{RawValue::Dword, "!SizeMin", -1}, &TProcessProfile::FilterSizeMin, -100},
        {{RawValue::Dword, "!SizeMax", 0}, &TProcessProfile::FilterSizeMax, 0},
        {{RawValue::Dword, "!DTList", 59}, &TProcessProfile::FilterDTList, -100},
        {{RawValue::Dword, "!DTList", 57}, &TProcessProfile::FilterDTList, 57},
        {{RawValue::Dword, "!SizeList", 73}, &TProcessProfile::FilterSizeList, -100},
        {{RawValue::Dword, "!UnitList", 83}, &TProcessProfile::FilterUnitList, 83},
        {{RawValue::Dword, "!UnitList", 84}, &TProcessProfile::FilterUnitList, -100},
        {{RawValue::Bytes, "!Index", 0, {1, 0, 0, 0}}, &TProcessProfile::FilterIndex, -100},
}));

// Time-stamp modes: 9..14 and 23 are no modes.
struct TModeReadCase {
    int32_t stored, read;
};

class ModeReadRule : public SettingsStoreTest, public ::testing::WithParamInterface<TModeReadCase> {};

TEST_P(ModeReadRule, TakesOnlyTimestampModes) {
    const TModeReadCase& m = GetParam();
    Key(PropertiesKey).WriteInteger("CreatedList", m.stored);
    raw_.CloseKey();
    TAppContext ctx;
    ctx.Profile->DateTime.Created.List = 7;
    ReadAllSettings(ctx);
    EXPECT_EQ(ctx.Profile->DateTime.Created.List, m.read) << m.stored;
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, ModeReadRule,
                         ::testing::ValuesIn(std::vector<TModeReadCase>{
                             {9, 7}, {14, 7}, {15, 15}, {22, 22}, {23, 7}, {0, 0}, {8, 8}}));

// Dates: 8 finite bytes inside 1601-01-01 .. 9999-12-31 only.
struct TDateReadCase {
    std::vector<uint8_t> bytes;
    TDateTime read;  // kKeptDate: the in-memory value stays
};

const TDateTime kKeptDate = DT(2005, 5, 5, 5, 5, 5);

class DateReadRule : public SettingsStoreTest, public ::testing::WithParamInterface<TDateReadCase> {};

TEST_P(DateReadRule, TakesOnlyStorableDates) {
    const TDateReadCase& d = GetParam();
    Key(PropertiesKey).WriteBinary("LimitDateMin", d.bytes);
    raw_.WriteInteger("LimitDateMax", 1);  // a DWORD is no date
    raw_.CloseKey();
    TAppContext ctx;
    ctx.Profile->DateTime.LimitDateMin = kKeptDate;
    ctx.Profile->DateTime.LimitDateMax = kKeptDate;
    ReadAllSettings(ctx);
    EXPECT_EQ(ctx.Profile->DateTime.LimitDateMin, d.read);
    EXPECT_EQ(ctx.Profile->DateTime.LimitDateMax, kKeptDate);
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, DateReadRule, ::testing::ValuesIn(std::vector<TDateReadCase>{
        {BytesOf(DT(1601, 1, 1)), DT(1601, 1, 1)},
        {BytesOf(DT(1601, 1, 1, 12)), DT(1601, 1, 1, 12)},
        {BytesOf(DT(9999, 12, 31, 23, 59, 59, 999)), DT(9999, 12, 31, 23, 59, 59, 999)},
        {BytesOf(DT(1600, 12, 31, 23, 59, 59)), kKeptDate},
        {BytesOf(DT(9999, 12, 31) + 1), kKeptDate},
        {BytesOf(std::nan("")), kKeptDate},
        {BytesOf(std::numeric_limits<double>::infinity()), kKeptDate},
        {{0, 0, 0, 0}, kKeptDate},
        {std::vector<uint8_t>(9, 0), kKeptDate},
}));

// Booleans: any DWORD other than 0 is True.
TEST_F(SettingsStoreTest, BooleanReadRule) {
    Key(PropertiesKey).WriteInteger("SubDir", -5);
    raw_.WriteInteger("RandomStrict", 0);
    raw_.CloseKey();
    TAppContext ctx;
    ReadAllSettings(ctx);
    EXPECT_TRUE(ctx.Profile->SubDir);
    EXPECT_FALSE(ctx.Profile->DateTime.RandomStrict);
}

struct TTargetReadCase {
    int32_t all, file, folder;  // -1: not stored
    TProcessTarget inMemory, read;
};

class ProcessTargetRule : public SettingsStoreTest, public ::testing::WithParamInterface<TTargetReadCase> {};

TEST_P(ProcessTargetRule, FollowsTheThreeFlags) {
    const TTargetReadCase& c = GetParam();
    rtl::Registry& key = Key(PropertiesKey);
    if (c.all >= 0) key.WriteInteger("ProcessAll", c.all);
    if (c.file >= 0) key.WriteInteger("ProcessFile", c.file);
    if (c.folder >= 0) key.WriteInteger("ProcessFolder", c.folder);
    raw_.CloseKey();
    TAppContext ctx;
    ctx.Profile->ProcessTarget = c.inMemory;
    ReadAllSettings(ctx);
    EXPECT_EQ(ctx.Profile->ProcessTarget, c.read) << c.all << c.file << c.folder;
}

INSTANTIATE_TEST_SUITE_P(SettingsStore, ProcessTargetRule, ::testing::ValuesIn(std::vector<TTargetReadCase>{
        {-1, 1, 1, ptAll, ptFolders},
        {1, 0, 0, ptFiles, ptAll},
        {-1, -1, -1, ptFiles, ptFiles},
        {-1, -1, -1, ptFolders, ptFolders},
        {0, 1, 0, ptAll, ptFiles},
        {0, 0, -1, ptFolders, ptFolders},  // the folder flag defaults to the target in memory
        {1, -1, 0, ptFiles, ptFiles},
}));

TEST_F(SettingsStoreTest, MenuSwitchRule) {
    rtl::Registry& key = Key(SettingsKey);
    key.WriteInteger("ShowContextSaved", 0);
    key.WriteInteger("ShowContextCurrent", 0);
    key.WriteInteger("ShowContextDefault", 0);
    key.WriteString("ExportLocation", "");
    raw_.CloseKey();
    TAppContext ctx;
    ReadAllSettings(ctx);
    EXPECT_TRUE(ctx.ShowContextDefault);
    EXPECT_FALSE(ctx.ShowContextSaved);
    EXPECT_FALSE(ctx.ShowContextCurrent);
    EXPECT_EQ(ctx.Profile->ExportLocation, "");  // the desktop default is not restored

    ctx.ShowContextDefault = false;
    ASSERT_TRUE(WriteSettings(ctx));
    EXPECT_TRUE(ctx.ShowContextDefault);
    EXPECT_EQ(Key(SettingsKey).ReadInteger("ShowContextDefault"), 1);

    // One of the two commands shown: the plain one may be hidden.
    ctx.ShowContextCurrent = true;
    ctx.ShowContextDefault = false;
    ASSERT_TRUE(WriteSettings(ctx));
    EXPECT_EQ(Key(SettingsKey).ReadInteger("ShowContextDefault"), 0);
}

std::vector<std::string> StoredPatterns(rtl::Registry& key, int upTo) {
    std::vector<std::string> out;
    for (int i = 0; i < upTo; ++i) out.push_back(key.ReadString("List" + std::to_string(i)).value_or("<none>"));
    return out;
}

TEST_F(SettingsStoreTest, PatternListReadStopsAtAGap) {
    rtl::Registry& key = Key(PatternKey);
    key.WriteString("List0", " *.a ");
    key.WriteString("List1", "*.b");
    key.WriteString("List3", "*.d");
    key.WriteInteger("PatternCount", 4);
    raw_.CloseKey();
    TAppContext ctx;
    ctx.Profile->NameFilter.List = {"old"};
    ReadAllSettings(ctx);
    EXPECT_EQ(ctx.Profile->NameFilter.List, (TPatternList{"*.a", "*.b"}));
    EXPECT_FALSE(Key(PatternKey).ValueExists("PatternCount"));
    raw_.CloseKey();

    ASSERT_TRUE(WriteProperties(*ctx.Profile));
    EXPECT_EQ(StoredPatterns(Key(PatternKey), 4), (std::vector<std::string>{"*.a", "*.b", "<none>", "*.d"}));
}

TEST_F(SettingsStoreTest, PatternListReadStopsAtAValueThatIsNoText) {
    rtl::Registry& key = Key(PatternKey);
    key.WriteString("List0", "*.a");
    key.WriteInteger("List1", 5);
    key.WriteString("List2", "*.c");
    raw_.CloseKey();
    TAppContext ctx;
    ReadAllSettings(ctx);
    EXPECT_EQ(ctx.Profile->NameFilter.List, (TPatternList{"*.a"}));
}

TEST_F(SettingsStoreTest, StalePatternsAreDeleted) {
    rtl::Registry& key = Key(PatternKey);
    for (int i = 0; i < 5; ++i) key.WriteString("List" + std::to_string(i), "*." + std::to_string(i));
    raw_.CloseKey();
    TProcessProfile p;
    p.NameFilter.List = {"a", "b", "c"};
    ASSERT_TRUE(WriteProperties(p));
    EXPECT_EQ(StoredPatterns(Key(PatternKey), 6),
              (std::vector<std::string>{"a", "b", "c", "<none>", "<none>", "<none>"}));
    raw_.CloseKey();

    // Cleaned lists are stored renumbered, the profile's own list unchanged.
    p.NameFilter.List = {"", "x\\", "X", "", "", "# c", "", "y", ""};
    const TPatternList before = p.NameFilter.List;
    ASSERT_TRUE(WriteProperties(p));
    EXPECT_EQ(p.NameFilter.List, before);
    EXPECT_EQ(StoredPatterns(Key(PatternKey), 5), (std::vector<std::string>{"x", "", "# c", "", "y"}));
    raw_.CloseKey();

    p.NameFilter.List.clear();
    ASSERT_TRUE(WriteProperties(p));
    EXPECT_TRUE(Key(PatternKey).ValueNames().empty());
}

TEST_F(SettingsStoreTest, PatternListIsCappedAtAThousand) {
    TProcessProfile p;
    for (int i = 0; i < 1005; ++i) p.NameFilter.List.push_back("*." + std::to_string(i));
    ASSERT_TRUE(WriteProperties(p));
    rtl::Registry& key = Key(PatternKey);
    EXPECT_EQ(key.ValueNames().size(), 1000u);
    EXPECT_EQ(key.ReadString("List999"), "*.999");
    key.WriteString("List1000", "*.extra");
    raw_.CloseKey();
    TAppContext ctx;
    ReadAllSettings(ctx);
    EXPECT_EQ(ctx.Profile->NameFilter.List.size(), 1000u);
    EXPECT_EQ(ctx.Profile->NameFilter.List.back(), "*.999");
}

TEST_F(SettingsStoreTest, DeleteStaleListValuesStopsAtTheFirstMissingIndex) {
    rtl::Registry& key = Key(PatternKey);
    for (const char* name : {"List2", "List3", "List5"}) key.WriteString(name, "x");
    EXPECT_TRUE(DeleteStaleListValues(key, 2));
    EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"List5"}));
}

}  // namespace
