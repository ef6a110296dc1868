#include "sheet/PriceSheet.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/xlsx/Workbook.h"
#include "sheet/SheetError.h"
#include "sheet/ValueText.h"

namespace sheet {

namespace {

// Copies the used rectangle into the table row by row, as a row-by-row copy of every cell of the
// rectangle would: a cell the file lacks is written empty, and after worksheet row k the table has
// k + 2 rows. Only the cells present are visited; a run of rows without cells is emptied at once.
// The cells copied are let go as it goes, so that the load never holds the sheet twice; a text
// cell shows the sheet's one copy of its text.
class RectangleCopy {
  public:
    RectangleCopy(PriceTable& table, xlsx::Worksheet& sheet, const TextConventions& conventions)
        : table_(table),
          sheet_(sheet),
          conventions_(conventions),
          text_(sheet.text()),
          lastRow_(static_cast<int>(sheet.lastRow())),
          lastColumn_(static_cast<int>(sheet.lastColumn())) {}

    void run() {
        const std::size_t count = sheet_.cellCount();
        int row = 0;     // worksheet row of the cells being copied, from 1
        int column = 0;  // the next table column of that row to write
        for (std::size_t i = 0; i < count; ++i) {
            const xlsx::Cell cell = sheet_.cell(i);
            checkPlace(cell, row, column);
            if (static_cast<int>(cell.row) != row) {
                if (row != 0) finishRow(row, column);
                row = static_cast<int>(cell.row);
                column = 0;
                completeEmptyRows(row - 1);
            }
            const int target = static_cast<int>(cell.column) - 1;
            if (target > column) table_.clearCells(column, row - 1, target, row);
            // A text value's text is the text itself (valueText), shown where the sheet holds it;
            // most numbers' texts are laid out without a string of their own.
            if (cell.value.kind == xlsx::ValueKind::Text)
                table_.setSharedCell(target, row - 1, cell.value.text, text_);
            else if (auto text = shortText(cell.value))
                table_.setCell(target, row - 1, *text);
            else
                table_.setCell(target, row - 1, cellText(cell));
            column = target + 1;
            if (i % kReleaseEvery == kReleaseEvery - 1) sheet_.releaseCellsBefore(i + 1);
        }
        if (row != 0) finishRow(row, column);
        completeEmptyRows(lastRow_);
    }

  private:
    std::optional<std::string_view> shortText(const xlsx::Value& value) {
        if (value.kind != xlsx::ValueKind::Number) return std::nullopt;
        return shortNumberText(value.number, conventions_.decimalSeparator, number_);
    }

    // The value's text; a value without one fails the load, naming its cell.
    std::string cellText(const xlsx::Cell& cell) const {
        try {
            return valueText(cell.value, conventions_);
        } catch (const SheetError& error) {
            throw SheetError("cell " + xlsx::cellReference(cell.row, cell.column) + ": " +
                             error.what());
        }
    }

    // A cell outside the rectangle, or before one already copied, would write where the copy
    // has no row or overwrite a copied one.
    void checkPlace(const xlsx::Cell& cell, int row, int column) const {
        if (cell.row < 1 || cell.column < 1 || cell.row > sheet_.lastRow() ||
            cell.column > sheet_.lastColumn()) {
            throw SheetError("a worksheet cell lies outside the used range");
        }
        const int cellRow = static_cast<int>(cell.row);
        if (cellRow < row || (cellRow == row && static_cast<int>(cell.column) <= column)) {
            throw SheetError("the worksheet cells are out of order");
        }
    }

    // Worksheet row `row` is written up to `column`: the rest of it is empty.
    void finishRow(int row, int column) {
        table_.clearCells(column, row - 1, lastColumn_, row);
        rowDone(row);
    }

    // Worksheet rows after the last one done, up to `row`, have no cells.
    void completeEmptyRows(int row) {
        if (row <= done_) return;
        table_.clearCells(0, done_, lastColumn_, row);
        rowDone(row);
    }

    void rowDone(int row) {
        if (done_ == 0) table_.setRowCount(3);  // the count after the first row, whatever follows
        table_.setRowCount(row + 2);
        done_ = row;
    }

    static constexpr std::size_t kReleaseEvery = 4096;

    PriceTable& table_;
    xlsx::Worksheet& sheet_;
    const TextConventions& conventions_;
    const std::shared_ptr<const std::string> text_;
    const int lastRow_;
    const int lastColumn_;
    int done_ = 0;  // worksheet rows copied, from the top
    ShortNumberBuffer number_;
};

// Fills the table from the worksheet that was read.
xlsx::FormulaSummary fill(PriceTable& table, xlsx::Worksheet sheet,
                          const TextConventions& conventions) {
    table.setRowCount(static_cast<int>(sheet.lastRow()));
    table.setColCount(static_cast<int>(sheet.lastColumn()));
    // The value of a single cell is one value, not a block of rows and columns.
    if (sheet.lastRow() == 1 && sheet.lastColumn() == 1) {
        throw SheetError("the used range of the first worksheet is the single cell A1");
    }
    // A row of the table holds at least one of the sheet's cells: as many rows as the sheet has
    // cells at most, and no more than its last row, so that the hint never passes what the cells
    // themselves take.
    table.reserveRows(std::min<std::size_t>(sheet.lastRow(), sheet.cellCount()));
    RectangleCopy(table, sheet, conventions).run();
    return sheet.formulaSummary();
}

}  // namespace

xlsx::FormulaSummary loadPriceSheet(PriceTable& table, const std::filesystem::path& file,
                                    const TextConventions& conventions,
                                    const xlsx::ReadLimits& limits) {
    return fill(table, xlsx::readFirstWorksheet(file, limits), conventions);
}

xlsx::FormulaSummary loadPriceSheetFromBytes(PriceTable& table, std::string_view bytes,
                                             const TextConventions& conventions,
                                             const xlsx::ReadLimits& limits) {
    return fill(table, xlsx::readFirstWorksheetFromBytes(bytes, limits), conventions);
}

}  // namespace sheet
