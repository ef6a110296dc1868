// The first worksheet's formulas computed by the formula engine, from the cells of the sheets they
// reach: those sheets are read only when a formula of a sheet read before names them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/xlsx/SheetCells.h"
#include "platform/xlsx/Zip.h"
#include "platform/xlsx/formula/Workbook.h"

namespace xlsx::detail {
namespace {

namespace fx = xlsx::formula;

// Gives the formula engine the first worksheet and the sheets that can be reached from it by the
// sheet names in formulas and defined names, then replaces the values of the first worksheet's
// formula cells with what the engine makes of them. Sheets wait in a queue, and reading one may
// add more to it. Computing starts only when the queue is empty, since a result may depend on a
// cell of any sheet fed before. Computed texts go to the end of the first worksheet's arena, where
// the cells point to them by offset and length.
std::string_view spanText(const std::string& arena, TextSpan span) {
    // The view points into the arena and holds only until the arena grows; the span itself stays
    // good, being an offset and a length.
    return std::string_view(arena).substr(span.offset, span.length);
}

// A cell's value as the formulas see it: a date or currency amount is the number the file has.
std::optional<fx::Value> engineValue(const StoredCell& cell, const std::string& arena) {
    switch (cell.kind) {
        case ValueKind::Number:
        case ValueKind::Date:
        case ValueKind::Currency:
            return fx::Value::makeNumber(cell.number);
        case ValueKind::Boolean:
            return fx::Value::makeBoolean(cell.number != 0);
        case ValueKind::Text:
            return fx::Value::makeText(spanText(arena, cell.text));
        case ValueKind::Error:
            return fx::Value::makeError(spanText(arena, cell.text));
        case ValueKind::Unreadable:  // a date that is no date: what a formula makes of bad input
            return fx::Value::makeError("#VALUE!");
        // No value at all, so that feed leaves the cell unset in the engine instead of giving it
        // an empty text.
        case ValueKind::Empty:
            break;
    }
    return std::nullopt;
}

bool isName(unsigned char c) noexcept {
    // Bytes from 0x80 up belong to UTF-8 sequences, so a sheet name with accented or non-Latin
    // letters stays in one piece.
    return std::isalnum(c) || c == '_' || c == '.' || c == '\\' || c >= 0x80;
}

// Two numbers that show alike: equal to 15 significant digits.
bool showAlike(double a, double b) noexcept {
    // Also makes 0 and -0 alike, which would be written differently below.
    if (a == b) return true;
    char x[32], y[32];
    // 0.1 + 0.2 gives 0.30000000000000004, which at 15 digits is written "0.3", the same as 0.3.
    // The longest such text is well under 32 characters.
    auto [xEnd, xError] = std::to_chars(x, x + sizeof x, a, std::chars_format::general, 15);
    auto [yEnd, yError] = std::to_chars(y, y + sizeof y, b, std::chars_format::general, 15);
    return xError == std::errc() && yError == std::errc() &&
           std::string_view(x, xEnd - x) == std::string_view(y, yEnd - y);
}

bool isNumeric(ValueKind kind) noexcept {
    return kind == ValueKind::Number || kind == ValueKind::Date || kind == ValueKind::Currency;
}

// Serves a single run. It keeps references to the caller's sheet and workbook, so both must
// outlive it.
class Recalculation {
  public:
    Recalculation(SheetContents& first, WorkbookSheets& sheets)
        : first_(first),
          sheets_(sheets),
          engine_(fx::Options{.keepStoredResults = !sheets.context.recalculateOnOpen}) {}

