// The installed program as a process: its exit status and where its lines go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/Display.h"
#include "tests/check/CheckRun.h"
#include "tests/support/Files.h"
#include "tests/support/Terminal.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"

namespace {

using test_support::ProgramRun;
using test_support::Row;

// Runs the built program as a child process and returns its exit status, standard output and
// standard error separately, so a test can tell which stream a line went to.
ProgramRun priceCheck(const std::vector<std::string>& arguments) {
    return test_support::runProgram(PRICE_CHECK_PATH, arguments);
}

// Returns the lines the program shows when its output is a terminal of the given width, the
// counterpart of the piped run in priceCheck.
std::vector<std::string> onTerminal(unsigned short columns,
                                    const std::vector<std::string>& arguments) {
    return test_support::onTerminal(PRICE_CHECK_PATH, columns, arguments);
}

// Sheet row 1 of every workbook here, so the first data row is sheet row 2. Data cells follow this
// order: key, price1, salp.
const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp")};

TEST(PriceCheckProgram, EndsWithTheStatusOfWhatARunWouldDo) {
    test_support::TemporaryFolder folder{"price-check-test"};
    test_support::ScratchDatabase database(test_support::Backend::SQLite3);
    database.run({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
                  "insert into mat00 values ('M1', 1, 1)"});
    const std::string good = (folder / "good.xlsx").string();
    const std::string bad = (folder / "bad.xlsx").string();
    test_support::writeWorkbook(good, {kHeader, {std::string("M1"), 2.0, 2.0}});
    // The text stands in the price1 cell of sheet row 2, the row the stop message must name below.
    test_support::writeWorkbook(bad, {kHeader, {std::string("M1"), std::string("two"), 2.0}});

    const ProgramRun completes = priceCheck({"--connection", database.connectionText(), good});
    EXPECT_EQ(completes.status, 0) << completes.err;
    // The newlines on both sides require the verdict to be a whole line of its own, after at least
    // one other line.
    EXPECT_NE(completes.out.find("\na run would complete\n"), std::string::npos) << completes.out;
    EXPECT_EQ(completes.err, "");

    // With --csv the verdict is looked for on standard error, apart from the rows. The connection
    // text is empty, so the stop has to come from the workbook alone.
    const ProgramRun stops = priceCheck({"--connection", "", "--csv", bad});
    EXPECT_EQ(stops.status, 1);
    EXPECT_NE(stops.err.find("a run would stop at sheet row 2"), std::string::npos) << stops.err;

    // Status 2 keeps a wrong command line apart from a run that would stop (1), and standard
    // output stays empty.
    const ProgramRun usage = priceCheck({"--bogus"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
}

// Long material numbers and reasons, which made every row of the table wrap, and an Arabic one
// with its vowel signs, which take no column.
TEST(PriceCheckProgram, FitsTheTerminalAndGivesEveryTextWholeThroughAPipe) {
    test_support::TemporaryFolder folder{"price-check-test"};
    const std::string workbook = (folder / "long.xlsx").string();
    // 9 + 40 = 49 characters, too long to be shown whole beside the other columns even at 80.
    const std::string longKey = "MATERIAL-" + std::string(40, '7');
    const std::string reason = "not a price at all, not even close";
    // The data rows are sheet rows 2 to 5. M2 in row 3 holds the text price that stops the run, so
    // two rows lie after the stop.
    test_support::writeWorkbook(workbook, {kHeader,
                                           {longKey, 123456.789012, 98765.4321},
                                           {std::string("M2"), reason, 2.0},
                                           {std::string("دَوَاءٌ-1"), 1.0, 1.0},
                                           {std::string("M3"), 1.0, 1.0}});
    for (const unsigned short columns : {80, 60}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::vector<std::string> shown = onTerminal(columns, {"--connection", "", workbook});
        // The header line and four rows make five lines; the assertion guards the indexes 0 to 4
        // used below.
        ASSERT_GE(shown.size(), 5u);
        // Width is counted in terminal columns, not bytes: the ellipsis is three bytes in UTF-8
        // but takes one column.
        for (const std::string& line : shown) EXPECT_LE(text::displayWidth(line), columns) << line;
        // On a terminal the stopping row, sheet row 3, moves above sheet row 2. A missing key
        // fails too, since npos is not below 6.
        EXPECT_TRUE(shown[1].starts_with("  3 ") && shown[1].find(" M2 ") < 6) << "the stop comes first: " << shown[1];
        EXPECT_NE(shown[2].find("\u2026"), std::string::npos) << "the key is cut: " << shown[2];
        // The status column starts at the same place on every line, the Arabic one's too.
        const auto statusAt = [](const std::string& line) {
            // A text that is absent gives npos, the largest value, so the minimum picks the one
            // the line holds. The part before it is then measured in columns, because the Arabic
            // key's byte offset would differ from its place on the screen.
            const std::size_t at = std::min({line.find("status"), line.find("the update"),
                                             line.find("to write"), line.find("not reached")});
            return text::displayWidth(line.substr(0, at));
        };
        for (std::size_t i = 1; i < 5; ++i)
            EXPECT_EQ(statusAt(shown[i]), statusAt(shown[0])) << shown[i];
    }
    // Through a pipe: every row in sheet order, every text whole.
    const ProgramRun table = priceCheck({"--connection", "", workbook});
    // M2's text price stops the run, so the status is 1 for the table just as for CSV.
    EXPECT_EQ(table.status, 1) << table.err;
    const std::vector<std::string> lines = check_test::lines(table.out, "\n");
    ASSERT_GE(lines.size(), 5u);
    // Sheet row 2 comes first again, unlike on the terminal, and its 49-character key is followed
    // by the column gap instead of an ellipsis.
    EXPECT_TRUE(lines[1].starts_with("  2  " + longKey + "  ")) << lines[1];
    EXPECT_TRUE(
        lines[2].ends_with("the update stops here: price1: not a number: \"" + reason + "\""))
        << lines[2];
    EXPECT_EQ(table.out.find("\u2026"), std::string::npos) << table.out;

    // CSV keeps every text whole; to a file it begins with the byte-order mark, on a terminal not.
    const ProgramRun csv = priceCheck({"--connection", "", "--csv", workbook});
    // The bytes EF BB BF are the UTF-8 byte-order mark. The last escape ends before the "s"
    // because that is no hexadecimal digit.
    EXPECT_TRUE(csv.out.starts_with("\xEF\xBB\xBFsheet row,material number,")) << csv.out;
    EXPECT_NE(csv.out.find(longKey), std::string::npos);
    EXPECT_NE(csv.out.find("\r\n"), std::string::npos);
    const std::vector<std::string> shown = onTerminal(80, {"--connection", "", "--csv", workbook});
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].starts_with("sheet row,")) << shown[0];
}

// What `ps` shows of a process to every user.
std::string commandLineOf(pid_t process) {
    // Linux separates the arguments in this file with NUL bytes. The string is built from
    // iterators, so it keeps them and a search reaches past the program's name. A file that cannot
    // be opened gives an empty string.
    std::ifstream in("/proc/" + std::to_string(process) + "/cmdline", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The connection file is a FIFO here, so that the check waits, running, until the test has looked
// at its command line.
TEST(PriceCheckProgram, AConnectionTextFromAFileIsNotOnTheCommandLine) {
    test_support::TemporaryFolder folder{"price-check-test"};
    test_support::ScratchDatabase database(test_support::Backend::SQLite3);
    // The table stays empty: M1 has no row in mat00, and the check is still expected to end with
    // 0.
    database.run({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)"});
    const std::string workbook = (folder / "prices.xlsx").string();
    test_support::writeWorkbook(workbook, {kHeader, {std::string("M1"), 2.0, 2.0}});
    const std::string fifo = (folder / "connection").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        // The child's standard output is discarded so that it does not mix with the test's own. If
        // execl returns, _exit ends the child without running the exit handlers it copied from the
        // test process.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(PRICE_CHECK_PATH, PRICE_CHECK_PATH, "--connection-file", fifo.c_str(),
                workbook.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until execl takes effect the child still shows the test's own command line, so the loop
    // yields and reads again until the line begins with the checked program's path.
    std::string shown;
    while (!(shown = commandLineOf(child)).starts_with(PRICE_CHECK_PATH)) ::sched_yield();
    // Finding the FIFO's path, a later argument, also proves that the whole command line was read,
    // which gives the two absence checks below their meaning.
    EXPECT_NE(shown.find(fifo), std::string::npos) << "the file is named";
    EXPECT_EQ(shown.find("Database="), std::string::npos) << shown;
    EXPECT_EQ(shown.find(database.connectionText()), std::string::npos) << shown;

    // Opening the FIFO for writing waits until the program opens it for reading. The temporary
    // stream closes at the end of this statement, which gives the reader its end of file; a named
    // stream would stay open during waitpid.
    std::ofstream(fifo) << database.connectionText() << '\n';
    int status = 0;
    // Collects the child, so its status can be read and no zombie is left behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a run would complete";
}

}  // namespace
