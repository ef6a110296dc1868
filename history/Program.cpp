#include "history/Program.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "history/Arguments.h"
#include "history/Report.h"
#include "history/Undo.h"
#include "journal/Journal.h"
#include "journal/JournalFile.h"
#include "platform/text/Csv.h"

namespace price_history {
namespace {

std::filesystem::path journalFile(const Arguments& arguments) {
    return arguments.journal ? std::filesystem::path(*arguments.journal)
                             : journal::userJournalFile();
}

void startCsv(const Arguments& arguments, const cli::Output& output, std::ostream& out) {
    if (arguments.csv && !output.terminal) out << text::kUtf8ByteOrderMark;
}

int list(const Arguments& arguments, const cli::Output& output, std::ostream& out) {
    const std::filesystem::path file = journalFile(arguments);
    std::vector<journal::RunRecord> runs;
    // Listing makes no journal: a user who never ran an update has none.
    if (std::filesystem::exists(file)) runs = journal::Journal(file).runs();
    startCsv(arguments, output, out);
    writeRuns(out, runs, arguments.csv);
    return kDone;
}

int show(const Arguments& arguments, const cli::Output& output, std::ostream& out,
         std::ostream& err) {
    const std::filesystem::path file = journalFile(arguments);
    std::optional<journal::Journal> journal;
    if (std::filesystem::exists(file)) journal.emplace(file);
    const std::optional<journal::RunRecord> run =
        journal ? journal->findRun(arguments.run) : std::nullopt;
    if (!run) {
        err << "price-history: no run " << arguments.run << " in the journal "
            << journal::utf8Name(file) << '\n';
        return kUsageOrDatabaseError;
    }
    startCsv(arguments, output, out);
    writeRun(out, *run, journal->rows(arguments.run), arguments.csv);
    return kDone;
}

int runCommand(const Arguments& arguments, std::string_view connectionText,
               const cli::Output& output, std::ostream& out, std::ostream& err) {
    switch (arguments.command) {
        case Command::List:
            return list(arguments, output, out);
        case Command::Show:
            return show(arguments, output, out, err);
        case Command::Undo: {
            journal::Journal journal(journalFile(arguments));
            return undoRun(journal, arguments.run, connectionText, out, err);
        }
        case Command::Help:
            break;
    }
    out << kUsage;
    return kDone;
}

}  // namespace

int runPriceHistory(const std::vector<std::string_view>& arguments,
                    std::string_view builtInConnection, std::ostream& out, std::ostream& err,
                    const cli::Output& output) {
    try {
        const Arguments parsed = parseArguments(arguments);
        const int status = runCommand(
            parsed, parsed.connection.value_or(std::string(builtInConnection)), output, out, err);
        out.flush();
        if (!out) {
            err << "price-history: the output could not be written\n";
            return kUsageOrDatabaseError;
        }
        return status;
    } catch (const UsageError& error) {
        err << "price-history: " << error.what() << '\n' << kUsage;
        return kUsageOrDatabaseError;
    } catch (const std::exception& error) {
        err << "price-history: " << error.what() << '\n';
        return kUsageOrDatabaseError;
    }
}

}  // namespace price_history
