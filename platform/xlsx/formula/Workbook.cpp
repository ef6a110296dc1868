// The workbook model as fed, and the driver of evaluation: formula cells are computed on demand,
// each after the cells it reads, with a stack of its own so that a long chain of dependent
// formulas needs no deep recursion.
#include "platform/xlsx/formula/Workbook.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/xlsx/formula/Evaluation.h"
#include "platform/xlsx/formula/Model.h"
#include "platform/xlsx/formula/Numbers.h"

namespace xlsx::formula {
namespace detail {
namespace {

// Stores the cells, formulas, names and texts fed through Workbook's setters, then computes
// formula cells when they are asked for. The first evaluation or question about a formula calls
// freeze(), which sorts and indexes the cells and sets the work budget; feeding after that throws.
// evaluate() finds the cell by binary search and hands its formula to compute(), which calls
// attempt() and puts the formulas still missing on its own stack. Values and failures stay in the
// FormulaCell, so later calls reuse them.
constexpr std::size_t kTextBlock = 64 * 1024;
// Cells that array formulas' ranges add to a workbook, all together.
constexpr std::size_t kMaxArrayRangeCells = std::size_t{1} << 20;
// Formula cells on the stack of evaluation at once, waiting or about to be computed: 64 MB.
constexpr std::size_t kMaxStack = std::size_t{1} << 24;

// Row first, then column. Sorting and the binary search in Sheet::find share this order and must
// change together.
bool before(const CellEntry& a, const CellEntry& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

// Decides whether addressText() may write the name without quotes. A leading digit or a character
// such as a space asks for quotes; UTF-8 bytes do not.
bool plainSheetName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
    });
}

std::string cellName(std::uint32_t row, std::uint32_t column) {
    std::string letters;
    // Column 28 gives 27 % 26 = 1, 'B', then 27 / 26 = 1, 'A': "AB".
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters + std::to_string(row);
}

}  // namespace

// The parser compares these codes with upper-cased text, so they must stay in capitals.
std::string_view errorCode(Error error) noexcept {
    switch (error) {
        case Error::Null:
            return "#NULL!";
        case Error::Div0:
            return "#DIV/0!";
        case Error::Value:
            return "#VALUE!";
        case Error::Ref:
            return "#REF!";
        case Error::Name:
            return "#NAME?";
        case Error::Num:
            return "#NUM!";
        case Error::NA:
            return "#N/A";
    }
    return "#N/A";
}

// Compares exactly, so a code in lower case is not recognized; toScalar() then takes #N/A.
std::optional<Error> parseErrorCode(std::string_view code) noexcept {
    for (Error error :
         {Error::Null, Error::Div0, Error::Value, Error::Ref, Error::Name, Error::Num, Error::NA})
        if (errorCode(error) == code) return error;
    return std::nullopt;
}

