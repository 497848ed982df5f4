#include "metadata/ImgIptcData.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "metadata/ImgMetaEnvironment.h"
#include "rtl/Format.h"
#include "rtl/StringUtils.h"

namespace {

struct TIptcRow {
    TTagID ID;
    const char* Name;
    TTagType Type;
    uint16_t Count;
    TTagClass Class;  // none: the type's default class
    const char* Description;
    const char* LookupList;
};

constexpr TIptcRow kIptcRows[] = {
    {0x83BB015A, "CodedCharacterSet", ttAscii, 32, TagClassOf<TIptcCodedCharacterSetTag>(), "Coded character set", ""},
    {0x83BB0200, "RecordVersion", ttShort, 1, nullptr, "Record version", ""},
    {0x83BB0203, "ObjectType", ttAscii, 64, TagClassOf<TIptcStringTag>(), "Object type reference", ""},
    {0x83BB0204, "ObjectAttr", ttAscii, 68, TagClassOf<TIptcObjectAttrTag>(), "Object attribute reference", ""},
    {0x83BB0205, "ObjectName", ttAscii, 64, TagClassOf<TIptcStringTag>(), "Object name", ""},
    {0x83BB0207, "EditStatus", ttAscii, 64, TagClassOf<TIptcStringTag>(), "Edit status", ""},
    {0x83BB0208, "EditorialUpdate", ttAscii, 2, TagClassOf<TIptcStringTag>(), "Editorial update", ""},
    {0x83BB020A, "Urgency", ttAscii, 1, TagClassOf<TIptcUrgencyTag>(), "Urgency",
     "0:reserved,1:most urgent,5:normal,8:least urgent,9:reserved"},
    {0x83BB020C, "SubRef", ttAscii, 236, TagClassOf<TIptcMultiStringTag>(), "Subject reference", ""},
    {0x83BB020F, "Category", ttAscii, 3, TagClassOf<TIptcStringTag>(), "Category", ""},
    {0x83BB0214, "SuppCategory", ttAscii, 32, TagClassOf<TIptcMultiStringTag>(), "Supplemental category", ""},
    {0x83BB0216, "FixtureID", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Fixture ID", ""},
    {0x83BB0219, "KeyWords", ttAscii, 64, TagClassOf<TIptcMultiStringTag>(), "Keywords", ""},
    {0x83BB021A, "ContentLocCode", ttAscii, 3, TagClassOf<TIptcMultiStringTag>(), "Content location code", ""},
    {0x83BB021B, "ContentLocName", ttAscii, 64, TagClassOf<TIptcMultiStringTag>(), "Content location name", ""},
    {0x83BB021E, "ReleaseDate", ttAscii, 8, TagClassOf<TIptcDateTag>(), "Release date", ""},
    {0x83BB0223, "ReleaseTime", ttAscii, 11, TagClassOf<TIptcTimeTag>(), "Release time", ""},
    {0x83BB0225, "ExpireDate", ttAscii, 8, TagClassOf<TIptcStringTag>(), "Expiration date", ""},
    {0x83BB0226, "ExpireTime", ttAscii, 11, TagClassOf<TIptcStringTag>(), "Expiration time", ""},
    {0x83BB0228, "SpecialInstruct", ttAscii, 256, TagClassOf<TIptcStringTag>(), "Special instructions", ""},
    {0x83BB022A, "ActionAdvised", ttAscii, 2, TagClassOf<TIptcStringTag>(), "Action advised", ""},
    {0x83BB022D, "RefService", ttAscii, 65535, TagClassOf<TIptcMultiStringTag>(), "Reference service", ""},
    {0x83BB022F, "RefDate", ttAscii, 65535, TagClassOf<TIptcMultiStringTag>(), "Reference date", ""},
    {0x83BB0232, "RefNumber", ttAscii, 65535, TagClassOf<TIptcMultiStringTag>(), "Reference number", ""},
    {0x83BB0237, "DateCreated", ttAscii, 8, TagClassOf<TIptcDateTag>(), "Date created", ""},
    {0x83BB023C, "TimeCreated", ttAscii, 11, TagClassOf<TIptcTimeTag>(), "Time created", ""},
    {0x83BB023E, "DigitizeDate", ttAscii, 8, TagClassOf<TIptcDateTag>(), "Digital creation date", ""},
    {0x83BB023F, "DigitizeTime", ttAscii, 11, TagClassOf<TIptcTimeTag>(), "Digital creation time", ""},
    {0x83BB0241, "OriginatingProgram", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Originating program", ""},
    {0x83BB0246, "ProgramVersion", ttAscii, 10, TagClassOf<TIptcStringTag>(), "Program version", ""},
    {0x83BB024B, "ObjectCycle", ttAscii, 1, TagClassOf<TIptcStringTag>(), "Object cycle", "a:morning,p:evening,b:both"},
    {0x83BB0250, "ByLine", ttAscii, 32, TagClassOf<TIptcMultiStringTag>(), "ByLine", ""},
    {0x83BB0255, "ByLineTitle", ttAscii, 32, TagClassOf<TIptcMultiStringTag>(), "ByLine title", ""},
    {0x83BB025A, "City", ttAscii, 32, TagClassOf<TIptcStringTag>(), "City", ""},
    {0x83BB025C, "SubLocation", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Sublocation", ""},
    {0x83BB025F, "State", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Province/State", ""},
    {0x83BB0264, "LocationCode", ttAscii, 3, TagClassOf<TIptcStringTag>(), "Country/primary location code", ""},
    {0x83BB0265, "LocationName", ttAscii, 64, TagClassOf<TIptcStringTag>(), "Country/primary location name", ""},
    {0x83BB0267, "TransmissionRef", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Original transmission reference", ""},
    {0x83BB0269, "ImageHeadline", ttAscii, 256, TagClassOf<TIptcStringTag>(), "Image headline", ""},
    {0x83BB026E, "ImageCredit", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Image credit", ""},
    {0x83BB0273, "Source", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Source", ""},
    {0x83BB0274, "Copyright", ttAscii, 128, TagClassOf<TIptcStringTag>(), "Copyright", ""},
    {0x83BB0276, "Contact", ttAscii, 128, TagClassOf<TIptcMultiStringTag>(), "Contact", ""},
    {0x83BB0278, "ImageCaption", ttAscii, 2000, TagClassOf<TIptcStringTag>(), "Image caption", ""},
    {0x83BB027A, "ImageCaptionWriter", ttAscii, 32, TagClassOf<TIptcStringTag>(), "Image caption writer", ""},
    {0x83BB0282, "ImageType", ttAscii, 2, TagClassOf<TIptcStringTag>(), "Image type", ""},
    {0x83BB0283, "Orientation", ttAscii, 1, TagClassOf<TIptcStringTag>(), "Orientation", "P:Portrait,L:Landscape,S:Square"},
    {0x83BB0287, "LangID", ttAscii, 3, TagClassOf<TIptcStringTag>(), "Language ID", ""},
};
static_assert(std::size(kIptcRows) == 49);

std::atomic<TTagDefList*> gIptcTagDefs{nullptr};
std::mutex gIptcBuildLock;

// Frees the table when the process ends.
struct TIptcTableOwner {
    ~TIptcTableOwner() { FreeIptcTagDefs(); }
} gIptcTableOwner;

constexpr std::string_view kUtf8Escape = "\x1B%G";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The value of a text of digits only; EConvertError for anything else.
int StrictInt(std::string_view text) {
    int32_t v = 0;
    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits || !rtl::TryStrToInt(text, v))
        throw rtl::EConvertError("\"" + std::string(text) + "\" is an invalid integer");
    return v;
}

// Reads a text laid out in a date or time format (tokens y, m, d, h, n, s
// and literals; "/" and ":" are the settings' separators); EConvertError
// when it does not fit.
rtl::TDateTime ScanDateTime(std::string_view format, std::string_view text, const rtl::TFormatSettings& fs) {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    bool hasDate = false;
    size_t t = 0;
    auto fail = [&]() -> rtl::TDateTime {
        throw rtl::EConvertError("\"" + std::string(text) + "\" does not match the format \"" + std::string(format) +
                                 "\"");
    };
    auto number = [&](size_t maxDigits) {
        size_t start = t;
        while (t < text.size() && t - start < maxDigits && text[t] >= '0' && text[t] <= '9') ++t;
        if (t == start) fail();
        return StrictInt(text.substr(start, t - start));
    };
    for (size_t f = 0; f < format.size();) {
        const char c = LowerAscii(format[f]);
        size_t run = 1;
        while (f + run < format.size() && LowerAscii(format[f + run]) == c) ++run;
        switch (c) {
            case 'y': year = number(run <= 2 ? 2 : 4), hasDate = true; if (run <= 2) year += 2000; break;
            case 'm': month = number(2), hasDate = true; break;
            case 'd': day = number(2), hasDate = true; break;
            case 'h': hour = number(2); break;
            case 'n': minute = number(2); break;
            case 's': second = number(2); break;
            default: {
                std::string literal = c == '/' ? fs.DateSeparator : c == ':' ? fs.TimeSeparator : std::string(1, format[f]);
                for (size_t k = 0; k < run; ++k) {
                    if (text.substr(t, literal.size()) != literal) fail();
                    t += literal.size();
                }
            }
        }
        f += run;
    }
    if (t != text.size()) fail();
    rtl::TDateTime date = 0, time = 0;
    if (hasDate && !rtl::TryEncodeDate(year, month, day, date)) fail();
    if (!rtl::TryEncodeTime(hour, minute, second, 0, time)) fail();
    return date + time;
}

// The stored text without trailing zero bytes.
std::string StoredText(const TTag& tag) {
    size_t n = tag.RawData.size();
    while (n > 0 && tag.RawData[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(tag.RawData.data()), n);
}

}  // namespace

// ---- table

void BuildIptcTagDefs() {
    if (gIptcTagDefs.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(gIptcBuildLock);
    if (gIptcTagDefs.load(std::memory_order_relaxed)) return;
    auto list = std::make_unique<TTagDefList>();
    for (const TIptcRow& r : kIptcRows) {
        if (r.Type == ttShort)
            list->AddShortRow(r.ID, r.Name, r.Count, r.Description, r.LookupList, "", r.Class, false);
        else
            list->AddAsciiRow(r.ID, r.Name, r.Count, r.Description, r.LookupList, r.Class, false);
    }
    gIptcTagDefs.store(list.release(), std::memory_order_release);
}

const TTagDef* FindIptcTagDef(TTagID id) { return IptcTagDefs().FindDefByID(id); }

const TTagDefList& IptcTagDefs() {
    BuildIptcTagDefs();
    return *gIptcTagDefs.load(std::memory_order_acquire);
}

void FreeIptcTagDefs() {
    std::lock_guard<std::mutex> lock(gIptcBuildLock);
    delete gIptcTagDefs.exchange(nullptr);
}

// ---- tag classes

TIptcStringTag::TIptcStringTag(const TTagDef& def, TTagOptions options)
    : TStringTag(def, options), MaxLength(def.Count) {
    Count = 1;
}

std::string TIptcCodedCharacterSetTag::GetAsString() const {
    const std::string text = StoredText(*this);
    if (text == kUtf8Escape) return "UTF8";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0) out += ' ';
        if (i == 0 && text[i] == '\x1B') out += "ESC";
        else out += text[i];
    }
    return out;
}

void TIptcCodedCharacterSetTag::SetAsString(std::string_view text) {
    if (rtl::SameText(text, "UTF8")) TStringTag::SetAsString(kUtf8Escape);
    else TStringTag::SetAsString(text);
}

std::string TIptcMultiStringTag::GetAsString() const {
    std::string out;
    for (char c : TStringTag::GetAsString()) {
        if (c == IptcMultiValueSeparator) out += IptcValueSeparator;
        else out += c;
    }
    return out;
}

void TIptcMultiStringTag::SetAsString(std::string_view text) {
    TStringTag::SetAsString("");
    if (text.empty()) return;
    for (const std::string& part : SplitText(text, IptcValueSeparator)) AddValue(part);
}

void TIptcMultiStringTag::AddValue(std::string_view text) {
    if (MaxLength >= 0 && text.size() > size_t(MaxLength)) {
        size_t cut = size_t(MaxLength);
        // Back off to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    AppendValueAsRead(text);
}

void TIptcMultiStringTag::AppendValueAsRead(std::string_view text) {
    std::string held = StoredText(*this);
    if (held.empty()) {
        TStringTag::SetAsString(text);
        return;
    }
    held += IptcMultiValueSeparator;
    held += text;
    TStringTag::SetAsString(held);
}

void TIptcObjectAttrTag::AddValue(std::string_view text) { TIptcMultiStringTag::AddValue(text); }

void TIptcUrgencyTag::SetAsString(std::string_view text) {
    if (!text.empty()) {
        int32_t v = -1;
        if (!rtl::TryStrToInt(text, v) || v < 0 || v > 9)
            throw EImgMeta("Tag \"Urgency\" can only contain one numeric character 0..9");
    }
    TStringTag::SetAsString(text);
}

rtl::TDateTime TIptcDateTag::AsDate() const {
    const std::string text = StoredText(*this);
    if (text.size() <= 7) return 0.0;
    return rtl::EncodeDate(StrictInt(text.substr(0, 4)), StrictInt(text.substr(4, 2)), StrictInt(text.substr(6, 2)));
}

void TIptcDateTag::SetAsDate(rtl::TDateTime value) { TStringTag::SetAsString(rtl::FormatDateTime("yyyymmdd", value)); }

std::string TIptcDateTag::DisplayFormat() const {
    return FormatText.empty() ? LibraryFormatSettings().ShortDateFormat : FormatText;
}

std::string TIptcDateTag::GetAsString() const {
    return rtl::FormatDateTime(DisplayFormat(), AsDate(), ImgMetaUserFormatSettings());
}

void TIptcDateTag::SetAsString(std::string_view text) {
    const std::string format = DisplayFormat();
    SetAsDate(format == "yyyymmdd" ? ParseIptcDate(text) : ScanDateTime(format, text, ImgMetaUserFormatSettings()));
}

rtl::TDateTime TIptcTimeTag::AsTime() const {
    const std::string text = StoredText(*this);
    if (text.size() <= 5) return 0.0;
    return rtl::EncodeTime(StrictInt(text.substr(0, 2)), StrictInt(text.substr(2, 2)), StrictInt(text.substr(4, 2)), 0);
}

void TIptcTimeTag::SetAsTime(rtl::TDateTime value) {
    TStringTag::SetAsString(rtl::FormatDateTime("hhnnss", value) + TimeZoneText());
}

std::string TIptcTimeTag::DisplayFormat() const {
    return FormatText.empty() ? LibraryFormatSettings().LongTimeFormat : FormatText;
}

std::string TIptcTimeTag::GetAsString() const {
    return rtl::FormatDateTime(DisplayFormat(), AsTime(), ImgMetaUserFormatSettings());
}

void TIptcTimeTag::SetAsString(std::string_view text) {
    const std::string format = DisplayFormat();
    SetAsTime(format == "hhnnss" ? ParseIptcTime(text) : ScanDateTime(format, text, ImgMetaUserFormatSettings()));
}

// ---- TIptcData

TIptcData::TIptcData() { BuildIptcTagDefs(); }

void TIptcData::AddImageResourceBlock(uint16_t resourceID, std::string_view resourceName,
                                      std::span<const uint8_t> data) {
    auto block = std::make_unique<TAdobeImageResourceBlock>();
    block->ResourceID = resourceID;
    block->ResourceName = std::string(resourceName);
    block->ResourceData.assign(data.begin(), data.end());
    ImageResourceBlocks.Add(std::move(block));
}

void TIptcData::GetImageResourceBlock(int index, uint16_t& resourceID, std::string& resourceName,
                                      TBytes& data) const {
    const TAdobeImageResourceBlock* block = ImageResourceBlocks.Items(index);
    resourceID = block->ResourceID;
    resourceName = block->ResourceName;
    data = block->ResourceData;
}

int TIptcData::AddTag(std::unique_ptr<TTag> tag) {
    if (!tag) return -1;
    ForgetDatasetsAsRead(tag->TagID);
    const int index = TagList.IndexOfTagID(tag->TagID);
    if (index >= 0) {
        TagList.Replace(index, std::move(tag));
        return index;
    }
    return TagList.Add(std::move(tag));
}

void TIptcData::AppendTagValue(const TTag& source, TTag& target) {
    if (auto* multi = dynamic_cast<TIptcMultiStringTag*>(&target)) multi->AddValue(source.GetAsString());
}

void TIptcData::ClearTags() {
    TagList.Clear();
    asRead_.clear();
    blockAsRead_.clear();
    tagsAsRead_.clear();
}

void TIptcData::NoteBlockAsRead(std::span<const uint8_t> data) {
    blockAsRead_.assign(data.begin(), data.end());
    tagsAsRead_.clear();
    tagsAsRead_.reserve(size_t(TagCount()));
    for (const auto& tag : TagList) tagsAsRead_.push_back({tag->TagID, tag->TagType, tag->RawData, {}});
}

const TBytes* TIptcData::BlockAsRead() const {
    if (blockAsRead_.empty() || tagsAsRead_.size() != size_t(TagCount())) return nullptr;
    size_t i = 0;
    for (const auto& tag : TagList) {
        const TReadDatasets& was = tagsAsRead_[i++];
        if (was.TagID != tag->TagID || was.TagType != tag->TagType || was.Value != tag->RawData) return nullptr;
    }
    return &blockAsRead_;
}

TTag* TIptcData::TagByID(TTagID id) const {
    const int index = TagList.IndexOfTagID(id);
    return index < 0 ? nullptr : TagList.Items(index);
}

void TIptcData::NoteDatasetAsRead(TTagID id, std::span<const uint8_t> data, bool append) {
    const TTag* tag = TagByID(id);
    if (!tag) return;
    TReadDatasets* entry = nullptr;
    for (TReadDatasets& e : asRead_)
        if (e.TagID == id) entry = &e;
    if (!entry) {
        entry = &asRead_.emplace_back();
        entry->TagID = id;
    } else if (!append) {
        entry->Datasets.clear();
    }
    entry->TagType = tag->TagType;
    entry->Value = tag->RawData;
    entry->Datasets.emplace_back(data.begin(), data.end());
}

const std::vector<TBytes>* TIptcData::DatasetsAsRead(const TTag& tag) const {
    for (const TReadDatasets& e : asRead_)
        if (e.TagID == tag.TagID)
            return e.TagType == tag.TagType && e.Value == tag.RawData ? &e.Datasets : nullptr;
    return nullptr;
}

void TIptcData::ForgetDatasetsAsRead(TTagID id) {
    std::erase_if(asRead_, [id](const TReadDatasets& e) { return e.TagID == id; });
}
