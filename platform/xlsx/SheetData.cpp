// The sheet part: a small state machine over expat callbacks that collects the cells.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/SpreadsheetNumbers.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Xml.h"

namespace xlsx::detail {
namespace {

template <typename Number>
bool parseWhole(std::string_view text, Number& value) noexcept {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The row of a cell reference: 1 to 1048576 in digits without a leading zero; 0 for anything
// else. Seven digits are the most that a row takes.
std::uint32_t referenceRow(std::string_view digits) noexcept {
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') return 0;
    std::uint32_t row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        row = row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return row <= kMaxRow ? row : 0;
}

// A plain decimal of at most 15 digits ("1234", "-12.5"): its digits as a whole number and the
// power of ten to divide it by are exact doubles, so their quotient is the correctly rounded
// value, as std::from_chars gives it. Anything else is left to std::from_chars.
bool parseShortDecimal(std::string_view text, double& value) noexcept {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 16 || text[0] == '.') return false;
    std::uint64_t whole = 0;
    std::size_t point = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && point == text.size()) {
            point = i;
        } else if (c >= '0' && c <= '9') {
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        } else {
            return false;
        }
    }
    const std::size_t decimals = point == text.size() ? 0 : text.size() - point - 1;
    if (point != text.size() && decimals == 0) return false;  // "5."
    if (text.size() - (point == text.size() ? 0 : 1) > 15) return false;
    value = static_cast<double>(whole) / kPowersOfTen[decimals];
    if (negative) value = -value;
    return true;
}

