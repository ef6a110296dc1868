// price-check's arguments and the files they name: the message of each failure, which names the
// file once, and the exit status that tells a script what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/check/CheckRun.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"

#ifndef _WIN32
#include <unistd.h>

#include "tests/support/Environment.h"
#endif

namespace {

namespace fs = std::filesystem;
using check_test::Outcome;
using check_test::runCheck;
using test_support::Row;

// Row 1 of the workbooks below, so their materials start at sheet row 2.
const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};

// Gives a test one material, M1, at the prices 1 and 1 in a scratch SQLite database, and a
// workbook that sets both to 2. Beside them stand a text file and a folder, both named like
// workbooks. A test may rewrite the table or the workbook, since the fixture is built anew for
// each test.
class PriceCheckCommandLine : public testing::Test {
  protected:
    PriceCheckCommandLine() {
        database_.run({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
                       "insert into mat00 values ('M1', 1, 1)"});
        test_support::writeWorkbook(workbook_, {kHeader, {std::string("M1"), 2.0, 2.0}});
        test_support::writeFile(notAWorkbook_, "this is not a workbook");
        fs::create_directory(folder_ / "folder.xlsx");
        // The text is followed by a newline. The case "a run would complete" connects through this
        // file, so the newline must not spoil the connection text.
        writePrivate(connectionFile_, database_.connectionText() + "\n");
    }

    static void writePrivate(const fs::path& file, const std::string& text) {
        test_support::writeFile(file, text);
        // Replaces the permissions instead of adding to them, which takes away whatever the umask
        // left to the group and others. Without this the connection file could be refused as one
        // that other users may read.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }

    // Declared before the paths below because members are initialised in this order and the paths
    // are built from folder_.
    test_support::TemporaryFolder folder_{"price-check-test"};
    test_support::ScratchDatabase database_{test_support::Backend::SQLite3};
    const std::string workbook_ = (folder_ / "prices.xlsx").string();
    const std::string notAWorkbook_ = (folder_ / "notxlsx.xlsx").string();
    const std::string connectionFile_ = (folder_ / "connection").string();
};

TEST_F(PriceCheckCommandLine, EachFailureNamesItsFileOnceWithAStatusOfItsOwn) {
    const std::string absent = (folder_ / "absent.xlsx").string();
    const std::string directory = (folder_ / "folder.xlsx").string();
    const std::string shared = (folder_ / "shared").string();
    test_support::writeFile(shared, database_.connectionText());
    // Adds to the permissions the file was created with, so that others may read it whatever the
    // umask was. The text in it is a working one, so a refusal comes from the permissions alone.
    fs::permissions(shared, fs::perms::others_read, fs::perm_options::add);
    const std::string empty = (folder_ / "empty").string();
    writePrivate(empty, "");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the whole of standard error, or its start when it ends in "..."
        std::string out = "";
    };
    // Where the connection text is empty no database is asked, so the failure comes from the
    // workbook. The case with "Driver=None" and an absent workbook has two things wrong and
    // expects the workbook's message, because the load comes before the connection.
    std::vector<Case> cases = {
        {.what = "a run would complete",
         .arguments = {"--connection-file", connectionFile_, workbook_},
         .status = 0,
         .err = "",
         .out = "row  material..."},
        {.what = "an unknown option",
         .arguments = {"--bogus", workbook_},
         .status = 2,
         .err = "price-check: unknown option \"--bogus\"\nusage: price-check ..."},
        {.what = "no workbook",
         .arguments = {},
         .status = 2,
         .err = "price-check: no workbook named\n..."},
        {.what = "help after the workbook",
         .arguments = {workbook_, "--help"},
         .status = 0,
         .err = "",
         .out = "usage: price-check [--connection TEXT | --connection-file FILE] [--csv] "
                "[--all]\n..."},
        {.what = "version after the workbook",
         .arguments = {workbook_, "--version"},
         .status = 0,
         .err = "",
         .out = "price-check ..."},
        {.what = "a missing workbook",
         .arguments = {"--connection", "", absent},
         .status = 3,
         .err = "price-check: load: " + absent + ": no such file\n"},
        {.what = "a folder",
         .arguments = {"--connection", "", directory},
         .status = 3,
         .err = "price-check: load: " + directory + ": is a folder, not a file\n"},
        {.what = "a missing workbook is found before the database is asked",
         .arguments = {"--connection", "Driver=None", absent},
         .status = 3,
         .err = "price-check: load: " + absent + ": no such file\n"},
        {.what = "not a workbook",
         .arguments = {"--connection", "", notAWorkbook_},
         .status = 3,
         .err = "price-check: load: " + notAWorkbook_ + ": not a workbook..."},
        {.what = "a database that cannot be reached",
         .arguments = {"--connection", "Driver=None", workbook_},
         .status = 3,
         .err = "price-check: connect: ..."},
        {.what = "a missing connection file",
         .arguments = {"--connection-file", absent, workbook_},
         .status = 3,
         .err = "price-check: the connection file " + absent + ": no such file\n"},
        {.what = "an empty connection file",
         .arguments = {"--connection-file", empty, workbook_},
         .status = 3,
         .err = "price-check: the connection file " + empty + ": holds no connection text\n"},
    };
#ifndef _WIN32  // a Windows user's profile folder is private to the user already
    cases.push_back({.what = "a connection file other users may read",
                     .arguments = {"--connection-file", shared, workbook_},
                     .status = 3,
                     .err = "price-check: the connection file " + shared +
                            ": may be read or changed by other users (chmod 600 makes it "
                            "private)\n"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runCheck(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        for (const auto& [shown, expected] :
             {std::pair{outcome.err, c.err}, {outcome.out, c.out}}) {
            // An expectation ending in "..." is compared as a prefix, with the three dots cut off.
            // Others must match whole, so an empty one demands that nothing was written to that
            // stream.
            if (expected.ends_with("...")) {
                EXPECT_TRUE(shown.starts_with(expected.substr(0, expected.size() - 3))) << shown;
            } else {
                EXPECT_EQ(shown, expected);
            }
        }
        for (const std::string& line : check_test::lines(outcome.out, "\n"))
            EXPECT_LE(line.size(), 80u) << line;
        // With status 3 the last argument in these cases is the workbook. The second search starts
        // one character after the first match. If the message does not name the workbook, as with
        // a bad connection file, the first search gives npos, npos + 1 wraps to 0, and the second
        // search again finds nothing, so the check passes.
        if (c.status == 3 && !c.arguments.empty()) {
            const std::string& file = c.arguments.back();
            EXPECT_EQ(outcome.err.find(file, outcome.err.find(file) + 1), std::string::npos)
                << "named twice: " << outcome.err;
        }
    }
}

#ifndef _WIN32
TEST_F(PriceCheckCommandLine, AWorkbookWithoutPermissionToReadIt) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file: run as another user";
    fs::permissions(workbook_, fs::perms::none);
    const Outcome outcome = runCheck({"--connection", "", workbook_});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err, "price-check: load: " + workbook_ + ": no permission to read it\n");
}