// Returns a view of a copy. The blocks are separate heap arrays that do not move when blocks_
// grows, so earlier views stay valid.
std::string_view TextStore::keep(std::string_view text) {
    bytes_ += text.size();
    if (text.empty()) return {};
    // Over 16384 bytes a text gets a block of its own. current_ is left alone, so later small
    // texts still fill the shared block.
    if (text.size() > kTextBlock / 4) {
        blocks_.push_back(std::make_unique<char[]>(text.size()));
        std::memcpy(blocks_.back().get(), text.data(), text.size());
        return {blocks_.back().get(), text.size()};
    }
    // What is left of the old block is given up; it is less than this text needs, so under 16 KB.
    if (capacity_ - used_ < text.size()) {
        blocks_.push_back(std::make_unique<char[]>(kTextBlock));
        used_ = 0;
        capacity_ = kTextBlock;
        current_ = blocks_.back().get();
    }
    char* at = current_ + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

CellEntry CellEntry::at(std::uint32_t row, std::uint32_t column, CellKind kind,
                        std::uint32_t formula) {
    CellEntry entry;
    entry.row = row;
    entry.column = static_cast<std::uint16_t>(column);
    entry.kind = kind;
    entry.formula = formula;
    return entry;
}

// lengthOrError holds a text's length or an error's number, depending on valueKind. A text comes
// back as a view, not a copy.
Scalar CellEntry::value() const {
    switch (valueKind) {
        case ValueKind::Empty:
            return {};
        case ValueKind::Number:
            return Scalar::ofNumber(payload.number);
        case ValueKind::Boolean:
            return Scalar::ofBoolean(payload.number != 0);
        case ValueKind::Text:
            return Scalar::ofText({payload.text, lengthOrError});
        case ValueKind::Error:
            return Scalar::ofError(static_cast<Error>(lengthOrError));
    }
    return {};
}

// Keeps just a text's pointer and length, so its characters must outlive the entry; addCell()
// passes texts that toScalar() has put into the store.
void CellEntry::store(const Scalar& value) {
    valueKind = value.kind;
    switch (value.kind) {
        case ValueKind::Text:
            payload.text = value.text.data();
            lengthOrError = static_cast<std::uint32_t>(value.text.size());
            break;
        case ValueKind::Error:
            lengthOrError = static_cast<std::uint32_t>(value.error);
            break;
        default:
            payload.number = value.number;
            break;
    }
}

// A wider or reordered field can add padding; the build stops here if the entry's size changes.
static_assert(sizeof(CellEntry) == 24);

// Needs the cells sorted by before(). The pointer is good until the vector changes, and null means
// that the cell has no entry.
const CellEntry* Sheet::find(std::uint32_t row, std::uint32_t column) const {
    const CellEntry key = CellEntry::at(row, column, CellKind::Constant);
    const auto at = std::lower_bound(cells.begin(), cells.end(), key, before);
    // lower_bound may land on another cell. Comparing with the caller's column also catches one
    // too large for the entry's 16 bits: 65537 becomes 1 in the key, but does not equal the 1
    // found.
    if (at == cells.end() || at->row != row || at->column != column) return nullptr;
    return &*at;
}

std::optional<std::uint32_t> Model::findSheet(std::string_view name) const {
    for (std::uint32_t i = 0; i < sheets.size(); ++i)
        if (compareText(sheets[i].name, name) == 0) return i;
    return std::nullopt;
}

std::optional<std::uint32_t> Model::findLocalName(std::string_view name,
                                                  std::uint32_t sheet) const {
    // A global name has no scope and so does not match a sheet's number. Of two equal local names
    // the one defined first wins.
    for (std::uint32_t i = 0; i < names.size(); ++i)
        if (names[i].scope == sheet && compareText(names[i].name, name) == 0) return i;
    return std::nullopt;
}

std::optional<std::uint32_t> Model::findName(std::string_view name, std::uint32_t sheet) const {
    if (const auto local = findLocalName(name, sheet)) return local;
    for (std::uint32_t i = 0; i < names.size(); ++i)
        if (!names[i].scope && compareText(names[i].name, name) == 0) return i;
    return std::nullopt;
}

// The result reads as a formula would write it: row 2, column 3 of a sheet called Year's end gives
// 'Year''s end'!C2.
std::string Model::addressText(const CellAddress& at) const {
    const std::string& name = sheets[at.sheet].name;
    std::string sheet = name;
    if (!plainSheetName(name)) {
        sheet = "'";
        for (char c : name) sheet += c == '\'' ? std::string("''") : std::string(1, c);
        sheet += "'";
    }
    return sheet + "!" + cellName(at.row, at.column);
}

namespace {

void sortCells(Sheet& sheet) {
    // Stable: of a cell given twice, the last stays. A reader feeds them in order already.
    if (!std::is_sorted(sheet.cells.begin(), sheet.cells.end(), before))
        std::stable_sort(sheet.cells.begin(), sheet.cells.end(), before);
    // A later duplicate overwrites the entry kept before it. If that was a formula, its
    // FormulaCell stays in the model with no entry pointing to it.
    std::vector<CellEntry> unique;
    unique.reserve(sheet.cells.size());
    for (const CellEntry& cell : sheet.cells) {
        if (!unique.empty() && unique.back().row == cell.row && unique.back().column == cell.column)
            unique.back() = cell;
        else
            unique.push_back(cell);
    }
    sheet.cells = std::move(unique);
}

// A counting sort by column. Column c's cells are listed in byColumn from columnStart[c] up to
// columnStart[c + 1], in row order because the cells are sorted. For A1, C1, A2 the starts of
// columns 1 to 4 are 0, 2, 2, 3 and byColumn is 0, 2, 1.
void indexColumns(Sheet& sheet) {
    sheet.columnStart.assign(kMaxColumn + 2, 0);
    // Counted one place further on, so that the running sum leaves column c's start at index c.
    for (const CellEntry& cell : sheet.cells) ++sheet.columnStart[cell.column + 1];
    for (std::uint32_t c = 1; c <= kMaxColumn + 1; ++c) {
        // Must precede the sum: until then columnStart[c + 1] is column c's own count, afterwards
        // it includes the columns before.
        if (c <= kMaxColumn && sheet.columnStart[c + 1] > 0) sheet.presentColumns.push_back(c);
        if (c <= kMaxColumn) sheet.columnStart[c + 1] += sheet.columnStart[c];
    }
    sheet.byColumn.resize(sheet.cells.size());
    // A copy serves as the write positions, because columnStart must keep the starts.
    std::vector<std::uint32_t> next(sheet.columnStart.begin(), sheet.columnStart.end());
    for (std::uint32_t i = 0; i < sheet.cells.size(); ++i)
        sheet.byColumn[next[sheet.cells[i].column]++] = i;
}

// Done keeps compute() from trying the formula again. kept needs both the option and a stored
// result at the formula's own cell.
void fail(Model& model, FormulaCell& formula, Failure failure) {
    formula.failure = std::make_unique<Failure>(std::move(failure));
    formula.kept = model.options.keepStoredResults && formula.stored.has_value();
    formula.state = State::Done;
}

// Every cell of an array formula's range reads the formula's array.
void spreadArrays(Model& model, std::uint32_t sheetIndex) {
    Sheet& sheet = model.sheets[sheetIndex];
    std::size_t added = 0;
    // New entries wait here, because adding them during the loop would break the order that
    // Sheet::find needs.
    std::vector<CellEntry> extra;
    for (std::uint32_t f = 0; f < model.formulas.size(); ++f) {
        FormulaCell& formula = model.formulas[f];
        if (formula.kind != FormulaKind::Array || formula.at.sheet != sheetIndex) continue;
        const CellEntry* anchor = sheet.find(formula.at.row, formula.at.column);
        // A formula whose cell was given again later no longer owns the entry there, and spreads
        // nothing.
        if (!anchor || anchor->kind != CellKind::ArrayMember || anchor->formula != f) continue;
        // An end before the formula's own cell is raised to it, so the range has at least one cell
        // and the subtractions below cannot wrap.
        const std::uint32_t lastRow = std::max(formula.lastRow, formula.at.row);
        const std::uint32_t lastColumn = std::max(formula.lastColumn, formula.at.column);
        const std::size_t cells =
            std::size_t{lastRow - formula.at.row + 1} * (lastColumn - formula.at.column + 1);
        // Cells already present count too. One full column, 1048576 cells, just fits; a further
        // array formula on the same sheet then fails.
        if (added + cells > kMaxArrayRangeCells) {
            fail(model, formula, {Reason::Unsupported, "an array formula over too large a range"});
            continue;
        }
        added += cells;
        for (std::uint32_t row = formula.at.row; row <= lastRow; ++row) {
            for (std::uint32_t column = formula.at.column; column <= lastColumn; ++column) {
                // The const_cast is used to change kind and formula, which before() does not look
                // at, so the order holds.
                auto* entry = const_cast<CellEntry*>(sheet.find(row, column));
                if (!entry) {
                    extra.push_back(CellEntry::at(row, column, CellKind::ArrayMember, f));
                } else if (entry->kind == CellKind::Constant) {
                    // The constant's value stays in the entry, where evaluate() can still show it
                    // as the stored one. Cells with another formula are left alone.
                    entry->kind = CellKind::ArrayMember;
                    entry->formula = f;
                }
            }
        }
    }
    if (extra.empty()) return;
    sheet.cells.insert(sheet.cells.end(), extra.begin(), extra.end());
    std::sort(sheet.cells.begin(), sheet.cells.end(), before);
}

// Parses on first use and keeps the program. Its callers run after freeze(), so sheets and names
// fed later than the formula are known by then.
const Program& programOf(Model& model, FormulaCell& formula, CellAddress& written) {
    written = formula.at;
    if (formula.kind == FormulaKind::Shared) {
        SharedGroup& group = model.groups[formula.group];
        if (!group.program) {
            group.program = std::make_unique<Program>();
            if (group.anchor) {
                *group.program =
                    parseFormula(group.text, group.anchor->sheet, model, model.options.limits);
            } else {
                group.program->problem =
                    Problem{Reason::Unparsable, "a shared formula without its text"};
            }
        }
        // Relative references count from the cell the text was written for. With A1 written in B1,
        // the member in B3 is two rows down and reads A3.
        if (group.anchor) written = *group.anchor;
        return *group.program;
    }
    if (!formula.ownProgram)
        formula.ownProgram = std::make_unique<Program>(
            parseFormula(formula.text, formula.at.sheet, model, model.options.limits));
    return *formula.ownProgram;
}

// The part of an array formula's result that its range shows: a single-cell formula over a
// whole column keeps one element, not a million.
ArrayPtr trimmedToRange(ArrayPtr array, const FormulaCell& formula) {
    const std::uint32_t rows = std::max(formula.lastRow, formula.at.row) - formula.at.row + 1;
    const std::uint32_t columns =
        std::max(formula.lastColumn, formula.at.column) - formula.at.column + 1;
    // A result within the range is shared, not copied, and short sides are not padded: 5 rows by 1
    // column in a range of 2 by 3 becomes 2 by 1.
    if (array->rows <= rows && array->columns <= columns) return array;
    auto part = std::make_shared<Array>();
    part->rows = std::min(array->rows, rows);
    part->columns = std::min(array->columns, columns);
    part->cells.reserve(std::size_t{part->rows} * part->columns);
    for (std::uint32_t r = 0; r < part->rows; ++r)
        for (std::uint32_t c = 0; c < part->columns; ++c) part->cells.push_back(array->at(r, c));
    return part;
}

// One attempt at a formula: done (a value or a failure), or the formula cells it must wait for.
std::vector<std::uint32_t> attempt(Model& model, std::uint32_t index) {
    // Each attempt evaluates the formula from its start. A list that is not empty leaves the state
    // at Running, for compute() to try again; an empty one means that the state is Done.
    FormulaCell& formula = model.formulas[index];
    CellAddress written;
    const Program& program = programOf(model, formula, written);
    if (program.problem) {
        fail(model, formula, {program.problem->reason, program.problem->detail, ""});
        return {};
    }
    if (model.workExceeded) {
        fail(model, formula, {Reason::WorkExceeded, "", ""});
        return {};
    }
    const bool array = formula.kind == FormulaKind::Array;
    Evaluation evaluation(model, formula.at, written, array);
    try {
        const Operand result = evaluation.run(program);
        if (array) {
            ArrayPtr values = evaluation.array(result);
            // Asked after the conversion to values and before anything is stored, so a result made
            // with cells missing is not kept.
            if (!evaluation.missing().empty()) return evaluation.missing();
            formula.array = trimmedToRange(std::move(values), formula);
            formula.value = arrayElement(formula, formula.at.row, formula.at.column);
        } else {
            Scalar value = evaluation.scalar(result);
            if (!evaluation.missing().empty()) return evaluation.missing();
            // A formula that reads an empty cell shows 0.
            formula.value = value.kind == ValueKind::Empty ? Scalar::ofNumber(0) : value;
        }
        formula.state = State::Done;
    } catch (EvaluationFailure& caught) {
        // A failure met while cells are missing may be due to their absence, so they are computed
        // first and the formula tried again. Exceeded work is final.
        if (caught.failure.reason != Reason::WorkExceeded && !evaluation.missing().empty())
            return evaluation.missing();
        fail(model, formula, std::move(caught.failure));
    }
    return {};
}

// Computes a formula cell and, first, every formula cell it reads, depth first on a stack of
// its own. A cell found among those waiting for it closes a cycle.
void compute(Model& model, std::uint32_t start) {
    // Say A1 needs B1 and C1, and B1 needs C1. The stack grows to A1, C1, B1, C1; the upper C1 and
    // B1 finish, the lower C1 is dropped as done, and A1 is tried again.
    std::vector<std::uint32_t> stack{start};
    // Counts the Running formulas, which is the chain's depth and not the stack's size, where a
    // formula can appear more than once. Entries dropped as already done were counted out when
    // they finished.
    std::size_t waiting = 0;
    while (!stack.empty()) {
        const std::uint32_t index = stack.back();
        FormulaCell& formula = model.formulas[index];
        if (formula.state == State::Done) {
            stack.pop_back();
            continue;
        }
        if (formula.state == State::Waiting) {
            formula.state = State::Running;
            if (++waiting > model.options.limits.maxDependencyDepth)
                fail(model, formula, {Reason::DepthExceeded, "a chain of dependent formulas", ""});
        }
        std::vector<std::uint32_t> needed;
        // Skipped when the depth check has just failed the formula, which then leaves by the
        // common exit below.
        if (formula.state == State::Running) needed = attempt(model, index);
        bool cycle = false;
        // Running formulas are the ones on the current chain, so needing one of them, or itself,
        // closes a cycle. One merely on the stack is still Waiting and does not count.
        for (std::uint32_t other : needed)
            cycle = cycle || model.formulas[other].state == State::Running;
        if (cycle) fail(model, formula, {Reason::Cycle, "", ""});
        if (formula.state == State::Done) {
            --waiting;
            stack.pop_back();
            continue;
        }
        // A column of formulas that each read every one above puts the same cells on the stack
        // again and again: the stack's size is bounded as the chain's depth is.
        if (stack.size() + needed.size() > kMaxStack) {
            fail(model, formula,
                 {Reason::DepthExceeded, "too many formulas waiting on each other"});
            --waiting;
            stack.pop_back();
            continue;
        }
        // Reversed, so that the first formula needed ends up on top. This one stays below and is
        // tried again after them.
        stack.insert(stack.end(), needed.rbegin(), needed.rend());
    }
}

Scalar toScalar(Model& model, const Value& value) {
    switch (value.kind) {
        case ValueKind::Empty:
            return {};
        case ValueKind::Number:
            return numberResult(value.number);
        case ValueKind::Boolean:
            return Scalar::ofBoolean(value.number != 0);
        case ValueKind::Text:
            // The scalar is a view, so the text is copied into the store to outlive the caller's
            // value.
            return Scalar::ofText(model.texts.keep(value.text));
        case ValueKind::Error:
            return Scalar::ofError(parseErrorCode(value.text).value_or(Error::NA));
    }
    return {};
}

Value toValue(const Scalar& scalar) {
    switch (scalar.kind) {
        case ValueKind::Empty:
            return {};
        case ValueKind::Number:
            return Value::makeNumber(scalar.number);
        case ValueKind::Boolean:
            return Value::makeBoolean(scalar.number != 0);
        case ValueKind::Text:
            return Value::makeText(scalar.text);
        case ValueKind::Error:
            return Value::makeError(errorCode(scalar.error));
    }
    return {};
}

}  // namespace

void Model::freeze() {
    if (frozen) return;
    frozen = true;
    std::uint64_t cells = 0;
    for (std::uint32_t s = 0; s < sheets.size(); ++s) {
        // The order matters: spreadArrays() looks cells up and needs them sorted, and
        // indexColumns() must see the cells it adds.
        sortCells(sheets[s]);
        spreadArrays(*this, s);
        indexColumns(sheets[s]);
        cells += sheets[s].cells.size();
    }
    // With 1000 cells and 4000 bytes of formula text this is 4194304 + 256 * (1000 + 1000) =
    // 4706304, unless maxWork is lower.
    const std::uint64_t proportional =
        (std::uint64_t{1} << 22) + 256 * (cells + formulaTextBytes / 4);
    workBudget = std::min(options.limits.maxWork, proportional);
}

}  // namespace detail

