/*
 * Renders the checked rows as a table for people or as CSV. Both take a row's nine texts from
 * cellsOf(), in the order of kHeader; the table then rearranges them through kTableColumns, while
 * the CSV replaces the last three with plainer values and adds the reason. Both leave out
 * unchanged rows unless told otherwise.
 */
#include "check/Report.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Csv.h"
#include "cli/Layout.h"
#include "cli/Texts.h"
#include "platform/text/Display.h"

namespace price_check {
namespace {

// The order here is the order of cellsOf(), and kTableColumns and the fixed indexes in writeCsv()
// count by it: a column moved or inserted here has to be followed in all three.
constexpr std::array<std::string_view, 9> kHeader = {
    "sheet row", "material number", "price1 now",    "salp now", "price1 new",
    "salp new",  "price1 change %", "salp change %", "status"};
using Cells = std::array<std::string, kHeader.size()>;

using PriceOf = journal::Price journal::Prices::*;

std::string stored(const std::optional<journal::HeldPrices>& material, PriceOf price) {
    if (!material) return "";
    return cli::priceText(material->prices.*price);
}

// Absent when there is no stored material, when the new text is not a number, or when
// percentChange() has nothing to divide by.
std::optional<double> change(const CheckedRow& row, PriceOf before,
                             const std::optional<double>& after) {
    if (!row.current || !after) return std::nullopt;
    return percentChange((row.current->prices.*before).number(), *after);
}

// A price going from 0 to 5 has no percentage, so on a row to change it reads "new" rather than an
// empty cell that would look like no change.
std::string changeText(const CheckedRow& row, PriceOf before, const std::optional<double>& after) {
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
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new status lacks its name.
    return "";
}

// The count appears when one material number matched several materials, since the update then
// concerns them all: "to change (3 materials)".
std::string statusText(const CheckedRow& row) {
    std::string text(statusName(row.status));
    if (!row.problem.empty()) text += ": " + row.problem;
    if (row.current && row.current->rows > 1) {
        text += " (" + std::to_string(row.current->rows) + " materials)";
    }
    return text;
}

// A price that was not a number gives an empty cell; the status cell carries the explanation.
Cells cellsOf(const CheckedRow& row) {
    return {std::to_string(row.sheetRow),
            row.materialNumber,
            stored(row.current, &journal::Prices::price1),
            stored(row.current, &journal::Prices::salp),
            row.price1 ? cli::priceText(*row.price1) : "",
            row.salp ? cli::priceText(*row.salp) : "",
            changeText(row, &journal::Prices::price1, row.price1),
            changeText(row, &journal::Prices::salp, row.salp),
            statusText(row)};
}

bool listed(const CheckedRow& row, bool all) {
    return all || row.status != RowStatus::Unchanged;
}

// The table for people puts each price's columns together, under short names, so that a row
// fits a terminal: kTableColumns[i] is the cell of cellsOf() shown in column i.
constexpr cli::Column kTable[] = {{.header = "row", .number = true},
                                  {.header = "material"},
                                  {.header = "price1", .number = true},
                                  {.header = "new", .number = true},
                                  {.header = "%", .number = true},
                                  {.header = "salp", .number = true},
                                  {.header = "new", .number = true},
                                  {.header = "%", .number = true},
                                  {.header = "status"}};
// Table column 3, the new price1, shows cell 4, and column 5, the stored salp, shows cell 3. The
// first numbers in kNarrowing are table columns, not cell indexes, so a change of order here
// affects them too.
constexpr std::array<std::size_t, kHeader.size()> kTableColumns = {0, 1, 2, 4, 6, 3, 5, 7, 8};
// On a terminal the status is narrowed first, then the material number, then the prices, each
// down to a few characters; the row number is never cut.
constexpr cli::Narrowing kNarrowing[] = {{8, 12}, {1, 8}, {2, 6}, {3, 6},
                                         {5, 6},  {6, 6}, {4, 5}, {7, 5}};

}  // namespace

void writeTable(std::ostream& out, const CheckReport& report, bool all,
                const std::optional<std::size_t>& limit, const cli::Output& output) {
    std::vector<std::size_t> order = cli::listingOrder(report, output);
    // Filtered before the limit is applied, so unchanged rows use up none of it and the closing
    // line counts only rows that would be listed: 50 listed rows with 20 shown leave 30 more.
    std::erase_if(order, [&](std::size_t i) { return !listed(report.rows[i], all); });
    const std::size_t shown = std::min(order.size(), cli::rowsToList(limit, output));
    std::vector<cli::Cells> lines;
    for (std::size_t i = 0; i < shown; ++i) {
        const Cells cells = cellsOf(report.rows[order[i]]);
        cli::Cells& line = lines.emplace_back();
        for (const std::size_t column : kTableColumns) line.push_back(cells[column]);
    }
    cli::writeColumns(out, kTable, kNarrowing, lines, output.width());
    if (shown < order.size()) cli::writeMoreRows(out, order.size() - shown, output);
}

void writeCsv(std::ostream& out, const CheckReport& report, bool all) {
    std::vector<std::string> fields(kHeader.begin(), kHeader.end());
    fields.push_back("reason");
    cli::writeCsvLine(out, fields);
    for (const CheckedRow& row : report.rows) {
        if (!listed(row, all)) continue;
        const Cells cells = cellsOf(row);
        // Assigning cuts the fields back to nine and so drops the previous row's reason; without
        // that the lines would grow by a field each time.
        fields.assign(cells.begin(), cells.end());
        // Replaces the table's wording: "new" becomes an empty field, which keeps the column
        // numeric, and the status loses its reason and material count so that it can be filtered
        // by exact text.
        fields[6] = cli::percentText(change(row, &journal::Prices::price1, row.price1));
        fields[7] = cli::percentText(change(row, &journal::Prices::salp, row.salp));
        fields[8] = statusName(row.status);
        fields.push_back(row.problem);
        cli::writeCsvLine(out, fields);
    }
}

}  // namespace price_check
