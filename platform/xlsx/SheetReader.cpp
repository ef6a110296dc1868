// The sheet part: a small state machine over expat callbacks that collects the cells and, for a
// formula cell, its formula as the file writes it.
#include <algorithm>
#include <optional>

#include "platform/xlsx/CellValues.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/SheetCells.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

// Where the reader is: each place is entered by the start of one element and left by its end.
enum class Place : std::uint8_t {
    Outside,     // before or after <sheetData>
    SheetData,   // between rows
    Row,         // between cells
    Cell,        // in <c>, outside its value and formula
    Value,       // in <v>
    Inline,      // in <is>, outside its text
    InlineText,  // in <t> of <is>, not inside a phonetic run
    Formula,     // in <f>
};

// The far corner of an array formula's range ("C2:C4", "C2"); the cell itself for a range that
// does not read, or one that does not start at it.
CellReference arrayCorner(const char* range, CellReference cell) {
    if (range == nullptr) return cell;
    const std::string_view text(range);
    const auto colon = text.find(':');
    try {
        const CellReference from = parseCellReference(text.substr(0, colon));
        if (from.row != cell.row || from.column != cell.column) return cell;
        if (colon == std::string_view::npos) return cell;
        const CellReference to = parseCellReference(text.substr(colon + 1));
        return {std::max(to.row, cell.row), std::max(to.column, cell.column)};
    } catch (const WorkbookError&) {
        return cell;
    }
}

}  // namespace

class SheetReader::Handler : public XmlHandler {
  public:
    explicit Handler(SheetContext context)
        : context_(std::move(context)), limits_(context_.limits), decoder_(context_, text_) {
        text_ = std::move(context_.strings.text);
        contents_->date1904 = context_.date1904;
    }

    void startElement(const XmlName& name, const char** attributes) override {
        // What other vocabularies add (extensions) is left out, all that it holds included.
        if (foreignDepth_ > 0 || !name.spreadsheet) {
            ++foreignDepth_;
            return;
        }
        const std::string_view local = name.local;
        switch (place_) {
            case Place::Outside:
                if (local == "sheetData") place_ = Place::SheetData;
                break;
            case Place::SheetData:
                if (local == "row") startRow(attributes);
                break;
            case Place::Row:
                if (local == "c") startCell(attributes);
                break;
            case Place::Cell:
                if (local == "v") startValue(Place::Value);
                if (local == "is") startValue(Place::Inline);
                if (local == "f") startFormula(attributes);
                break;
            case Place::Inline:
                if (local == "rPh") ++phoneticDepth_;
                if (local == "t" && phoneticDepth_ == 0) place_ = Place::InlineText;
                break;
            case Place::Value:
            case Place::InlineText:
            case Place::Formula:
                break;
        }
    }

    void endElement(const XmlName& name) override {
        if (foreignDepth_ > 0) {
            --foreignDepth_;
            return;
        }
        const std::string_view local = name.local;
        if (closes(place_, local)) {
            if (place_ == Place::Cell) finishCell();
            place_ = enclosing(place_);
        } else if (place_ == Place::Inline && local == "rPh" && phoneticDepth_ > 0) {
            --phoneticDepth_;
        }
    }

    void characters(std::string_view text) override {
        if (foreignDepth_ > 0) return;
        std::string* into = place_ == Place::Formula                                ? &formula_
                            : place_ == Place::Value || place_ == Place::InlineText ? &value_
                                                                                    : nullptr;
        if (into == nullptr) return;
        if (into->size() + text.size() > limits_.maxTokenBytes)
            throw WorkbookError("the text of a cell is longer than the limit");
        into->append(text);
    }

    const ReadLimits& limits() const noexcept { return limits_; }

    std::shared_ptr<SheetContents> finish() {
        if (unordered_) sortCells(contents_->cells);
        if (!contents_->formulas.empty()) contents_->sharedStrings = context_.strings.spans;
        contents_->text = std::make_shared<std::string>(std::move(text_));
        return std::move(contents_);
    }

