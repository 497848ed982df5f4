#include "metadata/TagClasses.h"

#include <cmath>
#include <limits>

#include "rtl/Format.h"

namespace {

[[noreturn]] void Fail(std::string_view fmt, std::string_view name) {
    throw EImgMeta(rtl::Format(fmt, {name}));
}

// Entry i of a "|"-separated list, empty past its end.
std::string_view EntryAt(const TStringArray& list, int i) {
    return size_t(i) < list.size() ? std::string_view(list[size_t(i)]) : std::string_view();
}

TStringArray SplitPerValue(const std::string& text) {
    return text.empty() ? TStringArray() : SplitText(text, "|");
}

bool IsIntegerType(TTagType t) {
    switch (t) {
        case ttByte:
        case ttShort:
        case ttLong:
        case ttIFD:
        case ttSByte:
        case ttSShort:
        case ttSLong:
            return true;
        default:
            return false;
    }
}

// Values RawData can hold at most, a bound for reservations.
size_t HeldValues(size_t bytes, int size) { return size > 0 ? bytes / size_t(size) : 0; }

[[noreturn]] void ConvertError(std::string_view text, const char* what) {
    throw rtl::EConvertError("'" + std::string(text) + "' is not a valid " + what + " value");
}

int32_t StrictStrToInt(std::string_view text) {
    int32_t v;
    if (!rtl::TryStrToInt(text, v)) ConvertError(text, "integer");
    return v;
}

}  // namespace

const TTagClass DefaultTagClasses[TagTypeCount] = {
    nullptr,                     // no type
    TagClassOf<TIntegerTag>(),   // BYTE
    TagClassOf<TStringTag>(),    // ASCII
    TagClassOf<TIntegerTag>(),   // SHORT
    TagClassOf<TIntegerTag>(),   // LONG
    TagClassOf<TFloatTag>(),     // RATIONAL
    TagClassOf<TIntegerTag>(),   // SBYTE
    TagClassOf<TBinaryTag>(),    // UNDEFINED
    TagClassOf<TIntegerTag>(),   // SSHORT
    TagClassOf<TIntegerTag>(),   // SLONG
    TagClassOf<TFloatTag>(),     // SRATIONAL
    TagClassOf<TFloatTag>(),     // FLOAT
    TagClassOf<TFloatTag>(),     // DOUBLE
    TagClassOf<TSubIFDTag>(),    // IFD
};

// ---- TTag

TTag::TTag(const TTagDef& def, TTagOptions options)
    : TagID(def.TagID),
      Description(def.Description),
      Group(def.Group),
      Name(def.Name),
      TagType(def.TagType),
      Count(def.Count),
      FormatText(def.FormatText),
      LookupList(def.LookupList),
      ListSeparator(LibraryFormatSettings().ListSeparator),
      Options(options) {}

TTagOptions TTag::OptionsForDef(const TTagDef& def, bool bigEndian) {
    return TTagOptions((bigEndian ? opBigEndian : 0) | (def.ReadOnly ? opReadOnly : 0));
}

std::unique_ptr<TTag> TTag::CreateForDef(TTagClass cls, const TTagDef& def, bool bigEndian) {
    if (!cls) cls = def.TagClass;
    if (!cls && IsValidTagType(def.TagType)) cls = DefaultTagClasses[def.TagType];
    if (!cls) cls = TagClassOf<TTag>();
    return cls->Create(def, OptionsForDef(def, bigEndian));
}

std::unique_ptr<TTag> TTag::CreateForDef(const TTagDef& def, bool bigEndian) {
    return CreateForDef(nullptr, def, bigEndian);
}

