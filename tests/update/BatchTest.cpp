// Rows the database refuses inside a batch, a connection ended mid-run and the caller's steps in
// each batch's transaction, on SQLite and PostgreSQL: the outcome is always the one of writing
// row after row.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "journal/Journal.h"
#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tests/update/RunFixture.h"
#include "update/PriceUpdate.h"

namespace {

using test_support::Backend;
using test_support::Row;
using Rows = std::vector<std::vector<std::string>>;
using namespace std::chrono_literals;

constexpr int kMaterials = 16;

std::string key(int material) {
    return "K" + std::to_string(100 + material);
}

// Material i goes from salp and price1 1 to salp i + 10 and price1 i + 20.
std::vector<Row> sheet() {
    std::vector<Row> rows{{std::string("matnum"), std::string("price1"), std::string("salp")}};
    for (int i = 0; i < kMaterials; ++i) rows.push_back({key(i), i + 20.0, i + 10.0});
    return rows;
}

// mat00 after a run that wrote the materials above `stop`.
Rows writtenAbove(int stop) {
    Rows rows;
    for (int i = 0; i < kMaterials; ++i) {
        rows.push_back(
            i < stop ? Rows::value_type{key(i), std::to_string(i + 10), std::to_string(i + 20)}
                     : Rows::value_type{key(i), "1", "1"});
    }
    return rows;
}

class BatchedRun : public RunFixture {
  protected:
    BatchedRun()
        : RunFixture({"create table mat00 (matnum varchar(40) primary key, salp numeric, price1 "
                      "numeric)"}) {
        test_support::writeWorkbook(workbook_, sheet());
    }

    void restock() {
        database_.run("delete from mat00");
        for (int i = 0; i < kMaterials; ++i) {
            database_.run("insert into mat00 values ('" + key(i) + "', 1, 1)");
        }
    }
    update::UpdateReport run(const update::UpdateHooks& hooks) {
        restock();
        return update::runPriceUpdate(table_, query_, workbook_, conventions_, hooks);
    }
    bool sqlite() const { return GetParam() == Backend::SQLite3; }