    void run() {
        // Comes first: names, cells and the search for further sheets all refer to sheets by the
        // positions set up here.
        addSheets();
        for (const DefinedName& name : sheets_.workbook.definedNames) defineName(name);
        feed(static_cast<std::uint32_t>(sheets_.first), first_);
        // Marked by hand, as this sheet never passes through the queue; a formula that names its
        // own sheet would otherwise have it read again.
        read_[sheets_.first] = true;
        readNamedSheets(first_);
        // A formula may reach a sheet through a defined name alone, without the sheet's name in
        // its own text, so the texts of the names are searched too, used or not.
        for (const DefinedName& name : sheets_.workbook.definedNames) want(name.text);
        // Ends even when sheets name each other in a circle, because want queues a sheet at most
        // once.
        while (!waiting_.empty()) {
            const std::size_t sheet = waiting_.front();
            waiting_.pop_front();
            readOtherSheet(sheet);
        }
        computeFirstSheet();
    }

  private:
    void addSheets() {
        for (const std::string& name : sheets_.workbook.sheetNames) {
            try {
                // Sheets are added in the workbook's order because the same positions index read_
                // and sheets_.parts and are the sheet numbers given to the engine.
                engine_.addSheet(name);
            } catch (const std::invalid_argument&) {
                throw WorkbookError("two sheets of the workbook have the name \"" + name + "\"");
            }
        }
        read_.assign(sheets_.workbook.sheetNames.size(), false);
    }

    void defineName(const DefinedName& name) {
        std::optional<std::uint32_t> scope = name.localSheet;
        // A name local to a sheet that does not exist is left out: with three sheets, positions 0
        // to 2 are good and 3 is not.
        if (scope && *scope >= sheets_.workbook.sheetNames.size()) return;
        engine_.defineName(name.name, scope, name.text);
    }

    // Queues the sheets that `formula` names and that are not read yet.
    void want(std::string_view formula) {
        names_.clear();
        appendSheetNames(formula, names_);
        for (const std::string& name : names_) {
            const std::optional<std::uint32_t> sheet = engine_.findSheet(name);
            // Passed over are names that no sheet has, sheets already read or queued, and sheets
            // that are not worksheets, whose part is "".
            if (!sheet || read_[*sheet] || sheets_.parts[*sheet].empty()) continue;
            // Set on queueing, not on reading, so that a second formula naming the sheet before
            // its turn does not queue it twice.
            read_[*sheet] = true;
            waiting_.push_back(*sheet);
        }
    }

    // A cell that only joins a shared formula can have an empty text and then adds nothing; the
    // cell that carries the text names the sheets.
    void readNamedSheets(const SheetContents& contents) {
        for (const FormulaCell& formula : contents.formulas)
            want(spanText(contents.formulaText, formula.text));
    }

    // Another sheet's cells go to the engine and are let go: the engine keeps what it needs.
    void readOtherSheet(std::size_t sheet) {
        const std::string& part = sheets_.parts[sheet];
        SheetContext context = otherSheetContext();
        SheetReader reader(std::move(context), part);
        // The part goes to the reader chunk by chunk, so its XML is never held here as a whole.
        sheets_.archive.streamPart(part, sheets_.context.limits.maxSheetBytes,
                                   [&](std::string_view chunk) { reader.feed(chunk); });
        const std::shared_ptr<SheetContents> contents = reader.finish();
        // These totals must grow before the next sheet's context is made, which passes them on as
        // what the load has already used.
        cellsRead_ += contents->cells.size();
        textRead_ += contents->text->size() + contents->formulaText.size();
        formulasRead_ += contents->formulas.size();
        // The reader holds one sheet to this limit; here the sum over the sheets read through the
        // queue is held to it.
        if (formulasRead_ > sheets_.context.limits.maxFormulas)
            throw WorkbookError("the workbook holds more formulas than the limit");
        feed(static_cast<std::uint32_t>(sheet), *contents);
        readNamedSheets(*contents);
    }

