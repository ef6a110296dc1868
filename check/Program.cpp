#include "check/Program.h"

#include <exception>
#include <optional>
#include <string>

#include "check/Arguments.h"
#include "check/CurrentPrices.h"
#include "check/PriceCheck.h"
#include "check/Report.h"
#include "platform/db/Database.h"
#include "sheet/PriceSheet.h"
#include "sheet/PriceTable.h"

namespace price_check {
namespace {

// The driver's text on one line: some drivers break theirs into several.
std::string oneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        const bool lineBreak = c == '\n' || c == '\r';
        if (!lineBreak) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The prices mat00 holds now; the connection lasts only as long as the one select.
CurrentPrices fetchCurrentPrices(std::string_view connectionText) {
    db::Connection connection;
    connection.open(connectionText);
    CurrentPrices prices = CurrentPrices::fetch(connection);
    connection.close();
    return prices;
}

void writeReport(const Arguments& arguments, const CheckReport& report, std::ostream& out,
                 std::ostream& err) {
    if (arguments.csv) {
        writeCsv(out, report, arguments.all);
        writeSummary(err, report);
    } else {
        writeTable(out, report, arguments.all);
        out << '\n';
        writeSummary(out, report);
    }
}

int check(const Arguments& arguments, std::string_view connectionText, std::ostream& out,
          std::ostream& err) {
    std::optional<CurrentPrices> current;
    if (!connectionText.empty()) {
        try {
            current = fetchCurrentPrices(connectionText);
        } catch (const db::DbError& error) {
            err << "price-check: database: SQLSTATE " << error.sqlState() << ": "
                << oneLine(error.what()) << '\n';
            return kUsageOrDatabaseError;
        }
    }
    PriceTable table;
    try {
        ClearGrid(table);
        LoadPriceSheet(table, arguments.workbook, userTextConventions());
    } catch (const std::exception& error) {
        err << "price-check: load: " << arguments.workbook << ": " << error.what() << '\n';
        return kRunWouldStop;
    }
    const CheckReport report = checkPriceTable(table, current ? &*current : nullptr);
    writeReport(arguments, report, out, err);
    out.flush();
    if (!out) {
        err << "price-check: the report could not be written\n";
        return kUsageOrDatabaseError;
    }
    return report.firstStop ? kRunWouldStop : kRunWouldComplete;
}

}  // namespace

int runPriceCheck(const std::vector<std::string_view>& arguments,
                  std::string_view builtInConnection, std::ostream& out, std::ostream& err) {
    try {
        const Arguments parsed = parseArguments(arguments);
        if (parsed.help) {
            out << kUsage;
            return kRunWouldComplete;
        }
        return check(parsed, parsed.connection.value_or(std::string(builtInConnection)), out, err);
    } catch (const UsageError& error) {
        err << "price-check: " << error.what() << '\n' << kUsage;
        return kUsageOrDatabaseError;
    } catch (const std::exception& error) {
        err << "price-check: " << error.what() << '\n';
        return kUsageOrDatabaseError;
    }
}

}  // namespace price_check
