// What the benchmarks share: a console reporter that keeps each benchmark's time for the ratios
// printed after the runs, the library's start with the house defaults, and the PostgreSQL test
// server to measure against.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

// Prints each run as the console does and keeps each benchmark's time per iteration by its name
// ("function" or "function/arguments"): the median over repetitions where there are any, else
// the single run. A run that failed is not kept.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // 0 when the benchmark did not run or failed.
    double realTime(const std::string& name) const;
    double cpuTime(const std::string& name) const;  // not counting the time the process waited

  private:
    struct Times {
        double real = 0;
        double cpu = 0;
        bool median = false;
    };
    std::map<std::string, Times> times_;
};

// Starts the library with `defaults` (flags such as "--benchmark_repetitions=7") placed before
// the command line's own, which still win.
void initialize(int argc, char** argv, std::initializer_list<const char*> defaults);

// The ODBC connection text of the PostgreSQL test server (PRICE_UPDATER_TEST_PG), or empty after
// a line on standard error that tells how to measure PostgreSQL too.
std::string testServer();

}  // namespace bench_support