using detail::CellEntry;
using detail::CellKind;
using detail::FormulaCell;
using detail::FormulaKind;

Workbook::Workbook(Options options) : model_(std::make_unique<detail::Model>()) {
    model_->options = options;
}
// Defaulted here because deleting the model needs its complete type.
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

namespace {
// The setters call this before changing anything, so a throw leaves the model as it was. Sheets
// count from 0, rows and columns from 1.
void checkFeeding(const detail::Model& model, std::optional<CellAddress> at = {}) {
    if (model.frozen) throw std::logic_error("the workbook was fed after its first evaluation");
    if (at && (at->sheet >= model.sheets.size() || at->row < 1 || at->row > detail::kMaxRow ||
               at->column < 1 || at->column > detail::kMaxColumn))
        throw std::out_of_range("no such cell: sheet " + std::to_string(at->sheet) + " row " +
                                std::to_string(at->row) + " column " + std::to_string(at->column));
}

// Cells refer to a formula by this index, since the vector may move its elements as it grows.
std::uint32_t addFormula(detail::Model& model, FormulaCell formula) {
    model.formulas.push_back(std::move(formula));
    return static_cast<std::uint32_t>(model.formulas.size() - 1);
}

void addCell(detail::Model& model, CellAddress at, CellKind kind, std::uint32_t formula,
             const std::optional<Value>& stored) {
    CellEntry entry = CellEntry::at(at.row, at.column, kind, formula);
    if (stored) entry.store(detail::toScalar(model, *stored));
    model.sheets[at.sheet].cells.push_back(entry);
    // The stored result is kept twice: in the entry for evaluate() to show, and in the formula for
    // fail() to set kept.
    if (kind != CellKind::Constant && entry.hasStored())
        model.formulas[formula].stored = entry.value();
}
}  // namespace

