// libFuzzer entry for the workbook reader: any bytes either read or fail with a WorkbookError.
// A zip package goes through the whole reader; anything else is one XML part, chosen by its
// first byte, so that mutations reach the parsers without breaking a zip checksum first. Half of
// the selectors read the part within a small budget, so that its limits are reached too.
#include <cstddef>
#include <cstdint>

#include "platform/xlsx/Parts.h"

namespace {

void touchEveryCell(const xlsx::Worksheet& sheet) {
    for (std::size_t i = 0; i < sheet.cellCount(); ++i) {
        xlsx::Cell cell = sheet.cell(i);
        volatile char first = cell.value.text.empty() ? 0 : cell.value.text.front();
        (void)first;  // every text view must stay inside the arena
        if (cell.row > sheet.lastRow() || cell.column > sheet.lastColumn() ||
            cell.value.kind == xlsx::ValueKind::Empty)
            __builtin_trap();
        if (i > 0) {  // handed out row by row, left to right, each place once
            xlsx::Cell before = sheet.cell(i - 1);
            if (before.row > cell.row || (before.row == cell.row && before.column >= cell.column))
                __builtin_trap();
        }
    }
}

constexpr xlsx::ReadLimits kSmall{.maxCells = 64,
                                  .maxSharedStrings = 64,
                                  .maxTextBytes = 4096,
                                  .maxRecords = 64,
                                  .maxDepth = 16,
                                  .maxTokenBytes = 1024};

void parsePart(unsigned char selector, std::string_view xml) {
    using namespace xlsx::detail;
    const xlsx::ReadLimits limits = selector / 5 % 2 == 0 ? xlsx::ReadLimits{} : kSmall;
    switch (selector % 5) {
        case 0: {
            SheetContext context;
            context.limits = limits;
            context.strings = parseSharedStrings("<sst><si><t>a</t></si><si><t>b</t></si></sst>");
            context.formats = {NumberFormat::General, NumberFormat::Date, NumberFormat::Currency};
            touchEveryCell(parseWorksheet(xml, std::move(context)));
            break;
        }
        case 1:
            parseSharedStrings(xml, limits);
            break;
        case 2:
            parseStyles(xml, limits);
            break;
        case 3:
            parseWorkbook(xml, limits);
            break;
        case 4:
            for (const auto& relationship : parseRelationships(xml, "relationships", limits))
                resolveTarget("xl/workbook.xml", relationship.target);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        if (bytes.starts_with("PK") || bytes.empty())
            touchEveryCell(xlsx::detail::readFirstWorksheetFromBytes(bytes));
        else
            parsePart(static_cast<unsigned char>(bytes[0]), bytes.substr(1));
    } catch (const xlsx::WorkbookError&) {
    }
    return 0;
}
