// One evaluation of a formula for one cell: how its code reads cells and areas, what it found
// missing (formula cells not yet computed), and the coercions a spreadsheet applies. Internal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/xlsx/formula/Model.h"

namespace xlsx::formula::detail {

// Thrown out of an evaluation that cannot give a value: a cell it reads failed, or a limit.
struct EvaluationFailure {
    Failure failure;
};

class Evaluation {
  public:
    Evaluation(Model& model, CellAddress cell, CellAddress written, bool arrayMode)
        : model_(model), cell_(cell), written_(written), arrayMode_(arrayMode) {}

    Model& model() { return model_; }
    const CellAddress& cell() const { return cell_; }
    bool arrayMode() const { return arrayMode_; }
    const std::vector<std::uint32_t>& missing() const { return missing_; }

    Operand run(const Program& program);

    // A cell's value; a formula cell not yet computed is noted as missing and reads as empty.
    Scalar cellValue(std::uint32_t sheet, std::uint32_t row, std::uint32_t column);
    // Calls visit(row, column, value) for every cell of the area that holds something.
    template <class Visit>
    void forEachPresent(const Area& area, Visit&& visit);

    // A reference where one value is wanted: the cell in the formula's own row or column
    // (implicit intersection), or in an array formula the area's array.
    Operand dereference(const Operand& operand);
    Scalar scalar(const Operand& operand);  // an array's first element, an area by intersection
    ArrayPtr array(const Operand& operand);
    const Summary& summary(const Area& area);
    std::shared_ptr<const LookupIndex> lookupIndex(const Area& line);

    std::string_view keep(std::string text);
    void addWork(std::uint64_t units);

  private:
    Operand evaluateName(std::uint32_t name);
    Operand referenceOperand(const WrittenReference& written, std::int64_t rowShift,
                             std::int64_t columnShift);
    Scalar intersection(const Area& area);
    // The kept summary of the area one row shorter at either end, and in `rest` that row.
    const Summary* extendable(const Area& area, Area& rest);
    bool inName() const { return nameDepth_ > 0; }

    Model& model_;
    CellAddress cell_;     // where the value goes
    CellAddress written_;  // where the formula's relative references were written
    bool arrayMode_;
    std::vector<std::uint32_t> missing_;
    std::size_t nameDepth_ = 0;
    std::int64_t nameRowShift_ = 0, nameColumnShift_ = 0;
    Summary scratch_;
};

template <class Visit>
void Evaluation::forEachPresent(const Area& area, Visit&& visit) {
    const Sheet& sheet = model_.sheets[area.sheet];
    const auto& columns = sheet.presentColumns;
    auto column = std::lower_bound(columns.begin(), columns.end(), area.column1);
    for (; column != columns.end() && *column <= area.column2; ++column) {
        const auto begin = sheet.byColumn.begin() + sheet.columnStart[*column];
        const auto end = sheet.byColumn.begin() + sheet.columnStart[*column + 1];
        auto at = std::lower_bound(
            begin, end, area.row1,
            [&](std::uint32_t cell, std::uint32_t row) { return sheet.cells[cell].row < row; });
        std::uint64_t visited = 0;
        for (; at != end && sheet.cells[*at].row <= area.row2; ++at, ++visited) {
            const CellEntry& entry = sheet.cells[*at];
            visit(entry.row, entry.column, cellValue(area.sheet, entry.row, entry.column));
        }
        addWork(visited + 1);
    }
}

// The element of an array formula's result that the cell at (row, column) of its range shows.
Scalar arrayElement(const FormulaCell& formula, std::uint32_t row, std::uint32_t column);

// A cell's or an array element's value added to what an aggregate function sees.
void summarize(Summary& total, const Scalar& value);
void addNumber(Summary& total, double number);

// The coercions: an error in, the error out; otherwise nullopt and the converted value.
std::optional<Error> toNumber(const Scalar& value, double& out);
std::optional<Error> toText(const Scalar& value, std::string& out);
std::optional<Error> toBoolean(const Scalar& value, bool& out);
// Whole numbers for counts and positions: truncated toward zero.
std::optional<Error> toInteger(const Scalar& value, double& out);
Scalar numberResult(double value);  // #NUM! for what is no finite number, -0 as 0

// Spreadsheet order: numbers < text < truth values; empty is 0, "" or FALSE beside them. Text is
// compared without regard to case.
int compareScalars(const Scalar& a, const Scalar& b);
bool sameKindForLookup(const Scalar& a, const Scalar& b);
// The lookup key of a value (numbers, text folded, truth values kept apart).
std::string lookupKey(const Scalar& value);

}  // namespace xlsx::formula::detail
