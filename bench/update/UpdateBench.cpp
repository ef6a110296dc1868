// The cost of the update run against the cost that per-row statements cannot go below.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/RunWatch.h"
#include "app/Worker.h"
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

constexpr int kRows = 1499;

struct PriceRow {
    std::string key;
    double salp;
    double price1;

    MaterialRow material() const {
        return {.key = key,
                .price1 = {.kind = PriceCell::Kind::Number, .number = price1},
                .salp = {.kind = PriceCell::Kind::Number, .number = salp}};
    }
};

// One backend's scratch database with mat00 filled, the generated workbook and the rows it holds.
class BenchDatabase {
  public:
    BenchDatabase(test_support::Backend backend, const fs::path& folder)
        : database_(backend), workbook_(folder / (test_support::backendName(backend) + ".xlsx")) {
        const auto sheet = test_support::generatedSheet(kRows);
        test_support::writeWorkbook(workbook_, sheet);
        database_.run(
            "create table mat00 (matnum varchar(40) primary key, name varchar(60), salp numeric, "
            "price1 numeric)");
        connection_.open(database_.connectionText());
        db::Query query(connection_);
        query.setSql("insert into mat00 (matnum, name, salp, price1) values (:a0, 'old', 0, 0)");
        for (std::size_t i = 1; i < sheet.size(); ++i) {
            const auto& row = sheet[i];
            rows_.push_back({std::get<std::string>(row[0]), std::get<double>(row[2]),
                             std::get<double>(row[1])});
            query.setText(0, rows_.back().key);
            query.execute();
        }
    }

    db::Connection& connection() { return connection_; }
    const fs::path& workbook() const { return workbook_; }
    const std::vector<PriceRow>& rows() const { return rows_; }

  private:
    test_support::ScratchDatabase database_;  // SQLite's without a sync to disk per commit
    fs::path workbook_;
    db::Connection connection_;
    std::vector<PriceRow> rows_;
};

void updateRun(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->connection());
    PriceTable table;
    const TextConventions conventions = userTextConventions();
    for (auto _ : state) {
        if (runPriceUpdate(table, query, database->workbook(), conventions).outcome !=
            UpdateOutcome::Completed) {
            state.SkipWithError("the update run did not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["prepares"] = static_cast<double>(query.prepareCount());
}

// The run as the window has it done: on the worker's thread, with the progress and stop hooks.
void workerRun(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->connection());
    PriceTable table;
    const TextConventions conventions = userTextConventions();
    Worker worker(nullptr);
    for (auto _ : state) {
        RunControl control;
        std::promise<UpdateOutcome> outcome;
        worker.post([&](const Reporter&) {
            const UpdateHooks hooks{
                .progress = [&](int done, int toWrite) { control.rowEnded(done, toWrite); },
                .stopRequested = &control.stop};
            outcome.set_value(
                runPriceUpdate(table, query, database->workbook(), conventions, hooks).outcome);
        });
        if (outcome.get_future().get() != UpdateOutcome::Completed) {
            state.SkipWithError("the update run did not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The part of the run that is not the database's: emptying and loading the price table.
void sheetLoad(benchmark::State& state, BenchDatabase* database) {
    PriceTable table;
    const TextConventions conventions = userTextConventions();
    for (auto _ : state) {
        ClearGrid(table);
        LoadPriceSheet(table, database->workbook(), conventions);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The update statement's writes alone, from rows made ready before: no sheet, no conversion.
void barePreparedLoop(benchmark::State& state, BenchDatabase* database) {
    db::Query query(database->connection());
    PriceStatement statement(query);
    std::vector<MaterialRow> rows;
    for (const PriceRow& row : database->rows()) rows.push_back(row.material());
    for (auto _ : state) {
        for (const MaterialRow& row : rows) statement.write(row);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void preparePerRow(benchmark::State& state, BenchDatabase* database) {
    for (auto _ : state) {
        for (const PriceRow& row : database->rows()) {
            db::Query query(database->connection());
            PriceStatement(query).write(row.material());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void printRatios(const bench_support::MedianReporter& reporter,
                 const std::vector<std::string>& backends) {
    std::printf(
        "\nratios of median real time per run of %d rows (aim: update run <= 1.15 x bare)\n",
        kRows);
    for (const std::string& backend : backends) {
        const double bare = reporter.realTime(backend + "/BarePreparedLoop");
        if (bare <= 0) continue;
        for (const char* kind : {"UpdateRun", "WorkerRun", "PreparePerRow", "SheetLoad"}) {
            const double other = reporter.realTime(backend + "/" + kind);
            if (other <= 0) continue;
            std::printf("  %-10s %-14s / BarePreparedLoop = %.3f\n", backend.c_str(), kind,
                        other / bare);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of the ways are interleaved, so that a change of load on the machine or in
    // the database falls on all of them alike.
    bench_support::initialize(argc, argv, {"--benchmark_enable_random_interleaving=true"});
    const test_support::TemporaryFolder folder("update-bench");
    std::vector<std::unique_ptr<BenchDatabase>> databases;
    std::vector<std::string> backends;
    int status = 0;
    try {
        std::vector<test_support::Backend> measured{test_support::Backend::SQLite3};
        if (bench_support::testServer().empty()) {
            status = 1;
        } else {
            measured.push_back(test_support::Backend::PostgreSQL);
        }
        for (const test_support::Backend backend : measured) {
            databases.push_back(std::make_unique<BenchDatabase>(backend, folder.path()));
            backends.push_back(test_support::backendName(backend));
        }
        for (std::size_t i = 0; i < databases.size(); ++i) {
            BenchDatabase* database = databases[i].get();
            for (const auto& [kind, function] :
                 {std::pair{"BarePreparedLoop", &barePreparedLoop},
                  std::pair{"UpdateRun", &updateRun}, std::pair{"WorkerRun", &workerRun},
                  std::pair{"PreparePerRow", &preparePerRow}, std::pair{"SheetLoad", &sheetLoad}}) {
                benchmark::RegisterBenchmark((backends[i] + "/" + kind).c_str(), function, database)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinWarmUpTime(0.2)
                    ->MinTime(1.0)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
            }
        }
        bench_support::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printRatios(reporter, backends);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update_bench: %s\n", error.what());
        status = 1;
    }
    databases.clear();
    benchmark::Shutdown();
    return status;
}
