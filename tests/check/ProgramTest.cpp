// The installed program as a process: its exit status and where its lines go.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"

namespace {

using test_support::Row;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// `text` in single quotes for the shell.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

ProgramRun priceCheck(const test_support::TemporaryFolder& folder,
                      const std::vector<std::string>& arguments) {
    std::string command = quoted(PRICE_CHECK_PATH);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    const auto out = folder / "out.txt", err = folder / "err.txt";
    command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::readFile(out),
            test_support::readFile(err)};
}

const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};

TEST(PriceCheckProgram, EndsWithTheStatusOfWhatARunWouldDo) {
    test_support::TemporaryFolder folder{"price-check-test"};
    test_support::ScratchDatabase database(test_support::Backend::SQLite3);
    database.run({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
                  "insert into mat00 values ('M1', 1, 1)"});
    const std::string good = (folder / "good.xlsx").string();
    const std::string bad = (folder / "bad.xlsx").string();
    test_support::writeWorkbook(good, {kHeader, {std::string("M1"), 2.0, 2.0}});
    test_support::writeWorkbook(bad, {kHeader, {std::string("M1"), std::string("two"), 2.0}});

    const ProgramRun completes =
        priceCheck(folder, {"--connection", database.connectionText(), good});
    EXPECT_EQ(completes.status, 0) << completes.err;
    EXPECT_NE(completes.out.find("\na run would complete\n"), std::string::npos) << completes.out;
    EXPECT_EQ(completes.err, "");

    const ProgramRun stops = priceCheck(folder, {"--connection", "", "--csv", bad});
    EXPECT_EQ(stops.status, 1);
    EXPECT_NE(stops.err.find("a run would stop at sheet row 2"), std::string::npos) << stops.err;

    const ProgramRun usage = priceCheck(folder, {"--bogus"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
}

}  // namespace
