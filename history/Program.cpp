#include "history/Program.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/Csv.h"
#include "cli/InputFiles.h"
#include "cli/Layout.h"
#include "cli/Shell.h"
#include "history/Arguments.h"
#include "history/Report.h"
#include "history/Undo.h"
#include "journal/Journal.h"
#include "journal/JournalFile.h"
#include "platform/files/Utf8Path.h"

namespace price_history {
namespace {

using cli::kCouldNotDo;
using cli::kDone;

// The journal to read: the one named, which must be there, or the user's own, which is missing
// until the first run.
std::filesystem::path journalFile(const Arguments& arguments) {
    if (!arguments.journal) return journal::userJournalFile();
    const std::filesystem::path file = files::pathFromUtf8(*arguments.journal);
    if (const std::string why = cli::whyUnreadable(file); !why.empty())
        throw std::runtime_error("the journal " + cli::fileName(file) + ": " + why);
    return file;
}

// The journal's run, or nothing after a line on `err` that says it holds no such run.
std::optional<journal::RunRecord> findRun(std::optional<journal::Journal>& journal,
                                          const std::filesystem::path& file, std::int64_t run,
                                          std::ostream& err) {
    std::optional<journal::RunRecord> found;
    if (journal) found = journal->findRun(run);
    if (!found) {
        err << kProgram.name << ": no run " << run << " in the journal " << cli::fileName(file)
            << '\n';
    }
    return found;
}

// Reading makes no journal: a user who never ran an update has none.
std::optional<journal::Journal> openToRead(const std::filesystem::path& file) {
    std::optional<journal::Journal> journal;
    if (std::filesystem::exists(file)) journal.emplace(file);
    return journal;
}

int list(const Arguments& arguments, const cli::Output& output, std::ostream& out) {
    std::optional<journal::Journal> journal = openToRead(journalFile(arguments));
    const std::vector<journal::RunRecord> runs =
        journal ? journal->runs() : std::vector<journal::RunRecord>{};
    if (arguments.csv) cli::startCsv(out, output);
    writeRuns(out, runs, arguments.csv, output);
    return kDone;
}

int show(const Arguments& arguments, const cli::Output& output, std::ostream& out,
         std::ostream& err) {
    const std::filesystem::path file = journalFile(arguments);
    std::optional<journal::Journal> journal = openToRead(file);
    const std::optional<journal::RunRecord> run = findRun(journal, file, arguments.run, err);
    if (!run) return kCouldNotDo;
    if (arguments.csv) cli::startCsv(out, output);
    writeRun(out, *run, journal->rows(arguments.run), arguments.csv, arguments.limit, output);
    return kDone;
}

int undo(const Arguments& arguments, std::string_view connectionText, const cli::Output& output,
         std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = journalFile(arguments);
    std::optional<journal::Journal> journal = openToRead(file);
    if (!findRun(journal, file, arguments.run, err)) return kCouldNotDo;
    std::ostringstream told;
    const int status = undoRun(*journal, arguments.run, connectionText, arguments.again, told, err);
    cli::writeFitted(out, told.str(), output.width());
    return status;
}

int runCommand(const Arguments& arguments, std::string_view builtInConnection,
               const cli::Output& output, std::ostream& out, std::ostream& err) {
    switch (arguments.command) {
        case Command::List:
            return list(arguments, output, out);
        case Command::Show:
            return show(arguments, output, out, err);
        case Command::Undo:
            break;
    }
    const std::string connectionText =
        cli::connectionText(arguments.connection, arguments.connectionFile, builtInConnection);
    return undo(arguments, connectionText, output, out, err);
}

}  // namespace

int runPriceHistory(const std::vector<std::string_view>& arguments,
                    std::string_view builtInConnection, std::ostream& out, std::ostream& err,
                    const cli::Output& output) {
    return cli::runProgram(kProgram, arguments, out, err, [&](const cli::CommandLine& line) {
        return runCommand(argumentsOf(line), builtInConnection, output, out, err);
    });
}

}  // namespace price_history
