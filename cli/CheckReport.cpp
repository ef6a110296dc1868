/*
 * Keeps the report's counts and first stop in step with its rows, and orders the rows for listing.
 * Rows should enter through addRow(), in sheet order, because the ordering functions trust the
 * status and firstStop it leaves behind. percentChange() is the one measure of a change, used for
 * ranking here and for the percentages shown.
 */
#include "cli/CheckReport.h"

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

// NULL to 0 does not count as setting a price.
bool setsAPrice(const std::optional<double>& before, double after) {
    return (!before || *before == 0) && after != 0;
}

}  // namespace

const std::string_view kNoPermission = "no permission to change mat00";

std::optional<double> percentChange(const std::optional<double>& before, double after) {
    if (!before) return std::nullopt;
    // Tested before the zero case, so 0 to 0 is no change rather than absent. 0 to 5 is absent, 10
    // to 12 gives 20.
    if (*before == after) return 0.0;
    if (*before == 0) return std::nullopt;
    return (after - *before) / *before * 100;
}

void addRow(CheckReport& report, CheckedRow row) {
    switch (row.status) {
        case RowStatus::ToChange:
            ++report.toChange;
            break;
        case RowStatus::Unchanged:
            ++report.unchanged;
            break;
        case RowStatus::NotInDatabase:
            ++report.notInDatabase;
            break;
        case RowStatus::StopsHere:
            // Taken before the row is appended, so the size is the index the row is about to get:
            // 2 for the third row. A second StopsHere would overwrite it; the caller marks later
            // rows NotReached.
            report.firstStop = report.rows.size();
            break;
        case RowStatus::NotReached:
            ++report.notReached;
            break;
        case RowStatus::NotChecked:
            break;
    }
    // Counts bad prices at the stop and below it; a stop for the material number or for permission
    // adds nothing when both prices are numbers.
    const bool stops = row.status == RowStatus::StopsHere || row.status == RowStatus::NotReached;
    if (stops && (!row.price1 || !row.salp)) ++report.stopping;
    report.rows.push_back(std::move(row));
}

// The row must have stored prices and both new ones, or the dereferences are undefined. With
// price1 from 0 to 5 and salp from 10 to 9 the size is 10, from salp alone.
std::optional<double> changeSize(const CheckedRow& row) {
    std::optional<double> size;
    const journal::Prices& before = row.current->prices;
    for (const auto& [old, now] :
         {std::pair{before.price1.number(), *row.price1}, {before.salp.number(), *row.salp}}) {
        if (const std::optional<double> percent = percentChange(old, now)) {
            size = std::max(size.value_or(0), std::fabs(*percent));
        }
    }
    return size;
}

bool setsAPrice(const CheckedRow& row) {
    const journal::Prices& before = row.current->prices;
    return setsAPrice(before.price1.number(), *row.price1) ||
           setsAPrice(before.salp.number(), *row.salp);
}

std::vector<std::size_t> byImportance(const CheckReport& report) {
    std::vector<std::size_t> order;
    if (report.firstStop) order.push_back(*report.firstStop);
    // Sizes are never negative, so -1 sorts below them all: rows of 5, a newly set price and 20
    // come out as 20, 5, newly set.
    std::vector<std::pair<double, std::size_t>> changes;
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        const CheckedRow& row = report.rows[i];
        if (row.status != RowStatus::ToChange) continue;
        // A price set where there was none has no size: after those that have one.
        changes.emplace_back(setsAPrice(row) ? -1 : changeSize(row).value_or(0), i);
    }
    // Stable, because the entries were added in sheet order and ties have to keep it.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& change : changes) order.push_back(change.second);
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        // The stop is already at the front and would appear twice without the second test; an
        // absent firstStop differs from every index.
        if (report.rows[i].status != RowStatus::ToChange && i != report.firstStop)
            order.push_back(i);
    }
    return order;
}

std::vector<std::size_t> listingOrder(const CheckReport& report, const Output& output) {
    if (output.terminal) return byImportance(report);
    std::vector<std::size_t> order(report.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
}

}  // namespace cli
