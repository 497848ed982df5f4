#pragma once
// Owning lists of tag definitions and of tags, with the rule that tells the
// group of an ID.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/ImgMetaBase.h"
#include "metadata/TagClasses.h"
#include "metadata/TagTypes.h"
#include "rtl/Format.h"

// An owning list of T; the entries keep their addresses while in the list.
template <class T>
class TOwningList {
public:
    using Entry = std::unique_ptr<T>;
    virtual ~TOwningList() = default;
    TOwningList() = default;
    TOwningList(const TOwningList&) = delete;
    TOwningList& operator=(const TOwningList&) = delete;
    TOwningList(TOwningList&&) = default;
    TOwningList& operator=(TOwningList&&) = default;

    int Count() const { return int(items_.size()); }
    bool Empty() const { return items_.empty(); }
    // The entry at index; rtl::ERangeError "List index out of bounds (%d)"
    // outside the list.
    T* Items(int index) const { return items_[CheckIndex(index)].get(); }
    T* operator[](int index) const { return Items(index); }
    // Appends; returns the new index.
    int Add(Entry item) {
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(int index, Entry item);
    // Frees the entry.
    void Delete(int index) { items_.erase(items_.begin() + CheckIndex(index)); }
    // Takes the entry out without freeing it.
    Entry Extract(int index);
    // Frees the old entry at index and puts the new one there.
    void Replace(int index, Entry item) { items_[CheckIndex(index)] = std::move(item); }
    void Clear() { items_.clear(); }
    int IndexOf(const T* item) const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    size_t CheckIndex(int index) const;

private:
    std::vector<Entry> items_;
};

class TTagDefList : public TOwningList<TTagDef> {
public:
    // Appends a definition; without a class, the type's default class;
    // EImgMeta "[TTagDefList.AddTag] TagType not supported." for a type
    // without one.
    void AddTag(TTagID id, std::string_view name, TTagType type, uint16_t count, std::string_view description,
                std::string_view lookupList, std::string_view formatText, TTagClass tagClass, bool readOnly);

    void AddByteRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                    std::string_view lookupList, std::string_view formatText, TTagClass tagClass, bool readOnly);
    void AddAsciiRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                     std::string_view lookupList, TTagClass tagClass, bool readOnly);
    void AddShortRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                     std::string_view lookupList, std::string_view formatText, TTagClass tagClass, bool readOnly);
    void AddLongRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                    std::string_view lookupList, std::string_view formatText, TTagClass tagClass, bool readOnly);
    void AddRationalRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                        std::string_view lookupList, std::string_view formatText, TTagClass tagClass,
                        bool readOnly);
    void AddUndefinedRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                         std::string_view lookupList, std::string_view formatText, TTagClass tagClass,
                         bool readOnly);
    void AddSLongRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                     std::string_view lookupList, std::string_view formatText, TTagClass tagClass, bool readOnly);
    void AddSRationalRow(TTagID id, std::string_view name, uint16_t count, std::string_view description,
                         std::string_view lookupList, std::string_view formatText, TTagClass tagClass,
                         bool readOnly);

    // First definition in list order, or nullptr.
    TTagDef* FindDefByID(TTagID id) const;
    TTagDef* FindDefByNumber(uint16_t number) const;
    // "Name" or "Group.Name" (group by short or long name), ASCII case ignored.
    TTagDef* FindDefByName(std::string_view text) const;

    virtual TTagGroup GroupOfTag(TTagID id) const;
    // Index of the first definition whose tag number is the ID's high 16
    // bits, -1 when none.
    int IndexOfParentDef(TTagID id) const;
};

class TTagList : public TOwningList<TTag> {
public:
    virtual TTagGroup GroupOfTag(TTagID id) const;
    int IndexOfParentTag(TTagID id) const;
    int IndexOfTagID(TTagID id) const;
};

// The group of a fixed directory number (IFD0, IFD1, EXIF, GPS, maker note,
// interoperability), else tgUnknown; sets `fixed` to tell which.
TTagGroup FixedGroupOfParent(uint16_t parent, bool& fixed);

// ---- template bodies

template <class T>
size_t TOwningList<T>::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw rtl::ERangeError("List index out of bounds (" + rtl::IntToStr(index) + ")");
    return size_t(index);
}

template <class T>
void TOwningList<T>::Insert(int index, Entry item) {
    if (index < 0 || index > Count())
        throw rtl::ERangeError("List index out of bounds (" + rtl::IntToStr(index) + ")");
    items_.insert(items_.begin() + index, std::move(item));
}

template <class T>
typename TOwningList<T>::Entry TOwningList<T>::Extract(int index) {
    size_t i = CheckIndex(index);
    Entry e = std::move(items_[i]);
    items_.erase(items_.begin() + std::ptrdiff_t(i));
    return e;
}

template <class T>
int TOwningList<T>::IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}
