// The reader: from the package to the first worksheet's cells.
#include "platform/xlsx/Workbook.h"

#include <algorithm>

#include "platform/xlsx/Parts.h"
#include "platform/xlsx/Zip.h"

namespace xlsx {

Worksheet::Worksheet(std::shared_ptr<const detail::SheetContents> contents)
    : contents_(std::move(contents)) {}

std::uint32_t Worksheet::lastRow() const noexcept {
    return contents_->lastRow;
}

std::uint32_t Worksheet::lastColumn() const noexcept {
    return contents_->lastColumn;
}

std::size_t Worksheet::cellCount() const noexcept {
    return contents_->cells.size();
}

Cell Worksheet::cell(std::size_t index) const {
    const detail::StoredCell& stored = contents_->cells.at(index);
    Cell cell{stored.row, stored.column, {stored.kind, 0, {}}};
    if (stored.kind == ValueKind::Text || stored.kind == ValueKind::Error)
        cell.value.text =
            std::string_view(contents_->text).substr(stored.text.offset, stored.text.length);
    else
        cell.value.number = stored.number;
    return cell;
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

std::string workbookPartName(const ZipArchive& archive) {
    auto relationships = parseRelationships(archive.readPart("_rels/.rels"), "_rels/.rels");
    const Relationship* document = findKind(relationships, "officeDocument");
    if (document == nullptr) throw WorkbookError("the package names no workbook part");
    return resolveTarget("", document->target);
}

// The first sheet in the workbook's order that is a worksheet; chart, dialog and macro sheets
// are not.
std::string firstWorksheetPart(const WorkbookInfo& workbook,
                               const std::vector<Relationship>& relationships,
                               std::string_view workbookPart) {
    for (const std::string& id : workbook.sheetRelationshipIds) {
        auto found = std::find_if(relationships.begin(), relationships.end(),
                                  [&](const auto& r) { return r.id == id; });
        if (found == relationships.end())
            throw WorkbookError("the workbook's sheet " + id + " has no relationship");
        if (!found->external && relationshipKind(found->type) == "worksheet")
            return resolveTarget(workbookPart, found->target);
    }
    throw WorkbookError("the workbook has no worksheet");
}

SheetContext sheetContext(const ZipArchive& archive, const WorkbookInfo& workbook,
                          const std::vector<Relationship>& relationships,
                          std::string_view workbookPart) {
    SheetContext context;
    context.date1904 = workbook.date1904;
    if (const Relationship* strings = findKind(relationships, "sharedStrings"))
        context.strings =
            parseSharedStrings(archive.readPart(resolveTarget(workbookPart, strings->target)));
    if (const Relationship* styles = findKind(relationships, "styles"))
        context.formats =
            parseStyles(archive.readPart(resolveTarget(workbookPart, styles->target)));
    return context;
}

Worksheet readFirstWorksheet(const ZipArchive& archive) {
    const std::string workbookPart = workbookPartName(archive);
    const WorkbookInfo workbook = parseWorkbook(archive.readPart(workbookPart));
    const std::string relationshipsPart = relationshipsPartOf(workbookPart);
    const auto relationships =
        parseRelationships(archive.readPart(relationshipsPart), relationshipsPart);
    const std::string sheetPart = firstWorksheetPart(workbook, relationships, workbookPart);
    SheetReader reader(sheetContext(archive, workbook, relationships, workbookPart), sheetPart);
    archive.streamPart(sheetPart, [&](std::string_view chunk) { reader.feed(chunk); });
    return reader.finish();
}

}  // namespace

Worksheet readFirstWorksheetFromBytes(std::string_view bytes) {
    return readFirstWorksheet(ZipArchive::openBytes(bytes));
}

}  // namespace detail

Worksheet readFirstWorksheet(const std::filesystem::path& file) {
    return detail::readFirstWorksheet(detail::ZipArchive::openFile(file));
}

}  // namespace xlsx
