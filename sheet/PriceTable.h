// The price table: a column count, a row count and text cells [column, row], both from 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// Compact: a cell without text takes no memory; a cell with text takes 12 bytes and its text,
// which lies in the table's own store or, without a copy, in a text shared with the table (the
// text of a loaded worksheet, where a shared string shown by many cells is stored once).
class PriceTable {
  public:
    PriceTable(int columns = 30, int rows = 1500);

    int colCount() const noexcept;
    int rowCount() const noexcept;
    // A count below 1 is taken as 1. Shrinking drops the text of the cells left outside; growing
    // again shows them empty.
    void setColCount(int columns);
    void setRowCount(int rows);

    // Any cell with non-negative coordinates can be read; a cell never written reads as empty.
    // The view is valid until the table next changes (a write, a clear, new dimensions) or ends.
    std::string_view cell(int column, int row) const;
    // Writes one cell (outside the dimensions too), copying `text`; empty text frees what the
    // cell held. Writes in ascending row order, and ascending columns within a row, append
    // without searching. Throws std::length_error when the table's store would pass 4 GiB.
    void setCell(int column, int row, std::string_view text);
    // The same without a copy: `text` lies inside `*shared`, which the table keeps while a cell
    // shows it. A new shared text takes the place of the one before; cells still showing that one
    // get copies of their own.
    void setSharedCell(int column, int row, std::string_view text,
                       const std::shared_ptr<const std::string>& shared);

    // Room for `rows` rows that hold text, so that writing that many grows the table without
    // moving what it holds; a hint, like std::vector::reserve.
    void reserveRows(std::size_t rows);

    // Empties the cells of columns [firstColumn, endColumn) in rows [firstRow, endRow), at the cost
    // of the cells that hold text there.
    void clearCells(int firstColumn, int firstRow, int endColumn, int endRow);
    // How many cells hold text, and the bytes of their text.
    std::size_t textCellCount() const noexcept;
    std::size_t textBytes() const noexcept;

  private:
    struct Entry {
        std::int32_t column;
        std::uint32_t offset;  // in the store, or in the shared text when `shared`
        std::uint32_t length : 31;
        std::uint32_t shared : 1;
    };
    struct Row {
        std::int32_t index;
        std::vector<Entry> cells;  // ascending columns, never empty text
    };

    Row* findRow(int row);
    const Row* findRow(int row) const;
    Row& rowForWrite(int row);
    bool appendToLastRow(int column, int row, std::string_view text);
    void put(int column, int row, Entry entry);
    void eraseCell(int column, int row);
    void forget(const Entry& entry) noexcept;
    Entry stored(std::string_view text);
    std::string_view storedText(const Entry& entry) const noexcept;
    void share(const std::shared_ptr<const std::string>& shared);
    void reclaim();

    int columns_;
    int rows_;
    std::vector<Row> stored_;  // ascending row index, never an empty row
    std::size_t textCells_ = 0;
    std::size_t sharedCells_ = 0;
    std::size_t textBytes_ = 0;
    std::size_t storedLive_ = 0;  // bytes of store_ that cells show
    std::size_t storeBytes_ = 0;  // bytes in store_
    // A block of the store: its bytes never move once made. A copy holds the bytes in use.
    struct Block {
        explicit Block(std::size_t room);
        Block(const Block& other);
        Block& operator=(const Block& other);
        Block(Block&&) noexcept = default;
        Block& operator=(Block&&) noexcept = default;
        ~Block() = default;

        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    std::vector<Block> store_;  // blocks of 64 KiB; a longer text has one of its own
    std::shared_ptr<const std::string> shared_;
};

}  // namespace sheet
