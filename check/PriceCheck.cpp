#include "check/PriceCheck.h"

#include "update/MaterialRows.h"
#include "update/PriceStatement.h"

namespace price_check {
namespace {

std::string problemOf(const MaterialRow& row) {
    const PriceCell* bad = firstBadPrice(row);
    if (bad == nullptr) return "";
    return std::string(bad == &row.salp ? "salp" : "price1") + ": " + bad->why;
}

CheckedRow checkedRow(const MaterialRow& row, const CurrentPrices* current) {
    CheckedRow checked;
    checked.sheetRow = row.sheetRow;
    checked.materialNumber = row.key;
    checked.price1 = PriceStatement::writtenPrice(row.price1);
    checked.salp = PriceStatement::writtenPrice(row.salp);
    checked.problem = problemOf(row);
    if (current != nullptr) {
        if (const StoredMaterial* material = current->find(row.key)) checked.current = *material;
    }
    return checked;
}

bool wouldStore(const StoredMaterial& material, double price1, double salp) {
    return material.samePrices && material.prices.price1 == price1 && material.prices.salp == salp;
}

RowStatus statusOf(const CheckedRow& row, bool databaseChecked) {
    if (!row.price1 || !row.salp) return RowStatus::StopsHere;
    if (!databaseChecked) return RowStatus::NotChecked;
    if (!row.current) return RowStatus::NotInDatabase;
    return wouldStore(*row.current, *row.price1, *row.salp) ? RowStatus::Unchanged
                                                            : RowStatus::ToChange;
}

void count(CheckReport& report, const CheckedRow& row) {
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
            if (!report.firstStop) report.firstStop = report.rows.size();
            ++report.stopping;
            break;
        case RowStatus::NotChecked:
            break;
    }
}

}  // namespace

CheckReport checkPriceTable(const PriceTable& table, const TextConventions& conventions,
                            const CurrentPrices* current) {
    CheckReport report;
    report.databaseChecked = current != nullptr;
    MaterialRows rows(table, conventions);
    while (const std::optional<MaterialRow> row = rows.next()) {
        CheckedRow checked = checkedRow(*row, current);
        checked.status = statusOf(checked, report.databaseChecked);
        count(report, checked);
        report.rows.push_back(std::move(checked));
    }
    return report;
}

std::optional<double> percentChange(const std::optional<double>& before, double after) {
    if (!before) return std::nullopt;
    if (*before == after) return 0.0;
    if (*before == 0) return std::nullopt;
    return (after - *before) / *before * 100;
}

}  // namespace price_check
