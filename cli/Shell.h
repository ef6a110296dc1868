// The shell of both command-line programs: the usage and the version asked for, usage errors,
// failures, the output that could not be written, and the exit status of each.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"

namespace cli {

// The exit status of both programs.
enum ExitStatus : int {
    kDone = 0,        // price-check: a run would complete
    kPartWay = 1,     // price-check: a run would stop part-way; undo: rows left or refused
    kUsageError = 2,  // the command line is wrong
    kCouldNotDo = 3,  // a file, the journal or the database could not be read or reached
};

struct ProgramSpec {
    std::string_view name;  // "price-check"
    std::string_view usage;
    std::span<const OptionRule> options;
};

// Parses `arguments` by `program`'s options and runs `work` on them, unless --help or --version
// asks for the usage or "NAME VERSION" alone (on `out`, status 0). A UsageError is written to
// `err` with the usage (status 2), any other exception as "NAME: TEXT" (status 3); output that
// could not be written is a failure too (status 3). Throws nothing derived from std::exception.
int runProgram(const ProgramSpec& program, const std::vector<std::string_view>& arguments,
               std::ostream& out, std::ostream& err,
               const std::function<int(const CommandLine&)>& work);

}  // namespace cli
