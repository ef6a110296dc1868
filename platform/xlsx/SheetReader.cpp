// The sheet part: a small state machine over expat callbacks that collects the cells.
#include <algorithm>
#include <limits>
#include <optional>

#include "platform/text/Ascii.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

enum class CellType : std::uint8_t { Number, SharedString, Text, Boolean, Error, IsoDate };

CellType cellType(std::string_view type) {
    if (type == "n") return CellType::Number;
    if (type == "s") return CellType::SharedString;
    if (type == "inlineStr" || type == "str") return CellType::Text;
    if (type == "b") return CellType::Boolean;
    if (type == "e") return CellType::Error;
    if (type == "d") return CellType::IsoDate;
    throw WorkbookError("unknown cell type \"" + std::string(type) + "\"");
}

// Where the reader is: each place is entered by the start of one element and left by its end.
enum class Place : std::uint8_t {
    Outside,     // before or after <sheetData>
    SheetData,   // between rows
    Row,         // between cells
    Cell,        // in <c>, outside its value
    Value,       // in <v>
    Inline,      // in <is>, outside its text
    InlineText,  // in <t> of <is>, not inside a phonetic run
};

std::uint64_t cellKey(std::uint32_t row, std::uint32_t column) noexcept {
    return (std::uint64_t{row} << 16) | column;
}

}  // namespace

class SheetReader::Handler : public XmlHandler {
  public:
    explicit Handler(SheetContext context)
        : context_(std::move(context)), limits_(context_.limits) {
        text_ = std::move(context_.strings.text);
    }

