#include "app/UReportRows.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/UAppContext.h"
#include "rtl/DateIncrement.h"
#include "rtl/DateParse.h"
#include "rtl/NaturalCompare.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "runtime/UMessages.h"

const std::array<TReportColumn, 14> SuccessColumns = {{
    {"Name - Before", sfNameBefore, rcText, true, 120},
    {"Name - After", sfNameAfter, rcText, false, 120},
    {"Folder", sfItemFolder, rcText, false, 120},
    {"Type", sfItemType, rcText, false, 120},
    {"Attributes - Before", sfAttributesBefore, rcText, true, 120},
    {"Attributes - After", sfAttributesAfter, rcText, false, 120},
    {"Created - Before", sfCreatedBefore, rcDate, true, 120},
    {"Created - After", sfCreatedAfter, rcDate, false, 120},
    {"Modified - Before", sfModifiedBefore, rcDate, true, 120},
    {"Modified - After", sfModifiedAfter, rcDate, false, 120},
    {"Accessed - Before", sfAccessedBefore, rcDate, true, 120},
    {"Accessed - After", sfAccessedAfter, rcDate, false, 120},
    {"Photo - Before", sfPhotoBefore, rcDate, true, 120},
    {"Photo - After", sfPhotoAfter, rcDate, false, 120},
}};

const std::array<TReportColumn, 2> FailureColumns = {{
    {"Name", ffItemName, rcText, false, 240},
    {"Folder", ffItemFolder, rcText, false, 240},
}};

