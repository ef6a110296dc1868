// The command line of price-check:
//   price-check [--connection TEXT | --connection-file FILE] [--csv] [--all] [--limit N] WORKBOOK
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Shell.h"

namespace price_check {

struct Arguments {
    std::optional<std::string> connection;      // absent: the file, the environment, the built-in
    std::optional<std::string> connectionFile;  // one; an empty connection: no database
    bool csv = false;
    bool all = false;
    std::optional<std::size_t> limit;  // rows listed; 0: every row; absent: as the output suits
    std::string workbook;
};

// The program's name, usage and options, for the shell.
extern const cli::ProgramSpec kProgram;

// The arguments of a parsed command line. Throws cli::UsageError for a workbook that is missing
// or named twice, an empty workbook name, a --limit that is no whole number, or --limit with
// --csv (which always lists every row).
Arguments argumentsOf(const cli::CommandLine& line);

// The arguments after the program's name, parsed by kProgram's options.
Arguments parseArguments(const std::vector<std::string_view>& arguments);

}  // namespace price_check
