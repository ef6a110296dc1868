#include "check/PriceCheck.h"

#include "update/MaterialRows.h"
#include "update/PriceStatement.h"

namespace price_check {

namespace {

std::string problemOf(const update::MaterialRow& row) {
    const update::PriceCell* bad = update::firstBadPrice(row);
    if (bad == nullptr) return "";
    return std::string(bad == &row.salp ? "salp" : "price1") + ": " + bad->why;
}

// The prices are converted before the statement goes, so a bad price is what a run reports; the
// key is converted when the statement runs, before its permissions are looked at.
CheckedRow checkedRow(const update::MaterialRow& row, const CurrentPrices* current) {
    CheckedRow checked;
    checked.sheetRow = row.sheetRow;
    checked.materialNumber = row.key;
    checked.price1 = update::PriceStatement::writtenPrice(row.price1).number();
    checked.salp = update::PriceStatement::writtenPrice(row.salp).number();
    checked.problem = problemOf(row);
    if (current == nullptr) return checked;
    Lookup found = current->find(row.key);
    if (found.material != nullptr) checked.current = *found.material;
    if (checked.problem.empty() && found.refusal) {
        checked.problem = "material number: " + std::string(found.refusal->what()) + " (SQLSTATE " +
                          found.refusal->sqlState() + ")";
    }
    return checked;
}

bool wouldStore(const journal::HeldPrices& material, double price1, double salp) {
    return !material.mixed && material.prices.price1.number() == price1 &&
           material.prices.salp.number() == salp;
}

// What a run that has reached `row` does with it; a refused write sets the row's problem.
RowStatus statusOf(CheckedRow& row, const CurrentPrices* current) {
    if (!row.problem.empty()) return RowStatus::StopsHere;
    if (current == nullptr) return RowStatus::NotChecked;
    const bool changes = row.current && !wouldStore(*row.current, *row.price1, *row.salp);
    const db::WriteAccess access = current->access();
    if (access == db::WriteAccess::refused ||
        (access == db::WriteAccess::unchangedOnly && changes)) {
        row.problem = kNoPermission;
        return RowStatus::StopsHere;
    }
    if (!row.current) return RowStatus::NotInDatabase;
    return changes ? RowStatus::ToChange : RowStatus::Unchanged;
}

}  // namespace

CheckReport checkPriceTable(const sheet::PriceTable& table,
                            const sheet::TextConventions& conventions,
                            const CurrentPrices* current) {
    CheckReport report;
    report.databaseChecked = current != nullptr;
    update::MaterialRows rows(table, conventions);
    while (const std::optional<update::MaterialRow> row = rows.next()) {
        CheckedRow checked = checkedRow(*row, current);
        checked.status = report.firstStop ? RowStatus::NotReached : statusOf(checked, current);
        cli::addRow(report, std::move(checked));
    }
    return report;
}

}  // namespace price_check