  private:
    // Whether `local` names the element that leaves `place`; compared with each literal, so that
    // the comparison of a short name is a few instructions.
    static bool closes(Place place, std::string_view local) noexcept {
        switch (place) {
            case Place::Outside:
                return false;
            case Place::SheetData:
                return local == "sheetData";
            case Place::Row:
                return local == "row";
            case Place::Cell:
                return local == "c";
            case Place::Value:
                return local == "v";
            case Place::Inline:
                return local == "is";
            case Place::InlineText:
                return local == "t";
            case Place::Formula:
                return local == "f";
        }
        return false;
    }
    static Place enclosing(Place place) noexcept {
        switch (place) {
            case Place::Outside:
            case Place::SheetData:
                return Place::Outside;
            case Place::Row:
                return Place::SheetData;
            case Place::Cell:
                return Place::Row;
            case Place::Value:
            case Place::Inline:
            case Place::Formula:
                return Place::Cell;
            case Place::InlineText:
                return Place::Inline;
        }
        return Place::Outside;
    }

    void startRow(const char** attributes) {
        const char* number = findAttribute(attributes, "r");
        // A row without a number follows the one before it.
        if (number != nullptr)
            row_ = parseRowNumber(number);
        else if (++row_ > kMaxRow)
            throw WorkbookError("a row lies beyond row 1048576");
        column_ = 0;
        place_ = Place::Row;
    }

    void startCell(const char** attributes) {
        const char* reference = nullptr;
        type_ = CellType::Number;
        style_ = 0;
        for (; *attributes != nullptr; attributes += 2) {
            const char* name = attributes[0];
            if (name[0] == '\0' || name[1] != '\0') continue;  // all three are one letter
            if (name[0] == 'r') {
                reference = attributes[1];
            } else if (name[0] == 't') {
                type_ = cellType(attributes[1]);
            } else if (name[0] == 's') {
                if (!parseIndex(attributes[1], style_)) style_ = 0;
            }
        }
        if (reference != nullptr) {
            CellReference place = parseCellReference(reference);
            cellRow_ = place.row;
            column_ = place.column;
        } else {  // a cell without a reference follows its left neighbour
            cellRow_ = row_;
            if (++column_ > kMaxColumn) throw WorkbookError("a cell lies beyond column XFD");
        }
        place_ = Place::Cell;
        hasValue_ = false;
        hasFormula_ = false;
        value_.clear();
    }

    void startValue(Place place) {
        place_ = place;
        hasValue_ = true;
        phoneticDepth_ = 0;
        value_.clear();
    }

    // <f t="shared" ref="C2:C11" si="0">B2*1.16</f>, <f t="shared" si="0"/>,
    // <f t="array" ref="E2:E4">B2:B4*1.16</f>, or a plain <f>.
    void startFormula(const char** attributes) {
        place_ = Place::Formula;
        hasFormula_ = true;
        formula_.clear();
        formulaKind_ = FormulaKind::Plain;
        sharedIndex_ = 0;
        const char* t = findAttribute(attributes, "t");
        const std::string_view type(t == nullptr ? "" : t);
        if (type == "shared") {
            std::size_t index = 0;
            const char* si = findAttribute(attributes, "si");
            if (si == nullptr || !parseIndex(si, index) || index > 0xFFFFFFFFu)
                throw WorkbookError("a shared formula without a readable index");
            formulaKind_ = FormulaKind::Shared;
            sharedIndex_ = static_cast<std::uint32_t>(index);
        } else if (type == "array") {
            formulaKind_ = FormulaKind::Array;
            corner_ = arrayCorner(findAttribute(attributes, "ref"), {cellRow_, column_});
        }
    }