namespace {

constexpr size_t kChunkSize = 256 * 1024;

std::string WithoutTrailingDelimiter(std::string_view path) { return std::string(rtl::WithoutTrailingDelimiter(path)); }

std::string LastComponent(std::string_view path) {
    path = rtl::WithoutTrailingDelimiter(path);
    const size_t cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The absolute form of a path, ".." and "." resolved; the path itself when
// Windows cannot expand it.
std::string ExpandFileName(const std::string& path) {
    const std::wstring w = rtl::Utf8ToWide(path);
    DWORD needed = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return path;
    full.resize(got);
    return rtl::WideToUtf8(full);
}

}  // namespace

TReportPath SplitReportPath(const TLogData& data) {
    TReportPath p;
    if (data.IsFolder) {
        p.NameBefore = LastComponent(data.FolderBefore);
        p.NameAfter = LastComponent(data.FolderAfter);
        p.Folder = WithoutTrailingDelimiter(ExpandFileName(rtl::WithTrailingDelimiter(data.FolderBefore) + "..\\"));
    } else {
        p.NameBefore = LastComponent(data.FileNameBefore);
        p.NameAfter = data.FileNameAfter;
        p.Folder = WithoutTrailingDelimiter(data.FolderBefore);
    }
    return p;
}

TReportTable::TReportTable(std::span<const TReportColumn> columns, uint8_t fieldCount, uint8_t folderField)
    : columns_(columns), fieldCount_(fieldCount), folderField_(folderField) {}

int32_t TReportTable::GrownCapacity(int32_t length) {
    if (length <= 0) return 256;
    if (length < (int32_t(1) << 30)) return length * 2;
    return INT32_MAX;
}

void TReportTable::Clear() {
    count_ = 0;
    std::vector<TReportRecord>().swap(rows_);
    chunks_.clear();
    chunkUsed_ = chunkSize_ = 0;
    textBytes_ = 0;
    std::unordered_set<std::string_view>().swap(folders_);
}

char* TReportTable::Reserve(size_t size) {
    if (chunks_.empty() || chunkSize_ - chunkUsed_ < size) {
        // A text larger than a chunk gets a block of its own.
        const size_t block = std::max(kChunkSize, size);
        chunks_.push_back(std::make_unique<char[]>(block));
        chunkSize_ = block;
        chunkUsed_ = 0;
        textBytes_ += block;
    }
    char* p = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += size;
    return p;
}

const char* TReportTable::Store(std::string_view text) {
    char* p = Reserve(text.size());
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p;
}

void TReportTable::Add(std::span<const std::string_view> fields) {
    if (count_ == int32_t(rows_.size())) {
        if (count_ == INT32_MAX) throw std::length_error("report table full");
        rows_.resize(size_t(GrownCapacity(int32_t(rows_.size()))));
    }
    TReportRecord& r = rows_[size_t(count_)];
    size_t total = 0;
    for (size_t f = 0; f < fieldCount_; ++f)
        if (f != folderField_) total += fields[f].size();
    char* text = Reserve(total);
    size_t at = 0, own = 0;
    for (size_t f = 0; f < fieldCount_; ++f) {
        if (f == folderField_) continue;
        if (!fields[f].empty()) std::memcpy(text + at, fields[f].data(), fields[f].size());
        at += fields[f].size();
        r.Ends[own++] = uint32_t(at);
    }
    r.Text = text;
    const std::string_view folder = fields[folderField_];
    auto known = folders_.find(folder);
    if (known == folders_.end()) known = folders_.insert(std::string_view(Store(folder), folder.size())).first;
    r.Folder = known->data();
    r.FolderLength = uint32_t(known->size());
    ++count_;
}

std::string_view TReportTable::Field(int32_t row, int field) const {
    const TReportRecord& r = rows_[size_t(row)];
    if (field == folderField_) return {r.Folder, r.FolderLength};
    const int own = field < folderField_ ? field : field - 1;
    const uint32_t begin = own == 0 ? 0 : r.Ends[own - 1];
    return {r.Text + begin, r.Ends[own] - begin};
}

size_t TReportTable::MemoryUsed() const {
    return rows_.size() * sizeof(TReportRecord) + textBytes_ + folders_.size() * 4 * sizeof(void*);
}

namespace {

// The quicksort of the report lists over a permutation of the rows: the
// middle row's cell is the pivot of each partition; the smaller part is
// sorted by recursion and the larger one by the loop, so the depth stays
// logarithmic.
template <class Compare>
void QuickSort(std::vector<int32_t>& order, int32_t low, int32_t high, const Compare& compare) {
    while (low < high) {
        int32_t left = low, right = high;
        const int32_t pivot = order[size_t((low + high) / 2)];
        while (left <= right) {
            while (compare(order[size_t(left)], pivot) < 0) ++left;
            while (compare(order[size_t(right)], pivot) > 0) --right;
            if (left <= right) {
                std::swap(order[size_t(left)], order[size_t(right)]);
                ++left;
                --right;
            }
        }
        if (right - low < high - left) {
            if (low < right) QuickSort(order, low, right, compare);
            low = left;
        } else {
            if (left < high) QuickSort(order, left, high, compare);
            high = right;
        }
    }
}

}  // namespace

void TReportTable::Sort(int column, bool ascending) {
    if (count_ < 2 || column < 0 || column >= int(columns_.size())) return;
    const TReportColumn& col = columns_[size_t(column)];
    std::vector<int32_t> order(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i) order[size_t(i)] = i;
    const int sign = ascending ? 1 : -1;

    if (col.Kind == rcDate) {
        // Each cell is read once; a cell that holds no date gets no time.
        constexpr int64_t kNoDate = INT64_MIN;
        std::vector<int64_t> times(static_cast<size_t>(count_));
        const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
        for (int32_t i = 0; i < count_; ++i) {
            rtl::TDateTime value = 0;
            times[size_t(i)] = rtl::TryStrToDateTime(Field(i, col.Field), value, settings)
                                   ? rtl::DateTimeToMilliseconds(value)
                                   : kNoDate;
        }
        QuickSort(order, 0, count_ - 1, [&](int32_t a, int32_t b) {
            const int64_t ta = times[size_t(a)], tb = times[size_t(b)];
            int c;
            if (ta != kNoDate && tb != kNoDate)
                c = ta < tb ? -1 : ta > tb ? 1 : 0;
            else if (ta != kNoDate || tb != kNoDate)
                c = ta != kNoDate ? 1 : -1;
            else
                c = rtl::NaturalCompareText(Field(a, col.Field), Field(b, col.Field));
            return c * sign;
        });
    } else {
        QuickSort(order, 0, count_ - 1, [&](int32_t a, int32_t b) {
            return rtl::NaturalCompareText(Field(a, col.Field), Field(b, col.Field)) * sign;
        });
    }

    std::vector<TReportRecord> sorted(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i) sorted[size_t(i)] = rows_[size_t(order[size_t(i)])];
    std::copy(sorted.begin(), sorted.end(), rows_.begin());
}

TReportRows::TReportRows()
    : Success(SuccessColumns, SuccessFieldCount, sfItemFolder), Failure(FailureColumns, FailureFieldCount, ffItemFolder) {}

void TReportRows::Clear() {
    Success.Clear();
    Failure.Clear();
}

void TReportRows::Add(const TLogData& data) {
    const TReportPath path = SplitReportPath(data);
    if (!data.Success) {
        const std::string_view name = data.IsFolder ? std::string_view(path.NameBefore) : data.FileNameBefore;
        const std::string_view fields[FailureFieldCount] = {name, path.Folder};
        Failure.Add(fields);
        return;
    }
    std::string_view f[SuccessFieldCount];
    f[sfAccessedAfter] = data.AccessedAfter;
    f[sfAccessedBefore] = data.AccessedBefore;
    f[sfAttributesAfter] = data.AttributesAfter;
    f[sfAttributesBefore] = data.AttributesBefore;
    f[sfCreatedAfter] = data.CreatedAfter;
    f[sfCreatedBefore] = data.CreatedBefore;
    f[sfItemType] = data.IsFolder ? MSG_RSFolderType : MSG_RSFileType;
    f[sfModifiedAfter] = data.ModifiedAfter;
    f[sfModifiedBefore] = data.ModifiedBefore;
    f[sfNameBefore] = path.NameBefore;
    f[sfNameAfter] = path.NameAfter;
    f[sfItemFolder] = path.Folder;
    if (!data.IsFolder) {
        f[sfPhotoAfter] = data.PhotoAfter;
        f[sfPhotoBefore] = data.PhotoBefore;
    }
    Success.Add(f);
}