    // The first sheet's shared strings serve every other: a copy of their text, within the
    // budget of the load's text.
    SheetContext otherSheetContext() {
        SheetContext context;
        context.formats = sheets_.context.formats;
        context.date1904 = sheets_.context.date1904;
        context.missingStrings = sheets_.context.missingStrings;
        context.limits = sheets_.context.limits;
        // The shared strings lie at the front of the first sheet's arena, before its inline texts,
        // so the furthest end of a span is where they stop. Spans {0, 5} and {5, 3} give 8, and
        // the first 8 bytes are copied; the spans fit the copy unchanged because it also starts at
        // 0.
        std::size_t end = 0;
        for (const TextSpan& span : first_.sharedStrings)
            end = std::max<std::size_t>(end, std::size_t{span.offset} + span.length);
        context.strings.text = first_.text->substr(0, end);
        context.strings.spans = first_.sharedStrings;
        context.cellsBefore = first_.cells.size() + cellsRead_;
        // The copy counts as text of its own. With 1000 bytes in the first arena, 800 of them
        // shared strings, 50 bytes of formulas and no other sheet read, this is 1000 + 50 + 0 +
        // 800 = 1850.
        context.textBefore = first_.text->size() + first_.formulaText.size() + textRead_ + end;
        if (context.textBefore > context.limits.maxTextBytes)
            throw WorkbookError("the worksheet holds more text than the limit");
        return context;
    }

    // Constants first, then formulas: a formula cell's stored result is its formula's, not a
    // constant of the cell.
    void feed(std::uint32_t sheet, const SheetContents& contents) {
        const std::string& arena = *contents.text;
        std::size_t formula = 0;
        for (const StoredCell& cell : contents.cells) {
            // The cells include those that have formulas, so the loop over the formulas has to
            // come second to settle what these addresses hold.
            if (auto value = engineValue(cell, arena))
                engine_.setValue({sheet, cell.row, cell.column}, *value);
        }
        for (const FormulaCell& cell : contents.formulas) {
            ++formula;
            const fx::CellAddress at{sheet, cell.row, cell.column};
            const std::string_view text = spanText(contents.formulaText, cell.text);
            std::optional<fx::Value> stored;
            // Left unset where the file saved no result, so the engine can tell that from a saved
            // one. The result's text lies in the same arena as that of the cells.
            if (cell.hasResult) stored = engineValue(cell.result, arena);
            switch (cell.kind) {
                case FormulaKind::Plain:
                    engine_.setFormula(at, text, stored);
                    break;
                case FormulaKind::Shared:
                    engine_.setSharedFormula(at, cell.sharedIndex, text, stored);
                    break;
                case FormulaKind::Array:
                    // The range runs from this cell to the last row and column, both included.
                    engine_.setArrayFormula(at, cell.lastRow, cell.lastColumn, text, stored);
                    break;
            }
        }
    }

    void computeFirstSheet() {
        for (const FormulaCell& formula : first_.formulas) {
            compute(formula, formula.row, formula.column);
            if (formula.kind != FormulaKind::Array) continue;
            // For an array formula over C2:C4, C2 is computed above and C3 and C4 here. The reader
            // never puts the far corner before the formula's own cell, so the bounds are in order.
            for (std::uint32_t row = formula.row; row <= formula.lastRow; ++row)
                for (std::uint32_t column = formula.column; column <= formula.lastColumn; ++column)
                    if (row != formula.row || column != formula.column)
                        compute(formula, row, column);
        }
        // Added cells are kept apart until now because findCell needs first_.cells in order
        // throughout the loop above; one sort at the end restores it.
        if (added_.empty()) return;
        for (const auto& [key, cell] : added_) first_.cells.push_back(cell);
        sortCells(first_.cells);
    }

