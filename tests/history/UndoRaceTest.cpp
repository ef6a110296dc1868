// Two programs writing mat00 at once on PostgreSQL: price-history undoing a run while a second run
// writes the same materials. The test holds a row that the undo writes first, so that the undo
// waits there; the second run starts then and goes as far as the database lets it; then the row
// is let go. The undo never writes back a price it did not check under its lock: every material
// ends at the second run's prices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "update/PriceUpdate.h"

namespace {

using sheet::PriceTable;
using test_support::Row;
using update::JournalTarget;
using update::UpdateOutcome;
using update::UpdateReport;

constexpr int kMaterials = 40;

// A0..A39 at `price`, then L (the row the test holds) at `lPrice` when it is given.
std::vector<Row> sheet(double price, std::optional<double> lPrice) {
    std::vector<Row> rows{{std::string("matnum"), std::string("price1"), std::string("salp")}};
    for (int i = 0; i < kMaterials; ++i) rows.push_back({"A" + std::to_string(i), price, price});
    if (lPrice) rows.push_back({std::string("L"), *lPrice, *lPrice});
    return rows;
}

UpdateReport runJournaled(const std::string& connectionText, const std::filesystem::path& workbook,
                          const std::filesystem::path& journal) {
    db::Connection connection;
    connection.open(connectionText);
    db::Query query(connection);
    PriceTable table;
    const JournalTarget target{.file = journal, .connectionText = connectionText};
    return update::runPriceUpdate(table, query, workbook, sheet::userTextConventions(),
                                  {.journal = &target});
}

// Waits (polling, at most a minute) until `done` holds; false if it never did.
template <class Done>
bool waitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(UndoBesideARun, NeverOverwritesThePricesTheRunWrote) {
    test_support::TemporaryFolder folder;
    test_support::ScratchDatabase database(test_support::Backend::PostgreSQL);
    database.run(
        "create table mat00 (matnum varchar(40) primary key, salp numeric, price1 numeric)");
    std::string insert = "insert into mat00 values ('L', 1, 1)";
    for (int i = 0; i < kMaterials; ++i) insert += ", ('A" + std::to_string(i) + "', 1, 1)";
    database.run(insert);
    const auto journal = folder / "history.sqlite";
    const auto first = folder / "first.xlsx";
    const auto second = folder / "second.xlsx";
    test_support::writeWorkbook(first, sheet(2, 2));  // L last: the undo writes it first
    test_support::writeWorkbook(second, sheet(3, std::nullopt));
    ASSERT_EQ(runJournaled(database.connectionText(), first, journal).outcome,
              UpdateOutcome::Completed);

    const auto waiting = [&] {
        return std::stoi(database
                             .rows("select count(*) from pg_stat_activity where "
                                   "wait_event_type = 'Lock' and datname = current_database()")
                             .at(0)
                             .at(0));
    };
    std::optional<test_support::HeldLock> lock;
    lock.emplace(database, "update mat00 set salp = salp where matnum = 'L'");
    const pid_t undo = ::fork();
    ASSERT_GE(undo, 0);
    if (undo == 0) {
        const int log = ::open((folder / "undo.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execl(PRICE_HISTORY_PATH, "price-history", "undo", "1", "--connection",
                database.connectionText().c_str(), "--journal", journal.c_str(), nullptr);
        ::_exit(127);
    }
    ASSERT_TRUE(waitUntil([&] { return waiting() >= 1; })) << "the undo waits on the held row";
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        const UpdateReport report = runJournaled(database.connectionText(), second, journal);
        ::_exit(report.outcome == UpdateOutcome::Completed ? 0 : 1);
    }
    int runStatus = -1;
    const bool runEnded = [&] {
        bool ended = false;
        waitUntil([&] {
            ended = ::waitpid(run, &runStatus, WNOHANG) == run;
            return ended || waiting() >= 2;
        });
        return ended;
    }();
    lock.reset();  // the undo goes on
    if (!runEnded) ::waitpid(run, &runStatus, 0);
    int undoStatus = -1;
    ::waitpid(undo, &undoStatus, 0);
    EXPECT_TRUE(WIFEXITED(runStatus) && WEXITSTATUS(runStatus) == 0) << "the second run completes";
    EXPECT_TRUE(WIFEXITED(undoStatus)) << test_support::readFile(folder / "undo.log");
    EXPECT_EQ(database.rows("select count(*) from mat00 where matnum like 'A%' and (salp <> 3 or "
                            "price1 <> 3)"),
              (std::vector<std::vector<std::string>>{{"0"}}))
        << "every material at the second run's prices; the undo said: "
        << test_support::readFile(folder / "undo.log");
}

}  // namespace
