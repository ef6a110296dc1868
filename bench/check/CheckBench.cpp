// What the price check costs, against the update run of the same workbook.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/support/MedianReporter.h"
#include "check/CurrentPrices.h"
#include "check/Program.h"
#include "platform/db/Database.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "update/PriceUpdate.h"

namespace {

namespace fs = std::filesystem;

// Times the price check, two ways of fetching the current prices, a sheet load and an update run
// on 50,000 rows, on SQLite and, when a test server is given, on PostgreSQL too. main generates
// one workbook, fills a scratch database per backend and registers that backend's benchmarks with
// a Setting they reach by plain pointer. The benchmarks of one backend share its mat00 table, so
// their order matters: the update run changes the rows that the others read. The reporter's times
// are then looked up by benchmark name and printed as ratios.
constexpr int kRows = 50'000;

// Materials M00001.. as the generated workbook names them; every other one already holds the
// workbook's prices.
std::string fillStatement(bool postgres) {
    // Both forms pad to five digits: i = 42 gives M00042. The width limits kRows to 99,999,
    // because PostgreSQL's lpad cuts a longer number, and 100000 would collide with the key
    // M10000.
    const std::string key = postgres ? "'M' || lpad(i::text, 5, '0')" : "printf('M%05d', i)";
    // The values follow the table's column order, salp before price1: i = 2 gets 21 and 10.5, i =
    // 3 gets 0 and 0.
    const std::string prices =
        "case when i % 2 = 0 then 20 + i * 0.5 else 0 end, "
        "case when i % 2 = 0 then 10 + i * 0.25 else 0 end";
    const std::string select = "select " + key + ", 'old', " + prices;
    const std::string count = std::to_string(kRows);
    if (postgres)
        return "insert into mat00 " + select + " from generate_series(1, " + count + ") i";
    // The recursion starts at 1 and stops extending once i reaches the count, so the last row it
    // adds is i = kRows, as with generate_series.
    return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + count +
           ") insert into mat00 " + select + " from n";
}

// One backend's scratch database with mat00 filled, and a connection to it.
class BenchDatabase {
  public:
    explicit BenchDatabase(test_support::Backend backend) : database_(backend) {
        database_.run(
            {"create table mat00 (matnum varchar(40) primary key, name varchar(60), "
             "salp numeric, price1 numeric)",
             fillStatement(backend == test_support::Backend::PostgreSQL)});
        connection_.open(database_.connectionText());
    }

    db::Connection& connection() { return connection_; }
    const std::string& connectionText() const { return database_.connectionText(); }

