// The jobs of reading one sheet part besides its XML places: decoding a cell's value, putting the
// cells in order, and what its formulas need (the sheets their text names, their computation).
// Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/Parts.h"

namespace xlsx::detail {

class ZipArchive;

enum class CellType : std::uint8_t { Number, SharedString, Text, Boolean, Error, IsoDate };
// The cell type of a `t` attribute; throws WorkbookError for one that is none.
CellType cellType(std::string_view type);

// Turns the text of a cell's value into a stored value, its text kept in the sheet's arena, within
// the budget of the load's text.
class CellDecoder {
  public:
    CellDecoder(const SheetContext& context, std::string& arena)
        : context_(context), arena_(arena) {}

    // `value` is the text of <v> or of <is> (absent: `hasValue` false). Leaves the cell Empty
    // where it holds no value.
    void decode(StoredCell& cell, CellType type, std::string_view value, bool hasValue,
                std::size_t style);
    NumberFormat format(std::size_t style) const noexcept {
        return style < context_.formats.size() ? context_.formats[style] : NumberFormat::General;
    }
    // Keeps `text` in the arena (unescaping `_xHHHH_` when asked) and returns where it lies.
    TextSpan keep(std::string_view text, bool unescape);
    // A reason that does not depend on the cell, kept once however many cells give it.
    void setUnreadable(StoredCell& cell, std::optional<TextSpan>& kept, std::string_view why);

  private:
    void setNumber(StoredCell& cell, std::string_view value, std::size_t style) const;
    void setSharedString(StoredCell& cell, std::string_view value) const;
    void setIsoDate(StoredCell& cell, std::string_view value);

    const SheetContext& context_;
    std::string& arena_;
};

// Rows above columns: the order in which Worksheet hands cells out.
inline std::uint64_t cellKey(std::uint32_t row, std::uint32_t column) noexcept {
    return (std::uint64_t{row} << 16) | column;
}
// Puts cells that came out of order in order; of two in one place, the later one stays.
void sortCells(std::deque<StoredCell>& cells);
// The cell at (row, column) among cells in order, or nullptr.
StoredCell* findCell(std::deque<StoredCell>& cells, std::uint32_t row, std::uint32_t column);

// The names of the sheets that a formula's references name ("Base!B2", "'Price List'!A1"), as
// written, quotes undone; text in double quotes names none.
void appendSheetNames(std::string_view formula, std::vector<std::string>& names);

// The workbook's sheets as formulas reach them, each read from the archive when a formula of a
// sheet read before names it.
struct WorkbookSheets {
    const ZipArchive& archive;
    const WorkbookInfo& workbook;
    std::vector<std::string> parts;  // the part of each sheet, in the workbook's order; "" for a
                                     // sheet that is not a worksheet
    std::size_t first = 0;           // the first worksheet's position among them
    SheetContext context;            // the formats, the date system and the limits of the load
};

// Computes every formula of the first worksheet `first` as a recalculating spreadsheet does, from
// the cells of any sheet it depends on: its result becomes the cell's value, where the engine can
// compute it; otherwise the result the file keeps stands, in a workbook that does not ask to be
// recalculated, or the cell is Unreadable, saying why. Counts into first.summary. Throws
// WorkbookError for a sheet that cannot be read or a limit of the budget.
void recalculate(SheetContents& first, WorkbookSheets& sheets);

}  // namespace xlsx::detail
