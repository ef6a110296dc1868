// The command line of price-history:
//   price-history list [--csv] [--journal FILE]
//   price-history show RUN [--csv | --limit N] [--journal FILE]
//   price-history undo RUN [--again] [--connection TEXT | --connection-file FILE]
//                          [--journal FILE]
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Shell.h"

namespace price_history {

enum class Command { List, Show, Undo };

struct Arguments {
    Command command = Command::List;
    std::int64_t run = 0;                       // show, undo
    bool csv = false;                           // list, show
    std::optional<std::size_t> limit;           // show: rows listed, 0 every one
    bool again = false;                         // undo: also a run an undo undid
    std::optional<std::string> connection;      // undo; absent: the file, the environment, the
    std::optional<std::string> connectionFile;  // site's own
    std::optional<std::string> journal;         // absent: the user's journal
};

// The program's name, usage and options, for the shell.
extern const cli::ProgramSpec kProgram;

// The arguments of a parsed command line, the command first among the operands. Throws
// cli::UsageError for an unknown or missing command, a run that is missing, not a positive whole
// number or one too many, or an option the command does not take.
Arguments argumentsOf(const cli::CommandLine& line);

// The arguments after the program's name, parsed by kProgram's options.
Arguments parseArguments(const std::vector<std::string_view>& arguments);

}  // namespace price_history
