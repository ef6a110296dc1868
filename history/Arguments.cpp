/*
 * Turns the words after the program's name into one Arguments value, or throws UsageError at the
 * first fault. The first word settles the command, which decides what options and operands are
 * taken after it. parseRest() goes through the others from left to right with one index, which
 * optionValue() moves on when a value is a word of its own.
 */
#include "history/Arguments.h"

#include <charconv>

namespace price_history {

// A const at namespace scope is internal to its file; the extern declaration in the header is what
// lets other files use this one.
const std::string_view kUsage =
    "usage: price-history list [--csv] [--journal FILE]\n"
    "       price-history show RUN [--csv] [--journal FILE]\n"
    "       price-history undo RUN [--connection TEXT] [--journal FILE]\n"
    "       price-history --version\n"
    "  list               the journaled runs, newest first\n"
    "  show RUN           the prices one run wrote, before and after\n"
    "  undo RUN           writes back the prices a run replaced, where the run's prices still\n"
    "                     stand\n"
    "  --csv              CSV for a spreadsheet on standard output\n"
    "  --connection TEXT  the database's connection text instead of the built-in one\n"
    "  --journal FILE     another journal file than the user's own\n";

namespace {

Command commandNamed(std::string_view name) {
    if (name == "list") return Command::List;
    if (name == "show") return Command::Show;
    if (name == "undo") return Command::Undo;
    throw UsageError("unknown command \"" + std::string(name) + "\"");
}

std::int64_t runNumber(std::string_view text) {
    std::int64_t run = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), run);
    // from_chars() stops at the first character that does not fit, so "12a" reads as 12 and is
    // refused by the test of `end`. An empty text or a number too large for 64 bits sets `error`;
    // 0 fails the last test.
    if (error != std::errc() || end != text.data() + text.size() || run <= 0) {
        throw UsageError("not a run's number: \"" + std::string(text) + "\"");
    }
    return run;
}

// The value of `--name VALUE` or `--name=VALUE` at `arguments[i]`, moving `i` past it; nothing
// when the argument is another.
std::optional<std::string> optionValue(const std::vector<std::string_view>& arguments,
                                       std::size_t& i, std::string_view name) {
    const std::string_view argument = arguments[i];
    if (argument == name) {
        // `i` is left on the value, and the caller's loop steps past it. The next word is taken
        // whatever it is, even one that begins with a dash.
        if (++i == arguments.size()) throw UsageError(std::string(name) + " needs a value");
        return std::string(arguments[i]);
    }
    // The "=" belongs to the test, so that "--journals" is not taken for "--journal". "--journal="
    // gives an empty value, not an absent one.
    if (argument.starts_with(name) && argument.substr(name.size()).starts_with("=")) {
        return std::string(argument.substr(name.size() + 1));
    }
    return std::nullopt;
}

// The options and operands after the command.
void parseRest(Arguments& parsed, const std::vector<std::string_view>& arguments) {
    bool runGiven = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Ends the parsing at once: later words are not looked at, and no run is required. A fault
        // in an earlier word has already thrown.
        if (argument == "-h" || argument == "--help") {
            parsed.command = Command::Help;
            return;
        }
        // With undo, --csv passes this test by and ends as an unknown option below.
        if (argument == "--csv" && parsed.command != Command::Undo) {
            parsed.csv = true;
        } else if (auto journal = optionValue(arguments, i, "--journal")) {
            parsed.journal = std::move(journal);
        } else if (auto connection = optionValue(arguments, i, "--connection")) {
            if (parsed.command != Command::Undo)
                throw UsageError("--connection goes with undo alone");
            parsed.connection = std::move(connection);
        } else if (argument.starts_with("-")) {
            // Stands after the known options, so what still begins with a dash is unknown. "-3"
            // ends here too, not in runNumber().
            throw UsageError("unknown option \"" + std::string(argument) + "\"");
        } else if (parsed.command == Command::List || runGiven) {
            // list takes no run, so its first operand is already one too many.
            throw UsageError("one run too many: \"" + std::string(argument) + "\"");
        } else {
            parsed.run = runNumber(argument);
            runGiven = true;
        }
    }
    if (parsed.command != Command::List && !runGiven) throw UsageError("no run named");
}

}  // namespace

Arguments parseArguments(const std::vector<std::string_view>& arguments) {
    if (arguments.empty()) throw UsageError("no command given");
    // An Arguments value left at its defaults has the command Help.
    if (arguments[0] == "-h" || arguments[0] == "--help") return {};
    Arguments parsed;
    parsed.command = commandNamed(arguments[0]);
    parseRest(parsed, arguments);
    return parsed;
}

}  // namespace price_history
