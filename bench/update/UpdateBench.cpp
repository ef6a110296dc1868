// The update run against the old row-by-row loop and against one set-based update of the same
// rows (the floor), for 1,499 and 20,000 rows, on SQLite and on PostgreSQL both directly and
// through a loopback proxy that makes every round trip 1 ms longer; and the run journaled beside
// the same run without the journal, for 1,000, 20,000 and 100,000 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/RunWatch.h"
#include "app/Worker.h"
#include "bench/support/DelayProxy.h"
#include "bench/support/MedianReporter.h"
#include "platform/db/Database.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "update/MaterialRows.h"
#include "update/PriceStatement.h"
#include "update/PriceUpdate.h"

namespace {

namespace fs = std::filesystem;
using test_support::Backend;

constexpr int kRowCounts[] = {1499, 20000};                 // every way
constexpr int kJournalRowCounts[] = {1000, 20000, 100000};  // the run, journaled and not
constexpr std::chrono::microseconds kProxyDelay{500};       // each way: a round trip 1 ms longer
constexpr int kBatchSizes[] = {50, 100, 250, 500, 1000, 2000};

struct PriceRow {
    std::string key;
    double salp;
    double price1;

    update::MaterialRow material() const {
        return {.key = key,
                .price1 = {.kind = update::PriceCell::Kind::Number, .number = price1},
                .salp = {.kind = update::PriceCell::Kind::Number, .number = salp}};
    }
};

// One backend's scratch database with mat00 filled, reached directly or through the proxy, with
// the generated workbook of `rows` materials.
class BenchDatabase {
  public:
    BenchDatabase(test_support::ScratchDatabase& database, int rows, bool delayed,
                  const fs::path& folder)
        : rows_(rows), workbook_(folder / ("prices-" + std::to_string(rows) + ".xlsx")) {
        const auto sheet = test_support::generatedSheet(rows);
        if (!fs::exists(workbook_)) test_support::writeWorkbook(workbook_, sheet);
        for (std::size_t i = 1; i < sheet.size(); ++i) {
            prices_.push_back({std::get<std::string>(sheet[i][0]), std::get<double>(sheet[i][2]),
                               std::get<double>(sheet[i][1])});
        }
        std::string text = database.connectionText();
        if (delayed) {
            proxy_ = std::make_unique<bench_support::DelayProxy>(portOf(text), kProxyDelay);
            text = std::regex_replace(text, std::regex("Port=[0-9]+"),
                                      "Port=" + std::to_string(proxy_->port()));
        }
        connection_.open(text);
        // The old loop as it ran: PostgreSQL's driver then prepared the statement on the server.
        oldConnection_.open(
            database.backend() == Backend::PostgreSQL ? text + ";UseServerSidePrepare=1" : text);
    }

    db::Connection& connection() { return connection_; }
    db::Connection& oldConnection() { return oldConnection_; }
    const fs::path& workbook() const { return workbook_; }
    const std::vector<PriceRow>& prices() const { return prices_; }
    int rows() const { return rows_; }

    // The same prices as one statement: update ... from (values ...), whose columns both
    // databases name column1, column2, ...
    std::string setBasedUpdate() const {
        std::string values;
        for (const PriceRow& row : prices_) {
            values += (values.empty() ? "('" : ",('") + row.key + "'," + std::to_string(row.salp) +
                      "," + std::to_string(row.price1) + ")";
        }
        return "update mat00 set salp = v.column2, price1 = v.column3 from (values " + values +
               ") as v where mat00.matnum = v.column1";
    }

  private:
    static std::uint16_t portOf(const std::string& text) {
        std::smatch port;
        std::regex_search(text, port, std::regex("Port=([0-9]+)"));
        return static_cast<std::uint16_t>(std::stoi(port[1]));
    }

