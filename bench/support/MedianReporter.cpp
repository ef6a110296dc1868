/*
 * Captures benchmark times as they are printed, so that ratios can be computed after the runs, and
 * prepares the command line and server setting that benchmarks start from. Times are stored under
 * the benchmark's name, and a name without a stored time reads as 0.
 */
#include "bench/support/MedianReporter.h"

#include <cstdio>
#include <cstdlib>

namespace bench_support {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const std::string& arguments = run.run_name.args;
        // Function "scan" with arguments "20000" gives the key "scan/20000"; without arguments no
        // slash is added.
        Times& times =
            times_[run.run_name.function_name + (arguments.empty() ? "" : "/") + arguments];
        // With repetitions shown one by one, a repetition reported late never hides the median.
        if (median || (run.run_type == Run::RT_Iteration && !times.median))
            times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median};
    }
}

double MedianReporter::realTime(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second.real;
}

double MedianReporter::cpuTime(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second.cpu;
}

void initialize(int argc, char** argv, std::initializer_list<const char*> defaults) {
    // The library keeps no pointer into the flags it parses, only to the program's name.
    std::vector<std::string> flags(defaults.begin(), defaults.end());
    std::vector<char*> arguments(argv, argv + argc);
    auto at = arguments.begin() + (argc > 0 ? 1 : 0);
    // Insertion can move the elements, so the position is taken from its result; stepping past it
    // keeps the defaults in order, right after the program name.
    for (std::string& flag : flags) at = arguments.insert(at, flag.data()) + 1;
    // Counted before the closing null pointer is added, which is not an argument.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
}

std::string testServer() {
    const char* server = std::getenv("PRICE_UPDATER_TEST_PG");
    // A variable set to empty text counts as unset.
    if (server != nullptr && *server != '\0') return server;
    std::fprintf(stderr,
                 "PRICE_UPDATER_TEST_PG is not set: start the PostgreSQL test server "
                 "(scripts/lib/postgres.sh) to measure PostgreSQL too\n");
    return {};
}

}  // namespace bench_support
