/*
 * Writes the result of a check as short lines for a reader. writeSummary() sets the order: rows
 * read, formula results, the comparison with the database if there was one, how a run would end,
 * and the largest price changes. All of it is taken from the finished CheckReport, which is only
 * read. Text from the sheet passes through escapeControls(), so that control characters in a cell
 * cannot disturb the terminal.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/CheckReport.h"
#include "cli/Texts.h"
#include "platform/text/Display.h"

namespace cli {
namespace {

constexpr std::size_t kLargestChanges = 5;

// The new price must be a number, while the old one may be NULL. When percentText() gives nothing,
// the brackets go too, leaving "price1 10 -> 12.5".
std::string priceChange(const char* name, const journal::Price& before, double after) {
    const std::string percent = percentText(percentChange(before.number(), after));
    return std::string(name) + " " + priceText(before) + " -> " + priceText(after) +
           (percent.empty() ? "" : " (" + percent + "%)");
}

}  // namespace

void writeLargestChanges(std::ostream& out, const CheckReport& report) {
    // The pointers lead into report.rows, which stays unchanged during the call, so no row is
    // copied for sorting.
    std::vector<std::pair<double, const CheckedRow*>> changes;
    int pricesSet = 0;
    for (const CheckedRow& row : report.rows) {
        if (row.status != RowStatus::ToChange) continue;
        if (setsAPrice(row)) {
            // Such rows are counted and kept out of the ranking, which is by the size changeSize()
            // gives.
            ++pricesSet;
        } else if (const std::optional<double> size = changeSize(row)) {
            changes.emplace_back(*size, &row);
        }
    }
    if (pricesSet > 0)
        out << "rows that set a price where there was none (NULL or 0): " << pricesSet << '\n';
    if (changes.empty()) return;
    // With 40 changes 5 are listed, with 3 all 3; partial_sort() must not be given a middle beyond
    // the end.
    const std::size_t shown = std::min(kLargestChanges, changes.size());
    // Puts just the first `shown` entries in order and leaves the rest in no particular order, so
    // nothing after them may be read.
    std::partial_sort(changes.begin(), changes.begin() + shown, changes.end(),
                      [](const auto& a, const auto& b) {
                          // Ties in sheet order, so that the same workbook gives the same list.
                          if (a.first != b.first) return a.first > b.first;
                          return a.second->sheetRow < b.second->sheetRow;
                      });
    out << "largest price changes:\n";
    for (std::size_t i = 0; i < shown; ++i) {
        // What follows reads current, price1 and salp without a test, and so relies on a row that
        // is ToChange and has a change size having all three.
        const CheckedRow& row = *changes[i].second;
        out << "  sheet row " << row.sheetRow << ", " << text::escapeControls(row.materialNumber)
            << ": " << priceChange("price1", row.current->prices.price1, *row.price1) << ", "
            << priceChange("salp", row.current->prices.salp, *row.salp) << '\n';
    }
}

namespace {

void writeStop(std::ostream& out, const CheckedRow& row, bool firstRow) {
    // A missing permission at the very first row concerns the update as a whole, so the line names
    // no row or material.
    if (firstRow && row.problem == kNoPermission) {
        out << "the update stops at the first row: " << kNoPermission << '\n';
        return;
    }
    out << "a run would stop at sheet row " << row.sheetRow << " (material "
        << text::escapeControls(row.materialNumber) << "): " << text::escapeControls(row.problem)
        << '\n';
}

void writeEnd(std::ostream& out, const CheckReport& report) {
    if (!report.firstStop) {
        out << "a run would complete\n";
        return;
    }
    // firstStop is an index into report.rows, so 0 means that the first row stops the run.
    writeStop(out, report.rows[*report.firstStop], *report.firstStop == 0);
    // The index is also the number of rows ahead of it: a stop at index 7 has rows 0 to 6 before
    // it, and 7 is printed.
    out << "rows written before it stops: " << *report.firstStop
        << (report.databaseChecked ? " (the counts above are of these alone)" : "") << '\n';
    if (report.notReached > 0) out << "not reached: " << report.notReached << '\n';
    if (report.stopping > 1) {
        out << "rows with a price that is not a number: " << report.stopping << '\n';
    }
}

// "412 formula results recalculated (the first in cell C2)": the formulas whose result the
// workbook did not keep, or kept otherwise than computed.
void writeFormulas(std::ostream& out, const xlsx::FormulaSummary& formulas) {
    // The text ends in a blank, as "recalculated" or "not recalculated" follows directly.
    const auto results = [](std::size_t count) {
        return std::to_string(count) + (count == 1 ? " formula result " : " formula results ");
    };
    if (formulas.recalculated > 0)
        out << results(formulas.recalculated) << "recalculated (the first in cell "
            << formulas.firstRecalculated << ")\n";
    if (formulas.notRecalculated > 0)
        out << results(formulas.notRecalculated)
            << "not recalculated (the first in cell "
            << formulas.firstNotRecalculated << ": "
            << text::escapeControls(formulas.whyNotRecalculated) << ")\n";
}

}  // namespace

void writeSummary(std::ostream& out, const CheckReport& report) {
    out << "rows read: " << report.rows.size() << '\n';
    writeFormulas(out, report.formulas);
    // Without a database the three counts are replaced by one line, so that a zero is not mistaken
    // for a finding.
    if (report.databaseChecked) {
        out << "to change: " << report.toChange << '\n'
            << "unchanged: " << report.unchanged << '\n'
            << "not in the database: " << report.notInDatabase << '\n';
    } else {
        out << "not compared with a database\n";
    }
    writeEnd(out, report);
    writeLargestChanges(out, report);
}

}  // namespace cli