double TTag::GetAsFloat() const { Fail("Tag \"%s\" does not return a float value", Name); }
TExifDoubleArray TTag::GetAsFloatArray() const { Fail("Tag \"%s\" does not return a float array.", Name); }
int32_t TTag::GetAsInteger() const { Fail("Tag \"%s\" does not return an integer", Name); }
TExifIntegerArray TTag::GetAsIntegerArray() const { Fail("Tag \"%s\" does not return an integer array.", Name); }
TExifRational TTag::GetAsRational() const { Fail("Tag \"%s\" does not return a rational value", Name); }
TExifRationalArray TTag::GetAsRationalArray() const { Fail("Tag \"%s\" does not return a rational array.", Name); }
std::string TTag::GetAsString() const { return std::string(); }
void TTag::SetAsFloat(double) { Fail("Cannot assign a float value to tag \"%s\".", Name); }
void TTag::SetAsFloatArray(const TExifDoubleArray&) { Fail("Cannot assign a float array to tag \"%s\".", Name); }
void TTag::SetAsInteger(int32_t) { Fail("Cannot assign an integer value to tag \"%s\".", Name); }
void TTag::SetAsIntegerArray(const TExifIntegerArray&) { Fail("Cannot assign an integer array to tag \"%s\".", Name); }
void TTag::SetAsRational(const TExifRational&) { Fail("Cannot assign an rational value to tag \"%s\".", Name); }
void TTag::SetAsRationalArray(const TExifRationalArray&) {
    Fail("Cannot assign a rational array to tag \"%s\".", Name);
}
void TTag::SetAsString(std::string_view) {}

void TTag::SetRawData(const TBytes& bytes) { SetRawData(bytes.data(), bytes.size()); }

void TTag::SetRawData(const uint8_t* bytes, size_t count) {
    RawData.assign(bytes, bytes + count);
    const size_t size = size_t(ValueSize() > 0 ? ValueSize() : 1);
    const size_t n = count / size;
    Count = n > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(n);
}

std::string TTag::DecodeByLookup(std::string_view value, std::string_view list, TLookupComparer comparer) {
    return LookupTextOf(value, list, comparer);
}

std::string TTag::EncodeByLookup(std::string_view text, std::string_view list) {
    return LookupKeyOf(text, list, SameTextNoCase);
}

uint16_t TTag::ReadRaw16(size_t o) const {
    const uint8_t* b = RawData.data() + o;
    return BigEndian() ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
}

