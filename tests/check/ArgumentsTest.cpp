#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Arguments.h"

namespace {

using cli::UsageError;
using price_check::Arguments;
using price_check::parseArguments;

struct ArgumentsCase {
    std::string name;
    std::vector<std::string_view> arguments;
    std::optional<std::string> connection;
    bool csv = false;
    bool all = false;
    std::optional<std::size_t> limit = std::nullopt;
    std::optional<std::string> connectionFile = std::nullopt;
    std::string workbook;
};

class ArgumentsParse : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentsParse, GivesTheOptionsAndTheWorkbook) {
    const ArgumentsCase& c = GetParam();
    const Arguments parsed = parseArguments(c.arguments);
    EXPECT_EQ(parsed.connection, c.connection);
    EXPECT_EQ(parsed.csv, c.csv);
    EXPECT_EQ(parsed.all, c.all);
    EXPECT_EQ(parsed.limit, c.limit);
    EXPECT_EQ(parsed.connectionFile, c.connectionFile);
    EXPECT_EQ(parsed.workbook, c.workbook);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsParse,
    testing::Values(ArgumentsCase{.name = "WorkbookAlone",
                                  .arguments = {"prices.xlsx"},
                                  .connection = std::nullopt,
                                  .workbook = "prices.xlsx"},
                    ArgumentsCase{
                        .name = "EveryOption",
                        .arguments = {"--csv", "--connection", "Driver=SQLite3;Database=a.db",
                                      "--all", "prices.xlsx"},
                        .connection = "Driver=SQLite3;Database=a.db",
                        .csv = true,
                        .all = true,
                        .workbook = "prices.xlsx"},
                    ArgumentsCase{.name = "EmptyConnection",
                                  .arguments = {"--connection", "", "p.xlsx"},
                                  .connection = "",
                                  .workbook = "p.xlsx"},
                    ArgumentsCase{.name = "ConnectionWithEquals",
                                  .arguments = {"--connection=DSN=x", "p.xlsx"},
                                  .connection = "DSN=x",
                                  .workbook = "p.xlsx"},
                    ArgumentsCase{.name = "OptionsAfterTheWorkbook",
                                  .arguments = {"p.xlsx", "--all"},
                                  .connection = std::nullopt,
                                  .all = true,
                                  .workbook = "p.xlsx"},
                    ArgumentsCase{.name = "DashesEndTheOptions",
                                  .arguments = {"--", "--all"},
                                  .connection = std::nullopt,
                                  .workbook = "--all"},
                    ArgumentsCase{.name = "Limit",
                                  .arguments = {"--limit=20", "p.xlsx"},
                                  .limit = 20,
                                  .workbook = "p.xlsx"},
                    ArgumentsCase{.name = "LimitZeroListsEveryRow",
                                  .arguments = {"p.xlsx", "--limit", "0"},
                                  .limit = 0,
                                  .workbook = "p.xlsx"},
                    ArgumentsCase{.name = "ConnectionFile",
                                  .arguments = {"--connection-file", "~/.db", "p.xlsx"},
                                  .connectionFile = "~/.db",
                                  .workbook = "p.xlsx"},
                    ArgumentsCase{.name = "LastConnectionWins",
                                  .arguments = {"--connection", "a", "--connection", "b", "p.xlsx"},
                                  .connection = "b",
                                  .workbook = "p.xlsx"}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

struct UsageCase {
    std::string name;
    std::vector<std::string_view> arguments;
    std::string message;
};

class ArgumentsRefuse : public testing::TestWithParam<UsageCase> {};

TEST_P(ArgumentsRefuse, WithAMessageThatSaysWhy) {
    const UsageCase& c = GetParam();
    try {
        parseArguments(c.arguments);
        FAIL() << "no usage error";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsRefuse,
    testing::Values(
        UsageCase{.name = "NoArguments", .arguments = {}, .message = "no workbook named"},
        UsageCase{
            .name = "OptionsOnly", .arguments = {"--csv", "--all"}, .message = "no workbook named"},
        UsageCase{.name = "TwoWorkbooks",
                  .arguments = {"a.xlsx", "b.xlsx"},
                  .message = "more than one workbook: \"b.xlsx\""},
        UsageCase{
            .name = "EmptyWorkbook", .arguments = {""}, .message = "the workbook's name is empty"},
        UsageCase{.name = "UnknownOption",
                  .arguments = {"--force", "a.xlsx"},
                  .message = "unknown option \"--force\""},
        UsageCase{.name = "ConnectionWithoutText",
                  .arguments = {"a.xlsx", "--connection"},
                  .message = "--connection needs a value"},
        UsageCase{.name = "ValueForAFlag",
                  .arguments = {"--csv=yes", "a.xlsx"},
                  .message = "--csv takes no value"},
        UsageCase{.name = "LimitNotANumber",
                  .arguments = {"--limit", "many", "a.xlsx"},
                  .message = "not a number of rows: \"many\""},
        UsageCase{.name = "LimitWithCsv",
                  .arguments = {"--csv", "--limit", "3", "a.xlsx"},
                  .message = "--limit goes with the table, not with --csv"},
        UsageCase{.name = "TwoConnections",
                  .arguments = {"--connection", "", "--connection-file", "f", "a.xlsx"},
                  .message = "--connection and --connection-file together"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

}  // namespace