std::uint32_t Workbook::addSheet(std::string_view name) {
    checkFeeding(*model_);
    // Compared as in lookups, so two sheets cannot answer to the same name.
    if (model_->findSheet(name))
        throw std::invalid_argument("a second sheet named " + std::string(name));
    model_->sheets.emplace_back();
    model_->sheets.back().name = std::string(name);
    return static_cast<std::uint32_t>(model_->sheets.size() - 1);
}

std::optional<std::uint32_t> Workbook::findSheet(std::string_view name) const {
    return model_->findSheet(name);
}

void Workbook::setValue(CellAddress at, const Value& value) {
    checkFeeding(*model_, at);
    addCell(*model_, at, CellKind::Constant, 0, value);
}

void Workbook::setFormula(CellAddress at, std::string_view text, std::optional<Value> stored) {
    checkFeeding(*model_, at);
    FormulaCell formula;
    formula.at = at;
    formula.text = model_->texts.keep(text);
    model_->formulaTextBytes += text.size();
    addCell(*model_, at, CellKind::Formula, addFormula(*model_, std::move(formula)), stored);
}

void Workbook::setSharedFormula(CellAddress at, std::uint32_t sharedIndex, std::string_view text,
                                std::optional<Value> stored) {
    checkFeeding(*model_, at);
    // The new group's number is the size before it is appended, which is the place it then takes.
    // Members may come before the cell with the text, because the group is parsed after feeding.
    auto [group, added] = model_->groupOf.try_emplace(
        {at.sheet, sharedIndex}, static_cast<std::uint32_t>(model_->groups.size()));
    if (added) model_->groups.emplace_back();
    detail::SharedGroup& shared = model_->groups[group->second];
    // A second cell of the group that carries text of its own computes that text.
    if (!text.empty() && shared.anchor) {
        setFormula(at, text, stored);
        return;
    }
    if (!text.empty()) {
        shared.anchor = at;
        shared.text = model_->texts.keep(text);
        model_->formulaTextBytes += text.size();
    }
    FormulaCell formula;
    formula.at = at;
    formula.kind = FormulaKind::Shared;
    formula.group = group->second;
    addCell(*model_, at, CellKind::Formula, addFormula(*model_, std::move(formula)), stored);
}

