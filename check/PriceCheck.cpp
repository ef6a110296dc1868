#include "check/PriceCheck.h"

#include "platform/locale/UserLocale.h"
#include "sheet/ValueText.h"

namespace price_check {
namespace {

// One price as the update would bind it: 0 for an empty cell, else the converted number; a text
// that is not a number stops the run and is recorded as the row's problem.
std::optional<double> boundPrice(const std::string& text, const char* column,
                                 const std::string& separator, std::string& problem) {
    if (text.empty()) return 0.0;
    try {
        return parsePrice(text, separator);
    } catch (const PriceFormatError& error) {
        if (problem.empty()) problem = std::string(column) + ": " + error.what();
        return std::nullopt;
    }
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

CheckReport checkPriceTable(const PriceTable& table, const CurrentPrices* current) {
    CheckReport report;
    report.databaseChecked = current != nullptr;
    const std::string& separator = locale_info::userLocale().decimalSeparator;
    for (int row = 1; row < table.rowCount(); ++row) {
        const std::string_view key = trimControls(table.cell(0, row));
        if (key.empty()) continue;
        CheckedRow checked;
        checked.sheetRow = row + 1;
        checked.materialNumber = key;
        // The run converts salp's text first: when both fail, salp's is the error it stops on.
        checked.salp = boundPrice(table.cell(2, row), "salp", separator, checked.problem);
        checked.price1 = boundPrice(table.cell(1, row), "price1", separator, checked.problem);
        if (current != nullptr) {
            if (const StoredMaterial* material = current->find(key)) checked.current = *material;
        }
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
