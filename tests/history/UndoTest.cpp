// A run journaled and then undone with price-history, on SQLite and PostgreSQL: what mat00 holds
// afterwards, what is left and listed, and what a journal that cannot be written or a killed run
// leave behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "history/Program.h"
#include "journal/Journal.h"
#include "journal/Sqlite.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tests/update/RunFixture.h"
#include "update/PriceUpdate.h"
#include "update/RunJournal.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

using test_support::Backend;
using test_support::Row;

const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};

Row material(const char* key, test_support::Cell price1, test_support::Cell salp) {
    return {std::string(key), std::move(price1), std::move(salp)};
}

struct Output {
    int status;
    std::string out;
    std::string err;
};

class RunAndUndo : public RunFixture {
  protected:
    RunAndUndo()
        : RunFixture(
              {"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
               "insert into mat00 values ('M1', 1.5, 2.25)",
               "insert into mat00 values ('M2', null, null)",
               "insert into mat00 values ('M3', 3, 3)", "insert into mat00 values ('M3', 3, 3)",
               "insert into mat00 values ('M4', 4, 4)", "insert into mat00 values ('M5', 5, null)",
               "insert into mat00 values ('M6', 6.125, 7)"}) {}

    update::UpdateReport run(const std::vector<Row>& sheet, int batchRows = update::kBatchRows) {
        test_support::writeWorkbook(workbook_, sheet);
        const update::JournalTarget target{.file = journal_,
                                           .workbookAddress = address_,
                                           .connectionText = database_.connectionText()};
        return update::runPriceUpdate(table_, query_, workbook_, conventions_,
                                      {.journal = &target, .batchRows = batchRows});
    }

    Output history(std::vector<std::string> arguments) {
        arguments.push_back("--journal");
        arguments.push_back(journal_.string());
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int status = price_history::runPriceHistory(views, "", out, err);
        return {status, out.str(), err.str()};
    }
    Output undo(std::int64_t run) {
        return history({"undo", std::to_string(run), "--connection", database_.connectionText()});
    }

    std::int64_t lastRun() { return journal::Journal(journal_).runs().front().id; }

    // Every row with its values exactly; on SQLite with the type each value is stored as.
    Rows mat00() {
        return database_.rows(GetParam() == Backend::SQLite3
                                  ? "select matnum, typeof(salp), salp, typeof(price1), price1 "
                                    "from mat00 order by matnum, salp, price1"
                                  : "select matnum, salp, price1 from mat00 "
                                    "order by matnum, salp, price1");
    }

    const std::filesystem::path journal_ = folder_ / "history.sqlite";
    std::string address_ = "https://prices.example/R14Izi.xlsx";
};

// Duplicates of a key in the sheet and in mat00, a key mat00 lacks, prices that were NULL and an
// empty price cell.
const std::vector<Row> kSheet{kHeader,
                              material("M1", 10.0, 11.0),
                              material("M2", 20.0, 21.0),
                              material("M3", 30.0, 31.0),
                              material("M9", 1.0, 1.0),
                              material("M1", 12.5, 13.0),
                              material("M4", {}, 40.0),
                              material("M5", 50.0, 51.0)};

TEST_P(RunAndUndo, TheJournalKeepsTheWorkbooksAddressWithoutItsCredentials) {
    address_ = "https://vora:s3cret@prices.example/R14Izi.xlsx";
    ASSERT_EQ(run(kSheet).outcome, update::UpdateOutcome::Completed);
    EXPECT_EQ(journal::Journal(journal_).runs().front().source.workbook,
              "https://***@prices.example/R14Izi.xlsx");
}

TEST_P(RunAndUndo, GivesBackMat00ExactlyAndAnUndoOfTheUndoGivesTheRunsPrices) {
    for (int batchRows : {update::kBatchRows, 2}) {
        SCOPED_TRACE("batch rows " + std::to_string(batchRows));
        const Rows before = mat00();
        ASSERT_EQ(run(kSheet, batchRows).outcome, update::UpdateOutcome::Completed);
        const Rows afterRun = mat00();
        ASSERT_NE(afterRun, before);
        const std::int64_t first = lastRun();

        const Output undone = undo(first);
        EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
        EXPECT_EQ(undone.err, "");
        EXPECT_NE(undone.out.find(" 6 of 6 rows written back, 0 left"), std::string::npos)
            << undone.out;
        EXPECT_EQ(mat00(), before);

        const Output again = undo(lastRun());
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(mat00(), afterRun);
        ASSERT_EQ(undo(lastRun()).status, 0);  // back to the start for the next batch size
        EXPECT_EQ(mat00(), before);
    }
}