  private:
    test_support::ScratchDatabase database_;
    // Declared after the scratch database, so it is destroyed before the database it is connected
    // to.
    db::Connection connection_;
};

struct Setting {
    // Not owned: main's list of databases has to outlive every benchmark run that uses this.
    BenchDatabase* database;
    fs::path workbook;
    std::vector<std::string> keys;  // the workbook's material numbers
};

void wholeTableFetch(benchmark::State& state, Setting* setting) {
    for (auto _ : state) {
        const auto prices = price_check::CurrentPrices::fetch(setting->database->connection());
        benchmark::DoNotOptimize(prices.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The other way: the workbook's keys in IN lists of `state.range(0)` parameters.
void chunkedInFetch(benchmark::State& state, Setting* setting) {
    // With 50,000 keys, a chunk of 100 makes 500 statements per iteration and a chunk of 500 makes
    // 100. Building the text and binding the keys are part of the measured time.
    const auto chunk = static_cast<std::size_t>(state.range(0));
    db::Query query(setting->database->connection());
    for (auto _ : state) {
        price_check::CurrentPrices prices;
        for (std::size_t first = 0; first < setting->keys.size(); first += chunk) {
            // The last list may be shorter when the chunk size does not divide the number of keys.
            const std::size_t count = std::min(chunk, setting->keys.size() - first);
            std::string statement = "select matnum, price1, salp from mat00 where matnum in (";
            for (std::size_t i = 0; i < count; ++i) {
                statement += (i == 0 ? ":k" : ", :k") + std::to_string(i);
            }
            query.setSql(statement + ")");
            // Parameters are bound by position from 0, in the order in which the placeholders :k0,
            // :k1 and so on were written.
            for (std::size_t i = 0; i < count; ++i) query.setText(i, setting->keys[first + i]);
            query.open();
            while (query.next()) {
                prices.add(query.textField(0), {query.doubleField(1), query.doubleField(2)});
            }
        }
        benchmark::DoNotOptimize(prices.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Discards the output but reports success for it. The base class's overflow reports failure, which
// would set the stream's error state and make it skip later output, so the formatting would no
// longer be measured in full.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The whole program but its start: connect, fetch, load, compare, write the table and summary.
void priceCheck(benchmark::State& state, Setting* setting) {
    NullBuffer buffer;
    std::ostream out(&buffer);
    // The arguments are only views, so these two strings must stay alive and unchanged through the
    // loop.
    const std::string workbook = setting->workbook.string();
    const std::string connection = setting->database->connectionText();
    const std::vector<std::string_view> arguments{"--all", "--connection", connection, workbook};
    for (auto _ : state) {
        // A failed check ends the benchmark with an error, so that the time of a check cut short
        // is not taken for a full one.
        if (price_check::runPriceCheck(arguments, "", out, out) != 0) {
            state.SkipWithError("the check found that a run would not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void sheetLoad(benchmark::State& state, Setting* setting) {
    sheet::PriceTable table;
    for (auto _ : state) {
        // The table is reused across iterations, so it is cleared before each load, within the
        // measured time.
        sheet::clearGrid(table);
        sheet::loadPriceSheet(table, setting->workbook, sheet::userTextConventions());
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void updateRun(benchmark::State& state, Setting* setting) {
    db::Query query(setting->database->connection());
    sheet::PriceTable table;
    for (auto _ : state) {
        if (update::runPriceUpdate(table, query, setting->workbook, sheet::userTextConventions())
                .outcome != update::UpdateOutcome::Completed) {
            state.SkipWithError("the update run did not complete");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void printRatios(const bench_support::MedianReporter& reporter,
                 const std::vector<std::string>& backends) {
    const auto time = [&](const std::string& name) { return reporter.realTime(name); };
    std::printf("\nmedian real time per run of %d rows against %d materials (ms)\n", kRows, kRows);
    for (const std::string& backend : backends) {
        // These names must match the ones registerFor builds: the backend, a slash and the kind,
        // then the chunk size for the IN lists.
        const double check = time(backend + "/PriceCheck");
        const double whole = time(backend + "/WholeTableFetch");
        std::printf("  %-10s check %.0f, update run %.0f: update run / check = %.1f\n",
                    backend.c_str(), check, time(backend + "/UpdateRun"),
                    time(backend + "/UpdateRun") / check);
        for (const char* chunk : {"/100", "/500"}) {
            // chunk + 1 skips the slash that the lookup name needs, printing 100 for "/100". A
            // ratio above 1 means the IN lists took longer than the whole table.
            std::printf("  %-10s IN lists of %s / whole table = %.2f\n", backend.c_str(), chunk + 1,
                        time(backend + "/ChunkedInFetch" + chunk) / whole);
        }
    }
}

void registerFor(const std::string& backend, Setting* setting) {
    // Real time is used because a PostgreSQL server works in its own process, whose share this
    // process's CPU time would miss. The returned benchmark lets each caller chain its own
    // settings.
    const auto add = [&](const char* kind, auto function) {
        return benchmark::RegisterBenchmark((backend + "/" + kind).c_str(), function, setting)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (const auto& [kind, function] :
         {std::pair{"PriceCheck", &priceCheck}, std::pair{"WholeTableFetch", &wholeTableFetch},
          std::pair{"SheetLoad", &sheetLoad}}) {
        add(kind, function)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
    }
    add("ChunkedInFetch", &chunkedInFetch)
        ->Arg(100)
        ->Arg(500)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    // Last: it writes the workbook's prices, after which every row is unchanged.
    add("UpdateRun", &updateRun)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Declared before the databases and settings, so the folder with the workbook outlives them.
    const test_support::TemporaryFolder folder("check-bench");
    std::vector<std::unique_ptr<BenchDatabase>> databases;
    std::vector<std::unique_ptr<Setting>> settings;
    std::vector<std::string> backends;
    int status = 0;
    try {
        const fs::path workbook = folder.path() / "prices.xlsx";
        const auto sheet = test_support::generatedSheet(kRows);
        test_support::writeWorkbook(workbook, sheet);
        std::vector<std::string> keys;
        // Starts at 1 to leave out the sheet's first row, which holds no material.
        for (std::size_t i = 1; i < sheet.size(); ++i)
            keys.push_back(std::get<std::string>(sheet[i][0]));

        std::vector<test_support::Backend> measured{test_support::Backend::SQLite3};
        // Without a server the SQLite figures are still measured and printed, but the exit status
        // is 1, so an incomplete comparison does not pass for a full one.
        if (bench_support::testServer().empty()) {
            status = 1;
        } else {
            measured.push_back(test_support::Backend::PostgreSQL);
        }
        for (const test_support::Backend backend : measured) {
            databases.push_back(std::make_unique<BenchDatabase>(backend));
            backends.push_back(test_support::backendName(backend));
        }
        for (std::size_t i = 0; i < databases.size(); ++i) {
            // Held by unique_ptr because the registered benchmarks keep the raw address, which
            // must not move when the vector grows.
            settings.push_back(
                std::make_unique<Setting>(Setting{databases[i].get(), workbook, keys}));
            registerFor(backends[i], settings.back().get());
        }
        bench_support::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printRatios(reporter, backends);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "check_bench: %s\n", error.what());
        status = 1;
    }
    // Reached after an exception too. The settings' database pointers dangle from here on, so no
    // benchmark may run after this.
    databases.clear();
    benchmark::Shutdown();
    return status;
}
