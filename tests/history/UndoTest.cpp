// A run journaled and then undone with price-history, on SQLite and PostgreSQL: what mat00 holds
// afterwards, what is left and listed, and what a journal that cannot be written or a killed run
// leave behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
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
    const update::PriceCell null{.kind = update::PriceCell::Kind::Null};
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

INSTANTIATE_TEST_SUITE_P(Backends, RunAndUndo, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