    void finishCell() {
        contents_->lastRow = std::max(contents_->lastRow, cellRow_);
        contents_->lastColumn = std::max(contents_->lastColumn, column_);
        StoredCell cell{};
        cell.row = cellRow_;
        cell.column = static_cast<std::uint16_t>(column_);
        decoder_.decode(cell, type_, value_, hasValue_, style_);
        if (hasFormula_) {
            keepFormula(cell);
        } else if (cell.kind == ValueKind::Empty) {
            // A cell without a value only extends the used range: storing it would let a sheet
            // of bare <c/> elements cost four times its own size.
            return;
        }
        if (context_.cellsBefore + contents_->cells.size() >= limits_.maxCells)
            throw WorkbookError("the worksheet holds more cells than the limit");
        std::uint64_t key = cellKey(cellRow_, column_);
        if (key <= lastKey_ && !contents_->cells.empty()) unordered_ = true;
        lastKey_ = key;
        contents_->cells.push_back(cell);
    }

    // The formula and the result the file keeps. Until it is computed, a formula cell without a
    // result holds none: an empty <v> is none, except the empty text of a formula string.
    void keepFormula(StoredCell& cell) {
        const bool hasResult =
            hasValue_ && (cell.kind != ValueKind::Empty || type_ == CellType::Text);
        if (contents_->formulas.size() >= limits_.maxFormulas)
            throw WorkbookError("the worksheet holds more formulas than the limit");
        FormulaCell formula;
        formula.row = cellRow_;
        formula.column = column_;
        formula.kind = formulaKind_;
        formula.format = decoder_.format(style_);
        formula.hasResult = hasResult;
        formula.sharedIndex = sharedIndex_;
        formula.lastRow = corner_.row;
        formula.lastColumn = corner_.column;
        formula.text = keepFormulaText(formula_);
        formula.result = cell;
        contents_->formulas.push_back(formula);
        if (!hasResult) decoder_.setUnreadable(cell, noResult_, "a formula without a saved result");
        corner_ = {};
    }

    TextSpan keepFormulaText(std::string_view text) {
        std::string& texts = contents_->formulaText;
        const std::size_t offset = texts.size();
        texts.append(text);
        if (context_.textBefore + text_.size() + texts.size() > limits_.maxTextBytes ||
            texts.size() > 0xFFFFFFFFu)
            throw WorkbookError("the worksheet holds more text than the limit");
        return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(text.size())};
    }

    SheetContext context_;
    const ReadLimits& limits_;
    std::shared_ptr<SheetContents> contents_ = std::make_shared<SheetContents>();
    std::string text_;  // the shared strings, then the inline texts
    CellDecoder decoder_;
    std::string value_;                 // the text of the current cell's value
    std::string formula_;               // the text of its formula
    std::optional<TextSpan> noResult_;  // where the reason of a formula without a result lies
    Place place_ = Place::Outside;
    CellType type_ = CellType::Number;
    FormulaKind formulaKind_ = FormulaKind::Plain;
    std::uint32_t sharedIndex_ = 0;
    CellReference corner_{};
    bool hasValue_ = false;
    bool hasFormula_ = false;
    bool unordered_ = false;
    std::size_t style_ = 0;
    std::uint32_t row_ = 0;
    std::uint32_t cellRow_ = 0;
    std::uint32_t column_ = 0;
    std::uint64_t lastKey_ = 0;
    int phoneticDepth_ = 0;
    std::size_t foreignDepth_ = 0;
};

SheetReader::SheetReader(SheetContext context, std::string partName)
    : handler_(std::make_unique<Handler>(std::move(context))),
      parser_(std::make_unique<XmlParser>(std::move(partName), *handler_, handler_->limits())) {}

SheetReader::~SheetReader() = default;

void SheetReader::feed(std::string_view chunk) {
    parser_->feed(chunk);
}

std::shared_ptr<SheetContents> SheetReader::finish() {
    parser_->finish();
    return handler_->finish();
}

Worksheet parseWorksheet(std::string_view xml, SheetContext context) {
    SheetReader reader(std::move(context));
    reader.feed(xml);
    return Worksheet(reader.finish());
}

}  // namespace xlsx::detail
