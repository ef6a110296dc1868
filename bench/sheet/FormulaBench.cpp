// The formula engine's bounded shapes beside a linear twin of the same number of cells, in one
// run: a whole-column SUM in every row, an exact VLOOKUP into a whole-column table in every row,
// a chain of formulas each reading the one above, and a ranged array formula. Each shape's time
// over its twin's stays flat as the rows grow when the engine's work grows with the cells.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/MedianReporter.h"
#include "platform/xlsx/formula/Workbook.h"

namespace {

using xlsx::formula::CellAddress;
using xlsx::formula::Value;
using xlsx::formula::Workbook;

using Formula = std::function<std::string(std::uint32_t row)>;

// Sheet "Data": A = row number, B = a price, C = a name; sheet "Prices": A = row number, B the
// formula of the shape in every row. Every formula cell is computed.
void computeShape(benchmark::State& state, const Formula& formula, bool array) {
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        Workbook workbook;
        const auto data = workbook.addSheet("Data");
        const auto prices = workbook.addSheet("Prices");
        for (std::uint32_t row = 1; row <= rows; ++row) {
            workbook.setValue({data, row, 1}, Value::makeNumber(row));
            workbook.setValue({data, row, 2}, Value::makeNumber(row * 0.25));
            workbook.setValue({data, row, 3}, Value::makeText("Medicine"));
            workbook.setValue({prices, row, 1}, Value::makeNumber(row));
            if (!array) workbook.setFormula({prices, row, 2}, formula(row));
        }
        if (array) workbook.setArrayFormula({prices, 1, 2}, rows, 2, formula(rows));
        double total = 0;
        for (std::uint32_t row = 1; row <= rows; ++row)
            total += workbook.evaluate({prices, row, 2}).value.number;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

struct Shape {
    const char* name;
    Formula formula;
    Formula twin;
    bool array = false;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"sum-column",
         [](std::uint32_t r) { return "Data!B" + std::to_string(r) + "/SUM(Data!B:B)"; },
         [](std::uint32_t r) {
             return "Data!B" + std::to_string(r) + "/Data!A" + std::to_string(r);
         }},
        {"lookup",
         [](std::uint32_t r) { return "VLOOKUP(A" + std::to_string(r) + ",Data!A:C,2,FALSE)"; },
         [](std::uint32_t r) {
             return "Data!B" + std::to_string(r) + "+A" + std::to_string(r) + "*0";
         }},
        {"sorted-lookup",
         [](std::uint32_t r) {
             return "VLOOKUP(A" + std::to_string(r) + ",Data!$A$1:$C$1048576,2)";
         },
         [](std::uint32_t r) {
             return "Data!B" + std::to_string(r) + "+A" + std::to_string(r) + "*0";
         }},
        {"chain",
         [](std::uint32_t r) {
             return r == 1 ? std::string("A1")
                           : "B" + std::to_string(r - 1) + "+A" + std::to_string(r);
         },
         [](std::uint32_t r) { return "A" + std::to_string(r) + "+A" + std::to_string(r); }},
        {"array", [](std::uint32_t r) { return "Data!B1:B" + std::to_string(r) + "*1.16"; },
         [](std::uint32_t r) { return "Data!B" + std::to_string(r) + "*1.16"; }, true},
    };
    return all;
}

constexpr std::int64_t kSizes[] = {5000, 20000, 80000};

}  // namespace

int main(int argc, char** argv) {
    for (const Shape& shape : shapes()) {
        auto* measured = benchmark::RegisterBenchmark(
            shape.name,
            [&shape](benchmark::State& state) { computeShape(state, shape.formula, shape.array); });
        auto* twin = benchmark::RegisterBenchmark(
            (std::string(shape.name) + "-twin").c_str(),
            [&shape](benchmark::State& state) { computeShape(state, shape.twin, false); });
        for (std::int64_t rows : kSizes) {
            measured->Arg(rows)->Unit(benchmark::kMillisecond);
            twin->Arg(rows)->Unit(benchmark::kMillisecond);
        }
    }
    bench_support::initialize(
        argc, argv,
        {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true"});
    bench_support::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\neach shape over its linear twin (flat across sizes: linear)\n");
    for (const Shape& shape : shapes()) {
        std::printf("  %-14s", shape.name);
        for (std::int64_t rows : kSizes) {
            const std::string suffix = "/" + std::to_string(rows);
            const double twin = reporter.cpuTime(std::string(shape.name) + "-twin" + suffix);
            const double time = reporter.cpuTime(std::string(shape.name) + suffix);
            if (twin > 0)
                std::printf("  %6lld rows %.2f", static_cast<long long>(rows), time / twin);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
