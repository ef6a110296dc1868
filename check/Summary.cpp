/*
 * Writes the summary as text lines: the counts, then where a run would end, then the rows whose
 * prices move most. It relies on counts and a first stop already settled in the report, and works
 * out only the ranking of the changes itself. Text that comes from the workbook passes through
 * printable(), so a control character in it cannot break a line.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "check/Report.h"
#include "check/Texts.h"

namespace price_check {
namespace {

constexpr std::size_t kLargestChanges = 5;

// The larger of the two changes in percent; a price set where there was none or 0 counts as the
// largest change of all.
double changeSize(const CheckedRow& row) {
    // Needs a row with stored prices and both new ones, as a row to change has. Falls count like
    // rises: 10 to 12 is 20, 8 to 6 is 25, so the row's size is 25.
    double size = 0;
    const StoredPrices& before = row.current->prices;
    for (const auto& [old, now] :
         {std::pair{before.price1, *row.price1}, {before.salp, *row.salp}}) {
        const std::optional<double> percent = percentChange(old, now);
        size =
            std::max(size, percent ? std::fabs(*percent) : std::numeric_limits<double>::infinity());
    }
    return size;
}

// A change from 10 to 12 ends in "(+20.0%)"; from NULL or 0 to 5 there is no percentage and the
// brackets are left out.
std::string priceChange(const char* name, const std::optional<double>& before, double after) {
    const std::string old = before ? priceText(*before) : "NULL";
    const std::string percent = percentText(percentChange(before, after));
    return std::string(name) + " " + old + " -> " + priceText(after) +
           (percent.empty() ? "" : " (" + percent + "%)");
}

void writeLargestChanges(std::ostream& out, const CheckReport& report) {
    // Holds pointers into report.rows, valid as long as the report is not changed.
    std::vector<std::pair<double, const CheckedRow*>> changes;
    for (const CheckedRow& row : report.rows) {
        if (row.status == RowStatus::ToChange) changes.emplace_back(changeSize(row), &row);
    }
    if (changes.empty()) return;
    const std::size_t shown = std::min(kLargestChanges, changes.size());
    // Only the first `shown` entries are put in order; rows with equal sizes, such as several
    // infinite ones, may come in any order.
    std::partial_sort(changes.begin(), changes.begin() + shown, changes.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    out << "largest price changes:\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const CheckedRow& row = *changes[i].second;
        out << "  sheet row " << row.sheetRow << ", " << printable(row.materialNumber) << ": "
            << priceChange("price1", row.current->prices.price1, *row.price1) << ", "
            << priceChange("salp", row.current->prices.salp, *row.salp) << '\n';
    }
}

void writeEnd(std::ostream& out, const CheckReport& report) {
    if (!report.firstStop) {
        out << "a run would complete\n";
        return;
    }
    // firstStop is an index from 0, so it is also the number of rows above the stop: index 4 means
    // four rows come before it.
    const CheckedRow& row = report.rows[*report.firstStop];
    out << "a run would stop at sheet row " << row.sheetRow << " (material "
        << printable(row.materialNumber) << "): " << printable(row.problem) << '\n'
        << "rows written before it stops: " << *report.firstStop << '\n';
    if (report.stopping > 1) {
        out << "rows with a price that is not a number: " << report.stopping << '\n';
    }
}

}  // namespace

void writeSummary(std::ostream& out, const CheckReport& report) {
    out << "rows read: " << report.rows.size() << '\n';
    // Without a database the three counts stay 0, which would read as a finding, so they are
    // replaced by a plain statement.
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

}  // namespace price_check
