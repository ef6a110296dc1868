// A formula read into postfix code: the parser's output and the interpreter's input. Internal.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/formula/Values.h"

namespace xlsx::formula::detail {

enum class Op : std::uint8_t {
    Number,         // numbers[index]
    Text,           // texts[index]
    Boolean,        // index 0 or 1
    ErrorValue,     // index: Error
    Reference,      // references[index]
    Name,           // the workbook's defined name number `index`
    ArrayConstant,  // arrays[index]
    Missing,        // an argument left out: IF(A1,,2)
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Concatenate,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Negate,
    Plus,
    Percent,
    Range,  // the area spanning two references
    Call,   // function `index` on the `count` operands below
};

struct Token {
    Op op;
    std::uint16_t count = 0;
    std::uint32_t index = 0;
};

// A reference as written: corners with $ marks, moved by the offset of the evaluating cell from
// the cell the text was written for where they are relative.
enum class ReferenceForm : std::uint8_t { Cell, Area, Columns, Rows };

struct WrittenReference {
    ReferenceForm form = ReferenceForm::Cell;
    std::uint32_t textBegin = 0, textEnd = 0;  // where the text writes it, after any sheet name
    std::uint32_t sheet = 0;
    bool ownSheet = true;  // no sheet named: the evaluating cell's
    std::uint32_t row1 = 1, column1 = 1, row2 = 1, column2 = 1;
    bool absoluteRow1 = false, absoluteColumn1 = false, absoluteRow2 = false,
         absoluteColumn2 = false;
};

struct Problem {
    Reason reason = Reason::None;
    std::string detail;
};

struct Program {
    std::vector<Token> code;
    std::vector<double> numbers;
    std::deque<std::string> texts;  // a deque: views of the texts stay valid as it grows
    std::vector<WrittenReference> references;
    std::vector<ArrayPtr> arrays;
    std::optional<Problem> problem;  // the formula cannot be computed (code is then empty)
};

// What the parser asks of the workbook.
class ParseContext {
  public:
    virtual std::optional<std::uint32_t> findSheet(std::string_view name) const = 0;
    // The defined name as seen from formulas of `sheet` (a local one first, then the global).
    virtual std::optional<std::uint32_t> findName(std::string_view name,
                                                  std::uint32_t sheet) const = 0;
    // A name local to `sheet` only, as in Sheet1!Name.
    virtual std::optional<std::uint32_t> findLocalName(std::string_view name,
                                                       std::uint32_t sheet) const = 0;

  protected:
    ~ParseContext() = default;
};

// The formula's text as a cell `rows` and `columns` away from the one it was written for reads
// it: each relative reference moved, one moved off the sheet written #REF!.
std::string movedFormulaText(std::string_view text, const Program& program, std::int64_t rows,
                             std::int64_t columns);

// Reads a formula written for a cell of `sheet`; never throws for what the text holds (a text it
// cannot read or compute gives a program with a problem).
Program parseFormula(std::string_view text, std::uint32_t sheet, const ParseContext& context,
                     const Limits& limits);

}  // namespace xlsx::formula::detail
