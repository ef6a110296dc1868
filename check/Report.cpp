#include "check/Report.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Texts.h"
#include "platform/text/Csv.h"
#include "platform/text/Display.h"

namespace price_check {
namespace {

constexpr std::array<std::string_view, 9> kHeader = {
    "sheet row", "material number", "price1 now",    "salp now", "price1 new",
    "salp new",  "price1 change %", "salp change %", "status"};
using Cells = std::array<std::string, kHeader.size()>;

std::string stored(const std::optional<StoredMaterial>& material,
                   std::optional<double> StoredPrices::*price) {
    if (!material) return "";
    const std::optional<double>& value = material->prices.*price;
    return value ? cli::priceText(*value) : "NULL";
}

std::optional<double> change(const CheckedRow& row, std::optional<double> StoredPrices::*before,
                             const std::optional<double>& after) {
    if (!row.current || !after) return std::nullopt;
    return percentChange(row.current->prices.*before, *after);
}

std::string changeText(const CheckedRow& row, std::optional<double> StoredPrices::*before,
                       const std::optional<double>& after) {
    const std::string text = cli::percentText(change(row, before, after));
    return text.empty() && row.status == RowStatus::ToChange ? "new" : text;
}

std::string_view statusName(RowStatus status) {
    switch (status) {
        case RowStatus::ToChange:
            return "to change";
        case RowStatus::Unchanged:
            return "unchanged";
        case RowStatus::NotInDatabase:
            return "not in the database";
        case RowStatus::StopsHere:
            return "the update stops here";
        case RowStatus::NotReached:
            return "not reached";
        case RowStatus::NotChecked:
            return "to write";
    }
    return "";
}

std::string statusText(const CheckedRow& row) {
    std::string text(statusName(row.status));
    if (!row.problem.empty()) text += ": " + row.problem;
    if (row.current && row.current->rows > 1) {
        text += " (" + std::to_string(row.current->rows) + " materials)";
    }
    return text;
}

Cells cellsOf(const CheckedRow& row) {
    return {std::to_string(row.sheetRow),
            row.materialNumber,
            stored(row.current, &StoredPrices::price1),
            stored(row.current, &StoredPrices::salp),
            row.price1 ? cli::priceText(*row.price1) : "",
            row.salp ? cli::priceText(*row.salp) : "",
            changeText(row, &StoredPrices::price1, row.price1),
            changeText(row, &StoredPrices::salp, row.salp),
            statusText(row)};
}

bool listed(const CheckedRow& row, bool all) {
    return all || row.status != RowStatus::Unchanged;
}

// The table for people puts each price's columns together, under short names, so that a row
// fits a terminal: kTableColumns[i] is the cell of cellsOf() shown in column i.
constexpr std::array<std::string_view, kHeader.size()> kTableHeader = {
    "row", "material", "price1", "new", "%", "salp", "new", "%", "status"};
constexpr std::array<std::size_t, kHeader.size()> kTableColumns = {0, 1, 2, 4, 6, 3, 5, 7, 8};
constexpr std::size_t kMaterial = 1;
constexpr std::size_t kStatus = kHeader.size() - 1;
using Widths = std::array<std::size_t, kHeader.size()>;

struct Layout {
    Widths widths;
    std::size_t gap = 2;  // blanks between two columns
};

std::size_t lineWidth(const Layout& layout) {
    std::size_t total = layout.gap * (layout.widths.size() - 1);
    for (const std::size_t width : layout.widths) total += width;
    return total;
}

// Narrows the columns until a line fits `limit`: the status first, then the material number,
// then the prices, each down to a few characters, then the gaps to one blank; the row number is
// never cut.
Layout fitted(const Widths& widths, std::size_t limit) {
    constexpr std::array<std::pair<std::size_t, std::size_t>, 8> kShrinkable = {
        {{kStatus, 12}, {kMaterial, 8}, {2, 6}, {3, 6}, {5, 6}, {6, 6}, {4, 5}, {7, 5}}};
    Layout layout{widths};
    for (const auto& [column, least] : kShrinkable) {
        const std::size_t total = lineWidth(layout);
        if (total <= limit) return layout;
        std::size_t& width = layout.widths[column];
        width -= std::min(width - std::min(width, least), total - limit);
    }
    if (lineWidth(layout) > limit) layout.gap = 1;
    return layout;
}

// Texts to the left, numbers to the right; a line is never longer than `limit`.
template <class Range>
void writeAligned(std::ostream& out, const Range& cells, const Layout& layout, std::size_t limit) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Columns, not bytes: material numbers may hold letters of any script.
        const std::string cell = text::cutToWidth(cells[i], layout.widths[i]);
        const std::string pad(layout.widths[i] - text::displayWidth(cell), ' ');
        const bool number = i != kMaterial && i != kStatus;
        if (i > 0) line.append(layout.gap, ' ');
        line += number ? pad + cell : (i == kStatus ? cell : cell + pad);
    }
    out << text::cutToWidth(line, limit) << '\n';
}

}  // namespace

void writeTable(std::ostream& out, const CheckReport& report, bool all, std::size_t limit) {
    std::vector<Cells> lines;
    Widths widths{};
    for (std::size_t i = 0; i < kHeader.size(); ++i)
        widths[i] = text::displayWidth(kTableHeader[i]);
    for (const CheckedRow& row : report.rows) {
        if (!listed(row, all)) continue;
        const Cells cells = cellsOf(row);
        Cells& shown = lines.emplace_back();
        for (std::size_t i = 0; i < kHeader.size(); ++i) {
            shown[i] = text::escapeControls(cells[kTableColumns[i]]);
            widths[i] = std::max(widths[i], text::displayWidth(shown[i]));
        }
    }
    const Layout layout = fitted(widths, limit);
    writeAligned(out, kTableHeader, layout, limit);
    for (const Cells& cells : lines) writeAligned(out, cells, layout, limit);
}

void writeCsv(std::ostream& out, const CheckReport& report, bool all) {
    std::vector<std::string> fields(kHeader.begin(), kHeader.end());
    fields.push_back("reason");
    text::writeCsvLine(out, fields);
    for (const CheckedRow& row : report.rows) {
        if (!listed(row, all)) continue;
        const Cells cells = cellsOf(row);
        fields.assign(cells.begin(), cells.end());
        fields[6] = cli::percentText(change(row, &StoredPrices::price1, row.price1));
        fields[7] = cli::percentText(change(row, &StoredPrices::salp, row.salp));
        fields[8] = statusName(row.status);
        fields.push_back(row.problem);
        text::writeCsvLine(out, fields);
    }
}

}  // namespace price_check
