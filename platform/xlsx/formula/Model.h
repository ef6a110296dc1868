// The workbook as the engine holds it: sheets of cells sorted by position with an index by
// column, formula cells with their state of evaluation, shared formula groups, defined names, and
// the caches that keep repeated work over one range from growing with its uses. Internal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xlsx/formula/Program.h"
#include "platform/xlsx/formula/Workbook.h"

namespace xlsx::formula::detail {

// Copies of text that stay where they are: views of them are handed out.
class TextStore {
  public:
    std::string_view keep(std::string_view text);
    std::uint64_t bytes() const noexcept { return bytes_; }

  private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* current_ = nullptr;
    std::size_t used_ = 0, capacity_ = 0;
    std::uint64_t bytes_ = 0;
};

enum class CellKind : std::uint8_t { Constant, Formula, ArrayMember };

// 24 bytes a cell: a workbook with formulas is held whole, every cell of every sheet.
struct CellEntry {
    std::uint32_t row = 0;
    std::uint16_t column = 0;
    CellKind kind = CellKind::Constant;
    // Of the constant, or of the stored result of a formula or array element (Empty: none).
    ValueKind valueKind = ValueKind::Empty;
    std::uint32_t formula = 0;
    std::uint32_t lengthOrError = 0;  // Text: its length; Error: the Error
    union {
        double number;
        const char* text;
    } payload{0.0};

    static CellEntry at(std::uint32_t row, std::uint32_t column, CellKind kind,
                        std::uint32_t formula = 0);
    bool hasStored() const { return valueKind != ValueKind::Empty; }
    Scalar value() const;
    void store(const Scalar& value);
};

struct Sheet {
    std::string name;
    std::vector<CellEntry> cells;  // by row, then column, once frozen
    // For column c: byColumn[columnStart[c] .. columnStart[c + 1]) are the cells' positions in
    // `cells`, by row.
    std::vector<std::uint32_t> columnStart;
    std::vector<std::uint32_t> byColumn;
    std::vector<std::uint32_t> presentColumns;
    const CellEntry* find(std::uint32_t row, std::uint32_t column) const;
};

struct Failure {
    Reason reason = Reason::None;
    std::string detail;
    std::string origin;
};

enum class State : std::uint8_t { Waiting, Running, Done };
enum class FormulaKind : std::uint8_t { Plain, Shared, Array };

struct FormulaCell {
    CellAddress at;
    FormulaKind kind = FormulaKind::Plain;
    std::string_view text;                      // Plain and Array
    std::uint32_t group = 0;                    // Shared
    std::uint32_t lastRow = 0, lastColumn = 0;  // Array
    std::optional<Scalar> stored;
    State state = State::Waiting;
    bool kept = false;  // failed, the stored result stands
    Scalar value;
    ArrayPtr array;  // Array: the computed array
    std::unique_ptr<Failure> failure;
    std::unique_ptr<Program> ownProgram;
};

struct SharedGroup {
    std::optional<CellAddress> anchor;
    std::string_view text;
    std::unique_ptr<Program> program;
};

struct DefinedName {
    std::string name;
    std::optional<std::uint32_t> scope;
    std::string_view text;
    std::unique_ptr<Program> program;
    bool evaluating = false;
};

// What one area holds, summed once for every aggregate function that asks for it.
struct Summary {
    double sum = 0, compensation = 0;  // Neumaier's summation, as LibreOffice sums
    double product = 1;
    double minimum = 0, maximum = 0;
    std::size_t numbers = 0;   // numbers (SUM, COUNT, AVERAGE, MIN, MAX, PRODUCT)
    std::size_t nonEmpty = 0;  // anything but empty (COUNTA)
    std::size_t logicals = 0;  // numbers and truth values (AND, OR)
    std::size_t falses = 0;    // of those, zero or FALSE
    std::optional<Error> error;
};

// The first column (or row) of a lookup range: where each value first occurs, and the values of
// each kind in order for a sorted search.
struct LookupIndex {
    std::unordered_map<std::string, std::uint32_t> first;  // key -> offset from the start
    std::vector<std::pair<Scalar, std::uint32_t>> numbers, texts, booleans;
};

struct Model : ParseContext {
    Options options;
    TextStore texts;
    std::vector<Sheet> sheets;
    std::vector<FormulaCell> formulas;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> groupOf;  // (sheet, si)
    std::vector<SharedGroup> groups;
    std::vector<DefinedName> names;
    bool frozen = false;
    std::uint64_t work = 0;
    std::uint64_t workBudget = 0;  // set when frozen
    std::uint64_t formulaTextBytes = 0;
    std::uint64_t computedTextBytes = 0;
    std::size_t indexedCells = 0;
    bool workExceeded = false;

    struct AreaHash {
        std::size_t operator()(const Area& a) const noexcept {
            std::size_t h = a.sheet;
            for (std::uint32_t v : {a.row1, a.column1, a.row2, a.column2}) h = h * 1000003u ^ v;
            return h;
        }
    };
    std::unordered_map<Area, Summary, AreaHash> summaries;
    std::unordered_map<Area, std::shared_ptr<const LookupIndex>, AreaHash> lookups;

    std::optional<std::uint32_t> findSheet(std::string_view name) const override;
    std::optional<std::uint32_t> findName(std::string_view name,
                                          std::uint32_t sheet) const override;
    std::optional<std::uint32_t> findLocalName(std::string_view name,
                                               std::uint32_t sheet) const override;
    void freeze();
    std::string addressText(const CellAddress& at) const;
};

}  // namespace xlsx::formula::detail