void Workbook::setArrayFormula(CellAddress at, std::uint32_t lastRow, std::uint32_t lastColumn,
                               std::string_view text, std::optional<Value> stored) {
    checkFeeding(*model_, at);
    FormulaCell formula;
    formula.at = at;
    formula.kind = FormulaKind::Array;
    formula.text = model_->texts.keep(text);
    model_->formulaTextBytes += text.size();
    // An end beyond the sheet is cut to its edge.
    formula.lastRow = std::min(lastRow, detail::kMaxRow);
    formula.lastColumn = std::min(lastColumn, detail::kMaxColumn);
    // The formula's own cell is a member too; spreadArrays() looks for that kind to find the
    // anchor.
    addCell(*model_, at, CellKind::ArrayMember, addFormula(*model_, std::move(formula)), stored);
}

void Workbook::defineName(std::string_view name, std::optional<std::uint32_t> scopeSheet,
                          std::string_view text) {
    checkFeeding(*model_);
    detail::DefinedName defined;
    defined.name = std::string(name);
    defined.scope = scopeSheet;
    defined.text = model_->texts.keep(text);
    // Names add to the work budget as formulas do.
    model_->formulaTextBytes += text.size();
    model_->names.push_back(std::move(defined));
}

bool Workbook::isFormula(CellAddress at) const {
    // Freezes although the method is const, as the model behind the pointer is what changes.
    // Asking before feeding is finished makes the next setter throw.
    if (!model_->frozen) model_->freeze();
    if (at.sheet >= model_->sheets.size()) return false;
    const CellEntry* entry = model_->sheets[at.sheet].find(at.row, at.column);
    return entry && entry->kind != CellKind::Constant;
}