    int rows_;
    fs::path workbook_;
    std::vector<PriceRow> prices_;
    std::unique_ptr<bench_support::DelayProxy> proxy_;
    db::Connection connection_;
    db::Connection oldConnection_;
};

// Every size measured, each once, smallest first.
std::vector<int> measuredRowCounts() {
    std::vector<int> counts(std::begin(kRowCounts), std::end(kRowCounts));
    counts.insert(counts.end(), std::begin(kJournalRowCounts), std::end(kJournalRowCounts));
    std::ranges::sort(counts);
    const auto [first, last] = std::ranges::unique(counts);
    counts.erase(first, last);
    return counts;
}

void fillMat00(test_support::ScratchDatabase& database, int rows) {
    database.run(
        "create table mat00 (matnum varchar(40) primary key, name varchar(60), salp numeric, "
        "price1 numeric)");
    db::Connection connection;
    connection.open(database.connectionText());
    db::Query query(connection);
    query.setSql("insert into mat00 (matnum, name, salp, price1) values (:a0, 'old', 0, 0)");
    const auto sheet = test_support::generatedSheet(rows);
    std::vector<db::Value> keys;
    for (std::size_t i = 1; i < sheet.size(); ++i) {
        keys.emplace_back(std::get<std::string>(sheet[i][0]));
    }
    db::Transaction transaction(connection);
    query.executeRows(keys);
    transaction.commit();
}

void updateRun(benchmark::State& state, BenchDatabase* database, int batchRows) {
    db::Query query(database->connection());
    sheet::PriceTable table;
    const sheet::TextConventions conventions = sheet::userTextConventions();
    for (auto _ : state) {
        if (update::runPriceUpdate(table, query, database->workbook(), conventions,
                                   {.batchRows = batchRows})
                .outcome != update::UpdateOutcome::Completed) {
            state.SkipWithError("the update run did not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * database->rows());
}

// The run journaled as the window has it journaled: the prices before read and the journal's rows
// synced to disk in each batch's transaction, into a journal that keeps its last 100 runs.
void journaledRun(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->connection());
    sheet::PriceTable table;
    const sheet::TextConventions conventions = sheet::userTextConventions();
    const update::JournalTarget journal{
        .file = database->workbook().parent_path() / "history.sqlite",
        .workbookAddress = "https://prices.example/R14Izi.xlsx"};
    for (auto _ : state) {
        if (update::runPriceUpdate(table, query, database->workbook(), conventions,
                                   {.journal = &journal})
                .outcome != update::UpdateOutcome::Completed) {
            state.SkipWithError("the journaled run did not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * database->rows());
}

// The run as the window has it done: on the worker's thread, with the progress and stop hooks.
void workerRun(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->connection());
    sheet::PriceTable table;
    const sheet::TextConventions conventions = sheet::userTextConventions();
    app::Worker worker(nullptr);
    for (auto _ : state) {
        app::RunControl control;
        std::promise<update::UpdateOutcome> outcome;
        worker.post([&](const app::Reporter&) {
            const update::UpdateHooks hooks{
                .progress = [&](int done, int toWrite) { control.rowEnded(done, toWrite); },
                .stopRequested = &control.stop};
            outcome.set_value(
                update::runPriceUpdate(table, query, database->workbook(), conventions, hooks)
                    .outcome);
        });
        if (outcome.get_future().get() != update::UpdateOutcome::Completed) {
            state.SkipWithError("the update run did not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * database->rows());
}

// The part of the run that is not the database's: emptying and loading the price table.
void sheetLoad(benchmark::State& state, BenchDatabase* database) {
    sheet::PriceTable table;
    const sheet::TextConventions conventions = sheet::userTextConventions();
    for (auto _ : state) {
        sheet::clearGrid(table);
        sheet::loadPriceSheet(table, database->workbook(), conventions);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * database->rows());
}

// The run as it was: one prepared statement sent a row at a time, each committed on its own, from
// rows made ready before (no sheet, no conversion), with the driver settings of then.
void oldLoop(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->oldConnection());
    update::PriceStatement statement(query);
    std::vector<update::MaterialRow> rows;
    for (const PriceRow& row : database->prices()) rows.push_back(row.material());
    for (auto _ : state) {
        for (const update::MaterialRow& row : rows) statement.write({&row, 1});
    }
    state.SetItemsProcessed(state.iterations() * database->rows());
}

// The floor: the same prices in one set-based statement, its text made before.
void setBased(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->connection());
    query.setSql(database->setBasedUpdate());
    for (auto _ : state) query.execute();
    state.SetItemsProcessed(state.iterations() * database->rows());
}

// A place: a backend reached one way, with its databases of each size.
struct Place {
    std::string name;  // "SQLite3", "PostgreSQL", "PostgreSQL+1ms"
    std::vector<std::unique_ptr<BenchDatabase>> databases;
};

void registerWays(Place& place) {
    using Function = void (*)(benchmark::State&, BenchDatabase*);
    for (const auto& database : place.databases) {
        const std::string prefix = place.name + "/" + std::to_string(database->rows()) + "/";
        const bool slow = place.name.ends_with("ms");
        const bool everyWay =
            std::ranges::find(kRowCounts, database->rows()) != std::end(kRowCounts);
        auto add = [&](const std::string& way, auto function, auto... arguments) {
            // The old loop through the proxy takes about a minute for 20,000 rows: run once.
            const bool once = slow && way == "OldLoop" && database->rows() > 2000;
            benchmark::RegisterBenchmark((prefix + way).c_str(), function, database.get(),
                                         arguments...)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(once ? 1 : 5)
                ->ReportAggregatesOnly(true);
        };
        add("UpdateRun", &updateRun, update::kBatchRows);
        add("JournaledRun", Function{&journaledRun});
        if (!everyWay) continue;
        add("OldLoop", Function{&oldLoop});
        add("SetBased", Function{&setBased});
        add("WorkerRun", Function{&workerRun});
        add("SheetLoad", Function{&sheetLoad});
        for (const int batchRows : kBatchSizes) {
            add("Batches" + std::to_string(batchRows), &updateRun, batchRows);
        }
    }
}

void printFigures(const bench_support::MedianReporter& reporter, const std::vector<Place>& places) {
    std::printf(
        "\nmedian ms per run (aims: 20,000 rows at 1 ms round trip <= 1000 ms; "
        "run <= 3 x set-based locally)\n");
    std::printf("  %-16s %6s %10s %10s %10s %9s %9s\n", "place", "rows", "run", "old loop",
                "set-based", "run/floor", "old/run");
    for (const Place& place : places) {
        for (const int rows : kRowCounts) {
            const std::string prefix = place.name + "/" + std::to_string(rows) + "/";
            const double run = reporter.realTime(prefix + "UpdateRun");
            const double old = reporter.realTime(prefix + "OldLoop");
            const double floor = reporter.realTime(prefix + "SetBased");
            if (run <= 0 || floor <= 0) continue;
            std::printf("  %-16s %6d %10.1f %10.1f %10.1f %9.2f %9.1f\n", place.name.c_str(), rows,
                        run, old, floor, run / floor, old / run);
        }
    }
    std::printf(
        "\nmedian ms per run journaled, against the same run without the journal "
        "(aim: <= 1.3 x)\n");
    std::printf("  %-16s %6s %10s %10s %9s\n", "place", "rows", "run", "journaled", "ratio");
    for (const Place& place : places) {
        for (const int rows : kJournalRowCounts) {
            const std::string prefix = place.name + "/" + std::to_string(rows) + "/";
            const double run = reporter.realTime(prefix + "UpdateRun");
            const double journaled = reporter.realTime(prefix + "JournaledRun");
            if (run <= 0) continue;
            std::printf("  %-16s %6d %10.1f %10.1f %9.2f\n", place.name.c_str(), rows, run,
                        journaled, journaled / run);
        }
    }
    std::printf("\nmedian ms per run by batch size (rows a batch)\n");
    for (const Place& place : places) {
        for (const int rows : kRowCounts) {
            std::printf("  %-16s %6d", place.name.c_str(), rows);
            for (const int size : kBatchSizes) {
                const std::string name =
                    place.name + "/" + std::to_string(rows) + "/Batches" + std::to_string(size);
                std::printf("  %d: %.1f", size, reporter.realTime(name));
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of the ways are interleaved, so that a change of load on the machine or in
    // the database falls on all of them alike.
    bench_support::initialize(argc, argv, {"--benchmark_enable_random_interleaving=true"});
    const test_support::TemporaryFolder folder("update-bench");
    std::vector<std::unique_ptr<test_support::ScratchDatabase>> scratch;
    std::vector<Place> places;
    int status = 0;
    try {
        std::vector<std::pair<Backend, std::vector<bool>>> measured{{Backend::SQLite3, {false}}};
        if (bench_support::testServer().empty()) {
            status = 1;
        } else {
            measured.push_back({Backend::PostgreSQL, {false, true}});
        }
        for (const auto& [backend, delays] : measured) {
            for (const bool delayed : delays) {
                Place& place = places.emplace_back();
                place.name = test_support::backendName(backend) + (delayed ? "+1ms" : "");
                for (const int rows : measuredRowCounts()) {
                    auto& database = scratch.emplace_back(
                        std::make_unique<test_support::ScratchDatabase>(backend));
                    fillMat00(*database, rows);
                    place.databases.push_back(
                        std::make_unique<BenchDatabase>(*database, rows, delayed, folder.path()));
                }
            }
        }
        for (Place& place : places) registerWays(place);
        bench_support::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printFigures(reporter, places);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update_bench: %s\n", error.what());
        status = 1;
    }
    places.clear();
    scratch.clear();
    benchmark::Shutdown();
    return status;
}