#endif

// The sheet rows listed, in the order given, and the line that says how many more there are.
std::vector<std::string> listedRows(const Outcome& outcome) {
    std::vector<std::string> rows;
    for (const std::string& line : check_test::lines(outcome.out, "\n")) {
        // The blank line ends the table; the summary after it is not read.
        if (line.empty()) break;
        if (line.starts_with("row ")) continue;
        // Sheet row numbers are right-aligned under the three letters of "row", so the first three
        // characters hold the number, as in "  5". The line that counts the rest is kept whole.
        rows.push_back(line.find(" more rows") != std::string::npos ? line : line.substr(0, 3));
    }
    return rows;
}

TEST_F(PriceCheckCommandLine, ATerminalGetsTheRowsThatMatterFirstAndLimitsThem) {
    database_.run({"delete from mat00"});
    for (const char* key : {"M1", "M2", "M3", "M4", "M5", "M6"})
        database_.run({"insert into mat00 values ('" + std::string(key) + "', 10, 10)"});
    // All six materials stand at 10 and 10, so M1 changes by +10 % and M2 by +100 %. Sheet row 5
    // stops the run, since M4's price1 is text. Row 4 changes nothing and is not listed, which
    // leaves five rows, or 3 more after a limit of 2.
    test_support::writeWorkbook(workbook_, {kHeader,
                                            {std::string("M1"), 11.0, 10.0},
                                            {std::string("M2"), 20.0, 10.0},
                                            {std::string("M3"), 10.0, 10.0},
                                            {std::string("M4"), std::string("x"), 10.0},
                                            {std::string("M5"), 1.0, 1.0},
                                            {std::string("M6"), 1.0, 1.0}});
    const cli::Output terminal{.terminal = true, .columns = 200, .rows = 24};
    const std::string more = "3 more rows not listed (--limit 0 lists every row)";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        cli::Output output;
        std::vector<std::string> rows;
    };
    // On a terminal row 5 comes first as the stop, then row 3 with the larger change, then row 2,
    // then rows 6 and 7, which a run does not reach. The cases without `output` use the default
    // Output, which is treated as a pipe.
    const Case cases[] = {
        {.what = "terminal: the stop, the largest change, the rest in sheet order",
         .output = terminal,
         .rows = {"  5", "  3", "  2", "  6", "  7"}},
        {.what = "terminal, limited",
         .options = {"--limit", "2"},
         .output = terminal,
         .rows = {"  5", "  3", more}},
        {.what = "pipe: sheet order, every row", .rows = {"  2", "  3", "  5", "  6", "  7"}},
        {.what = "pipe, limited", .options = {"--limit=2"}, .rows = {"  2", "  3", more}},
        {.what = "terminal, every row",
         .options = {"--limit", "0"},
         .output = terminal,
         .rows = {"  5", "  3", "  2", "  6", "  7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.options;
        for (const std::string& argument :
             {std::string("--connection-file"), connectionFile_, workbook_})
            arguments.push_back(argument);
        const Outcome outcome = runCheck(arguments, c.output);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(listedRows(outcome), c.rows) << outcome.out;
    }
}

#ifndef _WIN32
// The option beats the file, the file the environment, the environment the built-in text.
TEST_F(PriceCheckCommandLine, TheConnectionTextFromTheEnvironment) {
    const test_support::ScopedVariable variable("PRICE_UPDATER_CONNECTION",
                                                database_.connectionText());
    // The built-in text names no driver and would end with 3, so 0 shows that the variable was
    // used.
    EXPECT_EQ(runCheck({workbook_}).status, 0);
    // The variable still holds a text that connects, so a failure here shows that the option won.
    const Outcome option = runCheck({"--connection", "Driver=None", workbook_});
    EXPECT_EQ(option.status, 3);
    EXPECT_TRUE(option.err.starts_with("price-check: connect: ")) << option.err;
    // Sets the same variable while the first object is alive. Objects are destroyed in reverse
    // order, so this one goes first.
    const test_support::ScopedVariable empty("PRICE_UPDATER_CONNECTION", "");
    EXPECT_EQ(runCheck({workbook_}).status, 3) << "an empty variable: the built-in text";
}

#endif

}  // namespace