    // Every way of batching, each with the failing material first, in the middle and last in
    // its batch and right after a batch boundary.
    void expectEveryBatchingStopsAtTheRefusedMaterial(const std::vector<std::string>& refusal,
                                                      const std::string& sqlState) {
        for (const bool arrays : {true, false}) {
            query_.parameterArrays = arrays;
            for (const int batchRows : {1, 2, 7, update::kBatchRows}) {
                for (const int refused : {0, 1, 3, 6, 7, 13, 15}) {
                    SCOPED_TRACE(std::string(arrays ? "arrays" : "no arrays") + ", batches of " +
                                 std::to_string(batchRows) + ", refused " + key(refused));
                    database_.run("delete from mat00");  // rows the refusal would refuse
                    refuse(refusal, key(refused));
                    const update::UpdateReport report = run({.batchRows = batchRows});
                    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
                    EXPECT_EQ(report.sheetRow, refused + 2);
                    EXPECT_EQ(report.materialNumber, key(refused));
                    EXPECT_EQ(report.sqlState, sqlState) << report.cause;
                    EXPECT_FALSE(report.connectionLost);
                    EXPECT_EQ(mat00(), writtenAbove(refused));
                }
            }
        }
    }
    // Makes the database refuse to update `material`: the statements of `refusal`, each {KEY}
    // replaced by it.
    void refuse(const std::vector<std::string>& refusal, const std::string& material) {
        for (std::string statement : refusal) {
            if (const std::size_t at = statement.find("{KEY}"); at != std::string::npos) {
                statement.replace(at, 5, material);
            }
            database_.run(statement);
        }
    }
};

TEST_P(BatchedRun, StopsAtTheMaterialATriggerRefuses) {
    if (sqlite()) {
        expectEveryBatchingStopsAtTheRefusedMaterial(
            {"drop trigger if exists refuse",
             "create trigger refuse before update on mat00 when new.matnum = '{KEY}' begin "
             "select raise(abort, 'refused'); end"},
            "HY000");
    } else {
        database_.run(
            "create function refused() returns trigger language plpgsql as $$ begin raise "
            "exception 'refused %', new.matnum using errcode = 'P0001'; end $$");
        expectEveryBatchingStopsAtTheRefusedMaterial(
            {"drop trigger if exists refuse on mat00",
             "create trigger refuse before update on mat00 for each row when (new.matnum = "
             "'{KEY}') execute function refused()"},
            "P0001");
    }
}

TEST_P(BatchedRun, StopsAtTheMaterialACheckConstraintRefuses) {
    if (sqlite()) {
        // SQLite adds no constraint to a table: the table is made again with it.
        expectEveryBatchingStopsAtTheRefusedMaterial(
            {"drop table if exists mat00",
             "create table mat00 (matnum varchar(40) primary key, salp numeric check (matnum "
             "<> '{KEY}' or salp = 1), price1 numeric)"},
            "HY000");
    } else {
        expectEveryBatchingStopsAtTheRefusedMaterial(
            {"alter table mat00 drop constraint if exists refuse",
             "alter table mat00 add constraint refuse check (matnum <> '{KEY}' or salp = 1)"},
            "23514");
    }
}

// A material held locked by another session: the batch waits for the command time-out, and the
// run stops at that material with the rows above it written, journaled or not (the journal's
// read of the old prices waits then, not the update). The rows written again after the batch
// wait only what is left of its time-out, at least a second: the driver reports one time-out
// of the whole time-out and one of a second. SQLite locks the whole database, so there the
// first material waits already, and its driver takes its lock wait from the connection string
// alone: only the count of time-outs is its own.
TEST_P(BatchedRun, ATimeOutMidBatchStopsAtTheLockedMaterialAfterOneWait) {
    using std::chrono::seconds;
    const seconds timeout(sqlite() ? 1 : 2);
    const int locked = sqlite() ? 0 : 3;
    const update::JournalTarget journal{.file = folder_ / "journal.sqlite"};
    for (const update::JournalTarget* target :
         {static_cast<const update::JournalTarget*>(nullptr), &journal}) {
        SCOPED_TRACE(target != nullptr ? "journaled" : "not journaled");
        restock();
        db::Connection connection;
        connection.commandTimeout = timeout;
        connection.open(database_.connectionText());
        db::Query query(connection);
        const test_support::HeldLock lock(
            database_, "update mat00 set price1 = 1 where matnum = '" + key(3) + "'");
        const update::UpdateReport report = update::runPriceUpdate(
            table_, query, workbook_, conventions_, {.journal = target, .batchRows = 7});
        EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
        EXPECT_EQ(report.materialNumber, key(locked)) << report.cause;
        ASSERT_EQ(connection.timeOuts().size(), 2u) << report.cause;
        if (!sqlite())
            EXPECT_EQ(connection.timeOuts(), (std::vector<seconds>{timeout, seconds(1)}));
        EXPECT_EQ(mat00(), writtenAbove(locked));
    }
}

// A stop asked while the journal's read of the old prices waits for a material another session
// holds: the caller cancels the statement that does not return, each time it waits (the batch is
// then written again row by row, and that material's read waits again), and the run ends as
// stopped at that material, with the rows above it written and journaled, not as a failed
// update. Only PostgreSQL shows its session waiting on the lock; SQLite's driver waits inside
// its own busy handler, which nothing outside can see.
TEST_P(BatchedRun, AStopThatCancelsTheJournalsReadEndsTheRunAsStopped) {
    if (sqlite()) GTEST_SKIP() << "SQLite shows no statement waiting on a lock";
    const auto waitingOnALock = [&] {
        return database_.rows(
                   "select count(*) from pg_stat_activity where datname = "
                   "current_database() and wait_event_type = 'Lock'")[0][0] != "0";
    };
    restock();
    const test_support::HeldLock lock(
        database_, "update mat00 set price1 = 1 where matnum = '" + key(3) + "'");
    const update::JournalTarget target{.file = folder_ / "journal.sqlite"};
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    update::UpdateReport report;
    std::thread run([&] {
        report =
            update::runPriceUpdate(table_, query_, workbook_, conventions_,
                                   {.stopRequested = &stop, .journal = &target, .batchRows = 7});
        ended = true;
    });
    int cancels = 0;
    while (!ended) {
        if (waitingOnALock()) {
            stop = true;
            connection_.cancel();
            ++cancels;
            while (!ended && waitingOnALock()) std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(10ms);
    }
    run.join();
    EXPECT_EQ(cancels, 2) << "the batch's read, then the read of the locked material alone";
    EXPECT_EQ(report.outcome, update::UpdateOutcome::Interrupted) << report.cause;
    EXPECT_EQ(report.cause, "stop requested");
    EXPECT_EQ(report.sqlState, "");
    EXPECT_EQ(report.sheetRow, 3 + 2);
    EXPECT_EQ(report.materialNumber, key(3));
    EXPECT_EQ(mat00(), writtenAbove(3));
    journal::Journal journal(target.file);
    const std::vector<journal::RunRecord> runs = journal.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].end.outcome, journal::RunOutcome::Interrupted);
    EXPECT_EQ(runs[0].end.materialNumber, key(3));
    EXPECT_EQ(runs[0].rowsWritten, 3);
}

