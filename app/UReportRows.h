#pragma once
// The rows of the detailed report: one table of the items that succeeded
// (fourteen texts per row) and one of the items that failed (name and
// folder). The texts of a row live back to back in the table's text store;
// each folder text is kept once for all rows in that folder. Columns
// reach a row's texts only through the column table, which the list views,
// the sorting and the export share.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct TLogData;

enum TReportCellKind : uint8_t { rcText, rcDate };

// One column of a report list: its built-in caption, the row field it shows,
// how its cells compare, and whether it shows an old ("Before") value.
struct TReportColumn {
    const char* Caption;
    uint8_t Field;
    TReportCellKind Kind;
    bool OldValue;
    int Width;  // design pixels
};

// The fields of a success row, in memory order.
enum TSuccessField : uint8_t {
    sfAccessedAfter,
    sfAccessedBefore,
    sfAttributesAfter,
    sfAttributesBefore,
    sfCreatedAfter,
    sfCreatedBefore,
    sfItemType,
    sfModifiedAfter,
    sfModifiedBefore,
    sfNameBefore,
    sfNameAfter,
    sfItemFolder,
    sfPhotoAfter,
    sfPhotoBefore,
    SuccessFieldCount
};

// The fields of a failure row.
enum TFailureField : uint8_t { ffItemName, ffItemFolder, FailureFieldCount };

extern const std::array<TReportColumn, 14> SuccessColumns;
extern const std::array<TReportColumn, 2> FailureColumns;

// One row: its own texts in one block, and the folder text.
struct TReportRecord {
    const char* Text = nullptr;
    const char* Folder = nullptr;
    uint32_t FolderLength = 0;
    uint32_t Ends[SuccessFieldCount - 1] = {};  // end of each own text within Text
};

class TReportTable {
public:
    TReportTable(std::span<const TReportColumn> columns, uint8_t fieldCount, uint8_t folderField);
    TReportTable(const TReportTable&) = delete;
    TReportTable& operator=(const TReportTable&) = delete;

    int32_t Count() const { return count_; }
    // The length of the row array: rows fit without growth up to it.
    int32_t Capacity() const { return int32_t(rows_.size()); }
    std::span<const TReportColumn> Columns() const { return columns_; }
    // No rows, array length 0, texts released.
    void Clear();
    // Appends a row given its fields in memory order; the array grows by the
    // capacity rule first when it is full.
    void Add(std::span<const std::string_view> fields);
    std::string_view Field(int32_t row, int field) const;
    std::string_view Cell(int32_t row, int column) const { return Field(row, columns_[size_t(column)].Field); }
    // Sorts all rows by the column's cells (date cells by time, cells that
    // hold no date below every date, text in natural order).
    void Sort(int column, bool ascending);
    // Bytes held by the rows and their texts.
    size_t MemoryUsed() const;

    // The next array length: 256 from 0, doubled below 2^30, then the
    // largest 32-bit value.
    static int32_t GrownCapacity(int32_t length);

private:
    const char* Store(std::string_view text);
    char* Reserve(size_t size);

    std::span<const TReportColumn> columns_;
    uint8_t fieldCount_;
    uint8_t folderField_;
    int32_t count_ = 0;
    std::vector<TReportRecord> rows_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunkUsed_ = 0;
    size_t chunkSize_ = 0;
    size_t textBytes_ = 0;
    // Each folder text once.
    std::unordered_set<std::string_view> folders_;
};

// The two report tables, filled from report rows.
class TReportRows {
public:
    TReportRows();
    TReportTable Success;
    TReportTable Failure;

    void Clear();
    // Adds the row to the success or the failure table, with the names and
    // the folder split for display.
    void Add(const TLogData& data);
};

// The display split of a row's path: names before and after, and the folder
// the item lies in (a folder row's parent), without trailing delimiters.
struct TReportPath {
    std::string NameBefore;
    std::string NameAfter;
    std::string Folder;
};
TReportPath SplitReportPath(const TLogData& data);
