#include "check/Program.h"

#include <exception>
#include <optional>
#include <string>

#include "check/Arguments.h"
#include "check/CurrentPrices.h"
#include "check/PriceCheck.h"
#include "check/Report.h"
#include "platform/db/Database.h"
#include "platform/diagnostics/FailureLine.h"
#include "platform/text/Csv.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"

namespace price_check {
namespace {

constexpr std::string_view kProgram = "price-check";

void databaseFailed(std::ostream& err, std::string_view stage, std::string_view connectionText,
                    const db::DbError& error) {
    diagnostics::writeLine(
        err,
        diagnostics::failureLine(kProgram, stage, diagnostics::databaseCause(connectionText, error),
                                 connectionText));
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

// The workbook in a fresh table as the run loads it, or false after the reader's error on `err`.
bool load(PriceTable& table, const std::string& workbook, const TextConventions& conventions,
          std::ostream& err) {
    try {
        clearGrid(table);
        loadPriceSheet(table, workbook, conventions);
        return true;
    } catch (const std::exception& error) {
        diagnostics::writeLine(
            err, diagnostics::failureLine(kProgram, "load", workbook + ": " + error.what()));
        return false;
    }
}

void writeReport(const Arguments& arguments, const CheckReport& report, const cli::Output& output,
                 std::ostream& out, std::ostream& err) {
    if (arguments.csv) {
        if (!output.terminal) out << text::kUtf8ByteOrderMark;
        writeCsv(out, report, arguments.all);
        cli::writeSummary(err, report);
    } else {
        writeTable(out, report, arguments.all, output.columns);
        out << '\n';
        cli::writeSummary(out, report);
    }
}

int check(const Arguments& arguments, std::string_view connectionText, const cli::Output& output,
          std::ostream& out, std::ostream& err) {
    std::optional<CurrentPrices> current;
    if (!connectionText.empty()) {
        current = fetchCurrentPrices(connectionText, err);
        if (!current) return kUsageOrDatabaseError;
    }
    // Read once, as a run reads them: the table's texts and their parsing agree.
    const TextConventions conventions = userTextConventions();
    PriceTable table;
    if (!load(table, arguments.workbook, conventions, err)) return kRunWouldStop;
    const CheckReport report = checkPriceTable(table, conventions, current ? &*current : nullptr);
    writeReport(arguments, report, output, out, err);
    out.flush();
    if (!out) {
        err << "price-check: the report could not be written\n";
        return kUsageOrDatabaseError;
    }
    return report.firstStop ? kRunWouldStop : kRunWouldComplete;
}

}  // namespace

int runPriceCheck(const std::vector<std::string_view>& arguments,
                  std::string_view builtInConnection, std::ostream& out, std::ostream& err,
                  const cli::Output& output) {
    try {
        const Arguments parsed = parseArguments(arguments);
        if (parsed.help) {
            out << kUsage;
            return kRunWouldComplete;
        }
        return check(parsed, parsed.connection.value_or(std::string(builtInConnection)), output,
                     out, err);
    } catch (const UsageError& error) {
        err << "price-check: " << error.what() << '\n' << kUsage;
        return kUsageOrDatabaseError;
    } catch (const std::exception& error) {
        err << "price-check: " << error.what() << '\n';
        return kUsageOrDatabaseError;
    }
}

}  // namespace price_check
