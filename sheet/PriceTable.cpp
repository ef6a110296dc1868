#include "sheet/PriceTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const std::string kEmpty;

int atLeastOne(int count) {
    return count < 1 ? 1 : count;
}

void checkCoordinates(int column, int row) {
    if (column < 0 || row < 0) {
        throw std::out_of_range("price table cell [" + std::to_string(column) + ", " +
                                std::to_string(row) + "] has a negative coordinate");
    }
}

}  // namespace

PriceTable::PriceTable(int columns, int rows)
    : columns_(atLeastOne(columns)), rows_(atLeastOne(rows)) {}

int PriceTable::colCount() const noexcept {
    return columns_;
}

int PriceTable::rowCount() const noexcept {
    return rows_;
}

void PriceTable::setColCount(int columns) {
    columns_ = atLeastOne(columns);
    for (Row& row : stored_) {
        auto cut = std::lower_bound(row.cells.begin(), row.cells.end(), columns_,
                                    [](const Entry& e, int column) { return e.column < column; });
        textCells_ -= static_cast<std::size_t>(row.cells.end() - cut);
        row.cells.erase(cut, row.cells.end());
    }
    std::erase_if(stored_, [](const Row& row) { return row.cells.empty(); });
}

void PriceTable::setRowCount(int rows) {
    rows_ = atLeastOne(rows);
    while (!stored_.empty() && stored_.back().index >= rows_) {
        textCells_ -= stored_.back().cells.size();
        stored_.pop_back();
    }
}

const std::string& PriceTable::cell(int column, int row) const {
    checkCoordinates(column, row);
    const Row* stored = findRow(row);
    if (stored == nullptr) return kEmpty;
    auto it = std::lower_bound(stored->cells.begin(), stored->cells.end(), column,
                               [](const Entry& e, int c) { return e.column < c; });
    return it != stored->cells.end() && it->column == column ? it->text : kEmpty;
}

void PriceTable::setCell(int column, int row, std::string text) {
    checkCoordinates(column, row);
    if (text.empty()) {
        eraseCell(column, row);
        return;
    }
    Row& target = rowForWrite(row);
    auto& cells = target.cells;
    if (cells.empty() || cells.back().column < column) {
        cells.emplace_back(column, std::move(text));
        ++textCells_;
        return;
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Entry& e, int c) { return e.column < c; });
    if (it->column == column) {
        it->text = std::move(text);
    } else {
        cells.insert(it, Entry{column, std::move(text)});
        ++textCells_;
    }
}

void PriceTable::clearCells(int firstColumn, int firstRow, int endColumn, int endRow) {
    checkCoordinates(firstColumn, firstRow);
    if (endColumn <= firstColumn || endRow <= firstRow) return;
    auto byColumn = [](const Entry& e, int c) { return e.column < c; };
    auto first = std::lower_bound(stored_.begin(), stored_.end(), firstRow,
                                  [](const Row& r, int index) { return r.index < index; });
    auto kept = first;
    auto row = first;
    for (; row != stored_.end() && row->index < endRow; ++row) {
        auto& cells = row->cells;
        auto from = std::lower_bound(cells.begin(), cells.end(), firstColumn, byColumn);
        auto to = std::lower_bound(from, cells.end(), endColumn, byColumn);
        textCells_ -= static_cast<std::size_t>(to - from);
        cells.erase(from, to);
        if (cells.empty()) continue;
        if (kept != row) *kept = std::move(*row);
        ++kept;
    }
    stored_.erase(kept, row);
}

void PriceTable::eraseCell(int column, int row) {
    Row* stored = findRow(row);
    if (stored == nullptr) return;
    auto& cells = stored->cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Entry& e, int c) { return e.column < c; });
    if (it == cells.end() || it->column != column) return;
    cells.erase(it);
    --textCells_;
    if (cells.empty()) stored_.erase(stored_.begin() + (stored - stored_.data()));
}

std::size_t PriceTable::textCellCount() const noexcept {
    return textCells_;
}

PriceTable::Row* PriceTable::findRow(int row) {
    return const_cast<Row*>(std::as_const(*this).findRow(row));
}

const PriceTable::Row* PriceTable::findRow(int row) const {
    if (stored_.empty() || stored_.back().index < row) return nullptr;
    if (stored_.back().index == row) return &stored_.back();
    auto it = std::lower_bound(stored_.begin(), stored_.end(), row,
                               [](const Row& r, int index) { return r.index < index; });
    return it != stored_.end() && it->index == row ? &*it : nullptr;
}

PriceTable::Row& PriceTable::rowForWrite(int row) {
    if (!stored_.empty() && stored_.back().index == row) return stored_.back();
    if (stored_.empty() || stored_.back().index < row) {
        // The rows of a table tend to be alike: room for as many cells as the row before saves
        // growing the new one step by step.
        const std::size_t expected = stored_.empty() ? 0 : stored_.back().cells.size();
        Row& added = stored_.emplace_back(Row{row, {}});
        added.cells.reserve(expected);
        return added;
    }
    auto it = std::lower_bound(stored_.begin(), stored_.end(), row,
                               [](const Row& r, int index) { return r.index < index; });
    if (it != stored_.end() && it->index == row) return *it;
    return *stored_.insert(it, Row{row, {}});
}