TEST_P(RunAndUndo, OfARunStoppedPartWayRestoresOnlyTheRowsItWrote) {
    const Rows before = mat00();
    const update::UpdateReport report =
        run({kHeader, material("M1", 10.0, 11.0), material("M2", 20.0, 21.0),
             material("M3", 30.0, 31.0), material("M4", 40.0, std::string("4O")),
             material("M5", 50.0, 51.0)},
            2);
    ASSERT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    const std::int64_t stopped = lastRun();
    database_.run("update mat00 set salp = 55 where matnum = 'M5'");  // after the stop: not its
    const Output shown = history({"show", std::to_string(stopped)});
    EXPECT_NE(shown.out.find("outcome: stopped at sheet row 5 (material M4): not a number"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("rows written: 3\n"), std::string::npos) << shown.out;

    const Output undone = undo(stopped);
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    database_.run("update mat00 set salp = 5 where matnum = 'M5'");
    EXPECT_EQ(mat00(), before);
}

TEST_P(RunAndUndo, LeavesAndListsARowChangedByHandSinceTheRun) {
    const Rows before = mat00();
    ASSERT_EQ(run(kSheet).outcome, update::UpdateOutcome::Completed);
    database_.run("update mat00 set salp = 99 where matnum = 'M2'");
    const Output undone = undo(lastRun());
    EXPECT_EQ(undone.status, 1);
    EXPECT_NE(undone.out.find("left: sheet row 3, material M2: changed since the run; it holds "
                              "price1 20, salp 99, the run wrote price1 20, salp 21\n"),
              std::string::npos)
        << undone.out;
    EXPECT_NE(undone.out.find(" 5 of 5 rows written back, 1 left"), std::string::npos)
        << undone.out;
    Rows expected = before;
    for (std::vector<std::string>& row : expected) {
        if (row[0] != "M2") continue;
        row = GetParam() == Backend::SQLite3
                  ? std::vector<std::string>{"M2", "integer", "99", "integer", "20"}
                  : std::vector<std::string>{"M2", "99", "20"};
    }
    EXPECT_EQ(mat00(), expected);
}

TEST_P(RunAndUndo, AJournalThatCannotBeWrittenStopsTheRunBeforeItsFirstWrite) {
    const Rows before = mat00();
    test_support::writeFile(folder_ / "not-a-folder", "");
    const std::filesystem::path journal = folder_ / "not-a-folder" / "history.sqlite";
    test_support::writeWorkbook(workbook_, kSheet);
    const update::JournalTarget target{.file = journal,
                                       .connectionText = database_.connectionText()};
    const update::UpdateReport report =
        update::runPriceUpdate(table_, query_, workbook_, conventions_, {.journal = &target});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.sheetRow, 0);
    EXPECT_NE(report.cause.find(journal.string()), std::string::npos) << report.cause;
    EXPECT_EQ(mat00(), before);
}

TEST_P(RunAndUndo, AJournalThatFailsMidRunStopsItBeforeTheNextBatchCommits) {
    const Rows before = mat00();
    test_support::writeWorkbook(workbook_, kSheet);
    const update::JournalTarget target{.file = journal_,
                                       .connectionText = database_.connectionText()};
    std::optional<journal::SqliteDatabase> holder;
    const auto lockTheJournal = [&](int rowsDone, int) {
        if (rowsDone != 2 || holder) return;
        holder.emplace(journal_);  // another program holds the journal until its busy wait ends
        holder->run("begin exclusive");
    };
    const update::UpdateReport report =
        update::runPriceUpdate(table_, query_, workbook_, conventions_,
                               {.progress = lockTheJournal, .journal = &target, .batchRows = 2});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.sheetRow, 4);  // the next batch's first row
    EXPECT_NE(report.cause.find("the journal " + journal_.string()), std::string::npos)
        << report.cause;
    holder.reset();
    const Output shown = history({"show", std::to_string(lastRun())});
    EXPECT_NE(shown.out.find("outcome: stopped: the journal could not be written\n"),
              std::string::npos)
        << shown.out;
    const Rows written = mat00();
    EXPECT_NE(written, before);
    const Output undone = undo(lastRun());
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_NE(undone.out.find(" 2 of 2 rows written back"), std::string::npos) << undone.out;
    EXPECT_EQ(mat00(), before);
}