    void startElement(XmlName name, const char** attributes) override {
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
                if (local == "f") hasFormula_ = true;
                break;
            case Place::Inline:
                if (local == "rPh") ++phoneticDepth_;
                if (local == "t" && phoneticDepth_ == 0) place_ = Place::InlineText;
                break;
            case Place::Value:
            case Place::InlineText:
                break;
        }
    }

    void endElement(XmlName name) override {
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
        if ((place_ != Place::Value && place_ != Place::InlineText) || foreignDepth_ > 0) return;
        if (value_.size() + text.size() > limits_.maxTokenBytes)
            throw WorkbookError("the text of a cell is longer than the limit");
        value_.append(text);
    }

    const ReadLimits& limits() const noexcept { return limits_; }

    Worksheet finish() {
        if (unordered_) sortCells();
        contents_->text = std::make_shared<std::string>(std::move(text_));
        return Worksheet(std::move(contents_));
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

    void finishCell() {
        contents_->lastRow = std::max(contents_->lastRow, cellRow_);
        contents_->lastColumn = std::max(contents_->lastColumn, column_);
        StoredCell cell{};
        cell.row = cellRow_;
        cell.column = static_cast<std::uint16_t>(column_);
        setValue(cell);
        // A cell without a value only extends the used range: storing it would let a sheet of
        // bare <c/> elements cost four times its own size.
        if (cell.kind == ValueKind::Empty) return;
        if (contents_->cells.size() >= limits_.maxCells)
            throw WorkbookError("the worksheet holds more cells than the limit");
        std::uint64_t key = cellKey(cellRow_, column_);
        if (key <= lastKey_ && !contents_->cells.empty()) unordered_ = true;
        lastKey_ = key;
        contents_->cells.push_back(cell);
    }

    void setValue(StoredCell& cell) {
        cell.kind = ValueKind::Empty;
        cell.number = 0;
        // Spreadsheet programs read a number with blanks or a line break around it.
        const std::string_view value = hasValue_ ? text::trim(value_, text::isAsciiSpace) : "";
        if (hasFormula_) {
            // A formula's result is what the file kept of it: a workbook that asks to be
            // recalculated when opened keeps a result the formula need not give (a writer that
            // cannot calculate saves 0).
            if (context_.recalculateOnOpen)
                return setUnreadable(cell, staleResult_,
                                     "a formula whose saved result is out of date (the workbook "
                                     "asks to be recalculated when opened)");
            if (!hasValue_ || (value.empty() && type_ != CellType::Text))
                return setUnreadable(cell, noResult_, "a formula without a saved result");
        }
        if (!hasValue_) return;
        switch (type_) {
            case CellType::Number:
                if (!value.empty()) setNumber(cell, value);
                break;
            case CellType::SharedString:
                if (!value.empty()) setSharedString(cell, value);
                break;
            case CellType::Text:  // an empty <v/> of a formula string is an empty text
                setText(cell, ValueKind::Text, value_, true);
                break;
            case CellType::Boolean:
                if (!value.empty()) setBoolean(cell, value);
                break;
            case CellType::Error:
                setText(cell, ValueKind::Error, value_, false);
                break;
            case CellType::IsoDate:
                if (!value.empty()) setIsoDate(cell, value);
                break;
        }
    }

    void setNumber(StoredCell& cell, std::string_view value) {
        double number = 0;
        if (!parseNumber(value, number))
            throw WorkbookError("bad number \"" + std::string(value) + "\"");
        NumberFormat format =
            style_ < context_.formats.size() ? context_.formats[style_] : NumberFormat::General;
        cell.kind = ValueKind::Number;
        cell.number = number;
        if (format == NumberFormat::Date) {
            cell.kind = ValueKind::Date;
            cell.number = toOleDate(number, context_.date1904);
        } else if (format == NumberFormat::Currency) {
            if (auto amount = roundCurrency(number)) {
                cell.kind = ValueKind::Currency;
                cell.number = *amount;
            }
        }
    }

    // The cell points at the shared string's one copy, however many cells show it.
    void setSharedString(StoredCell& cell, std::string_view value) {
        std::size_t index = 0;
        if (!parseIndex(value, index) || index >= context_.strings.spans.size())
            throw WorkbookError(context_.missingStrings.empty()
                                    ? "shared string index \"" + std::string(value) +
                                          "\" out of range"
                                    : "the workbook has no part " + context_.missingStrings);
        cell.kind = ValueKind::Text;
        cell.text = context_.strings.spans[index];
    }

    void setText(StoredCell& cell, ValueKind kind, std::string_view value, bool unescape) {
        const std::size_t offset = text_.size();
        if (unescape)
            appendUnescaped(text_, value);
        else
            text_.append(value);
        if (text_.size() > limits_.maxTextBytes ||
            text_.size() > std::numeric_limits<std::uint32_t>::max())
            throw WorkbookError("the worksheet holds more text than the limit");
        cell.kind = kind;
        cell.text = {static_cast<std::uint32_t>(offset),
                     static_cast<std::uint32_t>(text_.size() - offset)};
    }

    void setUnreadable(StoredCell& cell, std::string_view why) {
        setText(cell, ValueKind::Unreadable, why, false);
    }

    // A reason that does not depend on the cell is stored once, however many cells give it.
    void setUnreadable(StoredCell& cell, std::optional<TextSpan>& stored, std::string_view why) {
        if (!stored) {
            setUnreadable(cell, why);
            stored = cell.text;
            return;
        }
        cell.kind = ValueKind::Unreadable;
        cell.text = *stored;
    }

    void setBoolean(StoredCell& cell, std::string_view value) {
        if (value != "0" && value != "1" && value != "true" && value != "false")
            throw WorkbookError("bad truth value \"" + std::string(value) + "\"");
        cell.kind = ValueKind::Boolean;
        cell.number = value == "1" || value == "true" ? 1 : 0;
    }

    void setIsoDate(StoredCell& cell, std::string_view value) {
        if (auto date = parseIsoDate(value)) {
            cell.kind = ValueKind::Date;
            cell.number = *date;
            return;
        }
        // Quoted as the file has it, within the length of any cell's text.
        setUnreadable(cell, "not a real date and time: \"" + std::string(value) + "\"");
    }

    // Cells out of order are put in order; of two values in one place, the later one stays.
    void sortCells() {
        auto& cells = contents_->cells;
        std::stable_sort(cells.begin(), cells.end(), [](const StoredCell& a, const StoredCell& b) {
            return cellKey(a.row, a.column) < cellKey(b.row, b.column);
        });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (kept > 0 && cellKey(cells[kept - 1].row, cells[kept - 1].column) ==
                                cellKey(cells[i].row, cells[i].column))
                cells[kept - 1] = cells[i];
            else
                cells[kept++] = cells[i];
        }
        cells.resize(kept);
    }

    SheetContext context_;
    const ReadLimits& limits_;
    std::shared_ptr<SheetContents> contents_ = std::make_shared<SheetContents>();
    std::string text_;                  // the shared strings, then the inline texts
    std::string value_;                 // the text of the current cell's value
    std::optional<TextSpan> noResult_;  // where the reasons of unreadable formulas lie in text_
    std::optional<TextSpan> staleResult_;
    Place place_ = Place::Outside;
    CellType type_ = CellType::Number;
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

Worksheet SheetReader::finish() {
    parser_->finish();
    return handler_->finish();
}

Worksheet parseWorksheet(std::string_view xml, SheetContext context) {
    SheetReader reader(std::move(context));
    reader.feed(xml);
    return reader.finish();
}

}  // namespace xlsx::detail