// The server ends the session after the first batch: the second batch is not written and the
// report names its first row; the next run on a connection opened again writes everything.
TEST_P(BatchedRun, AConnectionEndedMidRunLosesOnlyTheBatchBeingSent) {
    restock();
    const update::UpdateHooks hooks{.progress =
                                        [&](int done, int) {
                                            if (done == 5) database_.cutOffOtherConnections();
                                        },
                                    .batchRows = 5};
    const update::UpdateReport report =
        update::runPriceUpdate(table_, query_, workbook_, conventions_, hooks);
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_TRUE(report.connectionLost) << report.cause;
    EXPECT_EQ(report.sheetRow, 5 + 2);
    EXPECT_EQ(report.materialNumber, key(5));
    EXPECT_EQ(mat00(), writtenAbove(5));

    connection_.open(database_.connectionText());
    EXPECT_EQ(run({.batchRows = 5}).outcome, update::UpdateOutcome::Completed);
    EXPECT_EQ(mat00(), writtenAbove(kMaterials));
}

// The caller gives the run up while a batch is out (here: as the first batch commits): what the
// run had not committed is not written, and nothing is tried again.
TEST_P(BatchedRun, AGivenUpRunCommitsNothingMore) {
    std::atomic<bool> givenUp{false};
    const update::UpdateReport report = run({.progress = [&](int done, int) { givenUp = done > 0; },
                                             .givenUp = &givenUp,
                                             .batchRows = 4});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.materialNumber, key(4));
    EXPECT_EQ(mat00(), writtenAbove(4));
}

// Records what the steps see, and what the database holds for the batch's first material at
// each step, read in the batch's own transaction.
class RecordingSteps : public update::BatchSteps {
  public:
    RecordingSteps(db::Connection& connection, std::string failOnKey)
        : query_(connection), failOnKey_(std::move(failOnKey)) {}

    void beforeWrite(std::span<const update::MaterialRow> rows) override { record("write", rows); }
    void beforeCommit(std::span<const update::MaterialRow> rows) override {
        record("commit", rows);
        if (rows.front().key == failOnKey_) throw std::runtime_error("the journal is full");
    }

    std::vector<std::string> seen;

  private:
    void record(const std::string& step, std::span<const update::MaterialRow> rows) {
        query_.setSql("select salp from mat00 where matnum = :a0");
        query_.setText(0, rows.front().key);
        query_.open();
        query_.next();
        seen.push_back(step + " " + std::string(rows.front().key) + ".." +
                       std::string(rows.back().key) + " salp " + query_.textField(0));
        query_.close();
    }

    db::Query query_;
    std::string failOnKey_;
};

TEST_P(BatchedRun, StepsRunInEachBatchsTransactionWithTheRowsItWrites) {
    // K105 refused: its batch K104..K107 is rolled back and written again row by row up to
    // K105; a step that fails on the batch from K108 stops the run there.
    refuse({sqlite() ? "create trigger refuse before update on mat00 when new.matnum = '{KEY}' "
                       "begin select raise(abort, 'refused'); end"
                     : "alter table mat00 add constraint refuse check (matnum <> '{KEY}' or "
                       "salp = 1)"},
           key(5));
    RecordingSteps steps(connection_, "");
    update::UpdateReport report = run({.batchSteps = &steps, .batchRows = 4});
    EXPECT_EQ(report.materialNumber, key(5));
    EXPECT_EQ(steps.seen,
              (std::vector<std::string>{"write K100..K103 salp 1", "commit K100..K103 salp 10",
                                        "write K104..K107 salp 1", "write K104..K104 salp 1",
                                        "commit K104..K104 salp 14", "write K105..K105 salp 1"}));
    EXPECT_EQ(mat00(), writtenAbove(5));

    database_.run(sqlite() ? "drop trigger refuse" : "alter table mat00 drop constraint refuse");
    RecordingSteps failing(connection_, key(8));
    report = run({.batchSteps = &failing, .batchRows = 4});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.materialNumber, key(8));
    EXPECT_EQ(report.cause, "the journal is full");
    EXPECT_EQ(mat00(), writtenAbove(8)) << "the batch whose step failed is rolled back";
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchedRun, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
