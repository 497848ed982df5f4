#pragma once
// IPTC datasets: the process-wide table of the datasets the library knows,
// the IPTC tag classes, and the IPTC data of one image with the Photoshop
// image-resource blocks it was read with.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/ImgMetaBase.h"
#include "metadata/TagClasses.h"
#include "metadata/TagLists.h"
#include "rtl/DateTime.h"

// Tag ID of an IPTC dataset: $83BB, the record and the dataset number.
constexpr TTagID IptcTagID(uint8_t record, uint8_t dataset) {
    return MakeTagID(TagParentIptc, uint16_t((record << 8) | dataset));
}
constexpr uint8_t IptcRecordOf(TTagID id) { return uint8_t((id >> 8) & 0xFF); }
constexpr uint8_t IptcDatasetOf(TTagID id) { return uint8_t(id & 0xFF); }

// Photoshop resource that carries the IPTC datasets.
constexpr uint16_t IptcResourceID = 0x0404;
// Byte between the values of a repeatable dataset.
constexpr char IptcMultiValueSeparator = '\x01';

// ---- tag table

// Builds the table once (under a process-wide lock; visible only complete).
void BuildIptcTagDefs();
// The definition with that full ID, or nullptr; builds the table first.
const TTagDef* FindIptcTagDef(TTagID id);
// The whole table, built on first use.
const TTagDefList& IptcTagDefs();
// Frees the table (at the end of the process).
void FreeIptcTagDefs();

// ---- tag classes

// Text stored as UTF-8 and a zero byte.
class TIptcStringTag : public TStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcStringTag";
    TIptcStringTag(const TTagDef& def, TTagOptions options);

    // Most bytes one value may hold (enforced by the multi-string AddValue).
    int32_t MaxLength = 0;
};

// An ISO 2022 escape sequence; ESC "%" "G" (UTF-8) is shown as "UTF8".
class TIptcCodedCharacterSetTag : public TIptcStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcCodedCharacterSetTag";
    using TIptcStringTag::TIptcStringTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// The values of a repeatable dataset in one text, separated by the byte 1;
// shown and assigned with ", " between them.
class TIptcMultiStringTag : public TIptcStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcMultiStringTag";
    using TIptcStringTag::TIptcStringTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
    // Appends a value cut to MaxLength bytes (never inside a UTF-8 sequence).
    virtual void AddValue(std::string_view text);
    // Appends a value as it came, uncut: the reader's form.
    void AppendValueAsRead(std::string_view text);
};

class TIptcObjectAttrTag : public TIptcMultiStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcObjectAttrTag";
    using TIptcMultiStringTag::TIptcMultiStringTag;

    void AddValue(std::string_view text) override;
};

// One digit 0..9.
class TIptcUrgencyTag : public TIptcStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcUrgencyTag";
    using TIptcStringTag::TIptcStringTag;

    // EImgMeta for anything but an empty text or an integer 0..9.
    void SetAsString(std::string_view text) override;
};

// A date stored as "yyyymmdd".
class TIptcDateTag : public TIptcStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcDateTag";
    using TIptcStringTag::TIptcStringTag;

    // 0.0 for a stored text shorter than 8 characters; rtl::EConvertError for
    // non-digits or an impossible date.
    rtl::TDateTime AsDate() const;
    void SetAsDate(rtl::TDateTime value);
    // FormatText, else the library's short date format.
    std::string DisplayFormat() const;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// A time stored as "hhnnss" and the local zone ("+0100"), 11 characters.
class TIptcTimeTag : public TIptcStringTag {
public:
    static constexpr const char* StaticClassName = "TIptcTimeTag";
    using TIptcStringTag::TIptcStringTag;

    rtl::TDateTime AsTime() const;
    void SetAsTime(rtl::TDateTime value);
    // FormatText, else the library's long time format.
    std::string DisplayFormat() const;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// ---- IPTC data of one image

// A Photoshop image-resource block, kept opaque.
struct TAdobeImageResourceBlock {
    uint16_t ResourceID = 0;
    std::string ResourceName;
    TBytes ResourceData;
};

class TIptcData {
public:
    // Builds the table when needed.
    TIptcData();
    TIptcData(const TIptcData&) = delete;
    TIptcData& operator=(const TIptcData&) = delete;

    // Appends a block holding a copy of the data.
    void AddImageResourceBlock(uint16_t resourceID, std::string_view resourceName, std::span<const uint8_t> data);
    void GetImageResourceBlock(int index, uint16_t& resourceID, std::string& resourceName, TBytes& data) const;
    int ImageResourceBlockCount() const { return ImageResourceBlocks.Count(); }

    // Takes the tag: replaces a held tag of the same ID in place, else
    // appends; the index, or -1 for none.
    int AddTag(std::unique_ptr<TTag> tag);
    // Target.AddValue(source text) when the target is a multi-string tag.
    void AppendTagValue(const TTag& source, TTag& target);
    // Removes all tags; the resource blocks stay.
    void ClearTags();
    TTag* TagByID(TTagID id) const;
    int IndexOfTagID(TTagID id) const { return TagList.IndexOfTagID(id); }
    TTag* TagByIndex(int index) const { return TagList.Items(index); }
    int TagCount() const { return TagList.Count(); }

    // The reader notes the data bytes of each dataset it turned into the
    // tag of that ID (append: one more dataset of a repeatable tag). While
    // the tag's stored value is what the reader left, the writer writes
    // these bytes back instead of re-encoding the value.
    void NoteDatasetAsRead(TTagID id, std::span<const uint8_t> data, bool append);
    // The datasets as read, or nullptr when there are none or the tag has
    // changed since.
    const std::vector<TBytes>* DatasetsAsRead(const TTag& tag) const;

    // The data of the IPTC block as the reader found it; the writer puts
    // these bytes back whole (dataset order, padding) while every tag is as
    // the reader left it. BlockAsRead: nullptr once anything changed.
    void NoteBlockAsRead(std::span<const uint8_t> data);
    const TBytes* BlockAsRead() const;

    TTagList TagList;
    TOwningList<TAdobeImageResourceBlock> ImageResourceBlocks;

private:
    struct TReadDatasets {
        TTagID TagID = 0;
        TTagType TagType = ttUndefined;
        TBytes Value;  // the tag's stored bytes when the reader left it
        std::vector<TBytes> Datasets;
    };
    std::vector<TReadDatasets> asRead_;
    TBytes blockAsRead_;
    std::vector<TReadDatasets> tagsAsRead_;  // ID, type and value of each tag then
    void ForgetDatasetsAsRead(TTagID id);
};
