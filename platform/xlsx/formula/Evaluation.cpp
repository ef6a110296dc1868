// The interpreter of a formula's code, how it reads cells and areas, and the coercions between
// kinds of value.
#include "platform/xlsx/formula/Evaluation.h"

#include <cmath>
#include <cstring>

#include "platform/xlsx/formula/Functions.h"
#include "platform/xlsx/formula/Numbers.h"

namespace xlsx::formula::detail {
namespace {

// Runs a formula's postfix code over a stack of operands, fetching cells, areas and names from the
// model and turning values from one kind into another. Spreadsheet errors travel as ordinary
// scalars, while conditions that stop the evaluation are thrown as EvaluationFailure. Reading a
// formula cell that is not computed yet does neither: it is noted in missing_ and an empty value
// stands in, so whatever is worked out from it is provisional. Work counts, area summaries, lookup
// indexes and computed texts live in the model and are shared between evaluations; a summary or
// index that met a missing cell is not stored there.
constexpr std::size_t kMaxArrayCells = std::size_t{1} << 22;

// The stack must hold at least one operand: back() of an empty vector is undefined, so the
// interpreter relies on the code being well formed.
Operand pop(std::vector<Operand>& stack) {
    Operand top = std::move(stack.back());
    stack.pop_back();
    return top;
}

// Marks a defined name as being evaluated for as long as it lives.
class NameGuard {
  public:
    explicit NameGuard(DefinedName& name) : name_(name) { name_.evaluating = true; }
    // Also runs when the evaluation throws; a mark left behind would make the next use of the name
    // look like a cycle.
    ~NameGuard() { name_.evaluating = false; }
    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;