uint32_t TTag::ReadRaw32(size_t o) const {
    const uint8_t* b = RawData.data() + o;
    if (BigEndian()) return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

void TTag::WriteRaw16(size_t o, uint16_t v) {
    uint8_t* b = RawData.data() + o;
    if (BigEndian()) {
        b[0] = uint8_t(v >> 8);
        b[1] = uint8_t(v);
    } else {
        b[0] = uint8_t(v);
        b[1] = uint8_t(v >> 8);
    }
}

void TTag::WriteRaw32(size_t o, uint32_t v) {
    uint8_t* b = RawData.data() + o;
    for (int k = 0; k < 4; ++k) b[BigEndian() ? 3 - k : k] = uint8_t(v >> (8 * k));
}

bool TTag::ValueFits(int64_t index, int size) const {
    return index >= 0 && size > 0 && (index + 1) * int64_t(size) <= int64_t(RawData.size());
}

TNumericTag::TNumericTag(const TTagDef& def, TTagOptions options) : TTag(def, options) {}

// ---- TIntegerTag

bool TIntegerTag::GetIntegerAt(int index, int32_t& value) const {
    const int s = ValueSize();
    if (!IsIntegerType(TagType) || !ValueFits(index, s)) return false;
    const size_t o = size_t(index) * size_t(s);
    switch (TagType) {
        case ttByte:
            value = RawData[o];
            break;
        case ttSByte:
            value = int8_t(RawData[o]);
            break;
        case ttShort:
            value = ReadRaw16(o);
            break;
        case ttSShort:
            value = int16_t(ReadRaw16(o));
            break;
        default:  // LONG, SLONG, IFD
            value = int32_t(ReadRaw32(o));
            break;
    }
    return true;
}

void TIntegerTag::SetIntegerAt(int index, int32_t value, bool checkRange) {
    if (!IsIntegerType(TagType)) throw EImgMeta("TagType not allowed for TIntegerTag");
    if (checkRange) {
        int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        switch (TagType) {
            case ttByte: lo = 0, hi = 255; break;
            case ttShort: lo = 0, hi = 65535; break;
            case ttLong:
            case ttIFD: lo = 0; break;
            case ttSByte: lo = -128, hi = 127; break;
            case ttSShort: lo = -32768, hi = 32767; break;
            default: break;
        }
        if (value < lo || value > hi)
            throw EImgMeta(rtl::Format("Value %d out of range for tag \"%s\"", {value, Name}));
    }
    const int s = ValueSize();
    if (!ValueFits(index, s))
        throw EImgMeta(rtl::Format("Index %d out of range for tag \"%s\"", {index, Name}));
    const size_t o = size_t(index) * size_t(s);
    switch (s) {
        case 1:
            RawData[o] = uint8_t(value);
            break;
        case 2:
            WriteRaw16(o, uint16_t(value));
            break;
        default:
            WriteRaw32(o, uint32_t(value));
            break;
    }
}

int32_t TIntegerTag::GetAsInteger() const {
    int32_t v;
    return GetIntegerAt(0, v) ? v : -1;
}

TExifIntegerArray TIntegerTag::GetAsIntegerArray() const {
    TExifIntegerArray a;
    if (Count <= 0) return a;
    a.reserve(std::min(size_t(Count), HeldValues(RawData.size(), ValueSize())));
    for (int i = 0; i < Count; ++i) {
        int32_t v;
        if (!GetIntegerAt(i, v)) return {};
        a.push_back(v);
    }
    return a;
}

double TIntegerTag::GetAsFloat() const {
    int32_t v;
    return GetIntegerAt(0, v) ? double(float(v)) : std::numeric_limits<double>::quiet_NaN();
}

TExifDoubleArray TIntegerTag::GetAsFloatArray() const {
    TExifIntegerArray ints = GetAsIntegerArray();
    TExifDoubleArray a;
    a.reserve(ints.size());
    for (int32_t v : ints) a.push_back(double(float(v)));
    return a;
}

TExifRational TIntegerTag::GetAsRational() const {
    int32_t v;
    return GetIntegerAt(0, v) ? TExifRational{v, 1} : TExifRational{1, 0};
}

TExifRationalArray TIntegerTag::GetAsRationalArray() const {
    TExifIntegerArray ints = GetAsIntegerArray();
    TExifRationalArray a;
    a.reserve(ints.size());
    for (int32_t v : ints) a.push_back({v, 1});
    return a;
}

std::string TIntegerTag::GetAsString() const {
    const TStringArray formats = SplitPerValue(FormatText);
    const TStringArray lookups = SplitPerValue(LookupList);
    std::string result;
    for (int i = 0; i < Count; ++i) {
        int32_t v;
        if (!GetIntegerAt(i, v)) return std::string();
        std::string s;
        std::string_view fmt = EntryAt(formats, i), lookup = EntryAt(lookups, i);
        if (!fmt.empty())
            s = rtl::Format(fmt, {v}, LibraryFormatSettings());
        else if (!lookup.empty())
            s = DecodeByLookup(rtl::IntToStr(v), lookup, SameIntegerText);
        else
            s = rtl::IntToStr(v);
        if (i > 0) result += ListSeparator;
        result += s;
        if ((Options & opShortList) && i == MaxShownValues - 1 && i < Count - 1) {
            result += " [...]";
            break;
        }
    }
    return result;
}

void TIntegerTag::SetAsInteger(int32_t value) {
    Count = 1;
    RawData.assign(size_t(ValueSize()), 0);
    SetIntegerAt(0, value, true);
}

void TIntegerTag::SetAsIntegerArray(const TExifIntegerArray& values) {
    Count = int32_t(values.size());
    RawData.assign(values.size() * size_t(ValueSize()), 0);
    for (size_t i = 0; i < values.size(); ++i) SetIntegerAt(int(i), values[i], true);
}

void TIntegerTag::SetAsString(std::string_view text) {
    if (text.empty()) {
        RawData.clear();
        return;
    }
    TExifIntegerArray values;
    values.reserve(size_t(CountChar(ListSeparator, text)) + 1);
    size_t start = 0;
    while (true) {
        size_t end = text.find(ListSeparator, start);
        std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int32_t v = 0;
        if (!part.empty() && !rtl::TryStrToInt(part, v)) {
            if (!rtl::TryStrToInt(EncodeByLookup(part, LookupList), v)) Fail("Unknown value in tag \"%s\"", Name);
        }
        values.push_back(v);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    SetAsIntegerArray(values);
}

TSubIFDTag::TSubIFDTag(const TTagDef& def, TTagOptions options) : TOffsetTag(def, TTagOptions(options | opReadOnly)) {
    classBits_ |= cbSubIFD;
    TIntegerTag::SetAsInteger(0);
}

// ---- TFloatTag

bool TFloatTag::IsWholeNumber(double x) { return std::fabs(x - std::nearbyint(x)) < 1e-6; }

bool TFloatTag::GetRationalAt(int index, TExifRational& value) const {
    const int s = ValueSize();
    if (index < 0 || (int64_t(index) + 1) * s > int64_t(RawData.size())) return false;
    const size_t o = size_t(index) * size_t(s);
    switch (TagType) {
        case ttLong:
            value = {int32_t(ReadRaw32(o)), 1};
            return true;
        case ttRational:
        case ttSRational:
            value = {int32_t(ReadRaw32(o)), int32_t(ReadRaw32(o + 4))};
            return true;
        default:
            throw EImgMeta("TagType not allowed for TFloatTag");
    }
}

bool TFloatTag::GetFloatAt(int index, double& value) const {
    TExifRational r;
    if (!GetRationalAt(index, r) || r.Denominator == 0) return false;
    double x = double(r.Numerator) / double(r.Denominator);
    value = IsWholeNumber(x) ? std::nearbyint(x) : x;
    return true;
}

namespace {

// A whole float as a 32-bit integer; false for a fraction or not-a-number,
// EImgMeta for a whole value beyond 32 bits (as -2^31 / -1 gives).
bool WholeToInt(double x, int32_t& out, const std::string& name) {
    if (std::isnan(x) || !TFloatTag::IsWholeNumber(x)) return false;
    double r = std::nearbyint(x);
    if (r < -2147483648.0 || r > 2147483647.0)
        throw EImgMeta(rtl::Format("Value %s out of range for tag \"%s\"", {rtl::FloatToStr(r), name}));
    out = int32_t(r);
    return true;
}

}  // namespace

double TFloatTag::GetAsFloat() const {
    double x;
    return GetFloatAt(0, x) ? x : std::numeric_limits<double>::quiet_NaN();
}

TExifDoubleArray TFloatTag::GetAsFloatArray() const {
    const size_t n = HeldValues(RawData.size(), ValueSize());
    TExifDoubleArray a;
    a.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        double x;
        if (!GetFloatAt(int(i), x)) return {};
        a.push_back(x);
    }
    return a;
}

int32_t TFloatTag::GetAsInteger() const {
    int32_t v;
    if (!WholeToInt(GetAsFloat(), v, Name)) Fail("Tag \"%s\" has a non-integer value.", Name);
    return v;
}

TExifIntegerArray TFloatTag::GetAsIntegerArray() const {
    TExifDoubleArray f = GetAsFloatArray();
    TExifIntegerArray a;
    a.reserve(f.size());
    for (double x : f) {
        int32_t v;
        if (!WholeToInt(x, v, Name)) Fail("Tag \"%s\" contains non-integer values.", Name);
        a.push_back(v);
    }
    return a;
}

TExifRational TFloatTag::GetAsRational() const {
    TExifRational r;
    return GetRationalAt(0, r) ? r : TExifRational{1, 0};
}

TExifRationalArray TFloatTag::GetAsRationalArray() const {
    const size_t n = HeldValues(RawData.size(), ValueSize());
    TExifRationalArray a;
    a.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        TExifRational r;
        if (!GetRationalAt(int(i), r)) return {};
        a.push_back(r);
    }
    return a;
}

