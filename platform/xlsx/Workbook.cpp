// The reader: from the package to the first worksheet's cells.
#include "platform/xlsx/Workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/xlsx/CellValues.h"
#include "platform/xlsx/Parts.h"
#include "platform/xlsx/SheetCells.h"
#include "platform/xlsx/Zip.h"
#include "platform/xlsx/formula/Workbook.h"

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
    switch (stored.kind) {
        case ValueKind::Text:
        case ValueKind::Error:
        case ValueKind::Unreadable:
            cell.value.text =
                std::string_view(*contents_->text).substr(stored.text.offset, stored.text.length);
            break;
        case ValueKind::Date:  // what the serial day of the workbook's date system shows
            cell.value.number = (stored.flags & detail::kAutomationDate) != 0
                                    ? stored.number
                                    : detail::toOleDate(stored.number, contents_->date1904);
            break;
        case ValueKind::Currency:  // an amount beyond the currency range shows as a number
            if (auto amount = detail::roundCurrency(stored.number)) {
                cell.value.number = *amount;
            } else {
                cell.value.kind = ValueKind::Number;
                cell.value.number = stored.number;
            }
            break;
        default:
            cell.value.number = stored.number;
    }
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

const FormulaSummary& Worksheet::formulaSummary() const noexcept {
    return contents_->summary;
}

namespace {

// Whether the engine could not read the formula itself (so that its text cannot be moved either).
bool unreadFormula(const formula::CellResult& result) {
    using formula::Reason;
    if (!result.origin.empty()) return false;  // the reason lies in a cell it depends on
    switch (result.reason) {
        case Reason::UnknownFunction:
        case Reason::VolatileFunction:
        case Reason::ExternalReference:
        case Reason::DepthExceeded:
        case Reason::Unparsable:
        case Reason::Unsupported:
            return true;
        default:
            return false;
    }
}

// The texts of a shared formula's other cells: the text of the cell that carries it, each
// relative reference moved by the cell's distance from it, as the engine moves it. The engine
// holds the shared formulas alone, on a sheet of a name no sheet can take, beside the sheets that
// their texts name; a text it cannot read stays as the carrying cell writes it, naming that cell.
void moveSharedTexts(std::vector<FormulaText>& texts,
                     const std::vector<detail::FormulaCell>& formulas, std::string_view all,
                     const std::map<std::uint32_t, const detail::FormulaCell*>& anchors) {
    formula::Workbook engine;
    const std::uint32_t sheet = engine.addSheet("[first]");
    std::vector<std::string> names;
    for (const auto& [index, anchor] : anchors)
        detail::appendSheetNames(all.substr(anchor->text.offset, anchor->text.length), names);
    for (const std::string& name : names)
        if (!engine.findSheet(name)) engine.addSheet(name);
    for (const detail::FormulaCell& formula : formulas)
        if (formula.kind == detail::FormulaKind::Shared)
            engine.setSharedFormula({sheet, formula.row, formula.column}, formula.sharedIndex,
                                    all.substr(formula.text.offset, formula.text.length));
    for (FormulaText& text : texts) {
        if (text.sharedAt.empty()) continue;
        const formula::CellAddress at{sheet, text.row, text.column};
        if (unreadFormula(engine.evaluate(at))) continue;
        text.text = engine.formulaText(at);
        text.sharedAt.clear();
    }
}

}  // namespace

std::vector<FormulaText> Worksheet::formulaTexts() const {
    std::vector<FormulaText> texts;
    std::map<std::uint32_t, const detail::FormulaCell*> shared;  // the cell that carries each
    const std::string_view all(contents_->formulaText);
    for (const detail::FormulaCell& formula : contents_->formulas)
        if (formula.kind == detail::FormulaKind::Shared && formula.text.length > 0)
            shared.emplace(formula.sharedIndex, &formula);
    bool moved = false;  // a shared formula's other cell is among them
    for (const detail::FormulaCell& formula : contents_->formulas) {
        FormulaText text{formula.row,
                         formula.column,
                         std::string(all.substr(formula.text.offset, formula.text.length)),
                         formula.kind == detail::FormulaKind::Array,
                         {}};
        if (formula.kind == detail::FormulaKind::Shared && formula.text.length == 0) {
            if (auto found = shared.find(formula.sharedIndex); found != shared.end()) {
                const detail::FormulaCell& anchor = *found->second;
                text.text = all.substr(anchor.text.offset, anchor.text.length);
                text.sharedAt = cellReference(anchor.row, anchor.column);
                moved = true;
            }
        }
        texts.push_back(std::move(text));
    }
    if (moved) moveSharedTexts(texts, contents_->formulas, all, shared);
    return texts;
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

// The part of each sheet that is a worksheet, in the workbook's order ("" for chart, dialog and
// macro sheets, and for sheets after the first worksheet whose relationship is missing: formulas
// read them as empty), and which is the first. The relationships are looked up by id in an
// index: a workbook may list many sheets.
void findWorksheetParts(const WorkbookInfo& workbook,
                        const std::vector<Relationship>& relationships,
                        std::string_view workbookPart, std::vector<std::string>& parts,
                        std::size_t& first) {
    std::unordered_map<std::string_view, const Relationship*> byId;
    for (const Relationship& relationship : relationships)
        byId.emplace(relationship.id, &relationship);
    std::optional<std::size_t> found;
    for (std::size_t position = 0; position < workbook.sheetRelationshipIds.size(); ++position) {
        const std::string& id = workbook.sheetRelationshipIds[position];
        const auto relationship = byId.find(id);
        if (relationship == byId.end()) {
            if (found) {
                parts.emplace_back();
                continue;
            }
            throw WorkbookError("the workbook's sheet " + std::to_string(position + 1) +
                                (id.empty() ? " names no relationship"
                                            : " names the missing relationship \"" + id + "\""));
        }
        const Relationship& target = *relationship->second;
        const bool worksheet = !target.external && relationshipKind(target.type) == "worksheet";
        parts.push_back(worksheet ? resolveTarget(workbookPart, target.target) : std::string());
        if (worksheet && !found) found = position;
    }
    if (!found) throw WorkbookError("the workbook has no worksheet");
    first = *found;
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
    std::vector<std::string> parts;
    std::size_t first = 0;
    findWorksheetParts(workbook, relationships, workbookPart, parts, first);
    SheetContext context = sheetContext(archive, workbook, relationships, workbookPart, limits);
    // What reading another sheet needs besides the shared strings, which the first sheet keeps.
    WorkbookSheets sheets{archive, workbook, std::move(parts), first, {}};
    sheets.context.formats = context.formats;
    sheets.context.date1904 = context.date1904;
    sheets.context.recalculateOnOpen = context.recalculateOnOpen;
    sheets.context.missingStrings = context.missingStrings;
    sheets.context.limits = limits;
    SheetReader reader(std::move(context), sheets.parts[first]);
    archive.streamPart(sheets.parts[first], limits.maxSheetBytes,
                       [&](std::string_view chunk) { reader.feed(chunk); });
    std::shared_ptr<SheetContents> contents = reader.finish();
    if (!contents->formulas.empty()) recalculate(*contents, sheets);
    return Worksheet(std::move(contents));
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
