#include "sheet/PriceSheet.h"

// Every cell inside the dimensions ends empty, at the cost of the cells that hold text.
void clearGrid(PriceTable& table) {
    table.clearCells(0, 0, table.colCount(), table.rowCount());
}
