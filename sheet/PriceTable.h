// The price table: a column count, a row count and text cells [column, row], both from 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    const std::string& cell(int column, int row) const;
    // Writes one cell (outside the dimensions too); empty text frees what the cell held. Writes in
    // ascending row order, and ascending columns within a row, append without searching.
    void setCell(int column, int row, std::string text);

    // Empties the cells of columns [firstColumn, endColumn) in rows [firstRow, endRow), at the cost
    // of the cells that hold text there.
    void clearCells(int firstColumn, int firstRow, int endColumn, int endRow);
    // How many cells hold text.
    std::size_t textCellCount() const noexcept;

  private:
    struct Entry {
        std::int32_t column;
        std::string text;
    };
    struct Row {
        std::int32_t index;
        std::vector<Entry> cells;  // ascending columns, never empty text
    };

    Row* findRow(int row);
    const Row* findRow(int row) const;
    Row& rowForWrite(int row);
    void eraseCell(int column, int row);

    int columns_;
    int rows_;
    std::vector<Row> stored_;  // ascending row index, never an empty row
    std::size_t textCells_ = 0;
};
