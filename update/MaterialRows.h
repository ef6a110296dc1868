// The material rows of the price table as a run reads them: the rows below the header whose key
// is not empty, each with its two prices converted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "journal/Prices.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"

namespace update {

// The table columns a run reads (A, B and C of the worksheet).
namespace material_columns {
inline constexpr int kKeyColumn = 0;
inline constexpr int kPrice1Column = 1;
inline constexpr int kSalpColumn = 2;
}  // namespace material_columns

// One price cell of a material row.
struct PriceCell {
    // Restored: a price an undo writes back as the journal kept it, NULL too (a workbook gives
    // none).
    enum class Kind { Empty, Number, NotANumber, Restored };
    Kind kind = Kind::Empty;
    double number = 0;                         // Number: the value parsePrice read
    std::string_view text;                     // the cell's text as it stands (not trimmed)
    std::string why;                           // NotANumber: what the conversion found wrong
    const journal::Price* restored = nullptr;  // Restored: the journal's, which outlives the cell
};

struct MaterialRow {
    int sheetRow = 0;      // the worksheet's row number, from 1 (the header is row 1)
    std::string_view key;  // the material number: the key cell trimmed by trimControls
    PriceCell price1;
    PriceCell salp;
};

// The first price of the row that is not a number, in the order the update binds them (salp,
// then price1): the one a run stops on. Null when both are numbers or empty.
const PriceCell* firstBadPrice(const MaterialRow& row);

// Walks the table's rows 1 to its last in order, skipping every row whose trimmed key is empty.
// The texts viewed by a row belong to the table, which must not change during the walk.
class MaterialRows {
  public:
    MaterialRows(const sheet::PriceTable& table, const sheet::TextConventions& conventions);

    // The next material row, or nothing after the last. A price that is not a number is reported
    // in its cell, never thrown.
    std::optional<MaterialRow> next();

  private:
    const sheet::PriceTable& table_;
    const sheet::TextConventions& conventions_;
    int row_ = 1;  // the next table row to look at
};

}  // namespace update
