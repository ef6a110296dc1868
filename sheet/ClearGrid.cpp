#include "sheet/PriceSheet.h"

namespace sheet {

// Every cell inside the dimensions ends empty, at the cost of the cells that hold text.
void clearGrid(PriceTable& table) {
    table.clearCells(0, 0, table.colCount(), table.rowCount());
}

}  // namespace sheet