std::string TFloatTag::GetAsString() const {
    const TStringArray formats = SplitPerValue(FormatText);
    const rtl::TFormatSettings& fs = LibraryFormatSettings();
    std::string result;
    for (int i = 0; i < Count; ++i) {
        TExifRational r;
        if (!GetRationalAt(i, r) || r.Denominator == 0) return "undef";
        double x = double(r.Numerator) / double(r.Denominator);
        if (IsWholeNumber(x)) x = std::nearbyint(x);
        std::string s;
        std::string_view fmt = EntryAt(formats, i);
        if (!fmt.empty())
            s = rtl::Format(fmt, {r.Numerator, r.Denominator, x}, fs);
        else if (r.Numerator == 0)
            s = "0";
        else if (r.Denominator == 1 || r.Denominator == -1)
            s = rtl::IntToStr(int64_t(r.Numerator) * r.Denominator);
        else
            s = rtl::FloatToStr(x, fs);
        if (i > 0) result += ListSeparator;
        result += s;
    }
    return result;
}

void TFloatTag::StoreRationalAt(int index, const TExifRational& value) {
    if (TagType != ttRational && TagType != ttSRational)
        Fail("TagType not allowed for TFloatTag \"%s\"", Name);
    if (!ValueFits(index, 8)) throw EImgMeta(rtl::Format("Index %d out of range for tag \"%s\"", {index, Name}));
    const size_t o = size_t(index) * 8;
    WriteRaw32(o, uint32_t(value.Numerator));
    WriteRaw32(o + 4, uint32_t(value.Denominator));
}

