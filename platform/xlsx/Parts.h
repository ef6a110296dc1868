// The XML parts of a workbook, each parsed from bytes. Internal to the reader; tested alone.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {

class XmlParser;

inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxColumn = 16384;  // XFD

// Package relationships ("_rels/.rels", "xl/_rels/workbook.xml.rels").
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};
std::vector<Relationship> parseRelationships(std::string_view xml,
                                             std::string partName = "relationships");
// The last segment of a relationship type: "officeDocument", "worksheet", "chartsheet", ...
std::string_view relationshipKind(std::string_view type) noexcept;
// The part name (no leading slash) that `target` names, relative to the part `source`.
std::string resolveTarget(std::string_view source, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationshipsPartOf(std::string_view part);

// The workbook part: its date system and its sheets in the workbook's own order.
struct WorkbookInfo {
    bool date1904 = false;
    std::vector<std::string> sheetRelationshipIds;
};
WorkbookInfo parseWorkbook(std::string_view xml);

// What a cell's number format makes of its number.
enum class NumberFormat : std::uint8_t { General, Date, Currency };
NumberFormat classifyBuiltInFormat(unsigned id) noexcept;
NumberFormat classifyFormatCode(std::string_view code) noexcept;
// The number format of each entry of cellXfs, by a cell's `s` index.
std::vector<NumberFormat> parseStyles(std::string_view xml);

struct TextSpan {
    std::uint32_t offset;
    std::uint32_t length;
};

// The shared strings, their text in one arena.
struct SharedStrings {
    std::string text;
    std::vector<TextSpan> spans;
};
SharedStrings parseSharedStrings(std::string_view xml);
// Appends `raw` with `_xHHHH_` escapes decoded (`_x005F_` is a literal underscore).
void appendUnescaped(std::string& out, std::string_view raw);

// Cell references and values.
struct CellReference {
    std::uint32_t row;
    std::uint32_t column;
};
CellReference parseCellReference(std::string_view text);  // "A1" .. "XFD1048576"
std::uint32_t parseRowNumber(std::string_view text);      // 1 .. 1048576
// The finite number that the whole of `text` spells, as std::from_chars reads it.
bool parseNumber(std::string_view text, double& value) noexcept;
double toOleDate(double serial, bool date1904) noexcept;
std::optional<double> parseIsoDate(std::string_view text) noexcept;  // as an OLE date
std::optional<double> roundCurrency(double value) noexcept;          // nullopt outside its range

// 16 bytes a cell; text lives in the contents' arena.
struct StoredCell {
    std::uint32_t row;
    std::uint16_t column;
    ValueKind kind;
    std::uint8_t unused;
    union {
        double number;
        TextSpan text;
    };
};
static_assert(sizeof(StoredCell) == 16);

struct SheetContents {
    std::uint32_t lastRow = 1;
    std::uint32_t lastColumn = 1;
    std::deque<StoredCell> cells;  // in blocks: growing never copies what is there
    std::string text;
};

struct SheetContext {
    SharedStrings strings;
    std::vector<NumberFormat> formats;
    bool date1904 = false;
};

// The sheet part, fed in chunks as it is inflated.
class SheetReader {
  public:
    explicit SheetReader(SheetContext context, std::string partName = "worksheet");
    ~SheetReader();
    SheetReader(const SheetReader&) = delete;
    SheetReader& operator=(const SheetReader&) = delete;

    void feed(std::string_view chunk);
    Worksheet finish();

  private:
    class Handler;
    std::unique_ptr<Handler> handler_;
    std::unique_ptr<XmlParser> parser_;
};
Worksheet parseWorksheet(std::string_view xml, SheetContext context = {});

// The whole reader over an archive held in memory (used by the fuzz target).
Worksheet readFirstWorksheetFromBytes(std::string_view bytes);

}  // namespace xlsx::detail
