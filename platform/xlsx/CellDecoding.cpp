// A cell's value from the text the sheet part gives it, by the cell's type and style.
#include <limits>

#include "platform/text/Ascii.h"
#include "platform/xlsx/CellValues.h"
#include "platform/xlsx/SheetCells.h"

namespace xlsx::detail {

CellType cellType(std::string_view type) {
    if (type == "n") return CellType::Number;
    if (type == "s") return CellType::SharedString;
    if (type == "inlineStr" || type == "str") return CellType::Text;
    if (type == "b") return CellType::Boolean;
    if (type == "e") return CellType::Error;
    if (type == "d") return CellType::IsoDate;
    throw WorkbookError("unknown cell type \"" + std::string(type) + "\"");
}

void CellDecoder::decode(StoredCell& cell, CellType type, std::string_view raw, bool hasValue,
                         std::size_t style) {
    cell.kind = ValueKind::Empty;
    cell.flags = 0;
    cell.number = 0;
    if (!hasValue) return;
    // Spreadsheet programs read a number with blanks or a line break around it.
    const std::string_view value = text::trim(raw, text::isAsciiSpace);
    switch (type) {
        case CellType::Number:
            if (!value.empty()) setNumber(cell, value, style);
            break;
        case CellType::SharedString:
            if (!value.empty()) setSharedString(cell, value);
            break;
        case CellType::Text:  // an empty <v/> of a formula string is an empty text
            cell.kind = ValueKind::Text;
            cell.text = keep(raw, true);
            break;
        case CellType::Boolean:
            if (value.empty()) break;
            if (value != "0" && value != "1" && value != "true" && value != "false")
                throw WorkbookError("bad truth value \"" + std::string(value) + "\"");
            cell.kind = ValueKind::Boolean;
            cell.number = value == "1" || value == "true" ? 1 : 0;
            break;
        case CellType::Error:
            cell.kind = ValueKind::Error;
            cell.text = keep(raw, false);
            break;
        case CellType::IsoDate:
            if (!value.empty()) setIsoDate(cell, value);
            break;
    }
}

// A date or currency amount keeps the number as the file has it; Worksheet::cell() shows it.
void CellDecoder::setNumber(StoredCell& cell, std::string_view value, std::size_t style) const {
    double number = 0;
    if (!parseNumber(value, number))
        throw WorkbookError("bad number \"" + std::string(value) + "\"");
    cell.number = number;
    switch (format(style)) {
        case NumberFormat::General:
            cell.kind = ValueKind::Number;
            break;
        case NumberFormat::Date:
            cell.kind = ValueKind::Date;
            break;
        case NumberFormat::Currency:
            cell.kind = ValueKind::Currency;
            break;
    }
}

// The cell points at the shared string's one copy, however many cells show it.
void CellDecoder::setSharedString(StoredCell& cell, std::string_view value) const {
    std::size_t index = 0;
    if (!parseIndex(value, index) || index >= context_.strings.spans.size())
        throw WorkbookError(context_.missingStrings.empty()
                                ? "shared string index \"" + std::string(value) + "\" out of range"
                                : "the workbook has no part " + context_.missingStrings);
    cell.kind = ValueKind::Text;
    cell.text = context_.strings.spans[index];
}

void CellDecoder::setIsoDate(StoredCell& cell, std::string_view value) {
    if (auto date = parseIsoDate(value)) {
        cell.kind = ValueKind::Date;
        cell.flags = kAutomationDate;
        cell.number = *date;
        return;
    }
    // Quoted as the file has it, within the length of any cell's text.
    cell.kind = ValueKind::Unreadable;
    cell.text = keep("not a real date and time: \"" + std::string(value) + "\"", false);
}

TextSpan CellDecoder::keep(std::string_view text, bool unescape) {
    const std::size_t offset = arena_.size();
    if (unescape)
        appendUnescaped(arena_, text);
    else
        arena_.append(text);
    if (context_.textBefore + arena_.size() > context_.limits.maxTextBytes ||
        arena_.size() > std::numeric_limits<std::uint32_t>::max())
        throw WorkbookError("the worksheet holds more text than the limit");
    return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(arena_.size() - offset)};
}

void CellDecoder::setUnreadable(StoredCell& cell, std::optional<TextSpan>& kept,
                                std::string_view why) {
    if (!kept) kept = keep(why, false);
    cell.kind = ValueKind::Unreadable;
    cell.flags = 0;
    cell.text = *kept;
}

}  // namespace xlsx::detail