TEST_P(RunAndUndo, AnUndoStopsWhereARowChangedAfterItsPlanWasMade) {
    // The plan expected M1 at its prices before; another program changed it since.
    const Rows before = mat00();
    const update::PriceCell ten{.kind = update::PriceCell::Kind::Number, .number = 10};
    const journal::Price nullPrice;
    const update::PriceCell null{.kind = update::PriceCell::Kind::Restored, .restored = &nullPrice};
    const std::vector<update::MaterialRow> rows{
        {.sheetRow = 2, .key = "M6", .price1 = ten, .salp = null},
        {.sheetRow = 3, .key = "M1", .price1 = ten, .salp = ten}};
    journal::Journal journal(journal_);
    const update::UpdateReport report =
        update::writeJournaled(rows, query_, {}, journal, {.connection = "c", .undoes = 1},
                               std::vector<journal::Prices>{{7, 6.125}, {2.5, 1.5}});
    EXPECT_EQ(report.outcome, update::UpdateOutcome::StoppedPartWay);
    EXPECT_EQ(report.sheetRow, 2);  // the batch's first row: nothing of it is written
    EXPECT_NE(report.cause.find("material M1 was changed while the undo ran"), std::string::npos)
        << report.cause;
    EXPECT_EQ(mat00(), before);
    EXPECT_EQ(journal.runs().front().rowsWritten, 0);
}

TEST_P(RunAndUndo, TakesTheConnectionTextFromAFileOfTheUsersOwn) {
    const Rows before = mat00();
    ASSERT_EQ(run(kSheet).outcome, update::UpdateOutcome::Completed);
    const std::filesystem::path file = folder_ / "connection";
    test_support::writeFile(file, database_.connectionText() + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const Output undone =
        history({"undo", std::to_string(lastRun()), "--connection-file", file.string()});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(mat00(), before);
}

// A run whose program still holds its lock is not undone; once the program is gone (here: its
// journal object), it is.
TEST_P(RunAndUndo, RefusesARunStillGoingAndUndoesOneWhoseProgramIsGone) {
    ASSERT_EQ(run(kSheet).outcome, update::UpdateOutcome::Completed);
    const Rows afterRun = mat00();
    std::optional<journal::Journal> running(journal_);
    const std::int64_t going = running->beginRun({.connection = "c"});
    const Output refused = undo(going);
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, "price-history: run " + std::to_string(going) +
                               " is still going (its program holds the run's lock in the "
                               "journal); undo it once it has ended\n");
    EXPECT_NE(history({"list"}).out.find("running"), std::string::npos);
    running.reset();
    EXPECT_EQ(undo(going).status, 0) << "a run that wrote nothing, whose program is gone";
    EXPECT_EQ(mat00(), afterRun);
}

// An undo of a run that an undo undid says which, and writes nothing unless asked again; an
// undo of that undo makes the run undoable again.
TEST_P(RunAndUndo, SaysWhichRunUndidARunAndWritesItAgainOnlyWhenAsked) {
    const Rows before = mat00();
    ASSERT_EQ(run(kSheet).outcome, update::UpdateOutcome::Completed);
    const std::int64_t first = lastRun();
    ASSERT_EQ(undo(first).status, 0);
    const std::int64_t undid = lastRun();
    // By hand, the prices the run left M1 at.
    database_.run("update mat00 set salp = 13, price1 = 12.5 where matnum = 'M1'");
    const Output again = undo(first);
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(again.err, "price-history: run " + std::to_string(first) + " was undone by run " +
                             std::to_string(undid) +
                             "; nothing is written back (--again undoes it once more)\n");
    EXPECT_EQ(lastRun(), undid) << "no run is journaled";
    const Output forced = history(
        {"undo", std::to_string(first), "--again", "--connection", database_.connectionText()});
    EXPECT_EQ(forced.status, 1) << forced.out << forced.err;  // the rows the run did not leave
    EXPECT_NE(forced.out.find(" 2 of 2 rows written back"), std::string::npos) << forced.out;
    EXPECT_EQ(mat00(), before);
}