void TFloatTag::SetFloatAt(int index, double value) {
    if (value < 0 && TagType == ttRational) throw EImgMeta("No negative values for unsigned-rational tags.");
    StoreRationalAt(index, FloatToRational(value, 1e-9));
}

void TFloatTag::SetRationalAt(int index, const TExifRational& value) { StoreRationalAt(index, value); }

void TFloatTag::PrepareValues(size_t count) {
    Count = count > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(count);
    RawData.assign(count * size_t(ValueSize()), 0);
}

void TFloatTag::SetAsFloat(double value) {
    Count = 1;
    RawData.assign(8, 0);
    SetFloatAt(0, value);
}

void TFloatTag::SetAsInteger(int32_t value) {
    Count = 1;
    RawData.assign(8, 0);
    SetRationalAt(0, {value, 1});
}

void TFloatTag::SetAsRational(const TExifRational& value) {
    Count = 1;
    RawData.assign(8, 0);
    SetRationalAt(0, value);
}

void TFloatTag::SetAsFloatArray(const TExifDoubleArray& values) {
    PrepareValues(values.size());
    for (size_t i = 0; i < values.size(); ++i) SetFloatAt(int(i), values[i]);
}

void TFloatTag::SetAsIntegerArray(const TExifIntegerArray& values) {
    PrepareValues(values.size());
    for (size_t i = 0; i < values.size(); ++i) SetRationalAt(int(i), {values[i], 1});
}

void TFloatTag::SetAsRationalArray(const TExifRationalArray& values) {
    PrepareValues(values.size());
    for (size_t i = 0; i < values.size(); ++i) SetRationalAt(int(i), values[i]);
}

namespace {

// "n/d" as a quotient of integers (0/0 and n/0 give not-a-number, which is
// stored as the missing value 1/0); anything else as a decimal number.
double FloatPartValue(const std::string& part) {
    size_t slash = part.find('/');
    if (slash != std::string::npos) {
        const int32_t n = StrictStrToInt(std::string_view(part).substr(0, slash));
        const int32_t d = StrictStrToInt(std::string_view(part).substr(slash + 1));
        if (d == 0) return std::numeric_limits<double>::quiet_NaN();
        return double(n) / double(d);
    }
    rtl::TFormatSettings fs;
    fs.DecimalSeparator = '.';
    double x;
    if (!rtl::TryStrToFloat(part, x, fs)) ConvertError(part, "floating point");
    return x;
}

}  // namespace

