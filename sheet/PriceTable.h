// The price table: a column count, a row count and text cells [column, row], both from 0.
#pragma once

#include <string>

class PriceTable {
public:
    PriceTable(int columns = 30, int rows = 1500);

    int colCount() const noexcept;
    int rowCount() const noexcept;
    void setColCount(int columns);  // a count below 1 is taken as 1
    void setRowCount(int rows);     // a count below 1 is taken as 1

    // Any cell with non-negative coordinates can be read; a cell never written reads as empty.
    const std::string& cell(int column, int row) const;
    void setCell(int column, int row, std::string text);
};
