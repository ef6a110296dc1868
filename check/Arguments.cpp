#include "check/Arguments.h"

namespace price_check {

const std::string_view kUsage =
    "usage: price-check [--connection TEXT] [--csv] [--all] WORKBOOK\n"
    "  --connection TEXT  the database's connection text instead of the built-in one;\n"
    "                     an empty text checks the workbook alone\n"
    "  --csv              CSV for a spreadsheet on standard output, the summary on standard "
    "error\n"
    "  --all              every material row, also the unchanged ones\n";

namespace {

void setWorkbook(Arguments& parsed, std::string_view argument) {
    if (!parsed.workbook.empty()) {
        throw UsageError("more than one workbook: \"" + std::string(argument) + "\"");
    }
    if (argument.empty()) throw UsageError("the workbook's name is empty");
    parsed.workbook = argument;
}

}  // namespace

Arguments parseArguments(const std::vector<std::string_view>& arguments) {
    constexpr std::string_view kConnection = "--connection";
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            setWorkbook(parsed, argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--csv") {
            parsed.csv = true;
        } else if (argument == "--all") {
            parsed.all = true;
        } else if (argument == "-h" || argument == "--help") {
            parsed.help = true;
        } else if (argument == kConnection) {
            if (++i == arguments.size()) throw UsageError("--connection needs a text");
            parsed.connection = std::string(arguments[i]);
        } else if (argument.starts_with(std::string(kConnection) + "=")) {
            parsed.connection = std::string(argument.substr(kConnection.size() + 1));
        } else {
            throw UsageError("unknown option \"" + std::string(argument) + "\"");
        }
    }
    if (parsed.workbook.empty() && !parsed.help) throw UsageError("no workbook named");
    return parsed;
}

}  // namespace price_check
