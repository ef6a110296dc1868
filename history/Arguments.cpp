/*
 * Turns the words of a command line into one checked Arguments value, or throws cli::UsageError.
 * parseArguments splits the words by the option table and passes the result to argumentsOf, which
 * takes the first operand as the command, copies the options, lets checkOptions refuse those that
 * don't fit, and converts the numbers last. A misplaced option is therefore reported before a
 * malformed number or a missing run. The table and the usage text also go out through kProgram,
 * for callers that parse first and then call argumentsOf.
 */
#include "history/Arguments.h"

namespace price_history {
namespace {

constexpr std::string_view kUsage =
    "usage: price-history list [--csv] [--journal FILE]\n"
    "       price-history show RUN [--csv | --limit N] [--journal FILE]\n"
    "       price-history undo RUN [--again]\n"
    "                              [--connection TEXT | --connection-file FILE]\n"
    "                              [--journal FILE]\n"
    "  list                    the journaled runs, newest first\n"
    "  show RUN                the prices one run wrote, before and after\n"
    "  undo RUN                writes back the prices a run replaced, where the\n"
    "                          run's prices still stand\n"
    "  --again                 undo also a run that an undo undid already\n"
    "  --csv                   CSV for a spreadsheet on standard output, every row\n"
    "  --limit N               list N rows at most (0: every row); on a terminal the\n"
    "                          rows that matter most come first\n"
    "  --connection TEXT       the database's connection text instead of the\n"
    "                          built-in one\n"
    "  --connection-file FILE  the connection text from the first line of a file of\n"
    "                          your own (or $PRICE_UPDATER_CONNECTION): other users'\n"
    "                          ps shows --connection, not these\n"
    "  --journal FILE          another journal file than the user's own\n"
    "  --help, --version       this text; the program's version\n"
    "exit status: 0 done, 1 undo left rows or stopped part-way, 2 a usage error,\n"
    "             3 the journal or the database could not be read or written\n";

// Each name must match, letter for letter, the string that checkOptions and argumentsOf ask for.
// `takesValue` marks the options that are followed by a value; --again and --csv stand alone.
constexpr cli::OptionRule kOptions[] = {
    {.name = "--again"},
    {.name = "--csv"},
    {.name = "--limit", .takesValue = true},
    {.name = "--connection", .takesValue = true},
    {.name = "--connection-file", .takesValue = true},
    {.name = "--journal", .takesValue = true},
};

Command commandNamed(std::string_view name) {
    if (name == "list") return Command::List;
    if (name == "show") return Command::Show;
    if (name == "undo") return Command::Undo;
    throw cli::UsageError("unknown command \"" + std::string(name) + "\"");
}

// The options that go with some commands alone.
void checkOptions(const Arguments& parsed, const cli::CommandLine& line) {
    if (parsed.command != Command::Undo &&
        (line.has("--connection") || line.has("--connection-file")))
        throw cli::UsageError("--connection goes with undo alone");
    if (parsed.command != Command::Undo && line.has("--again"))
        throw cli::UsageError("--again goes with undo alone");
    if (parsed.command == Command::Undo && line.has("--csv"))
        throw cli::UsageError("--csv goes with list and show alone");
    if (parsed.command != Command::Show && line.has("--limit"))
        throw cli::UsageError("--limit goes with show alone");
    // Only show gets here with --limit, as the check above refuses it elsewhere. CSV writes every
    // row, so a limit would have nothing to act on.
    if (line.has("--limit") && line.has("--csv"))
        throw cli::UsageError("--limit goes with the table, not with --csv");
    if (line.has("--connection") && line.has("--connection-file"))
        throw cli::UsageError("--connection and --connection-file together");
}

}  // namespace

// The extern declaration in the header gives this const external linkage; without that include it
// would be private to this file.
const cli::ProgramSpec kProgram{.name = "price-history", .usage = kUsage, .options = kOptions};

Arguments argumentsOf(const cli::CommandLine& line) {
    if (line.operands.empty()) throw cli::UsageError("no command given");
    Arguments parsed{.command = commandNamed(line.operands[0]),
                     .csv = line.has("--csv"),
                     .again = line.has("--again"),
                     .connection = line.value("--connection"),
                     .connectionFile = line.value("--connection-file"),
                     .journal = line.value("--journal")};
    checkOptions(parsed, line);
    // Read after checkOptions, so `list --limit x` is told that --limit goes with show, not that x
    // is no number. The 0 lets --limit 0 through, which asks for every row; without the option
    // `limit` stays empty, a different request.
    if (const std::optional<std::string> limit = line.value("--limit"))
        parsed.limit = static_cast<std::size_t>(cli::wholeNumber(*limit, "a number of rows", 0));
    // How many runs the command takes after its own name. `show 12 13` has three operands against
    // 1 + 1, so the message names 13; `list 5` has two against 0 + 1 and names 5.
    const std::size_t runs = parsed.command == Command::List ? 0 : 1;
    if (line.operands.size() > runs + 1) {
        throw cli::UsageError("one run too many: \"" + std::string(line.operands[runs + 1]) + "\"");
    }
    // Makes sure operands[1] exists before the next line reads it.
    if (runs == 1 && line.operands.size() < 2) throw cli::UsageError("no run named");
    if (runs == 1) parsed.run = cli::wholeNumber(line.operands[1], "a run's number");
    return parsed;
}

Arguments parseArguments(const std::vector<std::string_view>& arguments) {
    return argumentsOf(cli::parseCommandLine(arguments, kProgram.options));
}

}  // namespace price_history