std::string Workbook::formulaText(CellAddress at) const {
    if (!model_->frozen) model_->freeze();
    if (at.sheet >= model_->sheets.size()) return {};
    const CellEntry* entry = model_->sheets[at.sheet].find(at.row, at.column);
    if (!entry || entry->kind == CellKind::Constant) return {};
    FormulaCell& formula = model_->formulas[entry->formula];
    if (formula.kind != FormulaKind::Shared) return std::string(formula.text);
    CellAddress written;
    const detail::Program& program = detail::programOf(*model_, formula, written);
    const detail::SharedGroup& group = model_->groups[formula.group];
    // A text that failed to parse has no recorded references to move, so it is returned as the
    // anchor has it.
    if (program.problem) return std::string(group.text);
    // For an anchor in B2 and a cell in D5 the text moves by 3 rows and 2 columns, and A1 reads
    // C4. The offsets are signed, as a member may lie above or left of its anchor.
    return detail::movedFormulaText(group.text, program,
                                    std::int64_t{at.row} - std::int64_t{written.row},
                                    std::int64_t{at.column} - std::int64_t{written.column});
}

CellResult Workbook::evaluate(CellAddress at) {
    model_->freeze();
    if (at.sheet >= model_->sheets.size()) return {};
    const CellEntry* entry = model_->sheets[at.sheet].find(at.row, at.column);
    if (!entry) return {};
    if (entry->kind == CellKind::Constant) return {.value = detail::toValue(entry->value())};
    // Returns at once for a formula that is already done, failed ones included.
    detail::compute(*model_, entry->formula);
    const FormulaCell& formula = model_->formulas[entry->formula];
    if (!formula.failure) {
        const detail::Scalar value = entry->kind == CellKind::ArrayMember
                                         ? detail::arrayElement(formula, at.row, at.column)
                                         : formula.value;
        return {.value = detail::toValue(value)};
    }
    CellResult result{.outcome = Outcome::Uncomputable,
                      .reason = formula.failure->reason,
                      .detail = formula.failure->detail,
                      .origin = formula.failure->origin};
    // kept speaks for the formula's own cell, hasStored() for this one: a member of an array's
    // range without a stored value stays Uncomputable.
    if (formula.kept && entry->hasStored()) {
        result.outcome = Outcome::KeptStored;
        result.value = detail::toValue(entry->value());
    }
    return result;
}

