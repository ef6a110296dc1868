// Filling the price table from a workbook.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/xlsx/Limits.h"
#include "platform/xlsx/Workbook.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"

namespace sheet {

// Sets every cell inside the table's dimensions to empty text; the dimensions stay.
void clearGrid(PriceTable& table);

// Fills the table from the first worksheet of the workbook at `file`: the rectangle from A1 to its
// last used cell, each value as its text in `conventions`, a formula's value as a recalculating
// spreadsheet computes it, read within `limits` (the budget of one load). Returns what became of
// the formulas. Throws (xlsx::WorkbookError or SheetError) on any failure, the table left as far
// as it was filled.
xlsx::FormulaSummary loadPriceSheet(PriceTable& table, const std::filesystem::path& file,
                                    const TextConventions& conventions,
                                    const xlsx::ReadLimits& limits = {});
// The same from the bytes of a workbook file held in memory.
xlsx::FormulaSummary loadPriceSheetFromBytes(PriceTable& table, std::string_view bytes,
                                             const TextConventions& conventions,
                                             const xlsx::ReadLimits& limits = {});

}  // namespace sheet
