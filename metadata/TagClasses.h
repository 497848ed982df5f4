#pragma once
// Tags: one metadata item with its raw value bytes in the file's byte order
// and typed access to them. The class decides which access works.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "metadata/ImgMetaBase.h"
#include "metadata/TagTypes.h"

// The class reference of tag class T, for TTagDef::TagClass. T needs a
// constructor (const TTagDef&, TTagOptions) and a StaticClassName.
template <class T>
std::unique_ptr<TTag> MakeTagOfClass(const TTagDef& def, TTagOptions options) {
    return std::make_unique<T>(def, options);
}
template <class T>
inline constexpr TTagClassInfo TagClassInfoOf{T::StaticClassName, &MakeTagOfClass<T>};
template <class T>
constexpr TTagClass TagClassOf() {
    return &TagClassInfoOf<T>;
}

class TTag {
public:
    static constexpr const char* StaticClassName = "TTag";

    // The virtual constructor: fields from the definition, RawData empty.
    TTag(const TTagDef& def, TTagOptions options);
    virtual ~TTag() = default;

    // A tag of the given class (the definition's class when none is given)
    // with opBigEndian from the flag and opReadOnly from the definition.
    static std::unique_ptr<TTag> CreateForDef(TTagClass cls, const TTagDef& def, bool bigEndian);
    static std::unique_ptr<TTag> CreateForDef(const TTagDef& def, bool bigEndian);
    template <class T>
    static std::unique_ptr<T> CreateForDef(const TTagDef& def, bool bigEndian) {
        return std::make_unique<T>(def, OptionsForDef(def, bigEndian));
    }
    static TTagOptions OptionsForDef(const TTagDef& def, bool bigEndian);

    // Typed access; the base refuses every form but text.
    virtual double GetAsFloat() const;
    virtual TExifDoubleArray GetAsFloatArray() const;
    virtual int32_t GetAsInteger() const;
    virtual TExifIntegerArray GetAsIntegerArray() const;
    virtual TExifRational GetAsRational() const;
    virtual TExifRationalArray GetAsRationalArray() const;
    virtual std::string GetAsString() const;
    virtual void SetAsFloat(double value);
    virtual void SetAsFloatArray(const TExifDoubleArray& values);
    virtual void SetAsInteger(int32_t value);
    virtual void SetAsIntegerArray(const TExifIntegerArray& values);
    virtual void SetAsRational(const TExifRational& value);
    virtual void SetAsRationalArray(const TExifRationalArray& values);
    virtual void SetAsString(std::string_view text);

    // RawData := a copy; Count := its length / the size of one value.
    void SetRawData(const TBytes& bytes);
    void SetRawData(const uint8_t* bytes, size_t count);
    bool HasData() const { return !RawData.empty(); }
    bool BigEndian() const { return (Options & opBigEndian) != 0; }
    bool ReadOnly() const { return (Options & opReadOnly) != 0; }
    bool NotWritten() const { return (Options & opNotWritten) != 0; }
    // Size of one value of TagType, 0 for no type.
    int ValueSize() const { return TagTypeSize(TagType); }

    // LookupTextOf with the comparer.
    static std::string DecodeByLookup(std::string_view value, std::string_view list, TLookupComparer comparer);
    // LookupKeyOf with SameTextNoCase.
    static std::string EncodeByLookup(std::string_view text, std::string_view list);

    // The class of a sub-directory pointer or an offset, without a cast:
    // the readers and writers ask it of every tag.
    bool IsOffset() const { return (classBits_ & cbOffset) != 0; }
    bool IsSubIFD() const { return (classBits_ & cbSubIFD) != 0; }

    TTagID TagID = 0;
    std::string Description;
    TTagGroup Group = tgUnknown;
    std::string Name;
    TTagType TagType = ttUndefined;
    int32_t Count = 0;
    TBytes RawData;
    std::string FormatText;
    std::string LookupList;
    char ListSeparator = ',';
    TTagOptions Options = 0;
    // The entry of its EXIF block's TExifBlockAsRead it was read from; -1
    // for a tag made in memory.
    int32_t ReadEntry = -1;
    // Set when a date was assigned to it (even the value it held): the
    // writer gives that date to every date entry of the photo.
    bool DateAssigned = false;

protected:
    enum : uint8_t { cbOffset = 1, cbSubIFD = 2 };
    uint8_t classBits_ = 0;  // set by the constructors of those classes