void TFloatTag::SetAsString(std::string_view text) {
    if (text.empty()) {
        RawData.clear();
        return;
    }
    TExifDoubleArray values(size_t(CountChar(ListSeparator, text)) + 1, 0.0);
    size_t next = 0;
    std::string part;
    for (char c : text) {
        if (c == ListSeparator) {
            values[next++] = part.empty() ? 0.0 : FloatPartValue(part);
            part.clear();
        } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '/' || c == 'E' || c == 'e') {
            part += c;
        } else if (c == ',') {
            part += '.';
        }
    }
    if (!part.empty()) values[next] = FloatPartValue(part);
    SetAsFloatArray(values);
}

// ---- TStringTag

TStringTag::TStringTag(const TTagDef& def, TTagOptions options) : TTag(def, options) {}

std::string TStringTag::GetAsString() const {
    if (RawData.empty()) return std::string();
    size_t n = RawData.size();
    while (n > 0 && RawData[n - 1] == 0) --n;
    std::string text(reinterpret_cast<const char*>(RawData.data()), n);
    if ((Options & opLookupText) && !LookupList.empty()) return DecodeByLookup(text, LookupList, SameTextNoCase);
    return text;
}

void TStringTag::SetAsString(std::string_view text) {
    // The value is a text now, whatever type the tag was read with.
    TagType = ttAscii;
    if (text.empty()) {
        RawData.clear();
        Count = 0;
        return;
    }
    RawData.assign(text.begin(), text.end());
    RawData.push_back(0);
    Count = RawData.size() > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                         : int32_t(RawData.size());
}

// ---- TBinaryTag

std::string TBinaryTag::GetAsString() const {
    if (RawData.empty()) return std::string();
    const bool shortened = (Options & opShortList) && RawData.size() > size_t(MaxShownValues);
    const size_t shown = shortened ? size_t(MaxShownValues) : RawData.size();
    std::string result;
    if (Options & opBytesAsText) {
        for (size_t i = 0; i < shown; ++i) {
            const uint8_t b = RawData[i];
            result += b < 32 || b >= 128 ? '.' : char(b);
        }
    } else {
        const bool lookup = (Options & opLookupText) && !LookupList.empty();
        for (size_t i = 0; i < shown; ++i) {
            if (i > 0) result += ListSeparator;
            std::string n = rtl::IntToStr(RawData[i]);
            result += lookup ? DecodeByLookup(n, LookupList, SameIntegerText) : n;
        }
    }
    if (shortened) {
        result += ListSeparator;
        result += " [...]";
    }
    return result;
}

namespace {

// The items of a delimited text: items end at the delimiter or
// at a blank (any character up to code 32), double quotes group ("" inside
// them is one quote), a delimiter at the very end adds an empty item.
TStringArray DelimitedItems(std::string_view text, char delimiter) {
    TStringArray items;
    size_t p = 0;
    const size_t end = text.find('\0') == std::string_view::npos ? text.size() : text.find('\0');
    auto blank = [&](size_t i) { return i < end && static_cast<unsigned char>(text[i]) <= ' '; };
    while (blank(p)) ++p;
    while (p < end) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < end) {
                if (text[p] == '"') {
                    if (p + 1 < end && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < end && static_cast<unsigned char>(text[p]) > ' ' && text[p] != delimiter) ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (blank(p)) ++p;
        if (p < end && text[p] == delimiter) {
            if (p + 1 >= end) items.emplace_back();
            do ++p;
            while (blank(p));
        }
    }
    return items;
}

}  // namespace

void TBinaryTag::SetAsString(std::string_view text) {
    if (text.empty()) {
        RawData.clear();
        return;
    }
    const TStringArray items = DelimitedItems(text, ListSeparator);
    Count = int32_t(std::min(items.size(), size_t(std::numeric_limits<int32_t>::max())));
    RawData.assign(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        int32_t v;
        if (!rtl::TryStrToInt(items[i], v) || v < 0 || v > 255) {
            RawData.clear();
            Count = 0;
            return;
        }
        RawData[i] = uint8_t(v);
    }
}