TEST_P(RunAndUndo, RefusesARunTheJournalDoesNotHold) {
    const Output missing = undo(7);
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err, "price-history: the journal " + journal_.string() + ": no such file\n");
    ASSERT_EQ(run(kSheet).outcome, update::UpdateOutcome::Completed);
    const Output undone = undo(7);
    EXPECT_EQ(undone.status, 3);
    EXPECT_TRUE(undone.err.starts_with("price-history: no run 7 in the journal ")) << undone.err;
}

#ifndef _WIN32
// Runs the update in a child process and kills it once some of its batches are committed.
TEST_P(RunAndUndo, OfARunKilledMidRunLeavesNoRowAtAPriceNobodyWrote) {
    database_.run("delete from mat00");
    const std::vector<Row> sheet = test_support::generatedSheet(20000);
    std::string insert;
    for (std::size_t i = 1; i < sheet.size(); ++i) {
        insert += (insert.empty() ? "insert into mat00 values ('" : ", ('") +
                  std::get<std::string>(sheet[i][0]) + "', 1, 2)";
    }
    database_.run(insert);
    const Rows before = mat00();
    test_support::writeWorkbook(workbook_, sheet);
    const update::JournalTarget target{.file = journal_,
                                       .connectionText = database_.connectionText()};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        db::Connection connection;
        connection.open(database_.connectionText());
        db::Query query(connection);
        sheet::PriceTable table;
        update::runPriceUpdate(table, query, workbook_, conventions_,
                               {.journal = &target, .batchRows = 20});
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool midRun = false;
    while (!midRun && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!std::filesystem::exists(journal_)) continue;
        const std::vector<journal::RunRecord> runs = journal::Journal(journal_).runs();
        midRun = !runs.empty() && runs.front().rowsWritten >= 100;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(midRun);
    const journal::RunRecord killed = journal::Journal(journal_).runs().front();
    ASSERT_EQ(killed.end.outcome, journal::RunOutcome::Unfinished) << "the run ended first";
    EXPECT_NE(mat00(), before);

    const Output undone = undo(killed.id);
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_EQ(mat00(), before);
}
#endif

// A price an undo writes back is the value the column held, digit for digit and with its
// scale, for every kind of price column; doubles as they were. SQLite's driver gives a double 15
// significant digits only, and its numeric columns keep no scale. The run's prices are ones that
// a column with a scale or of a narrower type stores otherwise: the journal keeps what it stored,
// which the undo finds there.
struct ScaleCase {
    const char* name;
    const char* type;
    const char* value;
    bool onSqlite = true;
};

class UndoOfAColumn : public testing::TestWithParam<std::tuple<Backend, ScaleCase>> {};

