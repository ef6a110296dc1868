#include "check/Program.h"

#include <exception>
#include <optional>
#include <sstream>
#include <string>

#include "check/Arguments.h"
#include "check/CurrentPrices.h"
#include "check/PriceCheck.h"
#include "check/Report.h"
#include "cli/Csv.h"
#include "cli/InputFiles.h"
#include "cli/Layout.h"
#include "cli/Shell.h"
#include "platform/db/Database.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/files/Utf8Path.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"

namespace price_check {
namespace {

using cli::kCouldNotDo;

constexpr std::string_view kName = "price-check";

void databaseFailed(std::ostream& err, std::string_view stage, std::string_view connectionText,
                    const db::DbError& error) {
    diagnostics::writeLine(
        err, diagnostics::failureLine(
                 kName, stage, diagnostics::databaseCause(connectionText, error), connectionText));
}

// The prices mat00 holds now, or nothing after a failure's line on `err`. The connection lasts
// only as long as the one select.
std::optional<CurrentPrices> fetchCurrentPrices(std::string_view connectionText,
                                                std::ostream& err) {
    db::Connection connection;
    try {
        connection = openReadOnly(connectionText);
    } catch (const db::DbError& error) {
        databaseFailed(err, "connect", connectionText, error);
        return std::nullopt;
    }
    try {
        return CurrentPrices::fetch(connection);
    } catch (const db::DbError& error) {
        databaseFailed(err, "select", connectionText, error);
        return std::nullopt;
    }
}

void loadFailed(std::ostream& err, std::string_view cause) {
    diagnostics::writeLine(err, diagnostics::failureLine(kName, "load", cause));
}

// The workbook in a fresh table as the run loads it, with what became of its formulas, or
// nothing after the reader's error on `err`, which names the workbook once.
std::optional<xlsx::FormulaSummary> load(sheet::PriceTable& table, const std::string& workbook,
                                         const sheet::TextConventions& conventions,
                                         std::ostream& err) {
    try {
        sheet::clearGrid(table);
        return sheet::loadPriceSheet(table, files::pathFromUtf8(workbook), conventions);
    } catch (const std::exception& error) {
        const std::string cause = error.what();
        loadFailed(err, cause.starts_with(workbook + ": ") ? cause : workbook + ": " + cause);
        return std::nullopt;
    }
}

void writeReport(const Arguments& arguments, const CheckReport& report, const cli::Output& output,
                 std::ostream& out, std::ostream& err) {
    if (arguments.csv) {
        cli::startCsv(out, output);
        writeCsv(out, report, arguments.all);
        cli::writeSummary(err, report);
    } else {
        writeTable(out, report, arguments.all, arguments.limit, output);
        out << '\n';
        std::ostringstream summary;
        cli::writeSummary(summary, report);
        cli::writeFitted(out, summary.str(), output.width());
    }
}

int check(const Arguments& arguments, std::string_view connectionText, const cli::Output& output,
          std::ostream& out, std::ostream& err) {
    // Before the database: a misspelt name is found without waiting for a connection.
    if (const std::string why = cli::whyUnreadable(files::pathFromUtf8(arguments.workbook));
        !why.empty()) {
        loadFailed(err, arguments.workbook + ": " + why);
        return kCouldNotDo;
    }
    std::optional<CurrentPrices> current;
    if (!connectionText.empty()) {
        current = fetchCurrentPrices(connectionText, err);
        if (!current) return kCouldNotDo;
    }
    // Read once, as a run reads them: the table's texts and their parsing agree.
    const sheet::TextConventions conventions = sheet::userTextConventions();
    sheet::PriceTable table;
    const std::optional<xlsx::FormulaSummary> formulas =
        load(table, arguments.workbook, conventions, err);
    if (!formulas) return kCouldNotDo;
    CheckReport report = checkPriceTable(table, conventions, current ? &*current : nullptr);
    report.formulas = *formulas;
    writeReport(arguments, report, output, out, err);
    return report.firstStop ? cli::kPartWay : cli::kDone;
}

}  // namespace

int runPriceCheck(const std::vector<std::string_view>& arguments,
                  std::string_view builtInConnection, std::ostream& out, std::ostream& err,
                  const cli::Output& output) {
    return cli::runProgram(kProgram, arguments, out, err, [&](const cli::CommandLine& line) {
        const Arguments parsed = argumentsOf(line);
        return check(
            parsed,
            cli::connectionText(parsed.connection, parsed.connectionFile, builtInConnection),
            output, out, err);
    });
}

}  // namespace price_check