    // 16- and 32-bit values at a byte offset in the tag's byte order; the
    // caller has checked the offset against RawData.
    uint16_t ReadRaw16(size_t offset) const;
    uint32_t ReadRaw32(size_t offset) const;
    void WriteRaw16(size_t offset, uint16_t value);
    void WriteRaw32(size_t offset, uint32_t value);
    // True when one value of the given size fits at index i.
    bool ValueFits(int64_t index, int size) const;
};

class TNumericTag : public TTag {
public:
    static constexpr const char* StaticClassName = "TNumericTag";
    TNumericTag(const TTagDef& def, TTagOptions options);
};

// BYTE, SHORT, LONG, SBYTE, SSHORT, SLONG and IFD values.
class TIntegerTag : public TNumericTag {
public:
    static constexpr const char* StaticClassName = "TIntegerTag";
    using TNumericTag::TNumericTag;

    double GetAsFloat() const override;
    TExifDoubleArray GetAsFloatArray() const override;
    int32_t GetAsInteger() const override;
    TExifIntegerArray GetAsIntegerArray() const override;
    TExifRational GetAsRational() const override;
    TExifRationalArray GetAsRationalArray() const override;
    std::string GetAsString() const override;
    void SetAsInteger(int32_t value) override;
    void SetAsIntegerArray(const TExifIntegerArray& values) override;
    void SetAsString(std::string_view text) override;

    bool GetIntegerAt(int index, int32_t& value) const;
    void SetIntegerAt(int index, int32_t value, bool checkRange);
};

// An offset inside the TIFF structure that starts at TiffHeaderPos.
class TOffsetTag : public TIntegerTag {
public:
    static constexpr const char* StaticClassName = "TOffsetTag";
    TOffsetTag(const TTagDef& def, TTagOptions options) : TIntegerTag(def, options) { classBits_ |= cbOffset; }
    int64_t TiffHeaderPos = 0;
};

// Pointer to a sub-directory: always read-only, created holding one 0.
class TSubIFDTag : public TOffsetTag {
public:
    static constexpr const char* StaticClassName = "TSubIFDTag";
    TSubIFDTag(const TTagDef& def, TTagOptions options);
};

// RATIONAL and SRATIONAL values (LONG values read as v/1).
class TFloatTag : public TNumericTag {
public:
    static constexpr const char* StaticClassName = "TFloatTag";
    using TNumericTag::TNumericTag;

    double GetAsFloat() const override;
    TExifDoubleArray GetAsFloatArray() const override;
    int32_t GetAsInteger() const override;
    TExifIntegerArray GetAsIntegerArray() const override;
    TExifRational GetAsRational() const override;
    TExifRationalArray GetAsRationalArray() const override;
    std::string GetAsString() const override;
    void SetAsFloat(double value) override;
    void SetAsFloatArray(const TExifDoubleArray& values) override;
    void SetAsInteger(int32_t value) override;
    void SetAsIntegerArray(const TExifIntegerArray& values) override;
    void SetAsRational(const TExifRational& value) override;
    void SetAsRationalArray(const TExifRationalArray& values) override;
    void SetAsString(std::string_view text) override;

    virtual bool GetFloatAt(int index, double& value) const;
    virtual bool GetRationalAt(int index, TExifRational& value) const;
    virtual void SetFloatAt(int index, double value);
    virtual void SetRationalAt(int index, const TExifRational& value);

    void StoreRationalAt(int index, const TExifRational& value);
    // abs(x - round(x)) below 1e-6.
    static bool IsWholeNumber(double x);

protected:
    // Count values of 8 bytes, RawData sized for them.
    void PrepareValues(size_t count);
};

// ASCII text; assigning a text makes the tag an ASCII tag.
class TStringTag : public TTag {
public:
    static constexpr const char* StaticClassName = "TStringTag";
    TStringTag(const TTagDef& def, TTagOptions options);

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// Opaque bytes.
class TBinaryTag : public TTag {
public:
    static constexpr const char* StaticClassName = "TBinaryTag";
    using TTag::TTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

class TMakerNoteTag : public TBinaryTag {
public:
    static constexpr const char* StaticClassName = "TMakerNoteTag";
    using TBinaryTag::TBinaryTag;
};

// Class of a tag of each value type that has no definition (index: type code;
// none for 0).
extern const TTagClass DefaultTagClasses[TagTypeCount];