std::string describeReason(const CellResult& result) {
    // A kept stored value is still explained, because its formula was not computed.
    if (result.outcome == Outcome::Computed) return {};
    std::string why;
    switch (result.reason) {
        case Reason::None:
            break;
        case Reason::UnknownFunction:
            why = "the function " + result.detail + " is not calculated here";
            break;
        case Reason::VolatileFunction:
            why = "the function " + result.detail + " gives a new value on every calculation";
            break;
        case Reason::ExternalReference:
            why = "the formula refers to another workbook (" + result.detail + ")";
            break;
        case Reason::Cycle:
            why = "the formula depends on its own result";
            break;
        case Reason::DepthExceeded:
            why = "the formula goes deeper than the limit (" + result.detail + ")";
            break;
        case Reason::WorkExceeded:
            why = "the workbook's formulas take more work than the limit";
            break;
        case Reason::Unparsable:
            why = "the formula cannot be read (" + result.detail + ")";
            break;
        case Reason::Unsupported:
            why = "the formula uses " + result.detail + ", which is not calculated here";
            break;
    }
    // The origin goes in front, as in "it depends on Sheet1!B2: the formula depends on its own
    // result".
    if (!result.origin.empty()) why = "it depends on " + result.origin + ": " + why;
    return why;
}

}  // namespace xlsx::formula
