#include "update/PriceUpdate.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "sheet/PriceSheet.h"
#include "update/MaterialRows.h"
#include "update/PriceBatches.h"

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

UpdateReport stoppedInBatch(const MaterialRow& row, BatchStop stop) {
    UpdateReport report = stopped(UpdateOutcome::StoppedPartWay, row, std::move(stop.cause));
    report.sqlState = std::move(stop.sqlState);
    report.connectionLost = stop.connectionLost;
    return report;
}

// The next batch: up to `size` rows from `next` on, ending before a price that is not a number,
// which stays in `next`.
void takeBatch(MaterialRows& rows, std::optional<MaterialRow>& next, std::size_t size,
               std::vector<MaterialRow>& batch) {
    batch.clear();
    while (next && firstBadPrice(*next) == nullptr && batch.size() < size) {
        batch.push_back(std::move(*next));
        next = rows.next();
    }
}

// Writes the material rows in order; the report of the first row that fails or is not reached.
UpdateReport writeRows(const PriceTable& table, db::Query& query,
                       const TextConventions& conventions, const UpdateHooks& hooks) {
    MaterialRows rows(table, conventions);
    const int rowsToWrite = hooks.progress ? rows.count() : 0;
    int rowsDone = 0;
    // Also the rows a failed batch writes again one by one: the window's deadline on the
    // statements follows these.
    PriceBatches batches(query, hooks.batchSteps, hooks.givenUp, [&](std::size_t committed) {
        rowsDone += static_cast<int>(committed);
        if (hooks.progress) hooks.progress(rowsDone, rowsToWrite);
    });
    const std::size_t size = static_cast<std::size_t>(std::max(hooks.batchRows, 1));
    std::vector<MaterialRow> batch;
    if (hooks.progress) hooks.progress(0, rowsToWrite);  // the statements begin
    for (std::optional<MaterialRow> next = rows.next(); next;) {
        if (stopRequested(hooks))
            return stopped(UpdateOutcome::Interrupted, *next, "stop requested");
        takeBatch(rows, next, size, batch);
        if (batch.empty())
            return stopped(UpdateOutcome::StoppedPartWay, *next, firstBadPrice(*next)->why);
        if (std::optional<BatchStop> stop = batches.write(batch)) {
            return stoppedInBatch(batch[stop->row], std::move(*stop));
        }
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
