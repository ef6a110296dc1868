#include "sheet/PriceSheet.h"

// Apart from LoadPriceSheet, so that a table can be cleared without the workbook reader.
void ClearGrid(PriceTable& table) {
    table.clearCells(0, 0, table.colCount(), table.rowCount());
}
