#include "update/PriceUpdate.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "journal/JournalFile.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/files/Sha256.h"
#include "platform/text/Display.h"
#include "sheet/PriceSheet.h"
#include "update/MaterialRows.h"
#include "update/PriceBatches.h"
#include "update/RunJournal.h"

namespace update {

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

// Where a batch stopped, as the run's end. Once a stop is asked, the caller cancels the statement
// in hand (the window does, after each commit again while the run goes on), and a database error
// then is the stop taking effect, wherever the cancel reached the batch: its write, or the
// journal's read of the prices it replaces (a cancel between that select's execution and its
// fetch closes its cursor, and the fetch fails with HY010). The run has then stopped as asked,
// not failed. A lost connection stays one: the next press must open it again.
UpdateReport stoppedInBatch(const MaterialRow& row, BatchStop stop, const UpdateHooks& hooks) {
    if (stopRequested(hooks) && !stop.sqlState.empty() && !stop.connectionLost)
        return stopped(UpdateOutcome::Interrupted, row, "stop requested");
    UpdateReport report = stopped(UpdateOutcome::StoppedPartWay, row, std::move(stop.cause));
    report.sqlState = std::move(stop.sqlState);
    report.connectionLost = stop.connectionLost;
    return report;
}

// The next batch: up to `size` rows from the start of `rows`, ending before a price that is not
// a number.
std::span<const MaterialRow> takeBatch(std::span<const MaterialRow> rows, std::size_t size) {
    std::size_t count = 0;
    while (count < rows.size() && count < size && firstBadPrice(rows[count]) == nullptr) ++count;
    return rows.first(count);
}

std::vector<MaterialRow> materialRows(const sheet::PriceTable& table,
                                      const sheet::TextConventions& conventions) {
    std::vector<MaterialRow> rows;
    MaterialRows walk(table, conventions);
    while (std::optional<MaterialRow> row = walk.next()) rows.push_back(std::move(*row));
    return rows;
}

// The rows written as the journal of `target` records them.
UpdateReport writeJournaled(std::span<const MaterialRow> rows, db::Query& query,
                            const std::filesystem::path& workbook, const JournalTarget& target,
                            const UpdateHooks& hooks) {
    std::optional<journal::Journal> journal;
    try {
        journal.emplace(target.file.empty() ? journal::userJournalFile() : target.file);
        const files::FileDigest digest =
            hooks.downloaded != nullptr ? hooks.downloaded->digest : files::digestFile(workbook);
        return writeJournaled(
            rows, query, hooks, *journal,
            {.connection = db::connectionSummary(target.connectionText),
             .workbook = diagnostics::blankAddressCredentials(target.workbookAddress),
             .workbookSize = digest.size,
             .workbookSha256 = digest.sha256});
    } catch (const std::exception& error) {
        return {.outcome = UpdateOutcome::StoppedPartWay, .cause = error.what()};
    }
}

}  // namespace

UpdateReport runPriceUpdate(sheet::PriceTable& table, db::Query& query,
                            const std::filesystem::path& workbook,
                            const sheet::TextConventions& conventions, const UpdateHooks& hooks) {
    try {
        sheet::clearGrid(table);
        if (hooks.downloaded != nullptr) {
            sheet::loadPriceSheetFromBytes(
                table, files::readRecordedFile(workbook, *hooks.downloaded), conventions);
        } else {
            sheet::loadPriceSheet(table, workbook, conventions);
        }
    } catch (const std::exception& error) {
        return {.outcome = UpdateOutcome::LoadFailed, .cause = error.what()};
    }
    // Every row of the sheet is written: a cut-off would leave later materials at their old
    // prices while the user is told the update completed.
    const std::vector<MaterialRow> rows = materialRows(table, conventions);
    if (hooks.journal != nullptr)
        return writeJournaled(rows, query, workbook, *hooks.journal, hooks);
    return writeMaterialRows(rows, query, hooks);
}

UpdateReport writeMaterialRows(std::span<const MaterialRow> rows, db::Query& query,
                               const UpdateHooks& hooks) {
    const int rowsToWrite = static_cast<int>(rows.size());
    int rowsCommitted = 0;
    // Also the rows a failed batch writes again one by one: the window's deadline on the
    // statements follows these.
    PriceBatches batches(query, hooks.batchSteps, hooks.givenUp, [&](std::size_t committed) {
        rowsCommitted += static_cast<int>(committed);
        if (hooks.progress) hooks.progress(rowsCommitted, rowsToWrite);
    });
    const std::size_t size = static_cast<std::size_t>(std::max(hooks.batchRows, 1));
    if (hooks.progress) hooks.progress(0, rowsToWrite);  // the statements begin
    for (std::size_t rowsDone = 0; rowsDone < rows.size();) {
        const MaterialRow& next = rows[rowsDone];
        if (stopRequested(hooks))
            return stopped(UpdateOutcome::Interrupted, next, "stop requested");
        const std::span<const MaterialRow> batch = takeBatch(rows.subspan(rowsDone), size);
        if (batch.empty())
            return stopped(UpdateOutcome::StoppedPartWay, next, firstBadPrice(next)->why);
        if (std::optional<BatchStop> stop = batches.write(batch)) {
            return stoppedInBatch(batch[stop->row], std::move(*stop), hooks);
        }
        rowsDone += batch.size();
    }
    return {};
}

std::string stopDetail(int sheetRow, std::string_view materialNumber, std::string_view sqlState,
                       std::string_view cause) {
    std::string detail = sheetRow < 1 ? "before the first row: "
                                      : "sheet row " + std::to_string(sheetRow) + ", material \"" +
                                            text::escapeControls(materialNumber) + "\": ";
    if (!sqlState.empty()) detail += "SQLSTATE " + std::string(sqlState) + ": ";
    return detail + std::string(cause);
}

}  // namespace update
