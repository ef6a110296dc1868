#include "check/Arguments.h"

namespace price_check {
namespace {

constexpr std::string_view kUsage =
    "usage: price-check [--connection TEXT | --connection-file FILE] [--csv] [--all]\n"
    "                   [--limit N] WORKBOOK\n"
    "  --connection TEXT       the database's connection text instead of the\n"
    "                          built-in one; an empty text checks the workbook alone\n"
    "  --connection-file FILE  the connection text from the first line of a file of\n"
    "                          your own (or $PRICE_UPDATER_CONNECTION): other users'\n"
    "                          ps shows --connection, not these\n"
    "  --csv                   CSV for a spreadsheet on standard output, every row;\n"
    "                          the summary on standard error\n"
    "  --all                   every material row, also the unchanged ones\n"
    "  --limit N               list N rows at most (0: every row); on a terminal the\n"
    "                          rows that matter most come first\n"
    "  --help, --version       this text; the program's version\n"
    "exit status: 0 a run would complete, 1 it would stop part-way, 2 a usage error,\n"
    "             3 the workbook or the database could not be read\n";

constexpr cli::OptionRule kOptions[] = {
    {.name = "--connection", .takesValue = true},
    {.name = "--connection-file", .takesValue = true},
    {.name = "--csv"},
    {.name = "--all"},
    {.name = "--limit", .takesValue = true},
};

}  // namespace

const cli::ProgramSpec kProgram{.name = "price-check", .usage = kUsage, .options = kOptions};

Arguments argumentsOf(const cli::CommandLine& line) {
    Arguments parsed{.connection = line.value("--connection"),
                     .connectionFile = line.value("--connection-file"),
                     .csv = line.has("--csv"),
                     .all = line.has("--all")};
    if (parsed.connection && parsed.connectionFile)
        throw cli::UsageError("--connection and --connection-file together");
    if (const std::optional<std::string> limit = line.value("--limit")) {
        if (parsed.csv) throw cli::UsageError("--limit goes with the table, not with --csv");
        parsed.limit = static_cast<std::size_t>(cli::wholeNumber(*limit, "a number of rows", 0));
    }
    if (line.operands.empty()) throw cli::UsageError("no workbook named");
    if (line.operands.size() > 1) {
        throw cli::UsageError("more than one workbook: \"" + std::string(line.operands[1]) + "\"");
    }
    if (line.operands[0].empty()) throw cli::UsageError("the workbook's name is empty");
    parsed.workbook = line.operands[0];
    return parsed;
}

Arguments parseArguments(const std::vector<std::string_view>& arguments) {
    return argumentsOf(cli::parseCommandLine(arguments, kProgram.options));
}

}  // namespace price_check
