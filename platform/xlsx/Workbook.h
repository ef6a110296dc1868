// The used rectangle of a workbook's first worksheet, as typed values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/Limits.h"

namespace xlsx {

// Any failure to read a workbook: not a package, a missing or malformed part, a limit of the
// budget (Limits.h) exceeded.
class WorkbookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Unreadable: the file holds no value the cell can show (a formula that cannot be computed here
// and whose result the file did not keep or asks to recompute, a date that is no real date); its
// text says why. It is read as an error value is.
enum class ValueKind : std::uint8_t {
    Empty,
    Number,
    Text,
    Boolean,
    Error,
    Date,
    Currency,
    Unreadable
};

struct Value {
    ValueKind kind = ValueKind::Empty;
    double number = 0;      // Number; Date as days since 30 Dec 1899; Currency rounded to 4
                            // decimals; Boolean 0 or 1
    std::string_view text;  // Text (UTF-8); Error: its code, e.g. "#N/A"; Unreadable: why
};

struct Cell {
    std::uint32_t row;     // from 1
    std::uint32_t column;  // from 1
    Value value;
};

// What the load made of the first worksheet's formulas. Each is computed as a recalculating
// spreadsheet does; a cell is named by its reference ("C2").
struct FormulaSummary {
    std::size_t formulas = 0;  // formula cells, each cell of an array formula's range among them
    // Whose result the file did not keep, or kept otherwise than computed: the computed stands.
    std::size_t recalculated = 0;
    std::string firstRecalculated;
    // That cannot be computed here and keep the result the file holds, in a workbook that does
    // not ask to be recalculated; why, for the first ("the function XYZ is not calculated here").
    std::size_t notRecalculated = 0;
    std::string firstNotRecalculated;
    std::string whyNotRecalculated;
};

// A formula cell of the first worksheet and its formula as the file would write it for that cell,
// without '=' ("B2*1.16"); a shared formula's other cells give the text of the cell that carries
// it with their relative references moved by their distance from it ("B3*1.16" in C3 of a
// formula that C2 carries as "B2*1.16").
struct FormulaText {
    std::uint32_t row;
    std::uint32_t column;
    std::string text;
    bool array = false;  // the first cell of an array formula's range
    // A shared formula's other cell whose formula the engine cannot read, so that it cannot move
    // its references either: the cell that carries the text ("C2"), given unmoved. Else empty.
    std::string sharedAt;
};

namespace detail {
struct SheetContents;
}

// The first worksheet of a workbook: its last used cell (over every cell of its sheet data, with
// a value or only a style of its own) and the cells that hold a value, stored compactly. Copies
// share the cells.
class Worksheet {
  public:
    explicit Worksheet(std::shared_ptr<detail::SheetContents> contents);

    std::uint32_t lastRow() const noexcept;     // 1 for an empty sheet
    std::uint32_t lastColumn() const noexcept;  // 1 for an empty sheet
    std::size_t cellCount() const noexcept;
    // The i-th cell with a value, row by row from the top and left to right within a row; never
    // Empty. Throws std::out_of_range past the end or before what was released. Text views lie in
    // text() and stay valid as long as it, the worksheet or a copy lives.
    Cell cell(std::size_t index) const;
    // The text of every text cell, each stored once (a shared string shown by many cells too).
    std::shared_ptr<const std::string> text() const noexcept;
    // Frees the storage of the cells before `index`, in this worksheet and its copies, so that a
    // copy of the cells elsewhere need not hold them twice.
    void releaseCellsBefore(std::size_t index) noexcept;
    const FormulaSummary& formulaSummary() const noexcept;
    std::vector<FormulaText> formulaTexts() const;  // in the order of the file

  private:
    std::shared_ptr<detail::SheetContents> contents_;
};

// The reference of a cell, both from 1: (2, 2) -> "B2".
std::string cellReference(std::uint32_t row, std::uint32_t column);

// Reads the first worksheet of the workbook at `file` within `limits`; throws WorkbookError.
Worksheet readFirstWorksheet(const std::filesystem::path& file, const ReadLimits& limits = {});
// The same for a workbook's bytes held in memory.
Worksheet readFirstWorksheetFromBytes(std::string_view bytes, const ReadLimits& limits = {});

}  // namespace xlsx
