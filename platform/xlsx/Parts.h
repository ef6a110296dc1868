// The XML parts of a workbook, each parsed from bytes. Internal to the reader; tested alone.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/CellValues.h"
#include "platform/xlsx/Limits.h"
#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {

class XmlParser;

// Package relationships ("_rels/.rels", "xl/_rels/workbook.xml.rels").
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};
std::vector<Relationship> parseRelationships(std::string_view xml,
                                             std::string partName = "relationships",
                                             const ReadLimits& limits = {});
// The last segment of a relationship type: "officeDocument", "worksheet", "chartsheet", ...
std::string_view relationshipKind(std::string_view type) noexcept;
// The part name (no leading slash) that `target` names, relative to the part `source`. Throws
// WorkbookError when the target holds a character that no part name can: a control character
// (a NUL would cut the name short) or a backslash.
std::string resolveTarget(std::string_view source, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationshipsPartOf(std::string_view part);

// A defined name of the workbook (<definedName>): global, or local to the sheet at a position of
// the workbook's sheets; its text as the file writes it ("Data!$B$2", "0.16").
struct DefinedName {
    std::string name;
    std::optional<std::uint32_t> localSheet;
    std::string text;
};

// The workbook part: its date system, its sheets in the workbook's own order, its names.
struct WorkbookInfo {
    bool date1904 = false;
    bool recalculateOnOpen = false;  // <calcPr fullCalcOnLoad="1">
    std::vector<std::string> sheetRelationshipIds;
    std::vector<std::string> sheetNames;  // of the same sheets
    std::vector<DefinedName> definedNames;
};
WorkbookInfo parseWorkbook(std::string_view xml, const ReadLimits& limits = {});

// What a cell's number format makes of its number.
enum class NumberFormat : std::uint8_t { General, Date, Currency };
NumberFormat classifyBuiltInFormat(unsigned id) noexcept;
NumberFormat classifyFormatCode(std::string_view code) noexcept;
// The number format of each entry of cellXfs, by a cell's `s` index. A format id that does not
// read as a number is ignored: the entry keeps the general format, a custom format is dropped.
std::vector<NumberFormat> parseStyles(std::string_view xml, const ReadLimits& limits = {});

struct TextSpan {
    std::uint32_t offset;
    std::uint32_t length;
};

// The shared strings, their text in one arena, each stored once.
struct SharedStrings {
    std::string text;
    std::vector<TextSpan> spans;
};
// The shared strings part, fed in chunks as it is inflated: the part is never held whole.
class SharedStringsReader {
  public:
    explicit SharedStringsReader(const ReadLimits& limits = {},
                                 std::string partName = "sharedStrings");
    ~SharedStringsReader();
    SharedStringsReader(const SharedStringsReader&) = delete;
    SharedStringsReader& operator=(const SharedStringsReader&) = delete;

    void feed(std::string_view chunk);
    SharedStrings finish();

  private:
    class Handler;
    std::unique_ptr<Handler> handler_;
    std::unique_ptr<XmlParser> parser_;
};
SharedStrings parseSharedStrings(std::string_view xml, const ReadLimits& limits = {});
// Appends `raw` with `_xHHHH_` escapes decoded (`_x005F_` is a literal underscore). `_x0000_`
// becomes U+FFFD: a NUL inside a material number would let any layer that reads text up to a NUL
// cut the key short and so name another material.
void appendUnescaped(std::string& out, std::string_view raw);

// 16 bytes a cell; text lives in the contents' arena. A Date or Currency holds the number as the
// file has it (the workbook's serial day, the unrounded amount): the formulas compute from that,
// and Worksheet::cell() gives what the cell shows.
struct StoredCell {
    std::uint32_t row;
    std::uint16_t column;
    ValueKind kind;
    std::uint8_t flags;  // kAutomationDate
    union {
        double number;
        TextSpan text;
    };
};
static_assert(sizeof(StoredCell) == 16);
// A Date whose number is already an automation date (an ISO 8601 date of the file).
inline constexpr std::uint8_t kAutomationDate = 1;

// A formula cell as the file writes it: plain, one of a shared formula (the anchor, whose
// element carries the text and the range, or another cell of the same index, without text), or
// an array formula at the top left cell of its range.
enum class FormulaKind : std::uint8_t { Plain, Shared, Array };
struct FormulaCell {
    std::uint32_t row;
    std::uint32_t column;
    FormulaKind kind = FormulaKind::Plain;
    NumberFormat format = NumberFormat::General;  // of the cell's style: a result shows as it
    bool hasResult = false;                       // the file keeps a result
    std::uint32_t sharedIndex = 0;                // Shared
    std::uint32_t lastRow = 0;                    // Array: the far corner of its range
    std::uint32_t lastColumn = 0;
    TextSpan text{};    // in SheetContents::formulaText; empty for a shared formula's other cells
    StoredCell result;  // what the file keeps (kind Empty when nothing)
};

// A worksheet's cells as read.
struct SheetContents {
    std::uint32_t lastRow = 1;
    std::uint32_t lastColumn = 1;
    std::deque<StoredCell> cells;  // in blocks: growing never copies what is there
    std::size_t released = 0;      // cells taken off the front of `cells`
    std::shared_ptr<std::string> text = std::make_shared<std::string>();
    bool date1904 = false;
    // Only for a sheet with formulas: the formula cells in the order of the file, their texts,
    // and the shared strings' spans (their text begins `text`), for reading the other sheets.
    std::vector<FormulaCell> formulas;
    std::string formulaText;
    std::vector<TextSpan> sharedStrings;
    FormulaSummary summary;
};

struct SheetContext {
    SharedStrings strings;
    std::vector<NumberFormat> formats;
    bool date1904 = false;
    bool recalculateOnOpen = false;  // no formula result the file holds is current
    std::string missingStrings;      // the shared strings part named but absent
    ReadLimits limits;
    std::size_t cellsBefore = 0;   // cells of the load's other sheets, within limits.maxCells
    std::uint64_t textBefore = 0;  // and their text, within limits.maxTextBytes
};

// The sheet part, fed in chunks as it is inflated.
class SheetReader {
  public:
    explicit SheetReader(SheetContext context, std::string partName = "worksheet");
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    void feed(std::string_view chunk);
    std::shared_ptr<SheetContents> finish();

  private:
    class Handler;
    std::unique_ptr<Handler> handler_;
    std::unique_ptr<XmlParser> parser_;
};
// One sheet part as it is, its formulas' results those the file keeps.
Worksheet parseWorksheet(std::string_view xml, SheetContext context = {});

// The whole reader over an archive held in memory (used by the fuzz target).
Worksheet readFirstWorksheetFromBytes(std::string_view bytes, const ReadLimits& limits = {});

}  // namespace xlsx::detail