  private:
    DefinedName& name_;
};

}  // namespace

// Operands are pushed, and each operator or call replaces its arguments by its result. Code that
// pushes 2, 3 and 4 and then has two binary operators applies the first to 3 and 4, and the second
// to 2 and that result. A name met on the way runs through a nested call with a stack of its own.
Operand Evaluation::run(const Program& program) {
    // How far relative references move: a formula written in row 2 and evaluated for row 5 has a
    // shift of 3, so its relative row 1 means row 4. The subtraction is signed and 64 bits wide
    // because the shift may be negative. Within a name, evaluateName has set the shifts.
    const std::int64_t rowShift =
        inName() ? nameRowShift_ : std::int64_t{cell_.row} - std::int64_t{written_.row};
    const std::int64_t columnShift =
        inName() ? nameColumnShift_ : std::int64_t{cell_.column} - std::int64_t{written_.column};
    std::vector<Operand> stack;
    stack.reserve(8);
    for (const Token& token : program.code) {
        // Each token costs a unit, so a long formula that reads no cells still draws on the
        // budget.
        addWork(1);
        switch (token.op) {
            case Op::Number:
                stack.push_back(Scalar::ofNumber(program.numbers[token.index]));
                break;
            case Op::Text:
                stack.push_back(Scalar::ofText(program.texts[token.index]));
                break;
            case Op::Boolean:
                stack.push_back(Scalar::ofBoolean(token.index != 0));
                break;
            case Op::ErrorValue:
                stack.push_back(Scalar::ofError(static_cast<Error>(token.index)));
                break;
            case Op::Reference:
                stack.push_back(
                    referenceOperand(program.references[token.index], rowShift, columnShift));
                break;
            case Op::Name:
                stack.push_back(evaluateName(token.index));
                break;
            case Op::ArrayConstant:
                stack.push_back(program.arrays[token.index]);
                break;
            case Op::Missing:
                stack.push_back(Missing{});
                break;
            case Op::Negate:
            case Op::Plus:
            case Op::Percent: {
                Operand result = applyOperator(*this, token.op, std::span(&stack.back(), 1));
                stack.back() = std::move(result);
                break;
            }
            case Op::Range: {
                const Operand second = pop(stack);
                const Operand first = pop(stack);
                const auto* a = std::get_if<Area>(&first);
                const auto* b = std::get_if<Area>(&second);
                if (!a || !b || a->sheet != b->sheet) {
                    stack.push_back(Scalar::ofError(Error::Value));
                    break;
                }
                // The smallest rectangle that holds both areas: A1:B2 and D4 give A1:D4.
                stack.push_back(Area{a->sheet, std::min(a->row1, b->row1),
                                     std::min(a->column1, b->column1), std::max(a->row2, b->row2),
                                     std::max(a->column2, b->column2)});
                break;
            }
            case Op::Call: {
                // The arguments are a view into the stack, not a copy, so the result has to be
                // complete before the resize below drops them. A call without arguments gets an
                // empty span and its result is simply pushed.
                const std::span<Operand> arguments(stack.data() + stack.size() - token.count,
                                                   token.count);
                Operand result = callFunction(*this, functionInfo(token.index), arguments);
                stack.resize(stack.size() - token.count);
                stack.push_back(std::move(result));
                break;
            }
            // Every operation without a case of its own is taken as binary; a new one with another
            // number of operands needs its own case above.
            default: {
                Operand result =
                    applyOperator(*this, token.op, std::span(stack.data() + stack.size() - 2, 2));
                stack.pop_back();
                stack.back() = std::move(result);
                break;
            }
        }
    }
    // Code without tokens yields an empty value.
    if (stack.empty()) return Scalar{};
    return pop(stack);
}

// Each of the four coordinates is shifted or left in place by its own absolute flag. One that
// falls off the sheet makes the whole reference Error::Ref; it does not wrap round to the other
// edge.
Operand Evaluation::referenceOperand(const WrittenReference& written, std::int64_t rowShift,
                                     std::int64_t columnShift) {
    const auto place = [](std::uint32_t written, bool absolute, std::int64_t shift,
                          std::uint32_t limit) -> std::int64_t {
        const std::int64_t at = absolute ? written : written + shift;
        // Rows and columns count from 1, so 0 is free to mean "off the sheet": row 1 with a shift
        // of -1 ends here.
        return at < 1 || at > limit ? 0 : at;
    };
    const std::int64_t r1 = place(written.row1, written.absoluteRow1, rowShift, kMaxRow);
    const std::int64_t r2 = place(written.row2, written.absoluteRow2, rowShift, kMaxRow);
    const std::int64_t c1 =
        place(written.column1, written.absoluteColumn1, columnShift, kMaxColumn);
    const std::int64_t c2 =
        place(written.column2, written.absoluteColumn2, columnShift, kMaxColumn);
    if (r1 == 0 || r2 == 0 || c1 == 0 || c2 == 0) return Scalar::ofError(Error::Ref);
    // The corners are put in order after the shift, because mixed references can cross: $A$5:A7
    // moved up by 4 rows has rows 5 and 3, and becomes A3:A5.
    return Area{
        written.ownSheet ? cell_.sheet : written.sheet,
        static_cast<std::uint32_t>(std::min(r1, r2)), static_cast<std::uint32_t>(std::min(c1, c2)),
        static_cast<std::uint32_t>(std::max(r1, r2)), static_cast<std::uint32_t>(std::max(c1, c2))};
}

// The program is parsed at the first use and kept with the name, along with any problem found, so
// later uses skip the parse.
Operand Evaluation::evaluateName(std::uint32_t id) {
    DefinedName& name = model_.names[id];
    if (name.evaluating) throw EvaluationFailure{{Reason::Cycle, "", "the name " + name.name}};
    // A chain of names without a cycle still recurses through run once per name; the limit bounds
    // that recursion.
    if (nameDepth_ >= model_.options.limits.maxNesting)
        throw EvaluationFailure{{Reason::DepthExceeded, "names defined by names", ""}};
    if (!name.program)
        name.program = std::make_unique<Program>(parseFormula(
            name.text, name.scope.value_or(cell_.sheet), model_, model_.options.limits));
    if (name.program->problem)
        throw EvaluationFailure{{name.program->problem->reason, name.program->problem->detail,
                                 "the name " + name.name}};
    // Made only after the cycle check: a guard made before it would, on leaving, clear the mark
    // that the outer use still needs.
    NameGuard guard(name);
    // Saved because a name may be used inside another name. For a formula in C5 the shifts are 4
    // rows and 2 columns, so B1 in the name's text means D5.
    const std::int64_t savedRow = nameRowShift_, savedColumn = nameColumnShift_;
    // A name's relative references were written for A1.
    nameRowShift_ = std::int64_t{cell_.row} - 1;
    nameColumnShift_ = std::int64_t{cell_.column} - 1;
    ++nameDepth_;
    Operand result = run(*name.program);
    --nameDepth_;
    nameRowShift_ = savedRow;
    nameColumnShift_ = savedColumn;
    return result;
}

// An absent cell reads as empty. A formula not yet done is added to missing_ and the evaluation
// goes on, so one pass can collect several missing cells; a cell read twice is listed twice.
Scalar Evaluation::cellValue(std::uint32_t sheetIndex, std::uint32_t row, std::uint32_t column) {
    const CellEntry* entry = model_.sheets[sheetIndex].find(row, column);
    if (!entry) return {};
    if (entry->kind == CellKind::Constant) return entry->value();
    FormulaCell& formula = model_.formulas[entry->formula];
    if (formula.state != State::Done) {
        missing_.push_back(entry->formula);
        return {};
    }
    if (formula.failure) {
        // With `kept` set the failure does not spread: the reader gets the value held in the
        // entry.
        if (formula.kept) return entry->value();
        // A failure read while other cells are still missing may come from reading the wrong
        // cell for want of them; it is decided once they are computed.
        if (!missing_.empty()) return {};
        // A cause that already has an origin keeps it, so a failure passed on through several
        // cells still points to where it began; otherwise the cell just read is named.
        const Failure& cause = *formula.failure;
        throw EvaluationFailure{
            {cause.reason, cause.detail,
             cause.origin.empty() ? model_.addressText(formula.at) : cause.origin}};
    }
    if (entry->kind == CellKind::ArrayMember) return arrayElement(formula, row, column);
    return formula.value;
}

// A single row or column of results repeats over the whole range. With the formula at B2 and an
// array of 1 row and 3 columns, cell C5 takes row 0 and column 1. Cells beyond a longer side get
// Error::NA, and an empty element shows as 0. `formula.array` must be set.
Scalar arrayElement(const FormulaCell& formula, std::uint32_t row, std::uint32_t column) {
    const Array& array = *formula.array;
    const std::uint32_t r = array.rows == 1 ? 0 : row - formula.at.row;
    const std::uint32_t c = array.columns == 1 ? 0 : column - formula.at.column;
    if (r >= array.rows || c >= array.columns) return Scalar::ofError(Error::NA);
    const Scalar& element = array.at(r, c);
    return element.kind == ValueKind::Empty ? Scalar::ofNumber(0) : element;
}

// Picks the one cell of an area that lines up with the formula's cell: A1:A10 used in C4 gives A4,
// used in C12 gives Error::Value. An area of several rows and several columns has no such cell,
// even when the formula lies within its bounds.
Scalar Evaluation::intersection(const Area& area) {
    if (area.rows() == 1 && area.columns() == 1)
        return cellValue(area.sheet, area.row1, area.column1);
    if (area.columns() == 1 && cell_.row >= area.row1 && cell_.row <= area.row2)
        return cellValue(area.sheet, cell_.row, area.column1);
    if (area.rows() == 1 && cell_.column >= area.column1 && cell_.column <= area.column2)
        return cellValue(area.sheet, area.row1, cell_.column);
    return Scalar::ofError(Error::Value);
}

// Only areas change here: to an array in array mode, otherwise to a single cell. Scalars, arrays
// and missing arguments pass as they are.
Operand Evaluation::dereference(const Operand& operand) {
    const auto* area = std::get_if<Area>(&operand);
    if (!area) return operand;
    if (arrayMode_) return array(operand);
    return intersection(*area);
}

// Unlike dereference, this intersects an area even in array mode. An array gives its first
// element, and an empty array or a missing argument gives an empty value.
Scalar Evaluation::scalar(const Operand& operand) {
    if (const auto* value = std::get_if<Scalar>(&operand)) return *value;
    if (const auto* area = std::get_if<Area>(&operand)) return intersection(*area);
    if (const auto* array = std::get_if<ArrayPtr>(&operand))
        return (*array)->cells.empty() ? Scalar{} : (*array)->cells.front();
    return {};
}

// An operand that is already an array is returned as the same shared object. Anything that is
// neither an array nor an area becomes an array of one cell.
ArrayPtr Evaluation::array(const Operand& operand) {
    if (const auto* array = std::get_if<ArrayPtr>(&operand)) return *array;
    auto result = std::make_shared<Array>();
    if (const auto* area = std::get_if<Area>(&operand)) {
        // Widened before multiplying, since the cell count of a very large area does not fit in 32
        // bits.
        const std::size_t size = std::size_t{area->rows()} * area->columns();
        if (size > kMaxArrayCells)
            throw EvaluationFailure{{Reason::Unsupported, "an array of more than 4 Mi cells", ""}};
        // Charged for the full rectangle, blanks included, and before the memory is taken.
        addWork(size);
        result->rows = area->rows();
        result->columns = area->columns();
        result->cells.resize(size);
        // Only present cells are visited; the others keep the empty value from the resize. Cells
        // lie row by row: in B2:D4, C3 goes to (3-2)*3 + (3-2) = 4.
        forEachPresent(*area, [&](std::uint32_t row, std::uint32_t column, const Scalar& value) {
            result->cells[std::size_t{row - area->row1} * result->columns +
                          (column - area->column1)] = value;
        });
        return result;
    }
    result->rows = result->columns = 1;
    result->cells.push_back(scalar(operand));
    return result;
}

// The reference points into the model's cache or, when cells were missing, to scratch_, which the
// next incomplete summary overwrites; use it before asking for another.
const Summary& Evaluation::summary(const Area& area) {
    if (const auto found = model_.summaries.find(area); found != model_.summaries.end())
        return found->second;
    // Only cells this read adds to missing_ matter; entries from earlier reads do not keep the
    // summary out of the cache.
    const std::size_t before = missing_.size();
    Summary total;
    const auto add = [&](std::uint32_t, std::uint32_t, const Scalar& value) {
        summarize(total, value);
    };
    // A running total (SUM($B$2:B9) down a column) extends the area of the row above, or the
    // one below: the column is read once, not once a row.
    Area rest = area;
    if (const Summary* part = area.rows() > 1 ? extendable(area, rest) : nullptr) {
        total = *part;
        forEachPresent(rest, add);
    } else {
        forEachPresent(area, add);
    }
    if (missing_.size() != before) {
        scratch_ = total;
        return scratch_;
    }
    return model_.summaries.emplace(area, total).first->second;
}

// Looks for a cached summary one row shorter and narrows `rest` to the row it lacks. For B2:B9 it
// tries B2:B8, leaving B9, then B3:B9, leaving B2. The area needs at least two rows, and `rest`
// must come in equal to it; when nothing is found it stays so.
const Summary* Evaluation::extendable(const Area& area, Area& rest) {
    Area shorter = area;
    --shorter.row2;
    if (const auto found = model_.summaries.find(shorter); found != model_.summaries.end()) {
        rest.row1 = area.row2;
        return &found->second;
    }
    shorter = area;
    ++shorter.row1;
    if (const auto found = model_.summaries.find(shorter); found != model_.summaries.end()) {
        rest.row2 = area.row1;
        return &found->second;
    }
    return nullptr;
}

// `line` is a single row or a single column, and offsets count from 0 at its start.
std::shared_ptr<const LookupIndex> Evaluation::lookupIndex(const Area& line) {
    if (const auto found = model_.lookups.find(line); found != model_.lookups.end())
        return found->second;
    const std::size_t before = missing_.size();
    auto index = std::make_shared<LookupIndex>();
    const bool vertical = line.columns() == 1;
    forEachPresent(line, [&](std::uint32_t row, std::uint32_t column, const Scalar& value) {
        const auto offset = vertical ? row - line.row1 : column - line.column1;
        std::string key = lookupKey(value);
        // Empty and error values have no key, so a lookup through the index cannot find them.
        if (key.empty()) return;
        // emplace leaves an existing key alone, so of equal values the one visited first keeps its
        // offset, while the lists below take them all.
        index->first.emplace(std::move(key), offset);
        auto& list = value.kind == ValueKind::Number    ? index->numbers
                     : value.kind == ValueKind::Boolean ? index->booleans
                                                        : index->texts;
        list.emplace_back(value, offset);
    });
    const std::size_t cells = index->first.size();
    // An index built with cells missing, or one that would exceed the limit, still serves this
    // caller but is not stored, so the next request builds it again.
    if (missing_.size() == before &&
        model_.indexedCells + cells <= model_.options.limits.maxIndexedCells) {
        model_.indexedCells += cells;
        model_.lookups.emplace(line, index);
    }
    return index;
}

// Costs one unit per full 64 bytes: a text of 200 bytes costs 3. The returned view comes from the
// model's store, because the parameter itself ends with the call.
std::string_view Evaluation::keep(std::string text) {
    addWork(text.size() / 64);
    model_.computedTextBytes += text.size();
    if (model_.computedTextBytes > model_.options.limits.maxComputedTextBytes) {
        model_.workExceeded = true;
        throw EvaluationFailure{{Reason::WorkExceeded, "", ""}};
    }
    return model_.texts.keep(text);
}

// The total belongs to the model, not to one formula, and may reach the budget exactly. The flag
// is set before the throw, so the excess remains visible after the exception is caught.
void Evaluation::addWork(std::uint64_t units) {
    model_.work += units;
    if (model_.work > model_.workBudget) {
        model_.workExceeded = true;
        throw EvaluationFailure{{Reason::WorkExceeded, "", ""}};
    }
}

// As in the other conversions, nullopt means success; when an error is returned, `out` has not
// been written. An error value comes back as itself, and text that does not read as a number gives
// Error::Value.
std::optional<Error> toNumber(const Scalar& value, double& out) {
    switch (value.kind) {
        case ValueKind::Empty:
            out = 0;
            return std::nullopt;
        case ValueKind::Number:
        case ValueKind::Boolean:
            out = value.number;
            return std::nullopt;
        case ValueKind::Error:
            return value.error;
        case ValueKind::Text:
            if (const auto number = textNumber(value.text)) {
                out = *number;
                return std::nullopt;
            }
            return Error::Value;
    }
    return Error::Value;
}

std::optional<Error> toText(const Scalar& value, std::string& out) {
    switch (value.kind) {
        case ValueKind::Empty:
            out.clear();
            return std::nullopt;
        case ValueKind::Number:
            out = numberText(value.number);
            return std::nullopt;
        case ValueKind::Boolean:
            out = value.number != 0 ? "TRUE" : "FALSE";
            return std::nullopt;
        case ValueKind::Error:
            return value.error;
        case ValueKind::Text:
            out.assign(value.text);
            return std::nullopt;
    }
    return Error::Value;
}

// Text is tried as a number first, so "0" is false and "2" is true; only then do TRUE and FALSE
// count, in either case.
std::optional<Error> toBoolean(const Scalar& value, bool& out) {
    switch (value.kind) {
        case ValueKind::Empty:
            out = false;
            return std::nullopt;
        case ValueKind::Number:
        case ValueKind::Boolean:
            out = value.number != 0;
            return std::nullopt;
        case ValueKind::Error:
            return value.error;
        case ValueKind::Text: {
            if (const auto number = textNumber(value.text)) {
                out = *number != 0;
                return std::nullopt;
            }
            const std::string folded = foldCase(value.text);
            if (folded != "true" && folded != "false") return Error::Value;
            out = folded == "true";
            return std::nullopt;
        }
    }
    return Error::Value;
}

std::optional<Error> toInteger(const Scalar& value, double& out) {
    if (const auto failure = toNumber(value, out)) return failure;
    // Cuts toward zero, so -2.5 becomes -2, not -3. The result stays a double, which avoids
    // overflowing an integer type.
    out = std::trunc(out);
    return std::nullopt;
}

Scalar numberResult(double value) {
    if (const auto number = finite(value)) return Scalar::ofNumber(*number);
    return Scalar::ofError(Error::Num);
}

namespace {
// The order between kinds: numbers before texts before booleans, with the remaining kinds last.
int kindRank(ValueKind kind) {
    switch (kind) {
        case ValueKind::Number:
            return 0;
        case ValueKind::Text:
            return 1;
        case ValueKind::Boolean:
            return 2;
        default:
            return 3;
    }
}
}  // namespace

// Returns -1, 0 or 1 for values of different kinds by rank alone: the number 5 is less than the
// text "3", with no conversion.
int compareScalars(const Scalar& a, const Scalar& b) {
    Scalar x = a, y = b;
    // An empty value takes the other's kind: 0, "" or FALSE.
    if (x.kind == ValueKind::Empty && y.kind == ValueKind::Empty) return 0;
    // Only the kind is given, so the number or text keeps its default. An empty value against -1
    // becomes the number 0 and compares greater.
    if (x.kind == ValueKind::Empty) x = {y.kind == ValueKind::Text ? ValueKind::Text : y.kind};
    if (y.kind == ValueKind::Empty) y = {x.kind == ValueKind::Text ? ValueKind::Text : x.kind};
    const int rankX = kindRank(x.kind), rankY = kindRank(y.kind);
    if (rankX != rankY) return rankX < rankY ? -1 : 1;
    if (x.kind == ValueKind::Text) return compareText(x.text, y.text);
    return x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
}

// Stricter than compareScalars: an empty value does not match 0 or "" here, and two errors do not
// match.
bool sameKindForLookup(const Scalar& a, const Scalar& b) {
    return a.kind == b.kind && a.kind != ValueKind::Error;
}

// The leading letter keeps the kinds apart, so 1, "1" and TRUE have three different keys. An empty
// string means the value cannot be looked up.
std::string lookupKey(const Scalar& value) {
    switch (value.kind) {
        case ValueKind::Number: {
            // Numbers that round alike share a key. Adding 0.0 turns -0.0 into 0.0; the two are
            // equal but differ in their bytes, which are what the key holds.
            const double clean = roundToSignificant(value.number) + 0.0;
            // Sized for the letter and the raw bytes of the double; the copy overwrites all but
            // the first 'n'. The bytes may include zeros, so the key must be used with its length.
            std::string key(1 + sizeof clean, 'n');
            std::memcpy(key.data() + 1, &clean, sizeof clean);
            return key;
        }
        case ValueKind::Text:
            return "t" + foldCase(value.text);
        case ValueKind::Boolean:
            return value.number != 0 ? "b1" : "b0";
        default:
            return {};
    }
}

}  // namespace xlsx::formula::detail