    // One cell of a formula: the computed value replaces what the file keeps.
    void compute(const FormulaCell& formula, std::uint32_t row, std::uint32_t column) {
        FormulaSummary& summary = first_.summary;
        // Counts cells, not formulas as written: an array formula over three cells adds 3.
        ++summary.formulas;
        const fx::CellResult result =
            engine_.evaluate({static_cast<std::uint32_t>(sheets_.first), row, column});
        const bool member = row != formula.row || column != formula.column;
        StoredCell* cell = findCell(first_.cells, row, column);
        if (cell == nullptr) cell = addCell(row, column);
        // Other cells of an array's range have no formula record of their own, so the cell itself
        // tells whether the file had a value; one made by addCell is Empty and has none. The
        // formula's own cell cannot be asked that way, as the reader has already made it
        // Unreadable where no result was saved.
        const bool hasResult = member ? cell->kind != ValueKind::Empty : formula.hasResult;
        const std::string reference = cellReference(row, column);
        switch (result.outcome) {
            case fx::Outcome::Computed: {
                // Copied before it is overwritten. Its text span can still be read afterwards,
                // since the arena only grows at its end.
                const StoredCell before = *cell;
                setComputed(*cell, result.value, formula.format);
                // Only a missing or visibly different result counts, though the new value is
                // stored either way. The counter moves only when the left side holds, and the
                // first time it does, the cell's reference is noted.
                if ((!hasResult || !sameValue(before, *cell)) && summary.recalculated++ == 0)
                    summary.firstRecalculated = reference;
                break;
            }
            case fx::Outcome::KeptStored:
                // The cell keeps the value from the file; every such cell is counted, but only the
                // first gives its place and reason.
                if (summary.notRecalculated++ == 0) {
                    summary.firstNotRecalculated = reference;
                    summary.whyNotRecalculated = why(result);
                }
                break;
            case fx::Outcome::Uncomputable:
                cell->kind = ValueKind::Unreadable;
                cell->flags = 0;
                // The reason takes the place of the cell's text, and each such cell adds its own
                // copy to the arena and so to the text budget.
                cell->text = keep(why(result));
                break;
        }
    }

    // A cell of an array formula's range that the file leaves out; it joins the cells, in their
    // order, when all are computed.
    StoredCell* addCell(std::uint32_t row, std::uint32_t column) {
        // Where two array ranges cover the same left-out cell, the second finds the first one's
        // entry, which is neither reset nor counted again.
        auto [it, isNew] = added_.try_emplace(cellKey(row, column));
        if (isNew) {
            // The new entry is already in added_, so exactly maxCells cells are still allowed.
            if (first_.cells.size() + added_.size() > sheets_.context.limits.maxCells)
                throw WorkbookError("the worksheet holds more cells than the limit");
            it->second = StoredCell{};
            it->second.row = row;
            it->second.column = static_cast<std::uint16_t>(column);
            it->second.kind = ValueKind::Empty;
            first_.lastRow = std::max(first_.lastRow, row);
            first_.lastColumn = std::max(first_.lastColumn, column);
        }
        // The pointer stays good while more cells are added, as a map does not move its entries.
        return &it->second;
    }

    static std::string why(const fx::CellResult& result) {
        std::string text = fx::describeReason(result);
        return text.empty() ? "a formula that is not calculated here" : text;
    }

    void setComputed(StoredCell& cell, const fx::Value& value, NumberFormat format) {
        cell.flags = 0;
        cell.number = 0;
        switch (value.kind) {
            case fx::ValueKind::Number:
                // The engine knows only numbers; whether one is a date or an amount comes from the
                // format of the formula's cell, which also serves the rest of an array's range.
                cell.kind = format == NumberFormat::Date       ? ValueKind::Date
                            : format == NumberFormat::Currency ? ValueKind::Currency
                                                               : ValueKind::Number;
                cell.number = value.number;
                break;
            case fx::ValueKind::Boolean:
                cell.kind = ValueKind::Boolean;
                cell.number = value.number != 0 ? 1 : 0;
                break;
            case fx::ValueKind::Text:
            case fx::ValueKind::Empty:  // a formula that shows nothing shows an empty text
                cell.kind = ValueKind::Text;
                cell.text = keep(value.text);
                break;
            case fx::ValueKind::Error:
                cell.kind = ValueKind::Error;
                cell.text = keep(value.text);
                break;
        }
    }