TEST_P(UndoOfAColumn, GivesBackThePriceExactly) {
    const auto& [backend, column] = GetParam();
    if (backend == Backend::SQLite3 && !column.onSqlite) GTEST_SKIP() << "not on SQLite";
    test_support::TemporaryFolder folder;
    test_support::ScratchDatabase database(backend);
    database.run({"create table mat00 (matnum varchar(40), salp " + std::string(column.type) +
                      ", price1 " + column.type + ")",
                  "insert into mat00 values ('M1', " + std::string(column.value) + ", " +
                      column.value + ")"});
    const auto mat00 = [&] { return database.rows("select salp, price1 from mat00"); };
    const auto before = mat00();
    db::Connection connection;
    connection.open(database.connectionText());
    db::Query query(connection);
    sheet::PriceTable table;
    const auto workbook = folder / "prices.xlsx";
    const auto journal = folder / "history.sqlite";
    test_support::writeWorkbook(workbook, {kHeader, material("M1", 1234.56789012345, 6.3456789)});
    const update::JournalTarget target{.file = journal,
                                       .connectionText = database.connectionText()};
    ASSERT_EQ(update::runPriceUpdate(table, query, workbook, sheet::userTextConventions(),
                                     {.journal = &target})
                  .outcome,
              update::UpdateOutcome::Completed);
    ASSERT_NE(mat00(), before);
    std::ostringstream out, err;
    const std::string journalName = journal.string();
    const std::vector<std::string_view> undo{
        "undo", "1", "--connection", database.connectionText(), "--journal", journalName};
    EXPECT_EQ(price_history::runPriceHistory(undo, "", out, err), 0) << out.str() << err.str();
    EXPECT_EQ(mat00(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, UndoOfAColumn,
    testing::Combine(
        testing::ValuesIn(test_support::allBackends()),
        testing::Values(ScaleCase{.name = "numeric", .type = "numeric", .value = "10.0"},
                        ScaleCase{.name = "numeric_20_10",
                                  .type = "numeric(20,10)",
                                  .value = "1234567890.1234567891",
                                  .onSqlite = false},
                        ScaleCase{.name = "numeric_10_2", .type = "numeric(10,2)", .value = "2.50"},
                        ScaleCase{.name = "real", .type = "real", .value = "0.1"},
                        ScaleCase{.name = "double",
                                  .type = "double precision",
                                  .value = "0.30000000000000004",
                                  .onSqlite = false},
                        ScaleCase{.name = "integer", .type = "integer", .value = "7"})),
    test_support::BackendAndCaseName());

// A trigger that changes the prices written: the journal keeps what the database stored, not what
// the run sent, and an undo right after finds it there (and writes back what the trigger lets it).
TEST_P(RunAndUndo, KeepsThePricesATriggerStoredInsteadOfThoseSent) {
    if (GetParam() == Backend::SQLite3) {
        database_.run(
            {"create trigger rounded after update of price1 on mat00 begin update mat00 "
             "set price1 = round(new.price1, 1) where rowid = new.rowid; end"});
    } else {
        database_.run(
            {"create function rounded() returns trigger language plpgsql as $$ begin "
             "new.price1 := round(new.price1, 1); return new; end $$",
             "create trigger rounded before update on mat00 for each row execute "
             "function rounded()"});
    }
    ASSERT_EQ(run({kHeader, material("M1", 4.44, 11.0), material("M4", 8.88, 40.0)}).outcome,
              update::UpdateOutcome::Completed);
    const std::vector<journal::JournalRow> rows = journal::Journal(journal_).rows(lastRun());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].after.price1, journal::Price(4.4));
    EXPECT_EQ(rows[1].after.price1, journal::Price(8.9));
    const Output undone = undo(lastRun());
    EXPECT_NE(undone.out.find(" 2 of 2 rows written back, 0 left"), std::string::npos)
        << undone.out << undone.err;
}

// A journal that the version before kept prices only as doubles: it opens, gains the columns of
// decimals, and its run is undone as before.
TEST_P(RunAndUndo, UndoesARunOfAJournalOfTheEarlierVersion) {
    const Rows before = mat00();
    {
        journal::SqliteDatabase earlier(journal_);
        earlier.run(R"sql(
create table runs (id integer primary key autoincrement,
    started text not null default (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')), ended text,
    connection text not null, workbook text not null, workbook_size integer,
    workbook_sha256 text not null, undoes integer, outcome text, stop_row integer,
    stop_material text, stop_cause text);
create table run_rows (id integer primary key, run integer not null, sheet_row integer not null,
    matnum text not null, rows_before integer not null, mixed_before integer not null,
    price1_before real, salp_before real, price1_after real, salp_after real,
    written integer not null default 0);
create index run_rows_by_run on run_rows (run, id);
insert into runs (connection, workbook, workbook_sha256, outcome)
    values ('c', 'https://prices.example/R14Izi.xlsx', '', 'completed');
insert into run_rows (run, sheet_row, matnum, rows_before, mixed_before, price1_before,
    salp_before, price1_after, salp_after, written)
    values (1, 2, 'M1', 1, 0, 2.25, 1.5, 10, 11, 1), (1, 3, 'M2', 1, 0, null, null, 20, 21, 1);
)sql");
    }
    database_.run({"update mat00 set price1 = 10, salp = 11 where matnum = 'M1'",
                   "update mat00 set price1 = 20, salp = 21 where matnum = 'M2'"});
    const Output undone = undo(1);
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_NE(undone.out.find(" 2 of 2 rows written back, 0 left"), std::string::npos)
        << undone.out;
    EXPECT_EQ(mat00(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, RunAndUndo, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
