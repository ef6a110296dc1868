// The reader: from the package to the first worksheet's cells.
#include "platform/xlsx/Workbook.h"

#include <algorithm>
#include <unordered_map>

#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Zip.h"

namespace xlsx {

Worksheet::Worksheet(std::shared_ptr<detail::SheetContents> contents)
    : contents_(std::move(contents)) {}

std::uint32_t Worksheet::lastRow() const noexcept {
    return contents_->lastRow;
}

std::uint32_t Worksheet::lastColumn() const noexcept {
    return contents_->lastColumn;
}

std::size_t Worksheet::cellCount() const noexcept {
    return contents_->released + contents_->cells.size();
}

Cell Worksheet::cell(std::size_t index) const {
    if (index < contents_->released) throw std::out_of_range("the cell was released");
    const detail::StoredCell& stored = contents_->cells.at(index - contents_->released);
    Cell cell{stored.row, stored.column, {stored.kind, 0, {}}};
    if (stored.kind == ValueKind::Text || stored.kind == ValueKind::Error ||
        stored.kind == ValueKind::Unreadable)
        cell.value.text =
            std::string_view(*contents_->text).substr(stored.text.offset, stored.text.length);
    else
        cell.value.number = stored.number;
    return cell;
}

std::shared_ptr<const std::string> Worksheet::text() const noexcept {
    return contents_->text;
}

void Worksheet::releaseCellsBefore(std::size_t index) noexcept {
    auto& cells = contents_->cells;
    const std::size_t count = std::min(index, cellCount()) - std::min(index, contents_->released);
    cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count));
    contents_->released += count;
}

std::string cellReference(std::uint32_t row, std::uint32_t column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters + std::to_string(row);
}

namespace detail {
namespace {

const Relationship* findKind(const std::vector<Relationship>& relationships,
                             std::string_view kind) {
    auto found = std::find_if(relationships.begin(), relationships.end(), [&](const auto& r) {
        return !r.external && relationshipKind(r.type) == kind;
    });
    return found == relationships.end() ? nullptr : &*found;
}

std::string workbookPartName(const ZipArchive& archive, const ReadLimits& limits) {
    auto relationships = parseRelationships(archive.readPart("_rels/.rels"), "_rels/.rels", limits);
    const Relationship* document = findKind(relationships, "officeDocument");
    if (document == nullptr) throw WorkbookError("the package names no workbook part");
    return resolveTarget("", document->target);
}

// The first sheet in the workbook's order that is a worksheet; chart, dialog and macro sheets
// are not. The relationships are looked up by id in an index: a workbook may list many sheets.
std::string firstWorksheetPart(const WorkbookInfo& workbook,
                               const std::vector<Relationship>& relationships,
                               std::string_view workbookPart) {
    std::unordered_map<std::string_view, const Relationship*> byId;
    for (const Relationship& relationship : relationships)
        byId.emplace(relationship.id, &relationship);
    std::size_t position = 0;
    for (const std::string& id : workbook.sheetRelationshipIds) {
        ++position;
        const auto found = byId.find(id);
        if (found == byId.end())
            throw WorkbookError("the workbook's sheet " + std::to_string(position) +
                                (id.empty() ? " names no relationship"
                                            : " names the missing relationship \"" + id + "\""));
        const Relationship& relationship = *found->second;
        if (!relationship.external && relationshipKind(relationship.type) == "worksheet")
            return resolveTarget(workbookPart, relationship.target);
    }
    throw WorkbookError("the workbook has no worksheet");
}

// The shared strings and the number formats, when the workbook names them. A part named but
// absent is read as empty, as spreadsheet programs do: only a cell that needs it fails.
SheetContext sheetContext(const ZipArchive& archive, const WorkbookInfo& workbook,
                          const std::vector<Relationship>& relationships,
                          std::string_view workbookPart, const ReadLimits& limits) {
    SheetContext context;
    context.date1904 = workbook.date1904;
    context.recalculateOnOpen = workbook.recalculateOnOpen;
    context.limits = limits;
    if (const Relationship* strings = findKind(relationships, "sharedStrings")) {
        const std::string part = resolveTarget(workbookPart, strings->target);
        if (archive.contains(part)) {
            SharedStringsReader reader(limits, part);
            archive.streamPart(part, limits.maxPartBytes,
                               [&](std::string_view chunk) { reader.feed(chunk); });
            context.strings = reader.finish();
        } else {
            context.missingStrings = part;
        }
    }
    if (const Relationship* styles = findKind(relationships, "styles")) {
        const std::string part = resolveTarget(workbookPart, styles->target);
        if (archive.contains(part)) context.formats = parseStyles(archive.readPart(part), limits);
    }
    return context;
}

Worksheet readFirstWorksheet(const ZipArchive& archive, const ReadLimits& limits) {
    const std::string workbookPart = workbookPartName(archive, limits);
    const WorkbookInfo workbook = parseWorkbook(archive.readPart(workbookPart), limits);
    const std::string relationshipsPart = relationshipsPartOf(workbookPart);
    const auto relationships =
        parseRelationships(archive.readPart(relationshipsPart), relationshipsPart, limits);
    const std::string sheetPart = firstWorksheetPart(workbook, relationships, workbookPart);
    SheetReader reader(sheetContext(archive, workbook, relationships, workbookPart, limits),
                       sheetPart);
    archive.streamPart(sheetPart, limits.maxSheetBytes,
                       [&](std::string_view chunk) { reader.feed(chunk); });
    return reader.finish();
}

}  // namespace

Worksheet readFirstWorksheetFromBytes(std::string_view bytes, const ReadLimits& limits) {
    return readFirstWorksheet(ZipArchive::openBytes(bytes, limits), limits);
}

}  // namespace detail

Worksheet readFirstWorksheet(const std::filesystem::path& file, const ReadLimits& limits) {
    return detail::readFirstWorksheet(detail::ZipArchive::openFile(file, limits), limits);
}

Worksheet readFirstWorksheetFromBytes(std::string_view bytes, const ReadLimits& limits) {
    return detail::readFirstWorksheetFromBytes(bytes, limits);
}

}  // namespace xlsx
