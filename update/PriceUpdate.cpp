#include "update/PriceUpdate.h"

#include <exception>

#include "sheet/PriceSheet.h"
#include "update/MaterialRows.h"
#include "update/PriceStatement.h"

namespace {

UpdateReport stopped(UpdateOutcome outcome, const MaterialRow& row, std::string cause) {
    return {.outcome = outcome,
            .sheetRow = row.sheetRow,
            .materialNumber = std::string(row.key),
            .cause = std::move(cause)};
}

bool stopRequested(const UpdateHooks& hooks) {
    return hooks.stopRequested != nullptr && hooks.stopRequested->load();
}

// Writes the material rows in order; the report of the first row that fails or is not reached.
UpdateReport writeRows(const PriceTable& table, db::Query& query,
                       const TextConventions& conventions, const UpdateHooks& hooks) {
    MaterialRows rows(table, conventions);
    const int rowsToWrite = hooks.progress ? rows.count() : 0;
    PriceStatement statement(query);
    int rowsDone = 0;
    if (hooks.progress) hooks.progress(0, rowsToWrite);  // the statements begin
    while (const std::optional<MaterialRow> row = rows.next()) {
        if (stopRequested(hooks))
            return stopped(UpdateOutcome::Interrupted, *row, "stop requested");
        if (const PriceCell* price = firstBadPrice(*row)) {
            return stopped(UpdateOutcome::StoppedPartWay, *row, price->why);
        }
        try {
            statement.write(*row);
        } catch (const db::DbError& error) {
            UpdateReport report = stopped(UpdateOutcome::StoppedPartWay, *row, error.what());
            report.sqlState = error.sqlState();
            report.connectionLost = error.connectionLost();
            return report;
        } catch (const std::exception& error) {
            return stopped(UpdateOutcome::StoppedPartWay, *row, error.what());
        }
        if (hooks.progress) hooks.progress(++rowsDone, rowsToWrite);
    }
    return {};
}

}  // namespace

UpdateReport runPriceUpdate(PriceTable& table, db::Query& query,
                            const std::filesystem::path& workbook,
                            const TextConventions& conventions, const UpdateHooks& hooks) {
    try {
        ClearGrid(table);
        LoadPriceSheet(table, workbook, conventions);
    } catch (const std::exception& error) {
        return {.outcome = UpdateOutcome::LoadFailed, .cause = error.what()};
    }
    // Every row of the sheet is written: a cut-off would leave later materials at their old
    // prices while the user is told the update completed.
    return writeRows(table, query, conventions, hooks);
}
