// The update run: the price table's material rows written into mat00.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "platform/files/FileRecord.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"
#include "update/PriceBatches.h"

namespace update {

enum class UpdateOutcome {
    Completed,       // every material row was written
    LoadFailed,      // the workbook could not be read; the database is untouched
    StoppedPartWay,  // a row failed: the rows before it stay written, it and the rest are not
    Interrupted,     // a stop was requested: the rows before stay written, the rest are not
};

// How a run ended, with what the one place that tells the user and writes the diagnostic needs.
struct UpdateReport {
    UpdateOutcome outcome = UpdateOutcome::Completed;
    int sheetRow = 0;             // the worksheet row (from 1) that failed or was next; 0 if none
    std::string materialNumber;   // that row's trimmed key
    std::string cause;            // the reader's error, the conversion error or the database's
    std::string sqlState;         // for a database error
    bool connectionLost = false;  // the database error says the connection is gone
};

// The material rows a batch holds unless told otherwise. Measured (bench/update, 20,000 rows):
// the run is fastest from 1,000 rows a batch on PostgreSQL, directly and at a 1 ms round trip,
// and about as fast from 100 to 2,000 on SQLite; a failing batch is written again row by row,
// which larger batches make longer.
inline constexpr int kBatchRows = 1000;

// Where and from what a run is journaled (see RunJournal).
struct JournalTarget {
    std::filesystem::path file;   // empty: the user's journal (journal::userJournalFile)
    std::string workbookAddress;  // where the workbook was downloaded from
    std::string connectionText;   // journaled by its summary alone, never in full
};

// What a caller may follow or ask of a run; every member is optional.
struct UpdateHooks {
    // Called on the running thread once with 0 as the statements begin, then after each commit
    // (of a batch, or of a row that a failed batch writes again), with the rows written so far
    // and the material rows to write in all.
    std::function<void(int rowsDone, int rowsToWrite)> progress;
    // Read before each batch is sent; once true, the run ends as Interrupted without writing
    // further: a stop takes effect after the batch being sent. A batch that a database error
    // stops once it is true (the caller's cancel of a statement that does not return) ends the
    // run as Interrupted too, at the row it stopped at.
    const std::atomic<bool>* stopRequested = nullptr;
    // Read before each commit; once true, the transaction in hand is rolled back and the run
    // ends at once: the caller gave the run up (a statement that did not return in time), and
    // what it had not committed must not be written when the database answers at last.
    const std::atomic<bool>* givenUp = nullptr;
    // Steps of the caller's inside each batch's transaction.
    BatchSteps* batchSteps = nullptr;
    // Where runPriceUpdate journals the run, with steps of its own in place of batchSteps; a
    // journal that cannot be opened or written stops the run before its next write.
    const JournalTarget* journal = nullptr;
    // The record of the file the download wrote at the workbook's path: the run then reads the
    // bytes that were downloaded or none (the load fails when another file is at the path, or
    // the bytes there changed), and journals that record's size and digest.
    const files::FileRecord* downloaded = nullptr;
    // The most material rows a batch holds (a batch also ends before a price that is not a
    // number); 1 writes row by row, each row in a transaction of its own.
    int batchRows = kBatchRows;
};

// Where and why a run stopped, for a diagnostic line: "sheet row <row>, material "<number>": "
// (its control characters as \xNN; "before the first row: " for a row below 1), then
// "SQLSTATE <state>: " where there is one, then the cause.
std::string stopDetail(int sheetRow, std::string_view materialNumber, std::string_view sqlState,
                       std::string_view cause);

// Empties and reloads `table` from `workbook` in `conventions`, then writes every material row's
// two prices by the update statement through `query`, in batches that each commit on their own.
// The run stops at the first row that fails: the rows above it are written, it and the rest not.
// Every failure ends up in the report; only what is not a std::exception is thrown.
UpdateReport runPriceUpdate(sheet::PriceTable& table, db::Query& query,
                            const std::filesystem::path& workbook,
                            const sheet::TextConventions& conventions,
                            const UpdateHooks& hooks = {});

// Writes `rows` in order as the run writes the table's material rows: in batches, stopping at
// the first row that fails or has a price that is not a number. Never throws a std::exception.
UpdateReport writeMaterialRows(std::span<const MaterialRow> rows, db::Query& query,
                               const UpdateHooks& hooks);

}  // namespace update
