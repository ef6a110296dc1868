// The formula engine: a workbook's cells as the file stores them (constants, formulas, their
// stored results, defined names), and the value each formula cell takes on a full recalculation
// as a spreadsheet does it. Evaluation is lazy and remembered; a formula that cannot be computed
// here (an unknown or volatile function, another workbook, a cycle, a limit) reports why instead
// of a value. Built on the C++ standard library alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace xlsx::formula {

enum class ValueKind : std::uint8_t { Empty, Number, Text, Boolean, Error };

// A cell's value. Text is UTF-8; an error's text is its code ("#DIV/0!", "#N/A", "#NAME?",
// "#NULL!", "#NUM!", "#REF!", "#VALUE!"); a truth value is 0 or 1 in `number`. Passed in, the
// text need only live during the call; handed out, it lives as long as the Workbook.
struct Value {
    ValueKind kind = ValueKind::Empty;
    double number = 0;
    std::string_view text;

    static Value makeNumber(double number) { return {ValueKind::Number, number, {}}; }
    static Value makeText(std::string_view text) { return {ValueKind::Text, 0, text}; }
    static Value makeBoolean(bool truth) { return {ValueKind::Boolean, truth ? 1.0 : 0.0, {}}; }
    static Value makeError(std::string_view code) { return {ValueKind::Error, 0, code}; }
};

// Sheets are numbered from 0 in the order they were added; rows and columns from 1 (B3 is row 3,
// column 2).
struct CellAddress {
    std::uint32_t sheet = 0;
    std::uint32_t row = 1;
    std::uint32_t column = 1;
};

// Why a formula cell has no computed value.
enum class Reason : std::uint8_t {
    None,
    UnknownFunction,    // detail: the function's name as written ("XYZ", "_xll.ADDIN")
    VolatileFunction,   // detail: its name ("NOW", "OFFSET")
    ExternalReference,  // it refers to another workbook; detail: the reference
    Cycle,              // it depends on itself, directly or through other cells
    DepthExceeded,      // nesting in its text, or its chain of dependencies, is beyond the limits
    WorkExceeded,       // the whole evaluation went beyond the limit of work
    Unparsable,         // its text is no formula this engine reads; detail: what was found
    Unsupported,        // a form of formula the engine does not compute; detail: which
};

enum class Outcome : std::uint8_t {
    Computed,      // value is what a recalculating spreadsheet shows
    KeptStored,    // not computable (reason); value is the stored result, kept as allowed
    Uncomputable,  // not computable (reason) and nothing is kept; value is Empty
};

struct CellResult {
    Outcome outcome = Outcome::Computed;
    Value value;
    Reason reason = Reason::None;
    std::string detail;
    // Where the reason arose when it is not this cell's own formula: a cell this one depends on
    // ("Base!C5"); empty otherwise.
    std::string origin;
};

// "the function XYZ is not calculated here", "it depends on Base!C5, whose formula refers to
// another workbook", ...: the why-text of a result that was not computed; empty for Computed.
std::string describeReason(const CellResult& result);

struct Limits {
    // Nesting of parentheses, function calls and signs within one formula (a spreadsheet allows
    // 64 levels of nested functions).
    std::size_t maxNesting = 100;
    // Formula cells waiting on each other at once: the longest chain of formulas that each
    // depend on the next. Evaluation keeps its own stack, so this bounds memory, not the
    // machine's stack.
    std::size_t maxDependencyDepth = std::size_t{1} << 22;
    // Cells visited and operations done in all, summed over every evaluation of one workbook:
    // at most this (a few seconds), and at most 4 Mi plus 256 for each cell and each 4 bytes of
    // formula text fed, so that the time grows with the workbook. A price list of 100,000 rows
    // with a lookup and a rounding in each takes about 3 Mi.
    std::uint64_t maxWork = std::uint64_t{1} << 27;
    // Bytes of text that formulas make (each result of & and the text functions is kept while
    // the workbook lives), and cells held in the indexes of lookup ranges kept for reuse (an
    // index beyond it is built for one lookup and dropped).
    std::uint64_t maxComputedTextBytes = std::uint64_t{64} << 20;
    std::size_t maxIndexedCells = std::size_t{1} << 23;
    // Characters of one formula's text (a spreadsheet writes at most 8,192).
    std::size_t maxFormulaLength = 16384;
};

struct Options {
    // A formula that cannot be computed and has a stored result keeps it (KeptStored), and the
    // formulas that depend on it compute from it; otherwise it and they are Uncomputable.
    bool keepStoredResults = false;
    Limits limits;
};

namespace detail {
struct Model;
}

// Fed by the reader sheet by sheet, then asked for values. Cells of one sheet may come in any
// order; a cell given twice keeps the last. Feeding after the first evaluate() throws
// std::logic_error. Not thread-safe.
class Workbook {
  public:
    explicit Workbook(Options options = {});
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // Returns the new sheet's number. Sheet names are matched without regard to case, as a
    // spreadsheet does; a name given twice is refused with std::invalid_argument.
    std::uint32_t addSheet(std::string_view name);
    std::optional<std::uint32_t> findSheet(std::string_view name) const;

    // A cell that holds a constant (or, inside an array formula's range, its stored element).
    void setValue(CellAddress at, const Value& value);
    // A formula cell. `text` is the formula as the file writes it, without a leading '='
    // ("ROUND(B2*1.1,2)", "_xlfn.CONCAT(A1,B1)"); `stored` is the result the file holds, if any.
    void setFormula(CellAddress at, std::string_view text, std::optional<Value> stored = {});
    // A cell of a shared formula (`<f t="shared" si="...">`). The anchor (the cell whose element
    // carries the text) gives `text`; the others give the same `sharedIndex` and empty text, and
    // compute the anchor's formula with its relative references moved by their offset from it.
    // The index is the sheet's own; the anchor may come before or after the others.
    void setSharedFormula(CellAddress at, std::uint32_t sharedIndex, std::string_view text,
                          std::optional<Value> stored = {});
    // An array formula (`<f t="array" ref="C2:C4">`) at its anchor, the top left cell of its
    // range: it is computed once as an array, and each cell of the range takes its element (a
    // smaller array repeats a single row or column, else #N/A). The other cells of the range are
    // fed with setValue (their stored elements) or not at all.
    void setArrayFormula(CellAddress at, std::uint32_t lastRow, std::uint32_t lastColumn,
                         std::string_view text, std::optional<Value> stored = {});
    // A defined name (`<definedName>`): global when `scopeSheet` is empty, else local to that
    // sheet (and then found first from its formulas). `text` as the file writes it
    // ("Base!$B$2:$B$100", "0.16").
    void defineName(std::string_view name, std::optional<std::uint32_t> scopeSheet,
                    std::string_view text);

    bool isFormula(CellAddress at) const;
    // The formula a cell computes, as the file would write it for that cell: a shared formula's
    // text with its relative references moved from the anchor; empty for a cell without one.
    std::string formulaText(CellAddress at) const;
    // The value of a cell: a formula cell's computed result (or why not), any other cell's own
    // value (Computed). Repeated calls return what the first computed.
    CellResult evaluate(CellAddress at);

  private:
    std::unique_ptr<detail::Model> model_;
};

}  // namespace xlsx::formula
