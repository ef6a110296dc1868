// The installed program as a process: its exit status and where its lines go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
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

// price-check run on a pseudo-terminal `columns` wide: what the terminal shows, in lines.
std::vector<std::string> onTerminal(unsigned short columns,
                                    const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(PRICE_CHECK_PATH)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // EIO: the program ended and closed the terminal
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t end = std::min(shown.find("\r\n", at), shown.size());
        lines.push_back(shown.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Characters, not bytes.
std::size_t width(const std::string& line) {
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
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

// Long material numbers and reasons, which made every row of the table wrap.
TEST(PriceCheckProgram, TheTableFitsTheTerminalAndTheCsvFileIsMarkedUtf8) {
    test_support::TemporaryFolder folder{"price-check-test"};
    const std::string workbook = (folder / "long.xlsx").string();
    const std::string longKey = "MATERIAL-" + std::string(40, '7');
    test_support::writeWorkbook(workbook, {kHeader,
                                           {longKey, 123456.789012, 98765.4321},
                                           {std::string("M2"),
                                            std::string("not a price at all, "
                                                        "not even close"),
                                            2.0},
                                           {std::string("M3"), 1.0, 1.0}});
    for (const unsigned short columns : {80, 60}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::vector<std::string> shown = onTerminal(columns, {"--connection", "", workbook});
        ASSERT_GE(shown.size(), 4u);
        EXPECT_TRUE(shown[0].starts_with("row ") &&
                    shown[0].find(" material ") != std::string::npos)
            << shown[0];
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_LE(width(shown[i]), columns) << shown[i];
        }
        EXPECT_NE(shown[1].find("\u2026"), std::string::npos)
            << "the long key is cut: " << shown[1];
    }
    // Not a terminal: 80 columns.
    const ProgramRun table = priceCheck(folder, {"--connection", "", workbook});
    const std::string rows = table.out.substr(0, table.out.find("\n\n"));
    for (std::size_t at = 0, end; at < rows.size(); at = end + 1) {
        end = std::min(rows.find('\n', at), rows.size());
        EXPECT_LE(width(rows.substr(at, end - at)), 80u) << rows.substr(at, end - at);
    }

    // CSV keeps every text whole; to a file it begins with the byte-order mark, on a terminal not.
    const ProgramRun csv = priceCheck(folder, {"--connection", "", "--csv", workbook});
    EXPECT_TRUE(csv.out.starts_with("\xEF\xBB\xBFsheet row,material number,")) << csv.out;
    EXPECT_NE(csv.out.find(longKey), std::string::npos);
    EXPECT_NE(csv.out.find("\r\n"), std::string::npos);
    const std::vector<std::string> shown = onTerminal(80, {"--connection", "", "--csv", workbook});
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].starts_with("sheet row,")) << shown[0];
}

// What `ps` shows of a process to every user.
std::string commandLineOf(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/cmdline", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The connection file is a FIFO here, so that the check waits, running, until the test has looked
// at its command line.
TEST(PriceCheckProgram, AConnectionTextFromAFileIsNotOnTheCommandLine) {
    test_support::TemporaryFolder folder{"price-check-test"};
    test_support::ScratchDatabase database(test_support::Backend::SQLite3);
    database.run({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)"});
    const std::string workbook = (folder / "prices.xlsx").string();
    test_support::writeWorkbook(workbook, {kHeader, {std::string("M1"), 2.0, 2.0}});
    const std::string fifo = (folder / "connection").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(PRICE_CHECK_PATH, PRICE_CHECK_PATH, "--connection-file", fifo.c_str(),
                workbook.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    while (!(shown = commandLineOf(child)).starts_with(PRICE_CHECK_PATH)) ::sched_yield();
    EXPECT_NE(shown.find(fifo), std::string::npos) << "the file is named";
    EXPECT_EQ(shown.find("Database="), std::string::npos) << shown;
    EXPECT_EQ(shown.find(database.connectionText()), std::string::npos) << shown;

    std::ofstream(fifo) << database.connectionText() << '\n';
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a run would complete";
}

}  // namespace