    bool sameValue(const StoredCell& a, const StoredCell& b) const {
        // Number, Date and Currency are compared by number alone, so a change of kind without a
        // change of amount is no new result.
        if (isNumeric(a.kind) && isNumeric(b.kind)) return showAlike(a.number, b.number);
        if (a.kind != b.kind) return false;
        if (a.kind == ValueKind::Boolean) return a.number == b.number;
        if (a.kind == ValueKind::Text || a.kind == ValueKind::Error)
            return spanText(*first_.text, a.text) == spanText(*first_.text, b.text);
        return a.kind == ValueKind::Empty;
    }

    TextSpan keep(std::string_view text) {
        std::string& arena = *first_.text;
        const std::size_t offset = arena.size();
        arena.append(text);
        // The formulas' text shares the budget with the arena. Spans hold 32-bit offsets, so the
        // arena may not pass 0xFFFFFFFF bytes whatever the limit is.
        if (arena.size() + first_.formulaText.size() > sheets_.context.limits.maxTextBytes ||
            arena.size() > 0xFFFFFFFFu)
            throw WorkbookError("the worksheet holds more text than the limit");
        return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(text.size())};
    }

    SheetContents& first_;
    WorkbookSheets& sheets_;
    fx::Workbook engine_;
    // By sheet position: true once a sheet is queued or read.
    std::vector<bool> read_;
    std::deque<std::size_t> waiting_;
    std::vector<std::string> names_;
    // This total and the two below cover the sheets read through the queue; the first sheet's own
    // share is added where a context is made.
    std::size_t cellsRead_ = 0;
    std::uint64_t textRead_ = 0;
    std::size_t formulasRead_ = 0;
    // By cellKey, so row by row; holds the cells that array formulas reach and the file leaves
    // out.
    std::map<std::uint64_t, StoredCell> added_;
};

}  // namespace

// One pass without parsing the formula: SUM(Base!B2)&"Tax!A1" gives only Base, since SUM is
// followed by a bracket and the text is skipped. A name used twice is appended twice; want sorts
// that out through read_.
void appendSheetNames(std::string_view formula, std::vector<std::string>& names) {
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (c == '"') {  // a text: "" is a quote inside it
            for (++i; i < formula.size(); ++i) {
                if (formula[i] != '"') continue;
                if (i + 1 < formula.size() && formula[i + 1] == '"') {
                    ++i;
                    continue;
                }
                break;
            }
            // Steps over the closing quote. After a text that never closes, i ends beyond the
            // size, which the loop conditions allow for.
            ++i;
        } else if (c == '\'') {  // a quoted sheet name: '' is a quote inside it
            std::string name;
            for (++i; i < formula.size(); ++i) {
                if (formula[i] == '\'') {
                    if (i + 1 < formula.size() && formula[i + 1] == '\'') {
                        name += '\'';
                        ++i;
                        continue;
                    }
                    break;
                }
                name += formula[i];
            }
            ++i;
            // Only a "!" straight after the closing quote makes it a sheet name: 'Year''s End'!A1
            // gives Year's End.
            if (i < formula.size() && formula[i] == '!') names.push_back(std::move(name));
        } else if (isName(static_cast<unsigned char>(c))) {
            const std::size_t start = i;
            while (i < formula.size() && isName(static_cast<unsigned char>(formula[i]))) ++i;
            // The rest of the reference is scanned as a run of its own: after Base!, B2 has no "!"
            // behind it and is dropped.
            if (i < formula.size() && formula[i] == '!')
                names.emplace_back(formula.substr(start, i - start));
        } else {
            ++i;
        }
    }
}

void recalculate(SheetContents& first, WorkbookSheets& sheets) {
    // Cells are changed one by one in place, so an exception on the way can leave `first` partly
    // recalculated.
    Recalculation(first, sheets).run();
}

}  // namespace xlsx::detail