std::uint64_t cellKey(std::uint32_t row, std::uint32_t column) noexcept {
    return (std::uint64_t{row} << 16) | column;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long daysFromCivil(long year, unsigned month, unsigned day) noexcept {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

}  // namespace

CellReference parseCellReference(std::string_view text) {
    std::size_t i = 0;
    std::uint32_t column = 0;
    for (; i < text.size() && i < 4; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    if (i == 0 || column > kMaxColumn)
        throw WorkbookError("bad cell reference \"" + std::string(text) + "\"");
    const std::uint32_t row = referenceRow(text.substr(i));
    if (row == 0) throw WorkbookError("bad cell reference \"" + std::string(text) + "\"");
    return {row, column};
}

std::uint32_t parseRowNumber(std::string_view text) {
    std::uint32_t row = 0;
    if (!parseWhole(text, row) || row < 1 || row > kMaxRow)
        throw WorkbookError("bad row number \"" + std::string(text) + "\"");
    return row;
}

bool parseNumber(std::string_view text, double& value) noexcept {
    if (parseShortDecimal(text, value)) return true;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

double toOleDate(double serial, bool date1904) noexcept {
    if (date1904) return serial + 1462;
    // The 1900 system counts a 29 February 1900 that never was: serials before it are one day
    // behind the automation date, which starts on 30 December 1899.
    if (serial >= 1 && serial < 60) return serial + 1;
    return serial;
}

std::optional<double> parseIsoDate(std::string_view text) noexcept {
    long year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    auto field = [&](std::size_t at, std::size_t length, auto& value) {
        return at + length <= text.size() && parseWhole(text.substr(at, length), value);
    };
    if (!field(0, 4, year) || text.size() < 10 || text[4] != '-' || !field(5, 2, month) ||
        text[7] != '-' || !field(8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    std::string_view rest = text.substr(10);
    if (!rest.empty()) {
        if (rest[0] != 'T' || rest.size() < 6 || rest[3] != ':' ||
            !parseWhole(rest.substr(1, 2), hour) || !parseWhole(rest.substr(4, 2), minute))
            return std::nullopt;
        rest.remove_prefix(6);
        if (rest.starts_with(':')) {
            auto end = rest.find_first_not_of("0123456789.", 1);
            std::string_view seconds = rest.substr(1, end == rest.npos ? rest.npos : end - 1);
            auto [ptr, error] =
                std::from_chars(seconds.data(), seconds.data() + seconds.size(), second);
            if (error != std::errc() || ptr != seconds.data() + seconds.size()) return std::nullopt;
            rest = end == rest.npos ? std::string_view{} : rest.substr(end);
        }
        // A zone designator (Z, +hh:mm) names the writer's clock; the cell shows local time.
        if (!rest.empty() && rest[0] != 'Z' && rest[0] != '+' && rest[0] != '-')
            return std::nullopt;
    }
    double days = static_cast<double>(daysFromCivil(year, month, day) + text::kUnixEpochDay);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::optional<double> roundCurrency(double value) noexcept {
    double scaled = std::nearbyint(value * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) > text::kCurrencyLimit * 10000.0) {
        return std::nullopt;
    }
    return scaled / 10000.0;
}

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

}  // namespace

class SheetReader::Handler : public XmlHandler {
  public:
    Handler(SheetContext context) : context_(std::move(context)) {
        contents_.text = std::move(context_.strings.text);
    }

    void startElement(XmlName name, const char** attributes) override {
        // What other vocabularies add (extensions) is left out, all that it holds included.
        if (foreignDepth_ > 0 || !name.spreadsheet) {
            ++foreignDepth_;
            return;
        }
        std::string_view local = name.local;
        if (local == "c") {
            if (inRow_) startCell(attributes);
        } else if (local == "v") {
            if (inCell_) {
                inValue_ = true;
                hasValue_ = true;
                value_.clear();
            }
        } else if (local == "row") {
            if (inSheetData_) startRow(attributes);
        } else if (local == "is") {
            if (inCell_) {
                inInline_ = true;
                hasValue_ = true;
                value_.clear();
            }
        } else if (local == "t") {
            if (inInline_ && phoneticDepth_ == 0) inValue_ = true;
        } else if (local == "rPh") {
            if (inInline_) ++phoneticDepth_;
        } else if (local == "sheetData") {
            inSheetData_ = true;
        }
    }

    void endElement(XmlName name) override {
        if (foreignDepth_ > 0) {
            --foreignDepth_;
            return;
        }
        std::string_view local = name.local;
        if (local == "c") {
            if (inCell_) finishCell();
        } else if (local == "v" || local == "t") {
            inValue_ = false;
        } else if (local == "row") {
            inRow_ = false;
        } else if (local == "is") {
            inInline_ = false;
        } else if (local == "rPh") {
            if (phoneticDepth_ > 0) --phoneticDepth_;
        } else if (local == "sheetData") {
            inSheetData_ = false;
        }
    }

    void characters(std::string_view text) override {
        if (inValue_ && foreignDepth_ == 0) value_.append(text);
    }

    Worksheet finish() {
        if (unordered_) sortCells();
        return Worksheet(std::make_shared<const SheetContents>(std::move(contents_)));
    }

  private:
    void startRow(const char** attributes) {
        const char* number = findAttribute(attributes, "r");
        // A row without a number follows the one before it.
        if (number != nullptr)
            row_ = parseRowNumber(number);
        else if (++row_ > kMaxRow)
            throw WorkbookError("a row lies beyond row 1048576");
        column_ = 0;
        inRow_ = true;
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
                if (!parseWhole(std::string_view(attributes[1]), style_)) style_ = 0;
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
        inCell_ = true;
        hasValue_ = false;
        value_.clear();
    }

    void finishCell() {
        inCell_ = inValue_ = inInline_ = false;
        phoneticDepth_ = 0;
        contents_.lastRow = std::max(contents_.lastRow, cellRow_);
        contents_.lastColumn = std::max(contents_.lastColumn, column_);
        StoredCell cell{};
        cell.row = cellRow_;
        cell.column = static_cast<std::uint16_t>(column_);
        setValue(cell);
        // A cell without a value only extends the used range: storing it would let a sheet of
        // bare <c/> elements cost four times its own size.
        if (cell.kind == ValueKind::Empty) return;
        std::uint64_t key = cellKey(cellRow_, column_);
        if (key <= lastKey_ && !contents_.cells.empty()) unordered_ = true;
        lastKey_ = key;
        contents_.cells.push_back(cell);
    }

    void setValue(StoredCell& cell) {
        cell.kind = ValueKind::Empty;
        cell.number = 0;
        // A formula without a cached value has no <v> and stays empty.
        if (!hasValue_) return;
        switch (type_) {
            case CellType::Number:
                if (!value_.empty()) setNumber(cell);
                break;
            case CellType::SharedString:
                if (!value_.empty()) setSharedString(cell);
                break;
            case CellType::Text:  // an empty <v/> of a formula string is an empty text
                setText(cell, ValueKind::Text, true);
                break;
            case CellType::Boolean:
                setBoolean(cell);
                break;
            case CellType::Error:
                setText(cell, ValueKind::Error, false);
                break;
            case CellType::IsoDate:
                if (!value_.empty()) setIsoDate(cell);
                break;
        }
    }

    void setNumber(StoredCell& cell) {
        double number = 0;
        if (!parseNumber(value_, number)) throw WorkbookError("bad number \"" + value_ + "\"");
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

    void setSharedString(StoredCell& cell) {
        std::size_t index = 0;
        if (!parseWhole(std::string_view(value_), index) || index >= context_.strings.spans.size())
            throw WorkbookError("shared string index \"" + value_ + "\" out of range");
        cell.kind = ValueKind::Text;
        cell.text = context_.strings.spans[index];
    }

    void setText(StoredCell& cell, ValueKind kind, bool unescape) {
        std::size_t offset = contents_.text.size();
        if (unescape)
            appendUnescaped(contents_.text, value_);
        else
            contents_.text.append(value_);
        if (contents_.text.size() > std::numeric_limits<std::uint32_t>::max())
            throw WorkbookError("the sheet's text is too large");
        cell.kind = kind;
        cell.text = {static_cast<std::uint32_t>(offset),
                     static_cast<std::uint32_t>(contents_.text.size() - offset)};
    }

    void setBoolean(StoredCell& cell) {
        if (value_ != "0" && value_ != "1" && value_ != "true" && value_ != "false")
            throw WorkbookError("bad truth value \"" + value_ + "\"");
        cell.kind = ValueKind::Boolean;
        cell.number = value_ == "1" || value_ == "true" ? 1 : 0;
    }

    void setIsoDate(StoredCell& cell) {
        auto date = parseIsoDate(value_);
        if (!date) throw WorkbookError("bad date \"" + value_ + "\"");
        cell.kind = ValueKind::Date;
        cell.number = *date;
    }

    // Cells out of order are put in order; of two values in one place, the later one stays.
    void sortCells() {
        auto& cells = contents_.cells;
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
    SheetContents contents_;
    std::string value_;
    CellType type_ = CellType::Number;
    std::size_t style_ = 0;
    std::uint32_t row_ = 0;
    std::uint32_t cellRow_ = 0;
    std::uint32_t column_ = 0;
    std::uint64_t lastKey_ = 0;
    int phoneticDepth_ = 0;
    std::size_t foreignDepth_ = 0;
    bool inSheetData_ = false;
    bool inRow_ = false;
    bool inCell_ = false;
    bool inValue_ = false;
    bool inInline_ = false;
    bool hasValue_ = false;
    bool unordered_ = false;
};

SheetReader::SheetReader(SheetContext context, std::string partName)
    : handler_(std::make_unique<Handler>(std::move(context))),
      parser_(std::make_unique<XmlParser>(std::move(partName), *handler_)) {}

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
