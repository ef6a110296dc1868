// The order of a sheet's cells: row by row from the top, left to right within a row.
#include <algorithm>

#include "platform/xlsx/SheetCells.h"

namespace xlsx::detail {

void sortCells(std::deque<StoredCell>& cells) {
    std::stable_sort(cells.begin(), cells.end(), [](const StoredCell& a, const StoredCell& b) {
        return cellKey(a.row, a.column) < cellKey(b.row, b.column);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (kept > 0 && cellKey(cells[kept - 1].row, cells[kept - 1].column) ==
                            cellKey(cells[i].row, cells[i].column))
            cells[kept - 1] = cells[i];
        else
            cells[kept++] = cells[i];
    }
    cells.resize(kept);
}

StoredCell* findCell(std::deque<StoredCell>& cells, std::uint32_t row, std::uint32_t column) {
    const std::uint64_t key = cellKey(row, column);
    auto found = std::lower_bound(
        cells.begin(), cells.end(), key,
        [](const StoredCell& cell, std::uint64_t k) { return cellKey(cell.row, cell.column) < k; });
    if (found == cells.end() || cellKey(found->row, found->column) != key) return nullptr;
    return &*found;
}

}  // namespace xlsx::detail
